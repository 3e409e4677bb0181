// The Windows backend of folders.h and folder_entries.h.

#include "os/folders.h"
#include "os/errors.h"
#include "os/file_system.h"
#include "os/folder_entries.h"
#include "os/windows/wide_names.h"

#include <windows.h>

#include <cerrno>
#include <utility>

namespace quorvel {

using windows::LastError;
using windows::SystemPath;

namespace {

// The search of one folder and the entry it stands on.
struct Search {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    bool first = true;  // `found` holds an entry not yet handed out
    std::string name;
};

}  // namespace

FolderEntries::FolderEntries(const std::string& folder)
{
    auto* search = new Search;
    // Every name in it: a drive's top folder already ends in its separator.
    std::wstring pattern = SystemPath(folder);
    pattern += pattern.back() == L'\\' ? L"*" : L"\\*";
    search->handle = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &search->found, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH);
    if (search->handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder with nothing in it, not even "." (a drive's root).
        if (code == ERROR_FILE_NOT_FOUND) {
            search->first = false;
            folder_ = search;
            return;
        }
        error_ = windows::ErrnoOf(code) ? windows::ErrnoOf(code) : EIO;
        delete search;
        return;
    }
    folder_ = search;
}

FolderEntries::~FolderEntries()
{
    auto* search = static_cast<Search*>(folder_);
    if (!search) return;
    if (search->handle != INVALID_HANDLE_VALUE) FindClose(search->handle);
    delete search;
}

const char* FolderEntries::Next()
{
    auto* search = static_cast<Search*>(folder_);
    if (!search || search->handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!search->first && !FindNextFileW(search->handle, &search->found)) {
        if (GetLastError() != ERROR_NO_MORE_FILES) error_ = EIO;
        return nullptr;
    }
    search->first = false;
    search->name = windows::Narrow(search->found.cFileName);
    return search->name.c_str();
}

std::string CreateFolderIn(const std::string& folder, const std::string& prefix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + prefix + RandomLetters();
        // Made with the folder's own access list, as a new file is.
        if (CreateDirectoryW(SystemPath(name).c_str(), nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw LastError("create a folder in", folder.empty() ? "." : folder);
}

void RemoveEmptyFolder(const std::string& folder)
{
    if (RemoveDirectoryW(SystemPath(folder).c_str())) return;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) throw windows::ErrorOf("remove", folder, code);
}

namespace {

// Hidden from listings on POSIX by its dot; the name of no set's file (they
// all end in a number, .tem, .sha256 or .recNNN).
constexpr const char* kClaimFile = ".quorvel-claim";

}  // namespace

// The lock is taken on a file in the folder, made if it is not there (a run
// killed before it made its own). Only the holder removes it.
FolderClaim::FolderClaim(const std::string& folder)
{
    const std::string path = folder + "/" + kClaimFile;
    lock_ = File::OpenForUpdating(path);
    bool supported = true;
    held_ = lock_.TryLockExclusive(&supported) && supported;
    if (held_) claimFile_ = path;
}

bool FolderClaim::IsClaimFile(const std::string& name) { return name == kClaimFile; }

// Closed first: a file still open is only marked for deletion, and the
// folder would not be empty until it closed.
void FolderClaim::Release() noexcept
{
    lock_ = File();
    held_ = false;
    if (!claimFile_.empty()) RemoveQuietly(std::exchange(claimFile_, std::string()));
}

namespace {

// Readers that can hold a folder at once; one more waits for a place.
constexpr int kReaderPlaces = 8;

// Named after the folder's identity, so that every path to it (a drive
// letter, a share, a link) names the same mutexes; in the global
// namespace, so that splits in other sessions see them too.
HANDLE FolderMutex(const FileIdentity& id, const std::string& folder, int place)
{
    wchar_t name[112];
    if (place < 0)
        swprintf(name, sizeof name / sizeof name[0], L"Global\\quorvel-commit-%016llx-%016llx",
                 static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(id.file));
    else
        swprintf(name, sizeof name / sizeof name[0], L"Global\\quorvel-commit-%016llx-%016llx-reader-%d",
                 static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(id.file), place);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex) throw windows::ErrorOf("lock", folder, GetLastError());
    return mutex;
}

void CloseAll(std::vector<HANDLE>& handles)
{
    for (HANDLE handle : handles) CloseHandle(handle);
    handles.clear();
}

// Waits for `handles` (all of them, or any one), `timeout` ms at most.
// Abandoned by a run that died holding it counts as got: its commit never
// finished, and the settling that follows sees to its files. Returns the
// index of the one got (0 when all were to be got), or -1 on a timeout.
int Wait(const std::vector<HANDLE>& handles, bool all, DWORD timeout, const std::string& folder)
{
    const auto count = static_cast<DWORD>(handles.size());
    const DWORD waited = WaitForMultipleObjects(count, handles.data(), all ? TRUE : FALSE, timeout);
    if (waited == WAIT_TIMEOUT) return -1;
    if (waited < WAIT_OBJECT_0 + count) return static_cast<int>(waited - WAIT_OBJECT_0);
    if (waited >= WAIT_ABANDONED_0 && waited < WAIT_ABANDONED_0 + count)
        return static_cast<int>(waited - WAIT_ABANDONED_0);
    throw windows::ErrorOf("lock", folder, GetLastError());
}

}  // namespace

// A commit takes the gate, then every reader place; a reader takes the
// gate (so it waits for a commit under way, and a commit waiting for its
// places keeps new readers off), then one free place, and lets the gate
// go. A mutex belongs to the thread that took it, and is recursive there:
// a lock is given up by the thread that took it.
CommitLock::CommitLock(const std::string& folder, Mode mode) : folder_(File::OpenFolder(folder.empty() ? "." : folder))
{
    const FileIdentity id = folder_.OpenedStatus().identity;
    std::vector<HANDLE> gate{FolderMutex(id, folder, -1)};
    std::vector<HANDLE> places;
    bool gateHeld = false;
    try {
        for (int place = 0; place < kReaderPlaces; ++place) places.push_back(FolderMutex(id, folder, place));
        const DWORD timeout = mode == Mode::ExclusiveIfFree ? 0 : INFINITE;
        gateHeld = Wait(gate, true, timeout, folder) == 0;
        if (!gateHeld) {
            held_ = false;
        } else if (mode == Mode::Shared) {
            const int got = Wait(places, false, INFINITE, folder);
            ReleaseMutex(gate[0]);
            gateHeld = false;
            mutexes_.push_back(places[static_cast<std::size_t>(got)]);
            places.erase(places.begin() + got);
        } else if (Wait(places, true, timeout, folder) < 0) {
            ReleaseMutex(gate[0]);
            gateHeld = false;
            held_ = false;
        } else {
            mutexes_ = places;
            mutexes_.push_back(gate[0]);
            places.clear();
            gate.clear();
        }
    } catch (...) {
        if (gateHeld) ReleaseMutex(gate[0]);
        CloseAll(gate);
        CloseAll(places);
        throw;
    }
    CloseAll(gate);
    CloseAll(places);
}

CommitLock::~CommitLock()
{
    for (void* mutex : mutexes_) {
        ReleaseMutex(static_cast<HANDLE>(mutex));
        CloseHandle(static_cast<HANDLE>(mutex));
    }
}

bool IsOwnFolder(const std::string& path) { return IsFolder(path); }

std::optional<std::uint64_t> FreeBytes(const std::string& folder)
{
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExW(SystemPath(folder).c_str(), &available, &total, nullptr)) return std::nullopt;
    // A file system that keeps no count of its clusters (some network and
    // FUSE ones) reports a size of 0: its room is unknown, not used up.
    if (total.QuadPart == 0) return std::nullopt;
    return available.QuadPart;
}

}  // namespace quorvel
