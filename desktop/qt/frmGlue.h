#pragma once
// The glue window: the template's path, the new file's path, and the button
// that glues. The template's box also takes the set's checksum file or any
// of its recovery files, which stand in for the template. Its timer keeps
// ".tem" and ".Tem" off the end of the new file's path; where the window
// itself fills that box from a file of a set, it drops the file's suffix (a
// template's in any case), so the box never names a file of the set. What
// it decides and says is the behaviour layer's.

#include "task_window.h"
#include "window_services.h"

#include "operations.h"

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

    // The template (or a file standing in for it) in its box and the file
    // the set was split from in the other.
    void FillFromTemplate(const QString& templatePath);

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
    void startGlue(const std::string& templatePath, const std::string& outputPath);
    void startRepair(const std::string& templatePath);

    // The template of the last glue, which a repair is offered for, and
    // what the glue reported.
    std::string gluedTemplate_;
    std::shared_ptr<quorvel::Module1::GlueReport> report_;
    bool repairing_ = false;

    // The open question whether to replace the new file, if any.
    QPointer<QObject> replaceQuestion_;
};
