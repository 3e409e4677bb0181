// Every window driven the way a person drives it: clicks and keys injected
// into the X server (xdotool, under Xvfb and openbox, started by
// on_desktop.sh), so each event takes the window system's path, through the
// QWindow before any widget. The real file dialogs and message boxes answer,
// and each of them is photographed (screenshots/ beside the test) for a
// person to look at.

#include "background_operation.h"
#include "file_bytes.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "operations.h"
#include "stand_ins.h"
#include "temp_dir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using quorvel::support::ReadBytes;
using quorvel::support::TempDir;
using quorvel::support::WriteBytes;

namespace {

// How long a window may take to be shown on the display: the window
// manager maps it in its own time, seconds on a loaded machine (5 s, the
// default wait, was once not enough for the splash).
constexpr int kShownWithinMs = 30000;

bool Run(const QStringList& arguments) { return QProcess::execute(arguments.first(), arguments.mid(1)) == 0; }

QString ShotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral("screenshots"));
    return QDir::current().absoluteFilePath(QStringLiteral("screenshots/%1.png").arg(name));
}

// The whole screen as the X server shows it; empty when that failed.
QImage Screenshot(const QString& name)
{
    const QString path = ShotPath(name);
    if (!Run({"import", "-window", "root", path})) return {};
    return QImage(path);
}

// A click where `widget` shows `at` (its centre when not given), through the
// X server; the window is raised first, as a person's click would.
bool Click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0) at = widget->rect().center();
    const QPoint global = widget->mapToGlobal(at);
    return Run({"xdotool", "mousemove", "--sync", QString::number(global.x()), QString::number(global.y())}) &&
           Run({"xdotool", "click", "1"});
}

bool Keys(const QStringList& keys) { return Run(QStringList{"xdotool", "key", "--delay", "20"} + keys); }

bool Type(const QString& text) { return Run({"xdotool", "type", "--delay", "5", text}); }

// Waits until the X server gives `window` the keyboard.
bool Active(QWidget* window)
{
    return QTest::qWaitFor([&] { return window && QApplication::activeWindow() == window; }, 15000);
}

// A person in front of the screen who answers the dialogs as they come:
// each step waits for a dialog of its kind to take the keyboard, photographs
// it, notes its text and answers with keys. A timer drives it, so it also
// answers the boxes that run a loop of their own.
class Person : public QObject {
public:
    struct Step {
        const char* kind;  // "QMessageBox", "QFileDialog"
        QString typed;     // typed first, when not empty
        QStringList keys;  // then these keys
        QString shot;      // the screenshot's name
    };

    Person()
    {
        poll_.setInterval(150);
        connect(&poll_, &QTimer::timeout, this, &Person::look);
        poll_.start();
    }
    void Expect(Step step) { steps_ << std::move(step); }
    // False, with the screen kept and what had the keyboard said, when
    // some dialog never came.
    bool Done(int ms = 20000) const
    {
        if (QTest::qWaitFor([&] { return steps_.isEmpty(); }, ms)) return true;
        const QWidget* active = QApplication::activeWindow();
        qWarning("waited for a %s; the keyboard is with %s (see screenshots/waiting.png)", steps_.front().kind,
                 active ? active->metaObject()->className() : "no window of the test");
        Screenshot(QStringLiteral("waiting"));
        return false;
    }

