#pragma once
// The core's failures, named for what they are (as {fmt} does): a
// SystemError is a system call that failed, keeping its errno and the file
// it concerned; a Refusal is one of the core's own checks (a damaged
// template, a bad argument, "File Is Too Small"). Both are
// std::runtime_error, and every text is one a person can act on.
//
// A stop is not a failure: Stopped derives from no standard exception, so
// code that collects the problems of one file after another (catching
// std::runtime_error) lets it through without saying so.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace quorvel {

class SystemError : public std::runtime_error {
public:
    // "Cannot open "/data/x.000": No such file or directory"
    SystemError(const std::string& action, const std::string& path, int err);
    // A failure no errno names (a Windows error code, with its own text).
    SystemError(const std::string& action, const std::string& path, std::error_code code);
    // The same failure, its text followed by `note` (what a cleanup did).
    SystemError(const SystemError& failure, const std::string& note);

    // The errno, or 0 for a failure no errno names: a Windows code's number
    // may be another errno's (ERROR_FILE_NOT_FOUND is 2, as ENOENT is).
    int error() const noexcept { return code_.category() == std::generic_category() ? code_.value() : 0; }
    const std::error_code& code() const noexcept { return code_; }
    // The file the failed call concerned, as it was named.
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    std::error_code code_;
};

class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read that met the end of a file before the bytes it asked for: the
// file is shorter than its reader took it to be. Its reader says what that
// means (a piece that changed while it was read, a file cut short).
class EndedEarly : public Refusal {
public:
    explicit EndedEarly(const std::string& path);
};

// SHA-256 could not be computed (the library refused a call): no fault of
// the bytes being hashed, nor of the file they came from.
class HashingFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The caller asked the operation to stop ("The split was stopped before it
// finished"). Operations clean up and report it as their outcome.
class Stopped {
public:
    explicit Stopped(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept { return text_.c_str(); }

private:
    std::string text_;
};

// The errno behind a failure, or 0 when it was not a system call's.
int ErrorNumber(const std::exception& failure) noexcept;
// Whether it failed for want of descriptors: the run's failure, never a sign
// that the file being opened is damaged.
bool IsTooManyOpen(int error) noexcept;

// The path in double quotes, as it appears in every failure text, with
// control bytes escaped (\n, \x1b), so no name can steer a terminal.
std::string Quoted(const std::string& path);

// "1 piece", "3 pieces": a count with the word that goes with it.
std::string Plural(std::int64_t count, const std::string& one, const std::string& many);
// The same escaping without the quotes.
std::string Printable(const std::string& text);

// What is said of a pipe, a device or a socket standing where a file is
// read or written: "PATH" is not a regular file.
std::string NotARegularFile(const std::string& path);

}  // namespace quorvel
