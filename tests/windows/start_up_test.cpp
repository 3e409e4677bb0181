// The program started with a file or a window named on its command line.

#include "frmGlue.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "stand_ins.h"
#include "start_up.h"

#include <QLineEdit>
#include <QtTest>

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void arguments_data();
    void arguments();
    void templateOpensTheGlueWindowFilledIn();
    void otherFileOpensTheSplitWindowFilledIn();
};

// Qt Test runs this after each test function and each data row, so windows opened by one do not
// reach the next.
void StartUpTest::cleanup()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    // A window that deletes itself on closing only posts that deletion; sending the event here
    // carries it out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void StartUpTest::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    using W = StartRequest::Window;
    // The window is kept as an int, so the enum need not be registered as a type for the table.
    QTest::newRow("nothing: the splash") << QStringList{} << int(W::Splash) << QString() << "";
    QTest::newRow("template") << QStringList{"/sets/movie.avi.tem"} << int(W::Glue) << "/sets/movie.avi.tem"
                              << "";
    QTest::newRow("template in capitals") << QStringList{"X.TEM"} << int(W::Glue) << "X.TEM"
                                          << "";
    QTest::newRow("template in mixed case") << QStringList{"x.Tem"} << int(W::Glue) << "x.Tem"
                                            << "";
    QTest::newRow("any other file") << QStringList{"movie.avi"} << int(W::Split) << "movie.avi"
                                    << "";
    // The ending decides: ".000" is not ".tem", so the file goes to the split window.
    QTest::newRow("a piece is split, not glued") << QStringList{"movie.avi.000"} << int(W::Split) << "movie.avi.000"
                                                 << "";
    QTest::newRow("missing file still opens") << QStringList{"/no/such.bin"} << int(W::Split) << "/no/such.bin"
                                              << "";
    QTest::newRow("split action") << QStringList{"--split"} << int(W::Split) << QString() << "";
    QTest::newRow("glue action") << QStringList{"--glue"} << int(W::Glue) << QString() << "";
    // After "--" even a word with dashes is a file name, and "--glue" does not end in ".tem", so
    // it is to be split.
    QTest::newRow("name after --") << QStringList{"--", "--glue"} << int(W::Split) << "--glue"
                                   << "";
    // As the file managers' right-click actions start it.
    QTest::newRow("split action with a file") << QStringList{"--split", "--", "-notes.tem"} << int(W::Split)
                                              << "-notes.tem" << "";
    // Here the action and the ending agree; in the row above, --split wins over the ".tem" of
    // "-notes.tem".
    QTest::newRow("glue action with a file") << QStringList{"--glue", "--", "/sets/-a.TEM"} << int(W::Glue)
                                             << "/sets/-a.TEM" << "";
    // An unknown option falls back to the splash with no path, and the error names it.
    QTest::newRow("unknown option") << QStringList{"--fast"} << int(W::Splash) << QString()
                                    << "'--fast' is not an option of quorvel";
    // The first file is kept along with the error, so the window can still open with "a" filled
    // in.
    QTest::newRow("two files") << QStringList{"a", "b"} << int(W::Split) << "a"
                               << "quorvel opens one file at a time";
}

void StartUpTest::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, window);
    QFETCH(QString, path);
    QFETCH(QString, error);
    // Only parsing happens here, so the paths in the table need not exist.
    const StartRequest request = ParseStartArguments(arguments);
    QCOMPARE(int(request.window), window);
    QCOMPARE(request.path, path);
    QCOMPARE(request.error, error);
}

void StartUpTest::templateOpensTheGlueWindowFilledIn()
{
    StandIns standIns;
    // The window is not deleted here; cleanup() closes it.
    QWidget* first = OpenFirstWindow(ParseStartArguments({"/sets/movie.avi.Tem"}), standIns.services());
    auto* glue = qobject_cast<frmGlue*>(first);
    QVERIFY(glue);
    QVERIFY(glue->isVisible());
    QCOMPARE(glue->txtTemp->text(), QString("/sets/movie.avi.Tem"));
    // The timer turns the new file's box into the original's name.
    QTRY_COMPARE_WITH_TIMEOUT(glue->txtNew->text(), QString("/sets/movie.avi"), 1000);
    QVERIFY2(standIns.messages->texts.isEmpty(), "nothing starts by itself");
}

void StartUpTest::otherFileOpensTheSplitWindowFilledIn()
{
    StandIns standIns;
    QWidget* first = OpenFirstWindow(ParseStartArguments({"/data/movie.avi"}), standIns.services());
    auto* split = qobject_cast<frmSplit*>(first);
    QVERIFY(split);
    QCOMPARE(split->txtSplit->text(), QString("/data/movie.avi"));
    // Gives anything that would start by itself 200 ms to run and leave a message before the list
    // is checked.
    QTest::qWait(200);
    QVERIFY2(standIns.messages->texts.isEmpty(), "nothing starts by itself");
}

QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"
