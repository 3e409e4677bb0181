#pragma once
// What every window needs from the platform beyond its own controls. The
// program passes the real ones from window to window; tests pass stand-ins.

#include "file_dialog.h"
#include "message_box.h"

#include <functional>
#include <memory>

struct WindowServices {
    std::function<std::unique_ptr<FileDialog>()> newFileDialog;
    std::shared_ptr<MessageBox> messageBox;

    static WindowServices Platform();
};
