#include "frmSplash.h"

#include "accessible_window.h"
#include "artwork.h"
#include "controls.h"
#include "fonts.h"
#include "frmQuorvel.h"
#include "layout.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace {

const QString kVisitTip = QStringLiteral("Visit www.velmora.com for more free downloads!");
const QString kCopyrightTip = QStringLiteral("Quorvel is protected by copyright law and international treaties.");

}  // namespace

frmSplash::frmSplash(WindowServices services)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), services_(std::move(services))
{
    setObjectName(QStringLiteral("frmSplash"));
    AnnounceProgramWindowsAsWindows();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(WindowIcon());
    setFixedSize(TwipsSize(this, 7215, 3150));
    setFocusPolicy(Qt::StrongFocus);
    setFont(DefaultDesignFont());

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(TwipsRect(this, 0, 0, 7200, 3075));
    Frame1->setToolTip(kVisitTip);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    // A coarse timer may fire up to 5% early; the splash stays its full second.
    Timer1->setTimerType(Qt::PreciseTimer);

    lblCompanyProduct = addLabel("lblCompanyProduct", QStringLiteral("Velmora"), TwipsRect(this, 1800, 240, 1035, 435),
                                 DesignFont(QStringLiteral("Arial"), 18, true));
    lblCompanyProduct->adjustSize();
    lblProduct = addLabel("lblProduct", QStringLiteral("Quorvel"), TwipsRect(this, 2160, 720, 5055, 855),
                          DesignFont(QStringLiteral("Times New Roman"), 36));

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(TwipsRect(this, 120, 840, 2055, 2055));
    Image1->setScaledContents(true);
    Image1->setToolTip(kVisitTip);
    // A picture and a frame without a title say nothing of their own.
    Image1->setAccessibleName(QStringLiteral("Quorvel picture"));
    Frame1->setAccessibleName(QStringLiteral("About Quorvel"));
    // The product's name starts where the picture ends: its text keeps the
    // picture's own margin from it at any scale, instead of touching it.
    const int clear = Image1->geometry().right() + 1 + Twips(this, 120) - lblProduct->x();
    if (clear > 0) lblProduct->setContentsMargins(clear, 0, 0, 0);

    lblClick = addLabel("lblClick", QStringLiteral("(CLICK ME)"), TwipsRect(this, 2400, 1560, 2175, 495),
                        DesignFont(QStringLiteral("MS Sans Serif"), 18));
    lblVersion = addLabel("lblVersion", QStringLiteral("Version 1.0"), TwipsRect(this, 5520, 1920, 1275, 285),
                          DesignFont(QStringLiteral("Arial"), 12, true));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Sizes itself to its text and, being right-aligned, keeps its right edge.
    const int versionRight = lblVersion->geometry().right();
    lblVersion->adjustSize();
    lblVersion->move(versionRight - lblVersion->width() + 1, lblVersion->y());
    lblCopyright =
        addLabel("lblCopyright", QStringLiteral("Copyright \u00A9 2026 Velmora"),
                 TwipsRect(this, 4560, 2280, 2415, 255), DesignFont(QStringLiteral("Times New Roman"), 8.25));
    lblCopyright->setToolTip(kCopyrightTip);
    lblCompany = addLabel("lblCompany", QStringLiteral("Company: Velmora"), TwipsRect(this, 4560, 2520, 2415, 255),
                          DesignFont(QStringLiteral("Arial"), 8.25));
    Label2 = addLabel("Label2", QStringLiteral("www.velmora.com"), TwipsRect(this, 4560, 2760, 1935, 255), font());
    Label1 = addLabel("Label1", QString(), TwipsRect(this, 960, 2760, 1335, 135), font());
    Label1->setToolTip(QString());
    // It shows nothing: kept in its place, but out of sight, so that an
    // assistive tool meets no empty, unnamed text.
    Label1->hide();

    // Label1 and Label2 do nothing when clicked, and the click must not
    // reach Frame1 behind them either.
    for (QLabel* inert : {Label1, Label2}) inert->setAttribute(Qt::WA_NoMousePropagation);
    for (QWidget* clickable : std::initializer_list<QWidget*>{Frame1, Image1, lblProduct, lblClick, lblCopyright,
                                                              lblCompany, lblVersion, lblCompanyProduct})
        clickable->installEventFilter(this);

    // The timer starts when the window first reaches the screen (see
    // eventFilter): the user gets the whole second, however long the
    // program and the window system took to get there.
    connect(Timer1, &QTimer::timeout, this, &frmSplash::openChoice);
    CentreOnScreen(this);
}

QLabel* frmSplash::addLabel(const char* name, const QString& text, QRect place, const QFont& font)
{
    // Labels the design leaves opaque have the frame's own colour; not
    // filling them keeps the frame's shading even behind them.
    QLabel* label = PlaceThemedLabel(Frame1, name, text, place, font);
    label->setToolTip(kVisitTip);
    return label;
}

void frmSplash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    Image1->setPixmap(SplashPicture(Image1->size(), devicePixelRatioF()));
    activateWindow();
    setFocus();
}

void frmSplash::openChoice()
{
    if (leaving_) return;
    leaving_ = true;
    Timer1->stop();
    auto* choice = new frmQuorvel(services_);
    choice->show();
    close();
}

void frmSplash::keyPressEvent(QKeyEvent* event)
{
    if (leaving_ || event->text().isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    leaving_ = true;
    Timer1->stop();
    close();
    emit dismissed();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        if (!onScreen_ && !leaving_ && windowHandle()->isExposed()) {
            onScreen_ = true;
            Timer1->start();
        }
        return false;
    }
    // The window itself is watched too (for its expose) and sees every click
    // before the widgets do; only the clickable widgets' own releases count.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonRelease && widget) {
        auto* click = static_cast<QMouseEvent*>(event);
        const QPoint at = click->position().toPoint();
        // Where the empty label stands, out of sight (over the picture's
        // corner), a click does nothing, as on the web address.
        if (Label1->geometry().contains(widget == Frame1 ? at : widget->mapTo(Frame1, at))) return true;
        if (click->button() == Qt::LeftButton && widget->rect().contains(at)) {
            openChoice();
            return true;
        }
    }
    return false;
}
