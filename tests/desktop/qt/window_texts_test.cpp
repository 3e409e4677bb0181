// Every caption, text, tooltip and timer of the four windows, as designed;
// the dialogs' filters and folders, and the texts of the message boxes.

#include "file_bytes.h"
#include "file_dialog.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "layout.h"
#include "message_box.h"
#include "numbers.h"
#include "stand_ins.h"
#include "temp_dir.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTextLayout>
#include <QtTest>

#include <memory>

namespace {

// Any name that is not one of the first three builds frmGlue, so a mistyped name in a data row is
// not refused here; windows() notices it when it compares objectName. The caller owns the window
// through the pointer.
std::unique_ptr<QWidget> MakeWindow(const QString& name, const WindowServices& services)
{
    if (name == "frmSplash") return std::make_unique<frmSplash>(services);
    if (name == "frmQuorvel") return std::make_unique<frmQuorvel>(services);
    if (name == "frmSplit") return std::make_unique<frmSplit>(services);
    return std::make_unique<frmGlue>(services);
}

const QString kVisit = "Visit www.velmora.com for more free downloads!";

}  // namespace

// Qt Test finds the tests by their slots: for each test it first runs the slot of the same name
// with "_data" to fill a table, then runs the test once for each row. The two names of a pair must
// therefore change together, and each QFETCH must name a column of its table with that column's
// type.
class WindowTextsTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void windows_data();
    void windows();
    void nameFilters_data();
    void nameFilters();
    void nameFilterMatches_data();
    void nameFilterMatches();
    void folderToOpen_data();
    void folderToOpen();
    void unitsStayOnTheLineOfTheirNumber_data();
    void unitsStayOnTheLineOfTheirNumber();
    void labelsStayReadableUnderADarkTheme_data();
    void labelsStayReadableUnderADarkTheme();
};

void WindowTextsTest::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("property");
    // A QVariant column lets one table hold both texts and numbers, such as a timer's interval.
    QTest::addColumn<QVariant>("expected");
    // Adds one row and names it after its three parts, such as "frmSplash.Timer1.interval", so a
    // failure tells which property of which control is wrong.
    auto row = [](const char* window, const char* control, const char* property, const QVariant& expected) {
        QTest::addRow("%s.%s.%s", window, control, property)
            << QString(window) << QString(control) << QByteArray(property) << expected;
    };
    // QTimer counts in milliseconds, so this is one second.
    row("frmSplash", "Timer1", "interval", 1000);
    row("frmSplash", "lblCompanyProduct", "text", "Velmora");
    row("frmSplash", "lblProduct", "text", "Quorvel");
    row("frmSplash", "lblClick", "text", "(CLICK ME)");
    row("frmSplash", "lblVersion", "text", "Version 1.0");
    row("frmSplash", "lblCompany", "text", "Company: Velmora");
    row("frmSplash", "lblCopyright", "text", "Copyright \u00A9 2026 Velmora");
    row("frmSplash", "Label2", "text", "www.velmora.com");
    row("frmSplash", "Label1", "text", "");
    for (const char* control :
         {"Frame1", "Image1", "Label2", "lblCompanyProduct", "lblProduct", "lblClick", "lblVersion", "lblCompany"})
        row("frmSplash", control, "toolTip", kVisit);
    row("frmSplash", "lblCopyright", "toolTip", "Quorvel is protected by copyright law and international treaties.");
    row("frmSplash", "Label1", "toolTip", "");

    row("frmQuorvel", "Label1", "text", "What do you want to do?");
    row("frmQuorvel", "cmdSplit", "text", "&Split");
    row("frmQuorvel", "cmdSplit", "toolTip", "Split a large file!");
    row("frmQuorvel", "Label2", "text", "OR");
    row("frmQuorvel", "cmdGlue", "text", "&Glue");
    row("frmQuorvel", "cmdGlue", "toolTip", "Glue a split file back together");
    row("frmQuorvel", "Label3", "text", "Always enter file extentions e.g. \".bmp\"");

    // The "&" belongs to the expected text: Qt keeps it in the property and shows the next letter
    // as the keyboard shortcut. Within this window the letters are E, B and Q, so none is used
    // twice.
    row("frmSplit", "Label1", "text", "&Enter the path of the file you wish to split:");
    row("frmSplit", "txtSplit", "text", "");
    row("frmSplit", "txtSplit", "toolTip", "Enter the path and name of the file you want to split");
    row("frmSplit", "cmdPath", "text", "&Browse");
    row("frmSplit", "cmdPath", "toolTip", "Browse Files");
    row("frmSplit", "cmdSplit", "text", "&Quorvel!");
    row("frmSplit", "cmdSplit", "toolTip", "Split your files into smaller ones!");

    row("frmGlue", "Label1", "text", "Enter the path and name of the &template file \".tem\":");
    row("frmGlue", "txtTemp", "text", "");
    row("frmGlue", "txtTemp", "toolTip", "Must be the path of the \".tem\" File");
    row("frmGlue", "cmdpath", "text", "&Browse");
    row("frmGlue", "cmdpath", "toolTip", "Browse Files");
    row("frmGlue", "Label2", "text", "Enter the &new file path and Name:");
    row("frmGlue", "txtNew", "text", "");
    row("frmGlue", "txtNew", "toolTip", "Enter the path and name of the GLUED file");
    // This window has two Browse buttons, so the second takes R where the first takes B. With T, N
    // and G on the other controls, each shortcut stays unambiguous.
    row("frmGlue", "cmdNew", "text", "B&rowse");
    row("frmGlue", "cmdNew", "toolTip", "Browse Files");
    row("frmGlue", "cmdGlue", "text", "&Glue");
    row("frmGlue", "cmdGlue", "toolTip", "Glue the files together to create the one file Again!");
    row("frmGlue", "Timer1", "interval", 100);
}

