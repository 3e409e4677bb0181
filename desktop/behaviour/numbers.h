#pragma once
// Numbers as the windows write them: thousands separated, sizes in the
// units people read, and a unit never on another line than its number.

#include <cstdint>
#include <string>

namespace quorvel::desktop {

// The no-break space (UTF-8) between a number and its unit.
inline constexpr const char* kNoBreak = "\u00A0";

// 1350000 -> "1,350,000".
std::string WithThousands(std::uint64_t number);
// A size in decimal units, to the megabyte below a gigabyte and to a tenth
// of a gigabyte from there: "412 MB", "2.1 GB", "1,234.5 GB".
std::string Size(std::uint64_t bytes);

// A size in gigabytes to a tenth, whatever its size: "0.5 GB", "44.2 GB".
std::string Gigabytes(std::uint64_t bytes);

// The text with a no-break space between each number and its unit ("3.1
// %", "200 bytes", "1.4 MB", "3 s"), so that a line never breaks there.
std::string KeepUnitsWithNumbers(const std::string& text);

}  // namespace quorvel::desktop
