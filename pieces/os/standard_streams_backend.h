#pragma once
// What each system's backend of standard_streams.h gives the part they
// share (standard_streams_common.cpp).

namespace quorvel::standard_streams {

// Whether no file stands behind descriptor `fd`.
bool Closed(int fd);
// Opens the null device (for reading, or for writing) on the lowest free
// descriptor; that descriptor, or -1.
int OpenNullDevice(bool forWriting);

}  // namespace quorvel::standard_streams
