#pragma once
// Folders: a private one made beside a file, what a folder holds, and how
// much room its file system has left.

#include "os/file_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// A new folder in `folder` ("" for the working folder) named `prefix` and
// six random letters and digits, that only this user may enter. Returns its
// path, without a trailing '/'.
std::string CreateFolderIn(const std::string& folder, const std::string& prefix);

// The names in `folder` ("" for the working folder), without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder);

// Removes an empty folder; a SystemError names it otherwise.
void RemoveEmptyFolder(const std::string& folder);

// The bytes this process may still write on the file system holding
// `folder`; nothing when it cannot tell, as for a file system that reports
// no size at all.
std::optional<std::uint64_t> FreeBytes(const std::string& folder);

// A claim on a folder that other processes can test: a split holds its
// private folder so for as long as it runs. The claim ends with the
// process however that ends, a kill included, so a folder that no one
// claims is abandoned. POSIX locks the folder itself. Windows cannot lock a
// folder: there the claim is a lock on a file it keeps in the folder (and
// removes when given up), which holds on NTFS, on a share and under wine.
class FolderClaim {
public:
    FolderClaim() = default;
    // Claims `folder`; a SystemError when it cannot be opened.
    explicit FolderClaim(const std::string& folder);
    FolderClaim(FolderClaim&& other) noexcept { *this = std::move(other); }
    FolderClaim& operator=(FolderClaim&& other) noexcept;
    ~FolderClaim() { Release(); }

    // Whether this claim holds the folder: false when another process
    // holds it, or when its file system keeps no locks and cannot tell.
    bool Held() const { return held_; }
    // Whether `name`, an entry of the folder, is the claim's own file: to
    // be left alone by whoever empties the folder.
    static bool IsClaimFile(const std::string& name);
    // Gives the claim up; the folder can be removed after it.
    void Release() noexcept;

private:
    File lock_;
    std::string claimFile_;  // the file removed on release, or ""
    bool held_ = false;
};

// Holds a set's folder while a split moves its files in, so that two
// splits' commits there go one after the other: waits (a commit takes
// milliseconds) while another holds it. Held shared, by a command reading a
// set, it keeps commits off for as long as it reads, while other readers
// read on. POSIX locks the folder itself. Windows, which cannot lock a
// folder, builds the same out of mutexes named after the folder's identity
// (which the system gives up should their holder die): a gate that a
// commit holds, and a few reader places, each held by one reader, that a
// commit takes all of.
class CommitLock {
public:
    // ExclusiveIfFree does not wait: Held() tells whether it got the lock.
    enum class Mode { Exclusive, Shared, ExclusiveIfFree };
    explicit CommitLock(const std::string& folder, Mode mode = Mode::Exclusive);
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

    bool Held() const { return held_; }

private:
    File folder_;
    std::vector<void*> mutexes_;  // Windows' handles, each held
    bool held_ = true;
};

// Whether `path` is a folder (not following a link).
bool IsFolder(const std::string& path);
// Whether `path` is a folder (not a link) that this user owns: one another
// user made in a shared folder is never this user's to act on. Windows
// keeps no owner a program can compare so simply: any folder is.
bool IsOwnFolder(const std::string& path);

}  // namespace quorvel
