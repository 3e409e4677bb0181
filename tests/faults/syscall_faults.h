#pragma once
// Fault injection for the core's file layer. The test program is linked
// with --wrap for every system call the core makes, so each call passes
// through here first and one chosen call can be made to fail, be
// interrupted, or move only part of its bytes.

#include <map>
#include <string>
#include <vector>

namespace quorvel::faults {

// Stop lets the call through and then asks the operation to stop, as a
// signal arriving during that call would (see StopRequested). Kill ends the
// process at once, before the call, as kill -9 would: no cleanup, no
// destructors; meant for a forked child (support::RunInChild), which then
// reports the exit status kKilledStatus. UnknownRoom and NoRoom let statvfs
// through and change what it reports: no block counts at all (0 in all and
// 0 free, as FAT through FUSE reports), or a file system with none free.
enum class Fault { Fail, Interrupt, ShortTransfer, Stop, Kill, UnknownRoom, NoRoom };
inline constexpr int kKilledStatus = 137;

// Starts counting the core's calls; `target` is the index of the call to
// hit (-1: none), with `error` for Fault::Fail.
void Arm(long target, Fault fault, int error = 0);
// After the target call is hit, every later call named `call` fails with
// `error` too: a failure, then its cleanup failing as well.
void ThenFail(const std::string& call, int error);
// Stops counting and returns the names of the calls seen, in order.
std::vector<std::string> Disarm();
// The bytes read with pread since the last Arm(), by the path of the file
// read.
std::map<std::string, unsigned long long> BytesReadByPath();
// The bytes written with pwrite since the last Arm(), to any file.
unsigned long long BytesWritten();
// Whether the call to be hit was reached and hit.
bool Hit();
// Whether a Fault::Stop has been hit since the last Arm(); what a test's
// progress callback answers.
bool StopRequested();

// Arms the fault for the `nth` call (from 1) named `call`: where several
// threads make calls at once, their order is fixed only call by call.
void ArmNamed(const std::string& call, long nth, Fault fault, int error = 0);
// The same, counting only the calls of threads other than the calling one:
// worker threads.
void ArmOnOtherThread(const std::string& call, long nth, Fault fault, int error = 0);

// Whether a call of this name can meet this fault in real life.
bool CanMeet(const std::string& call, Fault fault);

// From now until called with false, every pwrite that would leave a gap
// past the end of its file, and every ftruncate that would lengthen one,
// fails with EPERM, as FAT through FUSE (fusefat) answers; armed or not.
void RefuseGaps(bool refuse);
bool GapsRefused();

}  // namespace quorvel::faults
