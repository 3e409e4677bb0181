#pragma once
// The file dialog a window keeps as CommonDialog1: it holds its filter list
// ("description|pattern;pattern|..."), the selected filter index (from 1),
// the folder to open in and the file name between uses. A cancelled dialog
// leaves FileName as it was, and says so: the window then leaves its box
// as it was too. An interface, so tests can stand in for the platform's
// dialog.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

class QWidget;

class FileDialog {
public:
    virtual ~FileDialog() = default;

    QString Filter;
    int FilterIndex = 1;
    // The folder the dialog opens in (see FolderToOpen); empty leaves it
    // to the platform. FileName is selected there only when it is in it.
    QString InitDir;
    QString FileName;

    // True when the user chose a file (now in FileName), false on Cancel.
    virtual bool ShowOpen(QWidget* parent) = 0;
    virtual bool ShowSave(QWidget* parent) = 0;
};

// Where a dialog for the path in a box opens: the folder the path names, or
// the folder of the file it names, as long as that folder exists; else
// (an empty box, a folder that is not there) the working folder. Relative
// paths count from the working folder. Always absolute.
QString FolderToOpen(const QString& boxText);
// The file that dialog selects for the path in the box: the one it names,
// relative paths counted from the working folder; empty for an empty box.
QString FileToSelect(const QString& boxText);

// One filter of a FileDialog::Filter list: the description the user reads,
// and the patterns it stands for. Patterns match whole names without
// regard to case; "*" and "?" are as in a shell, and "#" is a digit, a run
// of them at a pattern's end meaning at least that many ("*.rec###" takes
// x.rec000, x.REC1234 but not x.rec12). A filter whose only pattern is "*"
// or "*.*" takes every file, names without a dot too.
struct NameFilter {
    QString description;
    QStringList patterns;

    bool TakesEverything() const;
    bool Matches(const QString& fileName) const;
    // The same, as one expression; none when it takes everything.
    QRegularExpression Expression() const;
};

// "Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*.*"
QList<NameFilter> ParseNameFilters(const QString& filter);

// What the platform's own dialog is given for filters that each take every
// file: "All Files (*.*)|*.*|" -> "All Files (*)".
QStringList PlatformNameFilters(const QString& filter);

// Open and save dialogs; the window they were opened from has the keyboard
// back when they close. Filters that only take every file go to the
// platform's own dialog; any other filter is matched here, in Qt's own
// dialog, since a platform's dialog reads patterns from the label, and
// matches them its own way (GTK with regard to case, and none knows "#").
class PlatformFileDialog : public FileDialog {
public:
    bool ShowOpen(QWidget* parent) override;
    bool ShowSave(QWidget* parent) override;

private:
    bool Show(QWidget* parent, bool save);
};
