#pragma once
// The work behind the windows' buttons, as every front end runs it: the
// window's fixed piece size and first number, a success's note handed back
// in the text it would show, and a repair's lines of what it put back.

#include "operations.h"
#include "progress.h"

#include <string>

namespace quorvel::desktop {

// True on success with `report` what the split says of the set, or false
// with `text` the failure.
bool SplitForWindow(const std::string& path, std::string& text, Module1::SplitReport& report, const Progress& progress);
bool GlueForWindow(const std::string& templatePath, const std::string& outputPath, std::string& text,
                   Module1::GlueReport& report, const Progress& progress);
// On success, `text` holds what was put back, a line each.
bool RepairForWindow(const std::string& templatePath, std::string& text, const Progress& progress);

}  // namespace quorvel::desktop
