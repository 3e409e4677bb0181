#include "typed_paths.h"

#include "path_text.h"

#include <filesystem>
#include <system_error>

namespace quorvel::desktop {

namespace {

std::string EmptyBoxProblem(PathBox box)
{
    switch (box) {
    case PathBox::FileToSplit:
        return "Enter the path of the file to split, or choose it with Browse.";
    case PathBox::Template:
        return "Enter the path of the set's template (the file whose name ends in \".tem\"), or choose it with "
               "Browse.";
    case PathBox::NewFile:
        return "Enter the path and name of the file to create, or choose it with Browse.";
    }
    return {};
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::filesystem::path Absolute(const std::string& path, const std::string& working)
{
    return (PathOf(working) / PathOf(path)).lexically_normal();
}

}  // namespace

TypedPath PathAsMeant(const std::string& typed, PathBox box, const std::string& home, const std::string& working)
{
    const std::size_t last = typed.find_last_not_of(" \t");
    if (last == std::string::npos) return {{}, EmptyBoxProblem(box)};
    std::string path = typed;
    if (!home.empty() && (path == "~" || path.rfind("~/", 0) == 0)) path = home + path.substr(1);
    const std::string trimmed = path.substr(0, path.find_last_not_of(" \t") + 1);
#if defined(_WIN32)
    // Windows drops spaces at the end of a name wherever it is opened, so
    // such a file "is there" for any name it ends; they are never meant.
    path = trimmed;
#endif
    if (trimmed != path && !Exists(Absolute(path, working))) {
        // A new file is not there yet: its name is as meant without the
        // spaces unless a file of that very name is.
        if (box == PathBox::NewFile || Exists(Absolute(trimmed, working))) path = trimmed;
    }
    return {TextOf(Absolute(path, working)), {}};
}

}  // namespace quorvel::desktop