void WindowTextsTest::controls()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    StandIns standIns;
    // Declared after standIns so that it is destroyed before it: the services the window was given
    // still exist while its destructor runs.
    auto widget = MakeWindow(window, standIns.services());
    // The search goes through all descendants, so a control nested in a frame is found too. It
    // asks for QObject rather than QWidget because a timer is an object but not a widget.
    QObject* child = widget->findChild<QObject*>(control);
    QVERIFY2(child, qPrintable(control + " not found"));
    // Both sides are turned into text, so the number 1000 in a row and the interval read from the
    // timer both compare as "1000".
    QCOMPARE(child->property(property.constData()).toString(), expected.toString());
}

// Sizes are in twips, 1/1440 of an inch. At 96 dots per inch 15 twips make a pixel, so 7215 by
// 3150 comes to 481 by 210 pixels.
void WindowTextsTest::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("twips");
    QTest::addColumn<bool>("titleBar");
    QTest::newRow("frmSplash") << "frmSplash"
                               << "Quorvel" << QSize(7215, 3150) << false;
    QTest::newRow("frmQuorvel") << "frmQuorvel"
                                << "Quorvel" << QSize(4680, 1365) << true;
    QTest::newRow("frmSplit") << "frmSplit"
                              << "Split" << QSize(5355, 855) << true;
    QTest::newRow("frmGlue") << "frmGlue"
                             << "Glue" << QSize(5700, 1635) << true;
}

void WindowTextsTest::windows()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QSize, twips);
    QFETCH(bool, titleBar);
    StandIns standIns;
    auto widget = MakeWindow(window, standIns.services());
    QCOMPARE(widget->objectName(), window);
    QCOMPARE(widget->windowTitle(), caption);
    // The expected size is worked out for this very widget, so the table fixes no pixel count.
    QCOMPARE(widget->size(), TwipsSize(widget.get(), twips.width(), twips.height()));
    QVERIFY(!(widget->windowFlags() & Qt::WindowMaximizeButtonHint));
    // QCOMPARE needs the same type on both sides, hence the cast from flags to bool. A row with
    // titleBar false, the splash window, expects the frameless flag to be set.
    QCOMPARE(bool(widget->windowFlags() & Qt::FramelessWindowHint), !titleBar);
    // With this attribute a window deletes itself once closed. The tests never close one, because
    // the unique_ptr deletes it as well.
    QVERIFY(widget->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!widget->windowIcon().isNull());
}

