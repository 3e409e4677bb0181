/*
 * Takes a path that is typed, browsed for or dropped, and splits that file in the background. The
 * split button starts a run on operation(), which works off the window thread and emits finished
 * at its end; showOutcome then reports the result and passes it on through splitFinished.
 */
#include "frmSplit.h"

#include "background_operation.h"
#include "fonts.h"
#include "module1.h"
#include "path_drop.h"
#include "placement.h"
#include "twips.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The dialog must be made before services is moved from. Members initialise in declaration order,
// so CommonDialog1 has to stay declared ahead of services_.
frmSplit::frmSplit(WindowServices services)
    : CommonDialog1(services.newFileDialog()),
      services_(std::move(services))
{
    setObjectName(QStringLiteral("frmSplit"));
    setWindowTitle(QStringLiteral("Split"));
    resize(TwipsSize(this, 5355, 855));

    Label1 = new QLabel(QStringLiteral("Enter the path of the file you wish to split:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwipsRect(this, 120, 120, 3255, 375));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    txtSplit = new QLineEdit(this);
    txtSplit->setObjectName(QStringLiteral("txtSplit"));
    txtSplit->setGeometry(TwipsRect(this, 120, 360, 3255, 375));
    txtSplit->setToolTip(QStringLiteral("Enter the path and name of the file you want to split"));
    PathDrop::AcceptFileDrops(txtSplit);

    cmdPath = new QPushButton(QStringLiteral("Browse"), this);
    cmdPath->setObjectName(QStringLiteral("cmdPath"));
    cmdPath->setGeometry(TwipsRect(this, 3360, 360, 735, 375));
    cmdPath->setToolTip(QStringLiteral("Browse Files"));

    cmdSplit = new QPushButton(QStringLiteral("&Quorvel!"), this);
    cmdSplit->setObjectName(QStringLiteral("cmdSplit"));
    cmdSplit->setGeometry(TwipsRect(this, 4200, 240, 1095, 495));
    cmdSplit->setToolTip(QStringLiteral("Split your files into smaller ones!"));

    for (QLabel* label : {Label1}) WidenToText(label);

    connect(cmdPath, &QPushButton::clicked, this, &frmSplit::browseForFile);
    connect(cmdSplit, &QPushButton::clicked, this, &frmSplit::splitFile);
    connect(operation(), &BackgroundOperation::finished, this, &frmSplit::showOutcome);
    CentreOnScreen(this);
}

frmSplit::~frmSplit() = default;

void frmSplit::browseForFile()
{
    CommonDialog1->Filter = QStringLiteral("All Files (*.*)|*.*|");
    // The filter string yields a single name filter, so 2 names none and PlatformFileDialog
    // selects the first.
    CommonDialog1->FilterIndex = 2;
    CommonDialog1->ShowOpen(this);
    txtSplit->setText(CommonDialog1->FileName);
}

void frmSplit::splitFile()
{
    // Read here because widgets may be used only on the window thread; the job then carries its
    // own copy of the path.
    const std::string path = QFile::encodeName(txtSplit->text()).toStdString();
    operation()->start(tr("Splitting..."), [path](std::string& failure, const quorvel::Progress& progress) {
        using namespace quorvel::Module1;
        // The return value and the failure text reach showOutcome through finished. The progress
        // callback returns false once a stop has been requested.
        return SplitFile(path, kFirstNumber, failure, kPieceSize, progress);
    });
}

void frmSplit::showOutcome(bool done, const QString& failureText)
{
    services_.messageBox->Show(this, done ? QStringLiteral("The file has know been Split") : failureText);
    emit splitFinished(done);
}
