#pragma once
// The program's open windows and its message loop. Each window is one
// the program owns from its opening until it is destroyed; the program
// ends when none is left. The loop gives each window's dialog keys (Tab,
// access keys, Enter for the default button) to the window, and Ctrl+W
// closes a split or glue window as its close box does.

#include "services.h"
#include "win32.h"

#include <memory>
#include <vector>

namespace quorvel::win32 {

class Window;

class Program {
public:
    Program(HINSTANCE instance, Services services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HINSTANCE instance() const { return instance_; }
    const Services& services() const { return services_; }

    // Takes the window; it is deleted once destroyed.
    template <typename W, typename... Arguments>
    W& Open(Arguments&&... arguments)
    {
        auto window = std::make_unique<W>(*this, std::forward<Arguments>(arguments)...);
        W& opened = *window;
        windows_.push_back(std::move(window));
        return opened;
    }
    // Called by a window as it is destroyed.
    void Destroyed(Window* window);

    const std::vector<std::unique_ptr<Window>>& windows() const { return windows_; }
    bool Ended() const { return ended_; }

    // What the loop does with one message: true when a window took it as a
    // dialog key or Ctrl+W, else translated and dispatched.
    bool Deliver(MSG& message);
    // Until the last window is gone.
    int Run();

private:
    Window* WindowOf(HWND handle) const;

    HINSTANCE instance_;
    Services services_;
    std::vector<std::unique_ptr<Window>> windows_;
    bool ended_ = false;
};

}  // namespace quorvel::win32