    // What each answered dialog said: a message box's text, a file dialog's title.
    QStringList seen;
    // Each message box's buttons; each file dialog's folder, the names it
    // listed there and the filter it showed.
    QList<QStringList> buttons;
    QStringList folders;
    QList<QStringList> listed;
    QStringList filters;
    // Each file dialog's file name box as it opened.
    QStringList proposed;
    // Screenshots taken, with the dialog's place on them.
    QList<std::pair<QImage, QRect>> shots;
    QList<QRect> inner;

private:
    void look()
    {
        QWidget* active = QApplication::activeWindow();
        // A dialog answered already may still be up while its keys are on
        // their way: the next step is for the next dialog.
        if (steps_.isEmpty() || !active || active == answered_ || !active->inherits(steps_.front().kind) ||
            !active->isVisible()) {
            ready_ = 0;
            return;
        }
        // Twice in a row: the dialog is drawn and keeps the keyboard; a
        // file dialog has listed its folder (for up to three seconds).
        if (++ready_ < 2) return;
        auto* list = active->findChild<QListView*>("listView");
        if (list && list->model()->rowCount(list->rootIndex()) == 0 && ready_ < 20) return;
        ready_ = 0;
        answered_ = active;
        const Step step = steps_.takeFirst();
        if (auto* box = qobject_cast<QMessageBox*>(active)) {
            seen << box->text().remove(QChar(0x200B));
            QStringList texts;
            for (QAbstractButton* button : box->buttons()) texts << button->text();
            buttons << texts;
        } else {
            seen << active->windowTitle();
        }
        if (auto* files = qobject_cast<QFileDialog*>(active)) {
            folders << files->directory().absolutePath();
            QStringList names;
            for (int row = 0; list && row < list->model()->rowCount(list->rootIndex()); ++row)
                names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            listed << names;
            auto* types = files->findChild<QComboBox*>("fileTypeCombo");
            filters << (types ? types->currentText() : QString());
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            proposed << (name ? name->text() : QString());
        }
        if (!step.shot.isEmpty()) {
            shots << std::make_pair(Screenshot(step.shot), active->frameGeometry());
            inner << active->geometry();
        }
        if (!step.typed.isEmpty()) {
            // The file dialog's name box takes the path whole.
            Keys({"ctrl+a"});
            Type(step.typed);
        }
        if (!step.keys.isEmpty()) Keys(step.keys);
    }

    QList<Step> steps_;
    QPointer<QWidget> answered_;
    QTimer poll_;
    int ready_ = 0;
};

// Counts the mouse releases the X server delivers to a window, so that a
// test knows when a click has arrived.
struct ReleasesSeen : QObject {
    explicit ReleasesSeen(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonRelease && widget && window_ && widget->window() == window_) ++count;
        return false;
    }
    int count = 0;

private:
    QPointer<QWidget> window_;
};

// The platform's own dialogs and boxes, with a progress dialog that shows
// at once.
WindowServices RealServices(const StandIns& standIns)
{
    WindowServices services = standIns.services();
    services.newFileDialog = [] { return std::make_unique<PlatformFileDialog>(); };
    services.messageBox = std::make_shared<PlatformMessageBox>();
    services.progressDelayMs = 0;
    return services;
}

// Whether a message box of `window` is still on the screen.
bool QuestionOpen(QWidget* window)
{
    for (auto* box : window->findChildren<QMessageBox*>())
        if (box->isVisible()) return true;
    return false;
}

template <typename Window>
Window* ShowActive(Window* window)
{
    window->show();
    return Active(window) ? window : nullptr;
}

}  // namespace

class RealInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void splashClick_data();
    void splashClick();
    void splashKeyEndsIt();
    void choiceButtons_data();
    void choiceButtons();
    void splitWindow();
    void glueWindow();
    void templateBrowseOffersTheSetsFiles();
    void repairOfferedAfterARebuild();
    void shortfallSaysWhatToDoNext();
    void cancelInTheProgressDialog();
    void browseCancelLeavesTheBoxAndTheKeyboard();
    void saveAsProposesTheNewFile();
    void progressDialogKeysAskFirst_data();
    void progressDialogKeysAskFirst();
};

void RealInputTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    QVERIFY2(Run({"xdotool", "getmouselocation"}), "xdotool cannot reach the X server");
}

void RealInputTest::cleanup()
{
    BackgroundOperation::AbandonAll();
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
}

void RealInputTest::splashClick_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("opensChoice");
    for (const char* control : {"Image1", "lblClick", "lblProduct", "lblCompanyProduct", "lblVersion", "lblCopyright",
                                "lblCompany", "Frame1"})
        QTest::newRow(control) << control << true;
    QTest::newRow("Label1, empty") << "Label1" << false;
    QTest::newRow("Label2, the web address") << "Label2" << false;
}

