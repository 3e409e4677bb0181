/*
 * Builds the failure texts of the file layer and the exception that carries them.
 */
#include "io_error.h"

#include <cstring>

namespace quorvel {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string DescribeFailure(const std::string& action, const std::string& path, int err)
{
    return "Cannot " + action + " " + Quoted(path) + ": " + std::strerror(err);
}

IoError::IoError(const std::string& action, const std::string& path, int err)
    : std::runtime_error(DescribeFailure(action, path, err)), errno_(err)
{
}

// No system call failed here, so error() stays 0 for such a failure.
IoError::IoError(const std::string& message) : std::runtime_error(message) {}

}  // namespace quorvel
