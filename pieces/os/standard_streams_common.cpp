#include "os/standard_streams_backend.h"
#include "standard_streams.h"

#include <cstdlib>

namespace quorvel {

ClosedStandardStreams ReopenClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = standard_streams::Closed(kStandardInput);
    closed.output = standard_streams::Closed(kStandardOutput);
    closed.error = standard_streams::Closed(kStandardError);
    // In order from 0, so that each open fills exactly the missing number.
    const bool missing[] = {closed.input, closed.output, closed.error};
    for (int fd = 0; fd < 3; ++fd)
        if (missing[fd] && standard_streams::OpenNullDevice(fd != kStandardInput) != fd) std::_Exit(1);
    return closed;
}

}  // namespace quorvel
