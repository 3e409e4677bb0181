// Every caption, text, tooltip and timer of the four windows, as designed.

#include "file_dialog.h"
#include "frmGlue.h"
#include "frmQuorvel.h"
#include "frmSplash.h"
#include "frmSplit.h"
#include "layout.h"
#include "stand_ins.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// Any name other than the first three gives the glue window, so a mistyped name does not fail
// here; windows() would notice, as it compares the object name.
std::unique_ptr<QWidget> MakeWindow(const QString& name, const WindowServices& services)
{
    if (name == "frmSplash") return std::make_unique<frmSplash>(services);
    if (name == "frmQuorvel") return std::make_unique<frmQuorvel>(services);
    if (name == "frmSplit") return std::make_unique<frmSplit>(services);
    return std::make_unique<frmGlue>(services);
}

const QString kVisit = "Visit www.velmora.com for more free downloads!";

}  // namespace

// Table-driven checks on windows that are built but not shown: each data row makes a fresh window
// through MakeWindow and reads its properties. nameFilters needs no window and calls the
// conversion of filter strings directly.
class WindowTextsTest : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void windows_data();
    void windows();
    void nameFilters_data();
    void nameFilters();
    void labelsStayReadableUnderADarkTheme_data();
    void labelsStayReadableUnderADarkTheme();
};

void WindowTextsTest::controls_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    // Names each row after its content, such as "frmGlue.cmdNew.text", so a failure tells which
    // property is off. The QVariant lets numbers and texts share one column.
    auto row = [](const char* window, const char* control, const char* property, const QVariant& expected) {
        QTest::addRow("%s.%s.%s", window, control, property)
            << QString(window) << QString(control) << QByteArray(property) << expected;
    };
    // Timer intervals are in milliseconds, so this one is a second.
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
    // The ampersand is part of the property's value: it marks the letter that works with Alt, here
    // Alt+S.
    row("frmQuorvel", "cmdSplit", "text", "&Split");
    row("frmQuorvel", "cmdSplit", "toolTip", "Split a large file!");
    row("frmQuorvel", "Label2", "text", "OR");
    row("frmQuorvel", "cmdGlue", "text", "&Glue");
    row("frmQuorvel", "cmdGlue", "toolTip", "Glue a split file back together");
    row("frmQuorvel", "Label3", "text", "Always enter file extentions e.g. \".bmp\"");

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
    // Lower-case p, unlike cmdPath in frmSplit: findChild matches names exactly, so the two
    // spellings must stay apart.
    row("frmGlue", "cmdpath", "text", "&Browse");
    row("frmGlue", "cmdpath", "toolTip", "Browse Files");
    row("frmGlue", "Label2", "text", "Enter the &new file path and Name:");
    row("frmGlue", "txtNew", "text", "");
    row("frmGlue", "txtNew", "toolTip", "Enter the path and name of the GLUED file");
    // R rather than B, since the other Browse button of this window already takes Alt+B. The five
    // marked letters here, T, B, N, R and G, are all different.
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
    auto widget = MakeWindow(window, standIns.services());
    // Looked up as a plain QObject because timers are not widgets, yet are children to be found by
    // name too.
    QObject* child = widget->findChild<QObject*>(control);
    QVERIFY2(child, qPrintable(control + " not found"));
    // Both sides become text, so the interval 1000 is compared as "1000".
    QCOMPARE(child->property(property.constData()).toString(), expected.toString());
}

void WindowTextsTest::windows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    // A twip is 1/1440 inch. At 96 dots per inch that is 15 to a pixel, which would make 4680 by
    // 1365 twips 312 by 91 pixels.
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
    // The expected size is worked out for this very widget instead of being fixed in pixels.
    QCOMPARE(widget->size(), TwipsSize(widget.get(), twips.width(), twips.height()));
    QVERIFY(!(widget->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Only the splash row has titleBar false, so it alone must be frameless.
    QCOMPARE(bool(widget->windowFlags() & Qt::FramelessWindowHint), !titleBar);
    // A window closed by its user deletes itself. Here the unique_ptr owns it, so the test must
    // not close it, or it would be deleted twice.
    QVERIFY(widget->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!widget->windowIcon().isNull());
}

void WindowTextsTest::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    // The bar at the end must not produce a second, empty filter.
    QTest::newRow("all files") << "All Files (*.*)|*.*|" << QStringList{"All Files (*)"};
    // Some platform dialogs match case-sensitively: every case form is listed.
    QTest::newRow("templates") << "Template files (*.tem)|*.tem"
                               << QStringList{"Template files (*.tem *.teM *.tEm *.tEM *.Tem *.TeM *.TEm *.TEM)"};
    // Patterns separated by semicolons are expanded one by one, eight forms each. "*.PNG" gives
    // the same list as "*.png" would, beginning in lower case with the last letter changing
    // fastest.
    QTest::newRow("two pairs") << "Pictures|*.gif;*.PNG|All|*.*"
                               << QStringList{"Pictures (*.gif *.giF *.gIf *.gIF *.Gif *.GiF *.GIf *.GIF "
                                              "*.png *.pnG *.pNg *.pNG *.Png *.PnG *.PNg *.PNG)",
                                              "All (*)"};
}

// "*.*" must show every file here, names without a dot included.
void WindowTextsTest::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QCOMPARE(PlatformNameFilters(filter), shown);
}

void WindowTextsTest::labelsStayReadableUnderADarkTheme_data()
{
    QTest::addColumn<QString>("window");
    // The splash is not among the windows checked here.
    for (const char* window : {"frmQuorvel", "frmSplit", "frmGlue"}) QTest::newRow(window) << QString(window);
}

// A dark desktop theme makes text near-white; on the light background
// picture the labels must stay dark, while boxes and buttons follow the theme.
void WindowTextsTest::labelsStayReadableUnderADarkTheme()
{
    QFETCH(QString, window);
    // The palette belongs to the whole application, so it is kept to be put back for the tests
    // that follow.
    const QPalette saved = QApplication::palette();
    QPalette dark = saved;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    // Set before the window is made, so that its constructor already meets the dark theme.
    QApplication::setPalette(dark);
    StandIns standIns;
    const auto widget = MakeWindow(window, standIns.services());
    const auto labels = widget->findChildren<QLabel*>();
    // Without this, a window with no labels would pass the loop below unchecked.
    QVERIFY(!labels.isEmpty());
    // Lightness runs from 0 to 255, and the theme's 0xee text has 238. Staying below 80 therefore
    // takes a colour of the label's own, not the inherited one.
    for (QLabel* label : labels)
        QVERIFY2(label->palette().color(QPalette::Active, QPalette::WindowText).lightness() < 80,
                 qPrintable(label->objectName()));
    // The opposite check: 238 from the theme passes, while a box given dark text of its own would
    // fail.
    for (QLineEdit* box : widget->findChildren<QLineEdit*>())
        QVERIFY2(box->palette().color(QPalette::Text).lightness() > 200, "text boxes follow the theme");
    QApplication::setPalette(saved);
}

// Supplies main with an application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file, not in a header.
QTEST_MAIN(WindowTextsTest)
#include "window_texts_test.moc"
