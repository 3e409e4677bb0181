/*
 * Derives the name of the glued file from what the boxes hold: a checksum or recovery file gives
 * its set's splitFile, other names just lose their .tem endings.
 */
#include "file_names.h"

#include "path_text.h"
#include "set_files.h"

#include <filesystem>

namespace quorvel::desktop {

namespace {

bool EndsWithTem(const std::string& path)
{
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return end == ".tem";
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

// Strips repeatedly and in either case, so a.tem.TEM becomes a.
std::string WithoutTemplateSuffix(const std::string& path)
{
    std::string name = path;
    while (EndsWithTem(name)) name.resize(name.size() - 4);
    return name;
}

std::string NewFileNameFor(const std::string& path)
{
    const SetFile set = IdentifySetFile(path);
    switch (set.kind) {
    case SetFile::Kind::Checksums:
    case SetFile::Kind::Recovery:
        return set.splitFile;
    case SetFile::Kind::Template:
    case SetFile::Kind::None:
        break;
    }
    return WithoutTemplateSuffix(path);
}

// A new-file name already typed wins over one derived from the template, and two blank boxes give
// an empty result.
std::string ProposedNewFile(const std::string& newFileBox, const std::string& templateBox, const std::string& working)
{
    std::string named;
    if (!IsBlank(newFileBox))
        named = newFileBox;
    else if (!IsBlank(templateBox))
        named = NewFileNameFor(templateBox);
    else
        return {};
    const std::filesystem::path path = PathOf(working) / PathOf(named);
    return TextOf(path.lexically_normal());
}

// Choosing the template itself would make the output overwrite it, so that choice is turned into
// the set's file name.
std::string NewFileChosen(const std::string& chosen, const std::string& templateBox)
{
    return chosen == templateBox ? NewFileNameFor(chosen) : WithoutTemplateSuffix(chosen);
}

}  // namespace quorvel::desktop
