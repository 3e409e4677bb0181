#include "frmGlue.h"

#include "background_operation.h"
#include "controls.h"
#include "designed_controls.h"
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
namespace glue = quorvel::desktop::design::glue;

namespace {

QString NewFileName(const QString& path) { return PathText(NewFileNameFor(PathBytes(path))); }

TypedPath Meant(const QLineEdit* box, PathBox kind)
{
    return PathAsMeant(Utf8(box->text()), kind, PathBytes(QDir::homePath()), PathBytes(QDir::currentPath()));
}

}  // namespace

frmGlue::frmGlue(WindowServices services) : TaskWindow(services, Task::Glue), CommonDialog1(services.newFileDialog())
{
    setObjectName(QString::fromLatin1(glue::frmGlue.name));
    setWindowTitle(Words(glue::frmGlue.caption));
    setFixedSize(TwipsSize(this, glue::frmGlue));

    // Keys beside the glue's own Alt+G: Alt+T and Alt+N reach the two boxes
    // through their labels, Alt+B and Alt+R the two Browse buttons.
    Label1 = PlaceLabel(this, glue::Label1);
    txtTemp = PlacePathBox(this, glue::txtTemp);
    cmdpath = PlaceButton(this, glue::cmdpath);
    Label2 = PlaceLabel(this, glue::Label2);
    // A file of a set dropped here leaves the name of the file it was split from.
    txtNew = PlacePathBox(this, glue::txtNew, NewFileName);
    cmdNew = PlaceButton(this, glue::cmdNew);
    cmdGlue = PlaceButton(this, glue::cmdGlue);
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
    Timer1->setInterval(quorvel::desktop::design::kSuffixTimerMs);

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
    CommonDialog1->Filter = Words(glue::kTemplate.filters);
    CommonDialog1->FilterIndex = glue::kTemplate.index;
    CommonDialog1->InitDir = FolderToOpen(txtTemp->text());
    // The file the box names, selected where it is; Cancel leaves the box.
    CommonDialog1->FileName = FileToSelect(txtTemp->text());
    if (CommonDialog1->ShowOpen(this)) txtTemp->setText(CommonDialog1->FileName);
    txtTemp->setFocus();
}

void frmGlue::browseForNewFile()
{
    CommonDialog1->Filter = Words(glue::kNewFile.filters);
    CommonDialog1->FilterIndex = glue::kNewFile.index;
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
