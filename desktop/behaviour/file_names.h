#pragma once
// The names the windows propose: the new file's name for a file of a set,
// and what the new file's Save As dialog starts from. Paths are UTF-8, as
// the core takes them.

#include <string>

namespace quorvel::desktop {

// `path` without its ".tem" suffix, in any case of letters (x.TEM -> x).
std::string WithoutTemplateSuffix(const std::string& path);

// The name of the file a set was split from, when `path` is one of the
// set's files (x.bin.tem, x.bin.sha256, x.bin.rec000 -> x.bin); any other
// path without a ".tem" suffix. A checksum or recovery file is told by
// what it holds, through the core.
std::string NewFileNameFor(const std::string& path);

// The file the new file's Save As dialog proposes, as an absolute path
// whose folder the dialog opens: the new file's box when it names
// something, else the file the template's box names a set of, in the
// set's folder (where a glue from there would be looked for); empty when
// both boxes are empty. Relative paths count from `working`.
std::string ProposedNewFile(const std::string& newFileBox, const std::string& templateBox, const std::string& working);

// What the new file's box takes from its Save As dialog: the name chosen,
// without a template suffix; the template itself, chosen there, stands for
// the file its set was split from. A name the person made up is theirs,
// however it looks ("backup.rec001").
std::string NewFileChosen(const std::string& chosen, const std::string& templateBox);

}  // namespace quorvel::desktop