// A click reaches the splash's window before any of its widgets: the
// choice opens, or for the two inert labels nothing happens, and never a
// crash. Its timer is stopped, so only the click can open the choice.
void RealInputTest::splashClick()
{
    QFETCH(QString, control);
    QFETCH(bool, opensChoice);
    StandIns standIns;
    QPointer<frmSplash> splash = new frmSplash(standIns.services());
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash, kShownWithinMs));
    splash->Timer1->stop();
    auto* target = splash->findChild<QWidget*>(control);
    QVERIFY(target);
    // The frame's own border, clear of every label on it.
    const QPoint at = control == "Frame1" ? QPoint(4, target->height() - 4) : QPoint(-1, -1);
    if (control == "lblClick") QVERIFY(!Screenshot("splash").isNull());
    ReleasesSeen released(splash);
    QVERIFY(Click(target, at));
    if (opensChoice) {
        QTRY_VERIFY_WITH_TIMEOUT(OpenWindow("frmQuorvel"), 10000);
        QTRY_VERIFY(splash.isNull() || !splash->isVisible());
    } else {
        // Once the click has reached the splash, and all it set going has run.
        QTRY_VERIFY_WITH_TIMEOUT(released.count > 0, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!OpenWindow("frmQuorvel"));
        QVERIFY(splash && splash->isVisible());
    }
}

void RealInputTest::splashKeyEndsIt()
{
    StandIns standIns;
    QPointer<frmSplash> splash = new frmSplash(standIns.services());
    QSignalSpy dismissed(splash.data(), &frmSplash::dismissed);
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash, kShownWithinMs));
    splash->Timer1->stop();
    QVERIFY(Active(splash));
    QVERIFY(Keys({"x"}));
    QTRY_COMPARE(dismissed.count(), 1);
    QVERIFY(splash.isNull() || !splash->isVisible());
    QVERIFY(!OpenWindow("frmQuorvel"));
}

void RealInputTest::choiceButtons_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("opens");
    QTest::newRow("click Split") << "cmdSplit"
                                 << "frmSplit";
    QTest::newRow("click Glue") << "cmdGlue"
                                << "frmGlue";
    QTest::newRow("Alt+S") << "alt+s"
                           << "frmSplit";
    QTest::newRow("Alt+G") << "alt+g"
                           << "frmGlue";
}

void RealInputTest::choiceButtons()
{
    QFETCH(QString, way);
    QFETCH(QString, opens);
    StandIns standIns;
    QPointer<frmQuorvel> choice = ShowActive(new frmQuorvel(standIns.services()));
    QVERIFY(choice);
    if (way == "cmdSplit") QVERIFY(!Screenshot("choice").isNull());
    if (way.startsWith("cmd"))
        QVERIFY(Click(choice->findChild<QPushButton*>(way)));
    else
        QVERIFY(Keys({way}));
    QTRY_VERIFY_WITH_TIMEOUT(OpenWindow(opens), 10000);
    QTRY_VERIFY(choice.isNull() || !choice->isVisible());
    // Ctrl+W closes the task window as its close box does.
    QWidget* task = OpenWindow(opens);
    QVERIFY(Active(task));
    if (opens == "frmGlue") QVERIFY(!Screenshot(opens).isNull());
    QVERIFY(Keys({"ctrl+w"}));
    QTRY_VERIFY(!OpenWindow(opens));
}

