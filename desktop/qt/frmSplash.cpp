#include "frmSplash.h"

#include "accessible_window.h"
#include "artwork.h"
#include "controls.h"
#include "designed_controls.h"
#include "fonts.h"
#include "frmQuorvel.h"
#include "layout.h"
#include "window_design.h"
#include "words.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

namespace design = quorvel::desktop::design::splash;

frmSplash::frmSplash(WindowServices services)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), services_(std::move(services))
{
    setObjectName(QString::fromLatin1(design::frmSplash.name));
    AnnounceProgramWindowsAsWindows();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Words(design::frmSplash.caption));
    setWindowIcon(WindowIcon());
    setFixedSize(TwipsSize(this, design::frmSplash));
    setFocusPolicy(Qt::StrongFocus);
    setFont(DefaultDesignFont());

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QString::fromLatin1(design::Frame1.name));
    Frame1->setGeometry(TwipsRect(this, design::Frame1.place));
    Frame1->setToolTip(Words(design::Frame1.tip));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(quorvel::desktop::design::kSplashMs);
    // A coarse timer may fire up to 5% early; the splash stays its full second.
    Timer1->setTimerType(Qt::PreciseTimer);

    lblCompanyProduct = addLabel(design::lblCompanyProduct, DesignFont(design::lblCompanyProductFont));
    lblCompanyProduct->adjustSize();
    lblProduct = addLabel(design::lblProduct, DesignFont(design::lblProductFont));

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QString::fromLatin1(design::Image1.name));
    Image1->setGeometry(TwipsRect(this, design::Image1.place));
    Image1->setScaledContents(true);
    Image1->setToolTip(Words(design::Image1.tip));
    // A picture and a frame without a title say nothing of their own.
    Image1->setAccessibleName(QStringLiteral("Quorvel picture"));
    Frame1->setAccessibleName(QStringLiteral("About Quorvel"));
    // The product's name starts where the picture ends: its text keeps the
    // picture's own margin from it at any scale, instead of touching it.
    const int clear = Image1->geometry().right() + 1 + Twips(this, 120) - lblProduct->x();
    if (clear > 0) lblProduct->setContentsMargins(clear, 0, 0, 0);

    lblClick = addLabel(design::lblClick, DesignFont(design::lblClickFont));
    lblVersion = addLabel(design::lblVersion, DesignFont(design::lblVersionFont));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Sizes itself to its text and, being right-aligned, keeps its right edge.
    const int versionRight = lblVersion->geometry().right();
    lblVersion->adjustSize();
    lblVersion->move(versionRight - lblVersion->width() + 1, lblVersion->y());
    lblCopyright = addLabel(design::lblCopyright, DesignFont(design::lblCopyrightFont));
    lblCompany = addLabel(design::lblCompany, DesignFont(design::lblCompanyFont));
    Label2 = addLabel(design::Label2, font());
    Label1 = addLabel(design::Label1, font());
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

QLabel* frmSplash::addLabel(const quorvel::desktop::design::Control& control, const QFont& font)
{
    // Labels the design leaves opaque have the frame's own colour; not
    // filling them keeps the frame's shading even behind them.
    QLabel* label = PlaceThemedLabel(Frame1, control.name, Words(control.text), TwipsRect(this, control.place), font);
    label->setToolTip(Words(control.tip));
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
