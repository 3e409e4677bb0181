#include "frmGlue.h"

#include "background_operation.h"
#include "controls.h"
#include "layout.h"
#include "module1.h"
#include "set_files.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString kGlueQuestion = QStringLiteral("A glue is running. Stop it and close the window?");
const QString kRepairQuestion = QStringLiteral("A repair is running. Stop it and close the window?");

}  // namespace

frmGlue::frmGlue(WindowServices services) : TaskWindow(services, kGlueQuestion), CommonDialog1(services.newFileDialog())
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
                          QStringLiteral("Enter the path and name of the GLUED file"), &frmGlue::NewFileNameFor);
    cmdNew = PlaceButton(this, "cmdNew", QStringLiteral("B&rowse"), TwipsRect(this, 3600, 1080, 735, 375),
                         QStringLiteral("Browse Files"));
    cmdGlue = PlaceButton(this, "cmdGlue", QStringLiteral("&Glue"), TwipsRect(this, 4440, 600, 1215, 495),
                          QStringLiteral("Glue the files together to create the one file Again!"));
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

QString frmGlue::ReplaceText(const QString& text, const QString& charfind, const QString& charchange)
{
    const qsizetype f = charfind.size();
    const qsizetype r = charchange.size();
    QString t = text;
    if (f == 0) return t;  // nothing to look for; searching would never end
    // Positions count from 1, as the search below resumes "from p + r".
    qsizetype p = t.indexOf(charfind, 0, Qt::CaseSensitive) + 1;
    while (p != 0) {
        if (f == r)
            t.replace(p - 1, f, charchange);
        else
            t = t.left(p - 1) + charchange + t.mid(p - 1 + f);
        const qsizetype from = p + r;
        p = from > t.size() ? 0 : t.indexOf(charfind, from - 1, Qt::CaseSensitive) + 1;
    }
    return t;
}