// Browse through the real open dialog, a refusal and a success in real
// message boxes, the split started by the button and by Enter in the box.
void RealInputTest::splitWindow()
{
    TempDir dir;
    WriteBytes(dir / "small.bin", quorvel::support::Pattern(1000));
    WriteBytes(dir / "movie.avi", quorvel::support::Pattern(1350002));
    StandIns standIns;
    QPointer<frmSplit> window = ShowActive(new frmSplit(RealServices(standIns)));
    QVERIFY(window);
    QSignalSpy finished(window.data(), &frmSplit::splitFinished);
    Person person;

    // The dialog opens where the box points: the folder of a file not there yet.
    window->txtSplit->setText(QString::fromStdString(dir / "not-yet.bin"));
    person.Expect({"QFileDialog", QString::fromStdString(dir / "small.bin"), {"Return"}, "split-browse"});
    QVERIFY(Click(window->cmdPath));
    QVERIFY(person.Done());
    QTRY_COMPARE(window->txtSplit->text(), QString::fromStdString(dir / "small.bin"));
    QCOMPARE(person.folders, QStringList{QString::fromStdString(dir.root())});
    QVERIFY2(person.listed[0].contains("movie.avi"), qPrintable(person.listed[0].join(", ")));

    person.Expect({"QMessageBox", {}, {"Return"}, "split-too-small"});
    QVERIFY(Click(window->cmdSplit));
    QVERIFY(person.Done());
    QTRY_COMPARE(finished.count(), 1);

    window->txtSplit->setText(QString::fromStdString(dir / "movie.avi"));
    QVERIFY(Active(window));
    QVERIFY(Click(window->txtSplit));
    person.Expect({"QMessageBox", {}, {"Return"}, "split-done"});
    QVERIFY(Keys({"Return"}));
    QVERIFY(person.Done());
    QTRY_COMPARE(finished.count(), 2);

    QCOMPARE(person.seen.size(), 3);
    QVERIFY2(person.seen[0].contains("Open") || person.seen[0].contains("Find"), qPrintable(person.seen[0]));
    QCOMPARE(person.seen[1], QString("File Is Too Small"));
    QVERIFY2(person.seen[2].startsWith("The file has know been Split"), qPrintable(person.seen[2]));
    // What the set survives, in one plain sentence.
    QVERIFY2(person.seen[2].endsWith("\n\nIt can be glued even if 1 of its pieces is lost or damaged."),
             qPrintable(person.seen[2]));
    QVERIFY(quorvel::support::Exists(dir / "movie.avi.tem"));
    // Each box whole on the screen, and wide enough for its title.
    for (const auto& [shot, place] : person.shots) {
        QVERIFY(!shot.isNull());
        QVERIFY2(shot.rect().contains(place), "a dialog runs off the screen");
    }
    // The caption "Quorvel" whole beside the title bar's icon and buttons.
    const QRect tooSmall = person.shots[1].second;
    QFont bold = window->font();
    bold.setBold(true);
    const int titleBar = tooSmall.height() - person.inner[1].height();
    const int needed = QFontMetrics(bold).horizontalAdvance("Quorvel") + 4 * titleBar + 16;
    QVERIFY2(tooSmall.width() >= needed,
             qPrintable(QString("the box is %1 px wide, its caption needs %2").arg(tooSmall.width()).arg(needed)));
}

