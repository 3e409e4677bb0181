#pragma once
// What a run of a window does, for the words said about it.

namespace quorvel::desktop {

enum class Task { Split, Glue, Repair };

}  // namespace quorvel::desktop
