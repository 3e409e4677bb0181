#pragma once
// A fresh folder per test, removed with everything in it afterwards.

#include <set>
#include <string>

namespace quorvel::support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& root() const { return root_; }
    // root/name
    std::string operator/(const std::string& name) const { return root_ + "/" + name; }
    // The names of the entries below root, folders with a trailing '/',
    // so a test can say exactly what an operation left behind.
    std::set<std::string> Listing() const;

private:
    std::string root_;
};

}  // namespace quorvel::support