// Both Browse buttons through the real dialogs; a new file that exists is
// replaced only after a yes, and a no leaves it and the window as they were.
void RealInputTest::glueWindow()
{
    TempDir dir;
    const auto original = quorvel::support::Pattern(1350002);
    WriteBytes(dir / "r.bin", original);
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "r.bin", 0, failure, quorvel::Module1::kPieceSize));
    const quorvel::support::Bytes edited(10, 7);
    WriteBytes(dir / "r.bin", edited);

    StandIns standIns;
    QPointer<frmGlue> window = ShowActive(new frmGlue(RealServices(standIns)));
    QVERIFY(window);
    QSignalSpy finished(window.data(), &frmGlue::glueFinished);
    Person person;
    person.Expect({"QFileDialog", QString::fromStdString(dir / "r.bin.tem"), {"Return"}, "glue-browse-template"});
    QVERIFY(Click(window->cmdpath));
    QVERIFY(person.Done());
    QTRY_COMPARE(window->txtTemp->text(), QString::fromStdString(dir / "r.bin.tem"));

    // The save dialog asks by itself before naming a file that exists.
    person.Expect({"QFileDialog", QString::fromStdString(dir / "r.bin"), {"Return"}, "glue-browse-new"});
    person.Expect({"QMessageBox", {}, {"alt+y"}, {}});
    QVERIFY(Click(window->cmdNew));
    QVERIFY(person.Done());
    QTRY_COMPARE(window->txtNew->text(), QString::fromStdString(dir / "r.bin"));

    person.Expect({"QMessageBox", {}, {"alt+n"}, "glue-replace-question"});
    QVERIFY(Click(window->cmdGlue));
    QVERIFY(person.Done());
    // Answered once the question is gone; no run follows a No.
    QTRY_VERIFY_WITH_TIMEOUT(!QuestionOpen(window), 10000);
    QCoreApplication::processEvents();
    QVERIFY(!window->findChild<BackgroundOperation*>()->isRunning());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(ReadBytes(dir / "r.bin"), edited);
    QCOMPARE(window->txtNew->text(), QString::fromStdString(dir / "r.bin"));

    // Enter in the box is the Glue button; Return on the question is its
    // default, No; Alt+Y replaces.
    QVERIFY(Active(window));
    QVERIFY(Click(window->txtNew));
    person.Expect({"QMessageBox", {}, {"Return"}, {}});
    QVERIFY(Keys({"Return"}));
    QVERIFY(person.Done());
    QTRY_VERIFY_WITH_TIMEOUT(!QuestionOpen(window), 10000);
    QCoreApplication::processEvents();
    QVERIFY(!window->findChild<BackgroundOperation*>()->isRunning());
    QCOMPARE(ReadBytes(dir / "r.bin"), edited);
    QVERIFY(Active(window));
    person.Expect({"QMessageBox", {}, {"alt+y"}, {}});
    person.Expect({"QMessageBox", {}, {"Return"}, "glue-done"});
    QVERIFY(Keys({"Return"}));
    QVERIFY(person.Done());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(ReadBytes(dir / "r.bin"), original);

    const QString question("r.bin already exists. Replace it?");
    QCOMPARE(person.seen.mid(3, 3), (QStringList{question, question, question}));
    QVERIFY2(person.seen.last().startsWith("Your File has been Glued"), qPrintable(person.seen.last()));
}

// The template's Browse opens in the template box's folder and shows the
// files that stand for a set, in any case, under one filter: not the
// pieces, not other files. The new file's Browse opens in its own box's
// folder.
void RealInputTest::templateBrowseOffersTheSetsFiles()
{
    TempDir dir;
    WriteBytes(dir / "r.bin", quorvel::support::Pattern(1350002));
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "r.bin", 0, failure, quorvel::Module1::kPieceSize));
    for (const char* other : {"OLD.BIN.TEM", "old.bin.Sha256", "old.bin.REC007", "notes.txt", "take.rec12"})
        WriteBytes(dir / other, {1});
    QVERIFY(QDir().mkpath(QString::fromStdString(dir / "out")));

    StandIns standIns;
    QPointer<frmGlue> window = ShowActive(new frmGlue(RealServices(standIns)));
    QVERIFY(window);
    window->txtTemp->setText(QString::fromStdString(dir / "r.bin.tem"));
    window->txtNew->setText(QString::fromStdString(dir / "out/r.bin"));
    Person person;
    person.Expect({"QFileDialog", QString::fromStdString(dir / "old.bin.REC007"), {"Return"}, "glue-browse-sets"});
    QVERIFY(Click(window->cmdpath));
    QVERIFY(person.Done());
    QTRY_COMPARE(window->txtTemp->text(), QString::fromStdString(dir / "old.bin.REC007"));
    person.Expect({"QFileDialog", {}, {"Escape"}, "glue-browse-new-in-its-folder"});
    QVERIFY(Active(window));
    QVERIFY(Click(window->cmdNew));
    QVERIFY(person.Done());

    QCOMPARE(person.folders, (QStringList{QString::fromStdString(dir.root()), QString::fromStdString(dir / "out")}));
    QCOMPARE(person.filters[0], QString("Quorvel sets (*.tem *.sha256 *.rec###)"));
    QStringList shown = person.listed[0];
    shown.sort();
    QCOMPARE(shown, (QStringList{"OLD.BIN.TEM", "old.bin.REC007", "old.bin.Sha256", "out", "r.bin.rec000",
                                 "r.bin.sha256", "r.bin.tem"}));
    const auto& [shot, place] = person.shots[0];
    QVERIFY(!shot.isNull());
    QVERIFY2(shot.rect().contains(place), "the dialog runs off the screen");
}

