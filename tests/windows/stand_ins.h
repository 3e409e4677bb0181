#pragma once
// Stand-ins for the platform's file dialog and message box, so the windows
// can be driven and checked without anyone clicking.

#include "file_dialog.h"
#include "message_box.h"
#include "window_services.h"

#include <QApplication>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

// Plays back the user's answers in order: a name chosen, or nothing (Cancel).
struct DialogScript {
    struct Call {
        QString filter;
        int filterIndex;
        bool save;
    };
    QVector<std::optional<QString>> answers;
    QVector<Call> calls;
    int dialogsMade = 0;
};

class ScriptedFileDialog : public FileDialog {
public:
    explicit ScriptedFileDialog(std::shared_ptr<DialogScript> script) : script_(std::move(script)) {}
    void ShowOpen(QWidget*) override { answer(false); }
    void ShowSave(QWidget*) override { answer(true); }

private:
    void answer(bool save)
    {
        script_->calls.push_back({Filter, FilterIndex, save});
        if (script_->answers.isEmpty()) return;
        const auto answer = script_->answers.takeFirst();
        if (answer) FileName = *answer;
    }
    std::shared_ptr<DialogScript> script_;
};

class RecordingMessageBox : public MessageBox {
public:
    void Show(QWidget*, const QString& text) override
    {
        texts << text;
        // What else was on screen as the box opened.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->inherits("QProgressDialog")) ++progressShownBeside;
    }
    bool Ask(QWidget*, const QString& question) override
    {
        questions << question;
        return answerYes;
    }
    QStringList texts;
    int progressShownBeside = 0;
    QStringList questions;
    bool answerYes = false;
};

struct StandIns {
    std::shared_ptr<DialogScript> dialogs = std::make_shared<DialogScript>();
    std::shared_ptr<RecordingMessageBox> messages = std::make_shared<RecordingMessageBox>();

    WindowServices services() const
    {
        WindowServices services;
        auto script = dialogs;
        services.newFileDialog = [script] {
            ++script->dialogsMade;
            return std::make_unique<ScriptedFileDialog>(script);
        };
        services.messageBox = messages;
        return services;
    }
};

// The one top-level window with this object name, if it is open.
inline QWidget* OpenWindow(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) return widget;
    return nullptr;
}