QString frmGlue::WithoutTemplateSuffix(const QString& path)
{
    QString name = path;
    while (name.endsWith(QLatin1String(".tem"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

QString frmGlue::NewFileNameFor(const QString& path)
{
    // Only the core may look into the file: a checksum file is a set's only
    // when its lines say so, and a recovery file is told by its first bytes.
    const quorvel::SetFile set = quorvel::IdentifySetFile(QFile::encodeName(path).toStdString());
    switch (set.kind) {
    case quorvel::SetFile::Kind::Checksums:
    case quorvel::SetFile::Kind::Recovery:
        return QFile::decodeName(QByteArray::fromStdString(set.splitFile));
    case quorvel::SetFile::Kind::Template:
    case quorvel::SetFile::Kind::None:
        break;
    }
    return WithoutTemplateSuffix(path);
}

void frmGlue::FillFromTemplate(const QString& templatePath)
{
    txtTemp->setText(templatePath);
    txtNew->setText(NewFileNameFor(templatePath));
}

bool frmGlue::RebuiltPieces(const QString& note)
{
    return note.contains(QString::fromUtf8(quorvel::Module1::kRebuiltFromRecovery));
}

const QString frmGlue::kRepairOffer = QStringLiteral(
    "The set itself still lacks what was rebuilt: that was done for the glued file alone. Until the set is "
    "repaired, its recovery data stands in for those pieces, so one more lost or damaged piece may be more than "
    "it can rebuild.\n\nRepair the set now? It puts the pieces back beside the others.");
const QString frmGlue::kRepairAction = QStringLiteral("&Repair the Set");

void frmGlue::browseForTemplate()
{
    // The files that stand in for the template too, in any case of letters.
    CommonDialog1->Filter =
        QStringLiteral("Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*");
    CommonDialog1->FilterIndex = 1;
    CommonDialog1->InitDir = FolderToOpen(txtTemp->text());
    CommonDialog1->ShowOpen(this);
    txtTemp->setText(CommonDialog1->FileName);
}

void frmGlue::browseForNewFile()
{
    CommonDialog1->Filter = QStringLiteral("All Files (*.*)|*.*|");
    CommonDialog1->FilterIndex = 2;
    CommonDialog1->InitDir = FolderToOpen(txtNew->text());
    CommonDialog1->ShowSave(this);
    // The shared dialog still holds the template box's file when the user
    // cancels; that names the set, so the box gets the set's file name. A
    // name the user chose is theirs: only the template suffix goes, as ever.
    const QString chosen = CommonDialog1->FileName;
    txtNew->setText(chosen == txtTemp->text() ? NewFileNameFor(chosen) : WithoutTemplateSuffix(chosen));
}

void frmGlue::stripTemplateSuffix()
{
    const QString stripped =
        ReplaceText(ReplaceText(txtNew->text(), QStringLiteral(".tem"), QString()), QStringLiteral(".Tem"), QString());
    // Rewriting an unchanged box would move the cursor under the user's typing.
    if (stripped != txtNew->text()) txtNew->setText(stripped);
}

void frmGlue::glueFiles()
{
    if (replaceQuestion_) return;
    const QString templatePath = txtTemp->text();
    const QString outputPath = txtNew->text();
    // A file there may be the user's own (the original, edited since the
    // split): as a save dialog does, ask before writing over it. A folder
    // there is refused by the glue itself.
    const QFileInfo existing(outputPath);
    if (outputPath.isEmpty() || !existing.exists() || existing.isDir()) {
        startGlue(templatePath, outputPath);
        return;
    }
    QPointer<frmGlue> window(this);
    replaceQuestion_ =
        services().messageBox->Ask(this, QStringLiteral("%1 already exists. Replace it?").arg(existing.fileName()),
                                   [window, templatePath, outputPath](bool replace) {
                                       if (window && replace) window->startGlue(templatePath, outputPath);
                                   });
}

void frmGlue::startGlue(const QString& templateText, const QString& outputText)
{
    const std::string templatePath = QFile::encodeName(templateText).toStdString();
    const std::string outputPath = QFile::encodeName(outputText).toStdString();
    gluedTemplate_ = templateText;
    setRunningQuestion(kGlueQuestion);
    operation()->start(tr("Gluing..."), [templatePath, outputPath, glue = services().glue](
                                            std::string& failure, const quorvel::Progress& progress) {
        return glue(templatePath, outputPath, failure, progress);
    });
}

void frmGlue::startRepair(const QString& templateText)
{
    if (!services().repair) return;
    const std::string templatePath = QFile::encodeName(templateText).toStdString();
    repairing_ = true;
    setRunningQuestion(kRepairQuestion);
    operation()->start(tr("Repairing the set..."), [templatePath, repair = services().repair](
                                                       std::string& failure, const quorvel::Progress& progress) {
        return repair(templatePath, failure, progress);
    });
}

void frmGlue::showOutcome(bool done, const QString& failureText)
{
    if (repairing_) {
        repairing_ = false;
        // As quorvel-cli repair says it, with what was put back below.
        ShowOutcome(done,
                    failureText.isEmpty() ? QStringLiteral("The set is whole; nothing needed repair")
                                          : QStringLiteral("The set is whole again"),
                    failureText);
        emit repairFinished(done);
        return;
    }
    const QString glued = QString::fromUtf8(quorvel::Module1::kGlueDone);
    if (!done || !RebuiltPieces(failureText)) {
        ShowOutcome(done, glued, failureText);
        emit glueFinished(done);
        return;
    }
    // The glue is done; the set is not whole, and a later loss would find
    // its recovery data spent. The repair runs from the answer, if wanted.
    QPointer<frmGlue> window(this);
    const QString templatePath = gluedTemplate_;
    const bool shown =
        ShowOutcome(done, glued, failureText, Offer{kRepairOffer, kRepairAction, [window, templatePath](bool repair) {
                                                        if (!window) return;
                                                        emit window->glueFinished(true);
                                                        if (repair) window->startRepair(templatePath);
                                                    }});
    if (!shown) emit glueFinished(done);
}
