#include "frmSplit.h"

#include "background_operation.h"
#include "controls.h"
#include "layout.h"
#include "module1.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

frmSplit::frmSplit(WindowServices services)
    : TaskWindow(services, QStringLiteral("A split is running. Stop it and close the window?")),
      CommonDialog1(services.newFileDialog())
{
    setObjectName(QStringLiteral("frmSplit"));
    setWindowTitle(QStringLiteral("Split"));
    setFixedSize(TwipsSize(this, 5355, 855));

    // Alt+E reaches the path box through its label and Alt+B browses; Alt+Q,
    // the split's own key, stays the split's.
    Label1 = PlaceLabel(this, "Label1", QStringLiteral("&Enter the path of the file you wish to split:"),
                        TwipsRect(this, 120, 120, 3255, 375));
    txtSplit = PlacePathBox(this, "txtSplit", TwipsRect(this, 120, 360, 3255, 375),
                            QStringLiteral("Enter the path and name of the file you want to split"));
    cmdPath = PlaceButton(this, "cmdPath", QStringLiteral("&Browse"), TwipsRect(this, 3360, 360, 735, 375),
                          QStringLiteral("Browse Files"));
    Label1->setBuddy(txtSplit);
    DescribeForAccessibility(cmdPath, QStringLiteral("Browse for the file to split"),
                             QStringLiteral("Opens a dialog to choose the file to split"));
    cmdSplit = PlaceButton(this, "cmdSplit", QStringLiteral("&Quorvel!"), TwipsRect(this, 4200, 240, 1095, 495),
                           QStringLiteral("Split your files into smaller ones!"));
    DescribeForAccessibility(cmdSplit, QStringLiteral("Quorvel! Split the file"),
                             QStringLiteral("Split your files into smaller ones!"));

    connect(cmdPath, &QPushButton::clicked, this, &frmSplit::browseForFile);
    connect(cmdSplit, &QPushButton::clicked, this, &frmSplit::splitFile);
    PressOnEnter(txtSplit, cmdSplit);
    connect(operation(), &BackgroundOperation::finished, this, &frmSplit::showOutcome);
    CentreOnScreen(this);
}

frmSplit::~frmSplit() = default;

void frmSplit::browseForFile()
{
    CommonDialog1->Filter = QStringLiteral("All Files (*.*)|*.*|");
    CommonDialog1->FilterIndex = 2;
    CommonDialog1->InitDir = FolderToOpen(txtSplit->text());
    CommonDialog1->ShowOpen(this);
    txtSplit->setText(CommonDialog1->FileName);
}

void frmSplit::splitFile()
{
    const std::string path = QFile::encodeName(txtSplit->text()).toStdString();
    operation()->start(tr("Splitting..."),
                       [path, split = services().split](std::string& failure, const quorvel::Progress& progress) {
                           return split(path, failure, progress);
                       });
}

void frmSplit::showOutcome(bool done, const QString& failureText)
{
    ShowOutcome(done, QString::fromUtf8(quorvel::Module1::kSplitDone), failureText);
    emit splitFinished(done);
}
