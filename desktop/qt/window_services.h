#pragma once
// What every window needs from the platform beyond its own controls. The
// program passes the real ones from window to window; tests pass stand-ins.

#include "file_dialog.h"
#include "message_box.h"
#include "notifier.h"
#include "operations.h"
#include "progress.h"
#include "window_design.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>

struct WindowServices {
    // The work behind the split and glue buttons (and the repair): a path or
    // two in, true on success, or false with the failure text filled in.
    // They run off the window thread and should stop soon after `progress`
    // returns false.
    // A split's success says what it wrote in `report`.
    using Split = std::function<bool(const std::string& path, std::string& failureText,
                                     quorvel::Module1::SplitReport& report, const quorvel::Progress& progress)>;
    // A glue's success says what it did in `report`: its note, and the
    // pieces it rebuilt for the glued file alone.
    using Glue =
        std::function<bool(const std::string& templatePath, const std::string& outputPath, std::string& failureText,
                           quorvel::Module1::GlueReport& report, const quorvel::Progress& progress)>;
    // The repair the glue window offers after a glue that rebuilt pieces:
    // on success the text holds what it put back, a line each.
    using Repair = std::function<bool(const std::string& templatePath, std::string& failureText,
                                      const quorvel::Progress& progress)>;

    std::function<std::unique_ptr<FileDialog>()> newFileDialog;
    std::shared_ptr<MessageBox> messageBox;
    std::shared_ptr<Notifier> notifier;
    Split split;
    Glue glue;
    Repair repair;
    // A run lasting longer than this is worth a notification when it ends
    // while the user is in another window.
    int longRunMs = quorvel::desktop::design::kLongRunMs;
    // A run lasting longer than this shows the progress dialog.
    int progressDelayMs = 500;
    // The clock the progress dialog measures rates by, in milliseconds;
    // tests give their own, so that no rule waits on a real one.
    std::function<qint64()> clockMs;

    static WindowServices Platform();
    // The core's own split and glue.
    static Split CoreSplit();
    static Glue CoreGlue();
    static Repair CoreRepair();
};