// A filter is a run of "description|patterns" pairs, with patterns parted by ";". The first row
// ends in a bar, which must not add an empty entry. Patterns in a description's own brackets give
// way to those of the second half, so "All Files (*.*)" is shown as "All Files (*)".
void WindowTextsTest::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("all files") << "All Files (*.*)|*.*|" << QStringList{"All Files (*)"};
    QTest::newRow("a set's files") << "Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*"
                                   << QStringList{"Quorvel sets (*.tem *.sha256 *.rec###)", "All files (*)"};
    QTest::newRow("two pairs") << "Pictures|*.gif;*.PNG|All|*.*" << QStringList{"Pictures (*.gif *.PNG)", "All (*)"};
}

// "*.*" must show every file here, names without a dot included.
void WindowTextsTest::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QCOMPARE(PlatformNameFilters(filter), shown);
}

void WindowTextsTest::nameFilterMatches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("aSetsFile");
    QTest::newRow("template") << "x.bin.tem" << true;
    QTest::newRow("template in capitals") << "x.TEM" << true;
    QTest::newRow("template, mixed case") << "x.Tem" << true;
    QTest::newRow("checksum file") << "x.bin.sha256" << true;
    QTest::newRow("checksum file, mixed case") << "x.Sha256" << true;
    QTest::newRow("recovery file") << "x.bin.rec000" << true;
    QTest::newRow("recovery file in capitals") << "x.REC007" << true;
    // Three "#" ask for at least three digits, not exactly three: "rec1234" matches while "rec12"
    // does not.
    QTest::newRow("recovery file past 999") << "x.rec1234" << true;
    QTest::newRow("two digits are too few") << "x.rec12" << false;
    QTest::newRow("no digits") << "x.recabc" << false;
    // The pattern must reach the end of the name, so a further suffix after the digits rules it
    // out.
    QTest::newRow("digits then more") << "x.rec000.bak" << false;
    QTest::newRow("a longer suffix") << "x.temp" << false;
    QTest::newRow("sha256sum's own list") << "x.sha256sum" << false;
    QTest::newRow("no dot") << "tem" << false;
    QTest::newRow("another file") << "notes.txt" << false;
}

// One filter for the files that stand for a set, in any case of letters,
// "#" a digit; "All files" takes everything.
void WindowTextsTest::nameFilterMatches()
{
    QFETCH(QString, name);
    QFETCH(bool, aSetsFile);
    const QList<NameFilter> filters =
        ParseNameFilters("Quorvel sets (*.tem *.sha256 *.rec###)|*.tem;*.sha256;*.rec###|All files|*");
    // Checked first, since a failure here returns before the list is indexed.
    QCOMPARE(filters.size(), 2);
    // The parsed description keeps its brackets as written; only the form made by
    // PlatformNameFilters replaces them.
    QCOMPARE(filters[0].description, QString("Quorvel sets (*.tem *.sha256 *.rec###)"));
    QCOMPARE(filters[1].description, QString("All files"));
    QCOMPARE(filters[0].Matches(name), aSetsFile);
    // Holds for each row, whatever aSetsFile says, the name "tem" without a dot included.
    QVERIFY(filters[1].Matches(name));
    QVERIFY(filters[1].TakesEverything());
}

void WindowTextsTest::folderToOpen_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("folder");  // relative to the test's folder; "." is the working folder
    QTest::newRow("empty box: the working folder") << ""
                                                   << ".";
    QTest::newRow("a file: its folder") << "sets/movie.avi.tem"
                                        << "sets";
    QTest::newRow("a file not there yet: its folder") << "sets/new.bin"
                                                      << "sets";
    QTest::newRow("a folder: itself") << "sets/inner"
                                      << "sets/inner";
    QTest::newRow("a folder with a slash: itself") << "sets/inner/"
                                                   << "sets/inner";
    QTest::newRow("a file in a folder not there: the working folder") << "gone/movie.avi.tem"
                                                                      << ".";
    QTest::newRow("a bare name: the working folder") << "movie.avi"
                                                     << ".";
    QTest::newRow("dots resolved") << "sets/inner/../movie.avi.tem"
                                   << "sets";
}

