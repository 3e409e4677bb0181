#include "frmGlue.h"

#include "background_operation.h"
#include "controls.h"
#include "file_names.h"
#include "layout.h"
#include "operations.h"
#include "outcome_words.h"
#include "replace_text.h"
#include "typed_paths.h"
#include "words.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace quorvel::desktop;

namespace {

QString NewFileName(const QString& path) { return PathText(NewFileNameFor(PathBytes(path))); }

TypedPath Meant(const QLineEdit* box, PathBox kind)
{
    return PathAsMeant(Utf8(box->text()), kind, PathBytes(QDir::homePath()), PathBytes(QDir::currentPath()));
}

}  // namespace

frmGlue::frmGlue(WindowServices services) : TaskWindow(services, Task::Glue), CommonDialog1(services.newFileDialog())
{
    setObjectName(QStringLiteral("frmGlue"));
    setWindowTitle(QStringLiteral("Glue"));
    setFixedSize(TwipsSize(this, 5700, 1635));

    // Keys beside the glue's own Alt+G: Alt+T and Alt+N reach the two boxes
    // through their labels, Alt+B and Alt+R the two Browse buttons.
    Label1 = PlaceLabel(this, "Label1", QStringLiteral("Enter the path and name of the &template file \".tem\":"),
                        TwipsRect(this, 0, 120, 3735, 375));
    txtTemp = PlacePathBox(this, "txtTemp", TwipsRect(this, 0, 360, 3615, 375),
                           QStringLiteral("Must be the path of the \".tem\" File"));
    cmdpath = PlaceButton(this, "cmdpath", QStringLiteral("&Browse"), TwipsRect(this, 3600, 360, 735, 375),
                          QStringLiteral("Browse Files"));
    Label2 = PlaceLabel(this, "Label2", QStringLiteral("Enter the &new file path and Name:"),
                        TwipsRect(this, 0, 840, 3615, 375));
    // A file of a set dropped here leaves the name of the file it was split from.
    txtNew = PlacePathBox(this, "txtNew", TwipsRect(this, 0, 1080, 3615, 375),
                          QStringLiteral("Enter the path and name of the GLUED file"), NewFileName);
    cmdNew = PlaceButton(this, "cmdNew", QStringLiteral("B&rowse"), TwipsRect(this, 3600, 1080, 735, 375),
                         QStringLiteral("Browse Files"));
    cmdGlue = PlaceButton(this, "cmdGlue", QStringLiteral("&Glue"), TwipsRect(this, 4440, 600, 1215, 495),
                          QStringLiteral("Glue the files together to create the one file Again!"));
    // Enter in either box presses it: say so to assistive tools.
    cmdGlue->setDefault(true);
    Label1->setBuddy(txtTemp);
    Label2->setBuddy(txtNew);
    DescribeForAccessibility(cmdpath, QStringLiteral("Browse for the template"),
                             QStringLiteral("Opens a dialog to choose the template file"));
    DescribeForAccessibility(cmdNew, QStringLiteral("Browse for the new file"),
                             QStringLiteral("Opens a dialog to choose where the glued file goes"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    connect(cmdpath, &QPushButton::clicked, this, &frmGlue::browseForTemplate);
    connect(cmdNew, &QPushButton::clicked, this, &frmGlue::browseForNewFile);
    connect(cmdGlue, &QPushButton::clicked, this, &frmGlue::glueFiles);
    PressOnEnter(txtTemp, cmdGlue);
    PressOnEnter(txtNew, cmdGlue);
    connect(Timer1, &QTimer::timeout, this, &frmGlue::stripTemplateSuffix);
    connect(operation(), &BackgroundOperation::finished, this, &frmGlue::showOutcome);
    Timer1->start();
    // Opened with no owner, so centred on the screen.
    CentreOnScreen(this);
}

frmGlue::~frmGlue() = default;

void frmGlue::FillFromTemplate(const QString& templatePath)
{
    txtTemp->setText(templatePath);
    txtNew->setText(NewFileName(templatePath));
}

void frmGlue::browseForTemplate()
{
    // The files that stand in for the template too, in any case of letters.
    CommonDialog1->Filter =
        QStringLiteral("Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*");
    CommonDialog1->FilterIndex = 1;
    CommonDialog1->InitDir = FolderToOpen(txtTemp->text());
    // The file the box names, selected where it is; Cancel leaves the box.
    CommonDialog1->FileName =
        txtTemp->text().isEmpty() ? QString() : QDir(CommonDialog1->InitDir).absoluteFilePath(txtTemp->text());
    if (CommonDialog1->ShowOpen(this)) txtTemp->setText(CommonDialog1->FileName);
    txtTemp->setFocus();
}

void frmGlue::browseForNewFile()
{
    CommonDialog1->Filter = QStringLiteral("All Files (*.*)|*.*|");
    CommonDialog1->FilterIndex = 2;
    // The new file's name in its folder, never the template.
    const QString proposed = PathText(
        ProposedNewFile(PathBytes(txtNew->text()), PathBytes(txtTemp->text()), PathBytes(QDir::currentPath())));
    CommonDialog1->InitDir = FolderToOpen(proposed);
    CommonDialog1->FileName = proposed;
    if (CommonDialog1->ShowSave(this))
        txtNew->setText(PathText(NewFileChosen(PathBytes(CommonDialog1->FileName), PathBytes(txtTemp->text()))));
    txtNew->setFocus();
}

void frmGlue::stripTemplateSuffix()
{
    const QString stripped = PathText(WithoutTypedTemplateSuffix(PathBytes(txtNew->text())));
    // Rewriting an unchanged box would move the cursor under the user's typing.
    if (stripped != txtNew->text()) txtNew->setText(stripped);
}

void frmGlue::glueFiles()
{
    if (replaceQuestion_) return;
    const TypedPath templatePath = Meant(txtTemp, PathBox::Template);
    const TypedPath outputPath = Meant(txtNew, PathBox::NewFile);
    for (const TypedPath* meant : {&templatePath, &outputPath})
        if (!meant->problem.empty()) {
            // Nothing of an earlier run's report belongs to this outcome.
            report_.reset();
            // As a run's outcome comes: after the click that asked for it.
            QTimer::singleShot(0, this, [this, why = Words(meant->problem)] { showOutcome(false, why); });
            return;
        }
    // A file there may be the user's own (the original, edited since the
    // split): as a save dialog does, ask before writing over it.
    if (!AsksBeforeReplacing(outputPath.path)) {
        startGlue(templatePath.path, outputPath.path);
        return;
    }
    QPointer<frmGlue> window(this);
    replaceQuestion_ = services().messageBox->Ask(
        this, Words(ReplaceQuestion(outputPath.path)),
        [window, templatePath = templatePath.path, outputPath = outputPath.path](bool replace) {
            if (window && replace) window->startGlue(templatePath, outputPath);
        });
}

void frmGlue::startGlue(const std::string& templatePath, const std::string& outputPath)
{
    gluedTemplate_ = templatePath;
    report_ = std::make_shared<quorvel::Module1::GlueReport>();
    setRunningTask(Task::Glue);
    operation()->start(RunningHeading(), runningTask(),
                       [templatePath, outputPath, report = report_,
                        glue = services().glue](std::string& failure, const quorvel::Progress& progress) {
                           return glue(templatePath, outputPath, failure, *report, progress);
                       });
}

void frmGlue::startRepair(const std::string& templatePath)
{
    if (!services().repair) return;
    repairing_ = true;
    setRunningTask(Task::Repair);
    operation()->start(
        RunningHeading(), runningTask(),
        [templatePath, repair = services().repair](std::string& failure, const quorvel::Progress& progress) {
            return repair(templatePath, failure, progress);
        });
}

void frmGlue::showOutcome(bool done, const QString& failureText)
{
    if (repairing_) {
        repairing_ = false;
        // On success the text is what was put back, a line each.
        ShowOutcome(done, done ? Words(RepairDone(Utf8(failureText))) : failureText);
        emit repairFinished(done);
        return;
    }
    const quorvel::Module1::GlueReport report = report_ ? *report_ : quorvel::Module1::GlueReport{};
    if (!done || !OffersRepair(report)) {
        ShowOutcome(done, Words(done ? GlueDone(report) : GlueFailed(report, Utf8(failureText))));
        emit glueFinished(done);
        return;
    }
    // The glue is done; the set is not whole, and a later loss would find
    // its recovery data spent. The repair runs from the answer, if wanted.
    QPointer<frmGlue> window(this);
    const std::string templatePath = gluedTemplate_;
    const bool shown =
        ShowOutcome(done, Words(GlueDone(report)),
                    Offer{Words(kRepairOffer), Words(kRepairAction), [window, templatePath](bool repair) {
                              if (!window) return;
                              emit window->glueFinished(true);
                              if (repair) window->startRepair(templatePath);
                          }});
    if (!shown) emit glueFinished(done);
}
