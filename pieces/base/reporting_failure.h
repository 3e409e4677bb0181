#pragma once
// The one place an operation's failures end up: whatever went wrong below
// becomes the failure text and a false result.

#include "os/errors.h"

#include <new>
#include <string>

namespace quorvel {

template <typename Operation>
bool ReportingFailure(std::string& failureText, Operation&& operation)
{
    try {
        operation();
        return true;
    } catch (const Stopped& stop) {
        failureText = stop.what();
    } catch (const std::bad_alloc&) {
        failureText = "Out of memory";
    } catch (const std::exception& e) {
        failureText = e.what();
    }
    return false;
}

// Inside a catch block: rethrows the failure being handled with `note` (what
// the cleanup did or could not do) added to its text, keeping its kind.
[[noreturn]] inline void RethrowAdding(const std::string& note)
{
    if (note.empty()) throw;
    try {
        throw;
    } catch (const Stopped& stop) {
        throw Stopped(stop.what() + note);
    } catch (const SystemError& failure) {
        throw SystemError(failure, note);
    } catch (const std::bad_alloc&) {
        throw Refusal("Out of memory" + note);
    } catch (const std::exception& e) {
        throw Refusal(e.what() + note);
    }
}

}  // namespace quorvel