// The dialogs open where the path in the box points.
void WindowTextsTest::folderToOpen()
{
    QFETCH(QString, box);
    QFETCH(QString, folder);
    quorvel::support::TempDir dir;
    // Creates "sets" and "sets/inner" in one go. The rows' "sets/new.bin" and "gone" are left out
    // on purpose, to stand for paths that do not exist yet.
    QVERIFY(QDir().mkpath(QString::fromStdString(dir / "sets/inner")));
    quorvel::support::WriteBytes(dir / "sets/movie.avi.tem", {1});
    // Links are resolved because the system may report the working folder by its real path; a
    // temporary folder reached through a link would otherwise compare unequal.
    const QString root = QDir(QString::fromStdString(dir.root())).canonicalPath();
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    const QString opened = FolderToOpen(box);
    // A relative box such as "sets/new.bin" is asked for again as root + "/sets/new.bin"; an empty
    // or already absolute one goes in unchanged.
    const QString absolute = FolderToOpen(box.isEmpty() || box.startsWith('/') ? box : root + '/' + box);
    // Put back before the comparisons: a failing QCOMPARE returns at once and would leave later
    // tests in this test's temporary folder.
    QDir::setCurrent(saved);
    // Cleaning the path turns root + "/." into root itself, which is how "." stands for the
    // working folder.
    QCOMPARE(opened, QDir::cleanPath(root + '/' + folder));
    // An absolute path in the box leads to the same place.
    if (folder != ".") QCOMPARE(absolute, opened);
}

void WindowTextsTest::unitsStayOnTheLineOfTheirNumber_data()
{
    QTest::addColumn<int>("width");
    // Gives 91 widths, from 40 to 400 pixels in steps of 4, so that the line breaks fall at many
    // different places in the text.
    for (int width = 40; width <= 400; width += 4) QTest::addRow("%d px", width) << width;
}

// However narrow the box, "3.1" and "%" are laid out on one line.
void WindowTextsTest::unitsStayOnTheLineOfTheirNumber()
{
    QFETCH(int, width);
    const QString text = QString::fromStdString(quorvel::desktop::KeepUnitsWithNumbers(
        "The set survives any 2 lost or damaged pieces or recovery blocks; 3.1 % extra, 1.4 MB of 12 MB"));
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    // Lines break only between words, and a word too wide for the line sticks out instead of being
    // cut. A number can thus be parted from its unit only at a space that allows a break.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width decides how much text the line takes, so it must come before the start
        // and length are read.
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // Text that fitted on one line would pass the checks below without proving anything, so even
    // the widest row must wrap.
    QVERIFY(lines.size() > 1);
    for (const QString& line : lines) {
        QVERIFY2(!line.startsWith("%") && !line.startsWith("MB"), qPrintable(lines.join(" | ")));
        // Trimmed because a line keeps the space it was broken at, which would hide a number at
        // its end.
        QVERIFY2(!line.trimmed().endsWith("3.1") && !line.trimmed().endsWith("1.4"), qPrintable(lines.join(" | ")));
    }
}

void WindowTextsTest::labelsStayReadableUnderADarkTheme_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"frmQuorvel", "frmSplit", "frmGlue"}) QTest::newRow(window) << QString(window);
}

// A dark desktop theme makes text near-white; on the light background
// picture the labels must stay dark, while boxes and buttons follow the theme.
void WindowTextsTest::labelsStayReadableUnderADarkTheme()
{
    QFETCH(QString, window);
    const QPalette saved = QApplication::palette();
    // Starts from the current palette, so only the four roles set below differ from it.
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    // Set before the window is made, so that its controls are built under the dark theme.
    QApplication::setPalette(dark);
    StandIns standIns;
    const auto widget = MakeWindow(window, standIns.services());
    const auto labels = widget->findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    // Lightness runs from 0 to 255. The theme's text, 0xee in each channel, has 238, so a label
    // that followed the theme would fail the limit of 80, while a text box passes its limit of 200
    // only if it does follow.
    for (QLabel* label : labels)
        QVERIFY2(label->palette().color(QPalette::Active, QPalette::WindowText).lightness() < 80,
                 qPrintable(label->objectName()));
    for (QLineEdit* box : widget->findChildren<QLineEdit*>())
        QVERIFY2(box->palette().color(QPalette::Text).lightness() > 200, "text boxes follow the theme");
    // The palette belongs to the whole application, so it is put back for whatever runs next.
    QApplication::setPalette(saved);
}

// Supplies main() with the application object that widgets, fonts and palettes need. The moc
// output is included after it because a class with Q_OBJECT is defined in this source file rather
// than in a header.
QTEST_MAIN(WindowTextsTest)
#include "window_texts_test.moc"
