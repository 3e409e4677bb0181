// The Windows backend of stop_signals.h: Ctrl+C, Ctrl+Break and closing the
// console come to a handler on a thread of the system's; it only records
// the stop, which the work sees through Received() as it sees a signal on
// POSIX, and cleans up after itself.

#include "stop_signals.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

namespace quorvel {

namespace {

std::atomic<std::atomic<int>*> watched{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    std::atomic<int>* received = watched.load();
    if (!received) return FALSE;
    int signal = SIGTERM;
    if (event == CTRL_C_EVENT) signal = SIGINT;
    if (event == CTRL_BREAK_EVENT) signal = SIGBREAK;
    int none = 0;
    received->compare_exchange_strong(none, signal);
    // Closing the console ends the process once this returns: the time
    // Windows allows (5 s) is left to the work to clean up and end itself.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(4500);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals()
{
    watched = &received_;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    watched = nullptr;
}

void StopSignals::Watch() {}

int StopSignals::Received() { return received_; }

// The status cmd.exe and PowerShell show after Ctrl+C (0xC000013A,
// STATUS_CONTROL_C_EXIT), whichever stop it was.
void StopSignals::EndAs(int)
{
    std::fflush(nullptr);
    ExitProcess(0xC000013Au);
}

}  // namespace quorvel
