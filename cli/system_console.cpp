/*
 * Brings arguments and standard streams to one form on each system. On Windows the command line is
 * fetched and split again by the system, then converted to UTF-8; elsewhere argv is copied as it
 * is and the streams need nothing.
 */
#include "system_console.h"

#if defined(_WIN32)
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#endif

namespace quorvel::cli {

#if defined(_WIN32)

namespace {

std::string Narrow(const wchar_t* wide)
{
    // Given -1 as the length, the call counts the terminator too: 1 means an empty text and 0 a
    // failure.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string narrow(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::vector<std::string> Arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide && i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

void PrepareStandardStreams()
{
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

#else

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void PrepareStandardStreams() {}

#endif

}  // namespace quorvel::cli