// A glue that rebuilt a lost piece says that the set still lacks it and
// offers Repair the Set; Alt+R runs the repair with the progress dialog,
// and its outcome comes in a box of its own. The set is whole again.
void RealInputTest::repairOfferedAfterARebuild()
{
    TempDir dir;
    WriteBytes(dir / "r.bin", quorvel::support::Pattern(3000000));
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "r.bin", 0, failure, quorvel::Module1::kPieceSize));
    const auto piece = ReadBytes(dir / "r.bin.001");
    QVERIFY(QFile::remove(QString::fromStdString(dir / "r.bin.001")));

    StandIns standIns;
    QPointer<frmGlue> window = ShowActive(new frmGlue(RealServices(standIns)));
    QVERIFY(window);
    QSignalSpy repaired(window.data(), &frmGlue::repairFinished);
    window->FillFromTemplate(QString::fromStdString(dir / "r.bin.tem"));
    window->txtNew->setText(QString::fromStdString(dir / "copy.bin"));
    Person person;
    person.Expect({"QMessageBox", {}, {"alt+r"}, "glue-repair-offer"});
    person.Expect({"QMessageBox", {}, {"Return"}, "repair-done"});
    QVERIFY(Click(window->cmdGlue));
    QVERIFY(person.Done());
    QTRY_COMPARE(repaired.count(), 1);
    QCOMPARE(repaired.first().first().toBool(), true);
    QCOMPARE(ReadBytes(dir / "r.bin.001"), piece);

    QCOMPARE(person.seen.size(), 2);
    QVERIFY2(person.seen[0].startsWith("Your File has been Glued\n\n1 piece was rebuilt from the recovery data"),
             qPrintable(person.seen[0]));
    QVERIFY2(person.seen[0].contains("The set itself still lacks what was rebuilt"), qPrintable(person.seen[0]));
    QCOMPARE(person.buttons[0], (QStringList{"&Repair the Set", "&No"}));
    QCOMPARE(person.seen[1], "The set is whole again\n\nrebuilt \"" + QString::fromStdString(dir / "r.bin.001") + "\"");
    // Both boxes whole on the screen, the offer wide enough for its text.
    for (const auto& [shot, place] : person.shots) {
        QVERIFY(!shot.isNull());
        QVERIFY2(shot.rect().contains(place), "a box runs off the screen");
    }
    QVERIFY2(person.shots[0].second.width() >= 300, qPrintable(QString::number(person.shots[0].second.width())));
}

// Beyond the recovery data: the box names what is lost, that the file
// cannot be glued yet and what to do next, in a person's words, whole on
// the screen.
void RealInputTest::shortfallSaysWhatToDoNext()
{
    TempDir dir;
    WriteBytes(dir / "f", quorvel::support::Pattern(2000));
    std::string failure;
    quorvel::Module1::SplitOptions options;
    options.recoveryPercent = 5;
    QVERIFY(quorvel::Module1::SplitFile(dir / "f", 0, failure, 100, {}, options));
    for (const char* gone : {"f", "f.000", "f.007", "f.013"})
        QVERIFY(QFile::remove(QString::fromStdString(dir / gone)));

    StandIns standIns;
    QPointer<frmGlue> window = ShowActive(new frmGlue(RealServices(standIns)));
    QVERIFY(window);
    QSignalSpy finished(window.data(), &frmGlue::glueFinished);
    window->FillFromTemplate(QString::fromStdString(dir / "f.tem"));
    Person person;
    person.Expect({"QMessageBox", {}, {"Return"}, "glue-shortfall"});
    QVERIFY(Click(window->cmdGlue));
    QVERIFY(person.Done());
    QTRY_COMPARE(finished.count(), 1);
    const QString text = person.seen.value(0);
    QVERIFY2(text.startsWith("The file cannot be glued yet: 3 pieces of the set are missing.\n\nMissing:\n    " +
                             QString::fromStdString(dir / "f.000\n    ") + QString::fromStdString(dir / "f.007")),
             qPrintable(text));
    QVERIFY2(text.endsWith("at least 2 of them must be found. Find them, put them in " +
                           QString::fromStdString(dir.root()) +
                           " beside the other pieces, and glue again. Nothing was written."),
             qPrintable(text));
    const auto& [shot, place] = person.shots[0];
    QVERIFY(!shot.isNull());
    QVERIFY2(shot.rect().contains(place), "the box runs off the screen");
}

