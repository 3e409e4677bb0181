// The program started with a file or a window named on its command line.

#include "background_operation.h"
#include "file_bytes.h"
#include "frmGlue.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "operations.h"
#include "stand_ins.h"
#include "start_up.h"
#include "temp_dir.h"

#include <QLineEdit>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void arguments_data();
    void arguments();
    void templateOpensTheGlueWindowFilledIn();
    void otherFileOpensTheSplitWindowFilledIn();
    void anyFileOfASetOpensTheGlueWindow_data();
    void anyFileOfASetOpensTheGlueWindow();

private:
    // A set split from "movie.avi", with its recovery data, and files that
    // only look like a set's.
    std::unique_ptr<quorvel::support::TempDir> dir_;
};

void StartUpTest::initTestCase()
{
    using namespace quorvel::support;
    dir_ = std::make_unique<TempDir>();
    const TempDir& dir = *dir_;
    WriteBytes(dir / "movie.avi", Pattern(2000));
    std::string failure;
    QVERIFY2(quorvel::Module1::SplitFile(dir / "movie.avi", 0, failure, 100), failure.c_str());
    QVERIFY(QFile::exists(QString::fromStdString(dir / "movie.avi.rec000")));
    // A download's own checksum list, beside the file it checks.
    WriteBytes(dir / "disk.iso", Pattern(10));
    const std::string list = std::string(64, 'a') + "  disk.iso\n";
    WriteBytes(dir / "disk.iso.sha256", Bytes(list.begin(), list.end()));
    // The set's checksum file under the name of another file: its lines
    // name movie.avi, not notes.
    QVERIFY(
        QFile::copy(QString::fromStdString(dir / "movie.avi.sha256"), QString::fromStdString(dir / "notes.sha256")));
    // A recording's take 1, or anything else that happens to end so.
    const std::string take = "RIFF....WAVE";
    WriteBytes(dir / "song.rec001", Bytes(take.begin(), take.end()));
    // A recovery file is told by its first bytes, in whatever case its name.
    QVERIFY(QFile::copy(QString::fromStdString(dir / "movie.avi.rec000"), QString::fromStdString(dir / "film.REC007")));
    // Names of a set on what is no file to read: looked at, never waited on.
    QVERIFY(QDir().mkdir(QString::fromStdString(dir / "album.rec003")));
    QCOMPARE(::mkfifo((dir / "pipe.rec000").c_str(), 0600), 0);
    QCOMPARE(::mkfifo((dir / "pipe.sha256").c_str(), 0600), 0);
}

void StartUpTest::cleanup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void StartUpTest::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    using W = StartRequest::Window;
    QTest::newRow("nothing: the splash") << QStringList{} << int(W::Splash) << QString() << "";
    QTest::newRow("template") << QStringList{"/sets/movie.avi.tem"} << int(W::Glue) << "/sets/movie.avi.tem"
                              << "";
    QTest::newRow("template in capitals") << QStringList{"X.TEM"} << int(W::Glue) << "X.TEM"
                                          << "";
    QTest::newRow("template in mixed case") << QStringList{"x.Tem"} << int(W::Glue) << "x.Tem"
                                            << "";
    QTest::newRow("any other file") << QStringList{"movie.avi"} << int(W::Split) << "movie.avi"
                                    << "";
    QTest::newRow("a piece is split, not glued") << QStringList{"movie.avi.000"} << int(W::Split) << "movie.avi.000"
                                                 << "";
    QTest::newRow("missing file still opens") << QStringList{"/no/such.bin"} << int(W::Split) << "/no/such.bin"
                                              << "";
    QTest::newRow("split action") << QStringList{"--split"} << int(W::Split) << QString() << "";
    QTest::newRow("glue action") << QStringList{"--glue"} << int(W::Glue) << QString() << "";
    QTest::newRow("name after --") << QStringList{"--", "--glue"} << int(W::Split) << "--glue"
                                   << "";
    // As the file managers' right-click actions start it.
    QTest::newRow("split action with a file")
        << QStringList{"--split", "--", "-notes.tem"} << int(W::Split) << "-notes.tem"
        << "";
    QTest::newRow("glue action with a file")
        << QStringList{"--glue", "--", "/sets/-a.TEM"} << int(W::Glue) << "/sets/-a.TEM"
        << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << int(W::Splash) << QString()
                                    << "'--fast' is not an option of quorvel";
    QTest::newRow("two files") << QStringList{"a", "b"} << int(W::Split) << "a"
                               << "quorvel opens one file at a time";
}

