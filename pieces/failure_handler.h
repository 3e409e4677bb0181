#pragma once
// The one place an operation's failures end up: whatever went wrong below
// becomes the failure text and a false result.

#include "io_error.h"

#include <new>
#include <string>

namespace quorvel {

template <typename Operation>
bool ReportingFailure(std::string& failureText, Operation&& operation)
{
    try {
        operation();
        return true;
    } catch (const std::bad_alloc&) {
        failureText = "Out of memory";
    } catch (const std::exception& e) {
        failureText = e.what();
    }
    return false;
}

}  // namespace quorvel