// Cancel clicked in the progress dialog: it is disabled at once, the run
// stops and its outcome comes in a real box.
void RealInputTest::cancelInTheProgressDialog()
{
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    QPointer<frmSplit> window = ShowActive(new frmSplit(RealServices(standIns)));
    QVERIFY(window);
    NamePathBoxes(window);
    QVERIFY(Click(window->cmdSplit));
    QTRY_COMPARE(standIns.held->started.load(), 1);
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((progress = window->findChild<QProgressDialog*>()) && progress->isVisible(), 10000);
    QTest::qWait(300);
    QVERIFY(!Screenshot("progress").isNull());
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    Person person;
    person.Expect({"QMessageBox", {}, {"Return"}, "stopped"});
    QVERIFY(Click(cancel));
    QVERIFY(person.Done());
    QCOMPARE(person.seen, QStringList{"Stopped"});
    QVERIFY(window->isVisible());
}

// Escape in a Browse dialog leaves the box as typed, in both windows and
// whatever the shared dialog held before; the window then has the keyboard,
// so what is typed next goes into the box, with no click.
void RealInputTest::browseCancelLeavesTheBoxAndTheKeyboard()
{
    TempDir dir;
    WriteBytes(dir / "first.bin", quorvel::support::Pattern(1000));
    StandIns standIns;
    QPointer<frmSplit> split = ShowActive(new frmSplit(RealServices(standIns)));
    QVERIFY(split);
    Person person;
    // One pick, then a path typed, then Browse cancelled.
    person.Expect({"QFileDialog", QString::fromStdString(dir / "first.bin"), {"Return"}, {}});
    QVERIFY(Keys({"alt+b"}));
    QVERIFY(person.Done());
    QTRY_COMPARE(split->txtSplit->text(), QString::fromStdString(dir / "first.bin"));
    QVERIFY(Active(split));
    QVERIFY(Click(split->txtSplit));
    QVERIFY(Keys({"ctrl+a"}) && Type(QString::fromStdString(dir / "typed")));
    QTRY_COMPARE(split->txtSplit->text(), QString::fromStdString(dir / "typed"));
    person.Expect({"QFileDialog", {}, {"Escape"}, "split-browse-cancelled"});
    QVERIFY(Keys({"alt+b"}));
    QVERIFY(person.Done());
    QVERIFY(Active(split));
    QVERIFY(Type(".bin"));
    QTRY_COMPARE(split->txtSplit->text(), QString::fromStdString(dir / "typed.bin"));
    split->close();

    QPointer<frmGlue> glue = ShowActive(new frmGlue(RealServices(standIns)));
    QVERIFY(glue);
    person.Expect({"QFileDialog", QString::fromStdString(dir / "first.bin"), {"Return"}, {}});
    QVERIFY(Keys({"alt+b"}));
    QVERIFY(person.Done());
    QTRY_COMPARE(glue->txtTemp->text(), QString::fromStdString(dir / "first.bin"));
    // The new file's Browse, cancelled: its box stays empty.
    person.Expect({"QFileDialog", {}, {"Escape"}, {}});
    QVERIFY(Active(glue));
    QVERIFY(Keys({"alt+r"}));
    QVERIFY(person.Done());
    QVERIFY(Active(glue));
    QVERIFY(Type("mine.bin"));
    QTRY_COMPARE(glue->txtNew->text(), QString("mine.bin"));
    QCOMPARE(glue->txtTemp->text(), QString::fromStdString(dir / "first.bin"));
}

