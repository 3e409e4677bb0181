/*
 * Compares the identity of a glue's output with that of each input in list order and throws a
 * Refusal at the first match.
 */
#include "set/input_as_output.h"

#include "os/errors.h"
#include "os/file_system.h"

namespace quorvel {

void RefuseInputAsOutput(const std::string& outputName, const std::optional<FileStatus>& output,
                         const std::vector<ReadFile>& inputs)
{
    if (!output) return;
    for (const auto& input : inputs) {
        std::optional<FileIdentity> identity = input.identity;
        // An input that cannot be looked up is left without an identity and passed over, not
        // reported.
        if (!identity)
            if (const auto status = StatPath(input.path)) identity = status->identity;
        if (identity && SameFile(*identity, output->identity))
            throw Refusal("Cannot glue into " + outputName + ": it is " + input.what + " " + Quoted(input.path) +
                          ", which the glue reads (the input file is the output file); nothing was written");
    }
}

}  // namespace quorvel
