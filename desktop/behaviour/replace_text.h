#pragma once
// The glue window's text replacement, and the rule its timer applies with
// it to the new file's box.

#include <string>

namespace quorvel::desktop {

// `text` with every `charfind` replaced by `charchange`, exact case. Each
// search resumes just after the text put in, so an occurrence that a
// replacement brings together ahead of that point stays for the next call
// ("a.t.temem" without ".tem" is "a.tem"). An empty `charfind` finds
// nothing.
std::string ReplaceText(const std::string& text, const std::string& charfind, const std::string& charchange);

// What one tick of the glue window's timer leaves in the new file's box:
// ".tem", then ".Tem", removed with ReplaceText where it ends the path, so
// a template's name typed there becomes its file's name
// ("x.bin.Tem.tem" -> "x.bin"), and a ".tem" inside a name or a folder
// ("notes.template.bin", "my.temporary/x") stays as typed.
std::string WithoutTypedTemplateSuffix(const std::string& box);

}  // namespace quorvel::desktop
