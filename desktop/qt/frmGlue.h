#pragma once
// The glue window: the template's path, the new file's path, and the button
// that glues. The template's box also takes the set's checksum file or any
// of its recovery files, which stand in for the template. Its timer keeps
// ".tem" and ".Tem" out of the new file's path; where the window itself
// fills that box from a file of a set, it drops the file's suffix (a
// template's in any case), so the box never names a file of the set.

#include "task_window.h"
#include "window_services.h"

#include <QPointer>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class frmGlue : public TaskWindow {
    Q_OBJECT
public:
    explicit frmGlue(WindowServices services);
    ~frmGlue() override;

    // `text` with every `charfind` replaced by `charchange`, exact case. Each
    // search resumes just after the text put in, so an occurrence that a
    // replacement brings together ahead of that point stays for the next call.
    static QString ReplaceText(const QString& text, const QString& charfind, const QString& charchange);
    // `path` without its ".tem" suffix, in any case of letters (x.TEM -> x).
    static QString WithoutTemplateSuffix(const QString& path);

    // The name of the file a set was split from, when `path` is one of the
    // set's files (x.bin.tem, x.bin.sha256, x.bin.rec000 -> x.bin); any other
    // path without a ".tem" suffix.
    static QString NewFileNameFor(const QString& path);

    // The template (or a file standing in for it) in its box and the file
    // the set was split from in the other.
    void FillFromTemplate(const QString& templatePath);

    // Whether a glue's note says it rebuilt pieces from the recovery data:
    // the set itself still lacks them, and a repair is offered.
    static bool RebuiltPieces(const QString& note);
    // What the glue's success message adds then, before its two buttons.
    static const QString kRepairOffer;
    static const QString kRepairAction;

    QLabel* Label1;
    QLineEdit* txtTemp;
    QPushButton* cmdpath;
    QLabel* Label2;
    QLineEdit* txtNew;
    QPushButton* cmdNew;
    QPushButton* cmdGlue;
    QTimer* Timer1;
    std::unique_ptr<FileDialog> CommonDialog1;

signals:
    // After the outcome's message box was dismissed (or its offer of a
    // repair answered).
    void glueFinished(bool done);
    // After the outcome of a repair the glue's message offered was dismissed.
    void repairFinished(bool done);

private slots:
    void browseForTemplate();
    void browseForNewFile();
    void stripTemplateSuffix();
    void glueFiles();
    void showOutcome(bool done, const QString& failureText);

private:
    void startGlue(const QString& templatePath, const QString& outputPath);
    void startRepair(const QString& templatePath);

    // The template of the last glue, which a repair is offered for.
    QString gluedTemplate_;
    bool repairing_ = false;

    // The open question whether to replace the new file, if any.
    QPointer<QObject> replaceQuestion_;
};
