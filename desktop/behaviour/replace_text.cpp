#include "replace_text.h"

namespace quorvel::desktop {

std::string ReplaceText(const std::string& text, const std::string& charfind, const std::string& charchange)
{
    const std::size_t f = charfind.size();
    const std::size_t r = charchange.size();
    std::string t = text;
    if (f == 0) return t;  // nothing to look for; searching would never end
    // Positions count from 1, as the search below resumes "from p + r".
    std::size_t p = t.find(charfind) + 1;  // npos + 1 is 0: none
    while (p != 0) {
        if (f == r)
            t.replace(p - 1, f, charchange);
        else
            t = t.substr(0, p - 1) + charchange + t.substr(p - 1 + f);
        const std::size_t from = p + r;
        p = from > t.size() ? 0 : t.find(charfind, from - 1) + 1;
    }
    return t;
}

namespace {

std::string WithoutEnding(const std::string& box, const std::string& suffix)
{
    if (box.size() < suffix.size() || box.compare(box.size() - suffix.size(), suffix.size(), suffix) != 0) return box;
    const std::size_t at = box.size() - suffix.size();
    return box.substr(0, at) + ReplaceText(box.substr(at), suffix, "");
}

}  // namespace

std::string WithoutTypedTemplateSuffix(const std::string& box)
{
    return WithoutEnding(WithoutEnding(box, ".tem"), ".Tem");
}

}  // namespace quorvel::desktop
