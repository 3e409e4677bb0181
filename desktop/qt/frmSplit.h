#pragma once
// The split window: a path box, Browse, and the button that splits.

#include "task_window.h"
#include "window_services.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

class frmSplit : public TaskWindow {
    Q_OBJECT
public:
    explicit frmSplit(WindowServices services);
    ~frmSplit() override;

    QLabel* Label1;
    QLineEdit* txtSplit;
    QPushButton* cmdPath;
    QPushButton* cmdSplit;
    std::unique_ptr<FileDialog> CommonDialog1;

signals:
    // After the outcome's message box was dismissed.
    void splitFinished(bool done);

private slots:
    void browseForFile();
    void splitFile();
    void showOutcome(bool done, const QString& failureText);

private:
    // Says why nothing runs, as an outcome.
    void refuse(const QString& why);

    // What the run under way reports, shared with its thread.
    std::shared_ptr<quorvel::Module1::SplitReport> report_;
};
