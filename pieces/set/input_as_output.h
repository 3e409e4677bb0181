#pragma once
// A glue reads the template, the pieces, the checksum file and the recovery
// files; writing its output over any of them would destroy what it reads
// (or change the set, which a glue never does). As cat refuses "input file
// is output file", the glue refuses before anything is written. Files are
// compared by their identity, so links (soft or hard) are seen through.

#include "os/file_status.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// A file the glue reads: what it is to the set ("the template", "the
// piece"), its path, and its identity when known (otherwise it is looked
// up; one that is not there is no obstacle).
struct ReadFile {
    std::string what;
    std::string path;
    std::optional<FileIdentity> identity;
};

// Throws a Refusal naming the first of `inputs` that `output` (named
// `outputName`) is; nothing when it is none, or when there is no output yet.
void RefuseInputAsOutput(const std::string& outputName, const std::optional<FileStatus>& output,
                         const std::vector<ReadFile>& inputs);

}  // namespace quorvel
