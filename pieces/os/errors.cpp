#include "os/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvel {

std::string Printable(const std::string& text)
{
    // A path comes from the user or from a template anyone may have made;
    // its control bytes must not reach a terminal or a message box as they
    // are, or a crafted name could clear the screen or fake a result line.
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        char escaped[8];
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // The C1 controls, U+0080 to U+009F, as UTF-8.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
            shown += escaped;
            ++i;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string Quoted(const std::string& path) { return "\"" + Printable(path) + "\""; }

std::string Plural(std::int64_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string NotARegularFile(const std::string& path) { return Quoted(path) + " is not a regular file"; }

SystemError::SystemError(const std::string& action, const std::string& path, int err)
    : SystemError(action, path, std::error_code(err, std::generic_category()))
{
}

SystemError::SystemError(const std::string& action, const std::string& path, std::error_code code)
    : std::runtime_error("Cannot " + action + " " + Quoted(path) + ": " + code.message()), path_(path), code_(code)
{
}

SystemError::SystemError(const SystemError& failure, const std::string& note)
    : std::runtime_error(failure.what() + note), path_(failure.path_), code_(failure.code_)
{
}

bool IsTooManyOpen(int error) noexcept { return error == EMFILE || error == ENFILE; }

int ErrorNumber(const std::exception& failure) noexcept
{
    const auto* system = dynamic_cast<const SystemError*>(&failure);
    return system ? system->error() : 0;
}

EndedEarly::EndedEarly(const std::string& path)
    : Refusal(Quoted(path) + " ended before all that was asked of it could be read")
{
}

}  // namespace quorvel
