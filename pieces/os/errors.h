#pragma once
// The core's failures, named for what they are (as {fmt} does): a
// SystemError is a system call that failed, with its errno as code() and
// the file it concerned in its text; a Refusal is one of the core's own
// checks (a damaged template, a bad argument, "File Is Too Small", a stop).
// Both are std::runtime_error, and every text is one a person can act on.

#include <stdexcept>
#include <string>
#include <system_error>

namespace quorvel {

class SystemError : public std::system_error {
public:
    // "Cannot open "/data/x.000": No such file or directory"
    SystemError(const std::string& action, const std::string& path, int err);
    // A failure no errno names (a Windows error code, with its own text).
    SystemError(const std::string& action, const std::string& path, std::error_code code);
};

class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caller asked the operation to stop. It is never a problem of one file,
// so code that collects problems file by file lets it pass through.
class Stopped : public Refusal {
public:
    using Refusal::Refusal;
};

// The errno behind a failure, or 0 when it was not a system call's.
int ErrorNumber(const std::exception& failure) noexcept;

// The path in double quotes, as it appears in every failure text, with
// control bytes escaped (\n, \x1b), so no name can steer a terminal.
std::string Quoted(const std::string& path);
// The same escaping without the quotes.
std::string Printable(const std::string& text);

}  // namespace quorvel
