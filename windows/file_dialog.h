#pragma once
// The file dialog a window keeps as CommonDialog1: it holds its filter list
// ("description|pattern|..."), the selected filter index (from 1) and the
// file name between uses. A cancelled dialog leaves FileName as it was.
// An interface, so tests can stand in for the platform's dialog.

#include <QString>

class QWidget;

class FileDialog {
public:
    virtual ~FileDialog() = default;

    QString Filter;
    int FilterIndex = 1;
    QString FileName;

    virtual void ShowOpen(QWidget* parent) = 0;
    virtual void ShowSave(QWidget* parent) = 0;
};

// Turns "All Files (*.*)|*.*|" into the name filters the platform shows,
// with patterns that match what the user means on this platform.
QStringList PlatformNameFilters(const QString& filter);

// The platform's own open and save dialogs.
class PlatformFileDialog : public FileDialog {
public:
    void ShowOpen(QWidget* parent) override;
    void ShowSave(QWidget* parent) override;

private:
    void Show(QWidget* parent, bool save);
};
