#include "services.h"

#include "file_dialog.h"
#include "message_boxes.h"
#include "window_runs.h"

namespace quorvel::win32 {

namespace {

class SystemTimers : public Timers {
public:
    void Start(HWND window, UINT_PTR id, UINT ms) override { SetTimer(window, id, ms, nullptr); }
    void Stop(HWND window, UINT_PTR id) override { KillTimer(window, id); }
};

}  // namespace

Services Services::Platform()
{
    Services services;
    services.newFileDialog = [] { return std::make_unique<SystemFileDialog>(); };
    services.messages = std::make_shared<SystemMessageBoxes>();
    services.timers = std::make_shared<SystemTimers>();
    services.split = desktop::SplitForWindow;
    services.glue = desktop::GlueForWindow;
    services.repair = desktop::RepairForWindow;
    services.clockMs = [] { return static_cast<std::int64_t>(GetTickCount64()); };
    services.foreground = [] { return GetForegroundWindow(); };
    services.callAttention = [](HWND window) {
        FLASHWINFO flash{sizeof flash, window, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        FlashWindowEx(&flash);
    };
    return services;
}

}  // namespace quorvel::win32