// The new file's Save As starts from the new file's name, never from the
// template (whose name Enter would then offer to replace).
void RealInputTest::saveAsProposesTheNewFile()
{
    TempDir dir;
    WriteBytes(dir / "small.bin", quorvel::support::Pattern(1350002));
    std::string failure;
    QVERIFY(quorvel::Module1::SplitFile(dir / "small.bin", 0, failure, quorvel::Module1::kPieceSize));
    StandIns standIns;
    QPointer<frmGlue> window = ShowActive(new frmGlue(RealServices(standIns)));
    QVERIFY(window);
    window->txtTemp->setText(QString::fromStdString(dir / "small.bin.tem"));
    window->txtNew->setText(QString::fromStdString(dir / "copy.bin"));
    Person person;
    person.Expect({"QFileDialog", {}, {"Escape"}, "glue-save-as"});
    QVERIFY(Click(window->cmdNew));
    QVERIFY(person.Done());
    QCOMPARE(person.proposed, QStringList{"copy.bin"});
    QCOMPARE(person.folders, QStringList{QString::fromStdString(dir.root())});
    // An empty box: the template's file, without its suffix.
    window->txtNew->clear();
    person.Expect({"QFileDialog", {}, {"Escape"}, {}});
    QVERIFY(Active(window));
    QVERIFY(Click(window->cmdNew));
    QVERIFY(person.Done());
    QCOMPARE(person.proposed.value(1), QString("small.bin"));
    // In the set's folder, not the working one.
    QCOMPARE(person.folders.value(1), QString::fromStdString(dir.root()));
    QCOMPARE(window->txtNew->text(), QString());
}

void RealInputTest::progressDialogKeysAskFirst_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Ctrl+W: stop and close") << "ctrl+w"
                                            << "A split is running. Stop it and close the window?" << true;
    QTest::newRow("Alt+F4: stop and close") << "alt+F4"
                                            << "A split is running. Stop it and close the window?" << true;
    // The dialog's own Escape would cancel at once.
    QTest::newRow("Escape: asks only to stop") << "Escape"
                                               << "A split is running. Stop it?" << false;
}

// The progress dialog has the keyboard while it runs: its keys ask first,
// as the window's own do; a no lets the run go on, a yes to closing stops
// it and closes the window.
void RealInputTest::progressDialogKeysAskFirst()
{
    QFETCH(QString, key);
    QFETCH(QString, question);
    QFETCH(bool, closes);
    StandIns standIns;
    standIns.held = std::make_shared<HeldRun>();
    QPointer<frmSplit> window = ShowActive(new frmSplit(RealServices(standIns)));
    QVERIFY(window);
    QSignalSpy finished(window.data(), &frmSplit::splitFinished);
    NamePathBoxes(window);
    QVERIFY(Click(window->cmdSplit));
    QPointer<QProgressDialog> progress;
    QTRY_VERIFY_WITH_TIMEOUT((progress = window->findChild<QProgressDialog*>()) && progress->isVisible(), 10000);
    if (!Active(progress)) QVERIFY(Click(progress) && Active(progress));
    Person person;
    // Escape is answered No: the run goes on. Ctrl+W is answered Yes.
    person.Expect({"QMessageBox",
                   {},
                   {closes ? "alt+y" : "alt+n"},
                   "progress-" + QString(QTest::currentDataTag()).section(':', 0, 0).toLower().replace('+', '-')});
    QVERIFY(Keys({key}));
    QVERIFY(person.Done());
    QCOMPARE(person.seen.value(0), question);
    if (closes) {
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull() || !window->isVisible(), 10000);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(progress && progress->isVisible(), 10000);
    QCOMPARE(finished.count(), 0);
    QVERIFY(window->isVisible());
}

QTEST_MAIN(RealInputTest)
#include "real_input_test.moc"
