// quorvel-cli: split, glue and verify from a shell, with the program's own
// texts.

#include "command_line.h"
#include "module1.h"
#include "standard_streams.h"
#include "stop_signals.h"
#include "system_console.h"
#include "terminal_progress.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace quorvel;

// Verify's findings, one line each, then the verdict.
void PrintReport(const Module1::VerifyReport& report)
{
    for (const auto& line : report.settled) std::printf("%s\n", line.c_str());
    for (const auto& problem : report.problems) std::printf("%s\n", problem.c_str());
    std::printf("%s\n", Module1::VerifyVerdict(report).c_str());
}

// As coreutils' close_stdout: a success line that never arrived is a failure,
// and so is one written to a standard output that was closed from the start
// (it went to /dev/null in its place).
bool StandardOutputWritten(const ClosedStandardStreams& closed)
{
    if (closed.output) {
        std::fprintf(stderr, "quorvel-cli: cannot write to standard output: %s\n", std::strerror(EBADF));
        return false;
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::fclose(stdout) == 0) return true;
    std::fprintf(stderr, "quorvel-cli: cannot write to standard output: %s\n", std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a file, so that none takes descriptor 0, 1 or 2.
    const ClosedStandardStreams closed = ReopenClosedStandardStreams();
    cli::PrepareStandardStreams();
    // Before anything starts a thread, so that no thread takes the signals.
    StopSignals signals;

    std::string usageError;
    const auto command = cli::ParseCommandLine(cli::Arguments(argc, argv), usageError);
    if (!command) {
        std::fprintf(stderr, "quorvel-cli: %s\n%s", usageError.c_str(), cli::kSynopsis);
        return 2;
    }
    using Kind = cli::Command::Kind;
    if (command->kind == Kind::Help || command->kind == Kind::Version) {
        std::fputs(command->kind == Kind::Help ? cli::Usage().c_str() : "quorvel-cli (Quorvel) " QUORVEL_VERSION "\n",
                   stdout);
        return StandardOutputWritten(closed) ? 0 : 1;
    }

    std::string failure;
    std::string note;
    bool done = false;
    Module1::VerifyReport report;
    Module1::RepairReport repaired;
    {
        cli::TerminalProgress display;
        const Progress progress = [&](std::uint64_t d, std::uint64_t t, Phase phase) {
            return signals.Received() == 0 && display.Update(d, t, phase);
        };
        switch (command->kind) {
        case Kind::Split: {
            Module1::SplitOptions options;
            options.writeChecksums = command->checksums;
            options.syncToDisk = command->sync;
            options.recoveryPercent = command->recoveryPercent;
            if (command->file != "-") {
                done = Module1::SplitFile(command->file, command->firstNumber, failure, command->pieceSize, progress,
                                          options, note);
            } else if (closed.input) {
                failure = std::string("Cannot read standard input: ") + std::strerror(EBADF);
            } else {
                done = Module1::SplitStream(kStandardInput, command->name, command->firstNumber, failure,
                                            command->pieceSize, progress, options, note);
            }
            break;
        }
        case Kind::Glue: {
            Module1::GlueOptions options;
            options.syncToDisk = command->sync;
            if (command->toStandardOutput) {
                options.outputDescriptor = kStandardOutput;
                // A reader that goes away (`| head`) ends the glue as it
                // ends cat: by SIGPIPE, quietly, whatever the caller left
                // the signal set to. Nothing is on the disk to clean up.
#if defined(SIGPIPE)
                std::signal(SIGPIPE, SIG_DFL);
#endif
            }
            if (command->toStandardOutput && closed.output) {
                failure = "Cannot write to standard output: " + std::string(std::strerror(EBADF));
                break;
            }
            done = Module1::GlueFile(command->file, command->output, failure, progress, options, note);
            break;
        }
        case Kind::Repair: {
            Module1::RepairOptions options;
            options.syncToDisk = command->sync;
            done = Module1::RepairSet(command->file, repaired, failure, progress, options);
            break;
        }
        default:
            done = Module1::VerifySet(command->file, report, failure, progress);
            break;
        }
    }
    if (!done && !failure.empty()) {
        for (const auto* settled : {&report.settled, &repaired.settled})
            for (const auto& line : *settled) std::fprintf(stderr, "%s\n", line.c_str());
        std::fprintf(stderr, "%s\n", failure.c_str());
        // Stopped by a signal: the operation has cleaned up; end as the
        // signal would have.
        if (const int signal = signals.Received()) StopSignals::EndAs(signal);
        return 1;
    }
    if (command->kind == Kind::Verify) {
        PrintReport(report);
        // Whole, damaged beyond repair, or damaged but repairable.
        const int status = done ? 0 : report.repairable ? 3 : 1;
        return StandardOutputWritten(closed) ? status : 1;
    }
    if (command->kind == Kind::Repair) {
        for (const auto& line : repaired.settled) std::printf("%s\n", line.c_str());
        for (const auto& line : repaired.done) std::printf("%s\n", line.c_str());
        std::puts(repaired.done.empty() ? "The set is whole; nothing needed repair" : "The set is whole again");
    } else if (command->toStandardOutput) {
        // Standard output holds the data; every message goes to standard error.
        std::fprintf(stderr, "%s\n", Module1::kGlueDone);
        if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
        return done ? 0 : 1;
    } else {
        std::puts(command->kind == Kind::Split ? Module1::kSplitDone : Module1::kGlueDone);
    }
    if (!note.empty()) std::puts(note.c_str());
    return StandardOutputWritten(closed) && done ? 0 : 1;
}
