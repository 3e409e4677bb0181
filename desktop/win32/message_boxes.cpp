/*
 * Shows outcomes and asks yes-or-no questions, fitting each text to a box first. Show uses a plain
 * message box unless the fitting leaves details over; Ask and Offer both go through Choose and
 * differ in the action text, which is empty for Ask. While Choose waits, asking_ holds its dialog,
 * and TakeBack uses that handle to answer No.
 */
#include "message_boxes.h"

#include "message_fitting.h"
#include "wide.h"
#include "window_design.h"

#include <commctrl.h>

namespace quorvel::win32 {

namespace {

std::wstring Title() { return WideText(desktop::design::kTitle); }

}  // namespace

void SystemMessageBoxes::Show(HWND owner, const std::string& text)
{
    const desktop::FittedMessage fitted = desktop::FitForMessageBox(text);
    const std::wstring shown = WideText(fitted.shown);
    if (fitted.details.empty()) {
        MessageBoxW(owner, shown.c_str(), Title().c_str(), MB_OK);
        return;
    }
    const std::wstring details = WideText(fitted.details);
    // As in Choose below: what the task dialog cuts off is spaces.
    const std::wstring content = shown + L"   ";
    // The config keeps bare pointers, so title, content and details must be named strings that
    // outlive the TaskDialogIndirect call.
    const std::wstring title = Title();
    TASKDIALOGCONFIG box{};
    box.cbSize = sizeof box;
    box.hwndParent = owner;
    box.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    box.dwCommonButtons = TDCBF_OK_BUTTON;
    box.pszWindowTitle = title.c_str();
    box.pszContent = content.c_str();
    box.pszExpandedInformation = details.c_str();
    TaskDialogIndirect(&box, nullptr, nullptr, nullptr);
}

bool SystemMessageBoxes::Ask(HWND owner, const std::string& question) { return Choose(owner, question, {}); }

bool SystemMessageBoxes::Offer(HWND owner, const std::string& text, const std::string& action)
{
    return Choose(owner, text, action);
}

bool SystemMessageBoxes::Choose(HWND owner, const std::string& text, const std::string& action)
{
    // Wine's task dialog measures its text a little short and cuts off
    // the last of it ("close the window?" lost its "?"); spaces after it
    // are what is cut.
    const std::wstring content = WideText(desktop::FitForMessageBox(text).shown) + L"   ";
    const std::wstring actionText = WideText(action);
    const TASKDIALOG_BUTTON actionButton{IDYES, actionText.c_str()};
    const std::wstring title = Title();
    TASKDIALOGCONFIG box{};
    box.cbSize = sizeof box;
    box.hwndParent = owner;
    // Without the cancellation flag that Show sets, Escape and Alt+F4 don't dismiss the box: it
    // takes a button.
    box.dwFlags = 0;
    box.pszWindowTitle = title.c_str();
    box.pszContent = content.c_str();
    // An action's button carries IDYES in place of the system's Yes, so the result is read the
    // same way in both cases.
    box.dwCommonButtons = action.empty() ? TDCBF_YES_BUTTON | TDCBF_NO_BUTTON : TDCBF_NO_BUTTON;
    if (!action.empty()) {
        box.pButtons = &actionButton;
        box.cButtons = 1;
    }
    // Enter on a plain question means No; on an offer it accepts the action.
    box.nDefaultButton = action.empty() ? IDNO : IDYES;
    box.lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    box.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR self) -> HRESULT {
        auto* boxes = reinterpret_cast<SystemMessageBoxes*>(self);
        if (notification == TDN_CREATED) boxes->asking_ = dialog;
        if (notification == TDN_DESTROYED) boxes->asking_ = nullptr;
        return S_OK;
    };
    int button = IDNO;
    // A box opened while another waits replaces asking_ and clears it on closing, so the earlier
    // handle is put back afterwards.
    const HWND outer = asking_;
    // A dialog that could not be shown counts as No.
    if (FAILED(TaskDialogIndirect(&box, &button, nullptr, nullptr))) button = IDNO;
    asking_ = outer;
    return button == IDYES;
}

void SystemMessageBoxes::TakeBack()
{
    // Posted, so this returns at once; Choose then ends with IDNO and returns false. Both kinds of
    // box have a No button to click.
    if (asking_) PostMessageW(asking_, TDM_CLICK_BUTTON, IDNO, 0);
}

}  // namespace quorvel::win32
