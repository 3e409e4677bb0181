#pragma once
// Failures of the file layer. Every error names the file it concerns and
// carries the system's own description, so the user can act on it.

#include <stdexcept>
#include <string>

namespace quorvel {

class IoError : public std::runtime_error {
public:
    // A failed system call: "Cannot open "/data/x.000": No such file or directory".
    IoError(const std::string& action, const std::string& path, int err);
    // A check of our own: the text is shown as it stands.
    explicit IoError(const std::string& message);

    int error() const noexcept { return errno_; }

private:
    int errno_ = 0;
};

// "Cannot <action> "<path>": <strerror(err)>"
std::string DescribeFailure(const std::string& action, const std::string& path, int err);

// The path in double quotes, as it appears in every failure text, with
// control bytes escaped (\n, \x1b), so no name can steer a terminal.
std::string Quoted(const std::string& path);
// The same escaping without the quotes.
std::string Printable(const std::string& text);

}  // namespace quorvel
