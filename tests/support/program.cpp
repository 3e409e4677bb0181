/*
 * Starts a program with its streams redirected and collects its end, once through Win32 calls and
 * once through fork and exec. StartProgram returns an id that goes to WaitForProgram once, since
 * that call closes the handle or reaps the child. KillProgram only ends the process, so the wait
 * still has to follow it. MakePipe, WriteToDescriptor and CloseDescriptor let a caller feed the
 * program's standard input through the streams' descriptor.
 */
#include "program.h"

#include <algorithm>
#include <stdexcept>

#if defined(_WIN32)
#include "wide_text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorvel::support {

#if defined(_WIN32)

namespace {

// One argument as the C runtime splits a command line: in quotes, a quote
// escaped with a backslash, and the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled plus one to escape the quote itself: one backslash and
        // a quote become three backslashes and a quote. Before other characters the run stays as
        // it is, so paths keep single backslashes.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = CreateFileW(WideText(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path + " for a program");
    return handle;
}

// The given handle need not be inheritable itself: a pipe end from MakePipe is not, and only this
// copy reaches the program. The caller keeps its own handle and still has to close it.
HANDLE InheritableCopy(HANDLE given)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), given, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        throw std::runtime_error("cannot hand a stream to a program");
    return copy;
}

}  // namespace

ProgramId StartProgram(const std::vector<std::string>& args, const ProgramStreams& streams,
                       const std::function<void()>&)
{
    std::wstring line;
    for (const auto& arg : args) line += (line.empty() ? L"" : L" ") + Quoted(WideText(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams.in >= 0 ? InheritableCopy(reinterpret_cast<HANDLE>(_get_osfhandle(streams.in)))
                                        : Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = streams.out.empty() ? InheritableCopy(GetStdHandle(STD_OUTPUT_HANDLE))
                                             : Inheritable(streams.out, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = streams.err.empty() ? InheritableCopy(GetStdHandle(STD_ERROR_HANDLE))
                                            : Inheritable(streams.err, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION started{};
    const std::wstring folder = WideText(streams.folder);
    // The command line goes in through data() because CreateProcessW may write to that buffer.
    const BOOL done = CreateProcessW(WideText(args.at(0)).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     folder.empty() ? nullptr : folder.c_str(), &startup, &started);
    // Closed whether or not the start worked, as a started program has its own. A copy of a pipe's
    // read end left open here would keep writes from failing once the program is gone.
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
    if (!done) throw std::runtime_error("cannot start " + args.at(0));
    CloseHandle(started.hThread);
    return started.hProcess;
}

ProgramEnd WaitForProgram(ProgramId program)
{
    WaitForSingleObject(program, INFINITE);
    DWORD status = 0;
    ProgramEnd end;
    if (GetExitCodeProcess(program, &status)) end.exitCode = static_cast<int>(status);
    CloseHandle(program);
    return end;
}

void KillProgram(ProgramId program) { TerminateProcess(program, 1); }

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void MakePipe(int ends[2])
{
    if (_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("cannot make a pipe");
}

bool WriteToDescriptor(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // _write takes an unsigned count and returns an int, so a larger size goes out in pieces:
        // 3 MiB need at least three calls.
        const int wrote = _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 20)));
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void CloseDescriptor(int fd) { _close(fd); }

#else

ProgramId StartProgram(const std::vector<std::string>& args, const ProgramStreams& streams,
                       const std::function<void()>& inChild)
{
    // execv wants writable strings. The pointers lead into these copies, which must not change
    // afterwards, and are gathered before the fork so the child allocates nothing for them.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // dup2 leaves close-on-exec off the new descriptor, so a pipe end from MakePipe survives
        // the exec as standard input.
        if (streams.in >= 0) ::dup2(streams.in, 0);
        if (!streams.out.empty()) ::dup2(::open(streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        if (!streams.err.empty()) ::dup2(::open(streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        // The folder changes after the output files are opened, so their relative paths start from
        // this process's folder, but a relative program path from the new one. A failure here
        // shows up as exit status 98 from WaitForProgram, not as an exception.
        if (!streams.folder.empty() && ::chdir(streams.folder.c_str()) != 0) ::_exit(98);
        if (inChild) inChild();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

ProgramEnd WaitForProgram(ProgramId program)
{
    int status = 0;
    ProgramEnd end;
    // When the wait fails, both fields keep their defaults, -1 and 0.
    if (::waitpid(program, &status, 0) != program) return end;
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.killedBy = WTERMSIG(status);
    return end;
}

void KillProgram(ProgramId program) { ::kill(program, SIGKILL); }

bool UnderWine() { return false; }

void MakePipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

bool WriteToDescriptor(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote <= 0) return false;
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

void CloseDescriptor(int fd) { ::close(fd); }

#endif

}  // namespace quorvel::support