void StartUpTest::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, window);
    QFETCH(QString, path);
    QFETCH(QString, error);
    const StartRequest request = ParseStartArguments(arguments);
    QCOMPARE(int(request.window), window);
    QCOMPARE(request.path, path);
    QCOMPARE(request.error, error);
}

void StartUpTest::templateOpensTheGlueWindowFilledIn()
{
    StandIns standIns;
    QWidget* first = OpenFirstWindow(ParseStartArguments({"/sets/movie.avi.Tem"}), standIns.services());
    auto* glue = qobject_cast<frmGlue*>(first);
    QVERIFY(glue);
    QVERIFY(glue->isVisible());
    QCOMPARE(glue->txtTemp->text(), QString("/sets/movie.avi.Tem"));
    // The timer turns the new file's box into the original's name.
    Tick(glue->Timer1);
    QCOMPARE(glue->txtNew->text(), QString("/sets/movie.avi"));
    QVERIFY2(standIns.messages->texts.isEmpty(), "nothing starts by itself");
}

void StartUpTest::otherFileOpensTheSplitWindowFilledIn()
{
    StandIns standIns;
    QWidget* first = OpenFirstWindow(ParseStartArguments({"/data/movie.avi"}), standIns.services());
    auto* split = qobject_cast<frmSplit*>(first);
    QVERIFY(split);
    QCOMPARE(split->txtSplit->text(), QString("/data/movie.avi"));
    // Whatever was posted as the window opened has run.
    QCoreApplication::processEvents();
    QVERIFY2(!split->findChild<BackgroundOperation*>()->isRunning(), "nothing starts by itself");
    QVERIFY2(standIns.messages->texts.isEmpty(), "nothing starts by itself");
}

// `quorvel FILE` from a file manager: the core tells a file of a set from
// one that only looks like it; the window opened has FILE in the first box
// and the name the set was split from in the new file's box.
void StartUpTest::anyFileOfASetOpensTheGlueWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("glue");
    QTest::addColumn<QString>("newFile");
    QTest::newRow("template") << "movie.avi.tem" << true << "movie.avi";
    QTest::newRow("recovery file") << "movie.avi.rec000" << true << "movie.avi";
    QTest::newRow("recovery file, capitals") << "film.REC007" << true << "film";
    QTest::newRow("the set's checksum file") << "movie.avi.sha256" << true << "movie.avi";
    QTest::newRow("a missing recovery file, by its name") << "gone.bin.rec002" << true << "gone.bin";
    QTest::newRow("a download's checksum list") << "disk.iso.sha256" << false << "";
    QTest::newRow("a set's checksum file under another name") << "notes.sha256" << false << "";
    QTest::newRow("a missing checksum file") << "gone.bin.sha256" << false << "";
    QTest::newRow("something else ending in .rec001") << "song.rec001" << false << "";
    QTest::newRow("a folder named as a recovery file") << "album.rec003" << false << "";
    QTest::newRow("a FIFO named as a recovery file") << "pipe.rec000" << false << "";
    QTest::newRow("a FIFO named as a checksum file") << "pipe.sha256" << false << "";
    QTest::newRow("two digits are no recovery file") << "movie.avi.rec00" << false << "";
    QTest::newRow("a piece") << "movie.avi.000" << false << "";
    QTest::newRow("the split file") << "movie.avi" << false << "";
}

void StartUpTest::anyFileOfASetOpensTheGlueWindow()
{
    QFETCH(QString, name);
    QFETCH(bool, glue);
    QFETCH(QString, newFile);
    const QString path = QString::fromStdString(*dir_ / name.toStdString());
    StandIns standIns;
    QWidget* first = OpenFirstWindow(ParseStartArguments({path}), standIns.services());
    if (glue) {
        auto* window = qobject_cast<frmGlue*>(first);
        QVERIFY(window);
        QCOMPARE(window->txtTemp->text(), path);
        QCOMPARE(window->txtNew->text(), QString::fromStdString(*dir_ / newFile.toStdString()));
    } else {
        auto* window = qobject_cast<frmSplit*>(first);
        QVERIFY(window);
        QCOMPARE(window->txtSplit->text(), path);
    }
    QVERIFY2(standIns.messages->texts.isEmpty(), "nothing starts by itself");
}

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
