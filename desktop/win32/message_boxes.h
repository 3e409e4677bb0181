#pragma once
// The system's message boxes: MessageBoxW for an outcome, and a task
// dialog where a box needs more (a question that can be taken back, an
// action's own button, the rest of a long text behind "See details").

#include "services.h"

namespace quorvel::win32 {

class SystemMessageBoxes : public MessageBoxes {
public:
    void Show(HWND owner, const std::string& text) override;
    bool Ask(HWND owner, const std::string& question) override;
    bool Offer(HWND owner, const std::string& text, const std::string& action) override;
    void TakeBack() override;

private:
    bool Choose(HWND owner, const std::string& text, const std::string& action);
    // The box that waits for an answer, while one does.
    HWND asking_ = nullptr;
};

}  // namespace quorvel::win32
