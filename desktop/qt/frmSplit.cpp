/*
 * Takes a path, typed or browsed for, and runs the split on it as a background operation. The
 * button and Enter both lead to splitFile, which either refuses the path or starts the run. Both
 * ways end in showOutcome, which shows the message and then emits splitFinished. report_ carries
 * the run's results from the operation to that message.
 */
#include "frmSplit.h"

#include "background_operation.h"
#include "controls.h"
#include "designed_controls.h"
#include "layout.h"
#include "operations.h"
#include "outcome_words.h"
#include "typed_paths.h"
#include "words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace design = quorvel::desktop::design::split;

frmSplit::frmSplit(WindowServices services)
    : TaskWindow(services, quorvel::desktop::Task::Split), CommonDialog1(services.newFileDialog())
{
    setObjectName(QString::fromLatin1(design::frmSplit.name));
    setWindowTitle(Words(design::frmSplit.caption));
    setFixedSize(TwipsSize(this, design::frmSplit));

    // Alt+E reaches the path box through its label and Alt+B browses; Alt+Q,
    // the split's own key, stays the split's.
    Label1 = PlaceLabel(this, design::Label1);
    txtSplit = PlacePathBox(this, design::txtSplit);
    cmdPath = PlaceButton(this, design::cmdPath);
    Label1->setBuddy(txtSplit);
    DescribeForAccessibility(cmdPath, QStringLiteral("Browse for the file to split"),
                             QStringLiteral("Opens a dialog to choose the file to split"));
    cmdSplit = PlaceButton(this, design::cmdSplit);
    DescribeForAccessibility(cmdSplit, QStringLiteral("Quorvel! Split the file"),
                             QStringLiteral("Split your files into smaller ones!"));

    // Enter in the box presses it: say so to assistive tools.
    cmdSplit->setDefault(true);

    connect(cmdPath, &QPushButton::clicked, this, &frmSplit::browseForFile);
    connect(cmdSplit, &QPushButton::clicked, this, &frmSplit::splitFile);
    PressOnEnter(txtSplit, cmdSplit);
    connect(operation(), &BackgroundOperation::finished, this, &frmSplit::showOutcome);
    CentreOnScreen(this);
}

frmSplit::~frmSplit() = default;

// With an empty box the folder falls back to the working folder, while FileName keeps what the
// dialog last held.
void frmSplit::browseForFile()
{
    CommonDialog1->Filter = Words(design::kFileToSplit.filters);
    CommonDialog1->FilterIndex = design::kFileToSplit.index;
    CommonDialog1->InitDir = FolderToOpen(txtSplit->text());
    // The file the box names, selected where it is; Cancel leaves the box.
    if (!txtSplit->text().isEmpty()) CommonDialog1->FileName = FileToSelect(txtSplit->text());
    if (CommonDialog1->ShowOpen(this)) txtSplit->setText(CommonDialog1->FileName);
    txtSplit->setFocus();
}

void frmSplit::splitFile()
{
    using namespace quorvel::desktop;
    const TypedPath meant = PathAsMeant(Utf8(txtSplit->text()), PathBox::FileToSplit, PathBytes(QDir::homePath()),
                                        PathBytes(QDir::currentPath()));
    if (!meant.problem.empty()) return refuse(Words(meant.problem));
    const QFileInfo file(PathText(meant.path));
    // Only an existing regular file has its size checked here; a missing path or a folder goes on
    // to the run, whose own failure text is then shown.
    if (file.isFile())
        if (const auto tooLarge = TooLargeToSplit(meant.path, static_cast<std::uint64_t>(file.size())))
            return refuse(Words(*tooLarge));
    // A new report for each run, so nothing is left over from the one before. The task holds
    // copies of the path, the report pointer and the split function rather than this window, so it
    // reads no member while it runs.
    report_ = std::make_shared<quorvel::Module1::SplitReport>();
    operation()->start(RunningHeading(), runningTask(),
                       [path = meant.path, report = report_,
                        split = services().split](std::string& failure, const quorvel::Progress& progress) {
                           return split(path, failure, *report, progress);
                       });
}

void frmSplit::refuse(const QString& why)
{
    // As a run's outcome comes: after the click that asked for it.
    QTimer::singleShot(0, this, [this, why] { showOutcome(false, why); });
}

void frmSplit::showOutcome(bool done, const QString& failureText)
{
    const quorvel::Module1::SplitReport report = report_ ? *report_ : quorvel::Module1::SplitReport{};
    ShowOutcome(done, done ? Words(quorvel::desktop::SplitDone(report)) : failureText);
    emit splitFinished(done);
}
