#include "background_operation.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>

BackgroundOperation::BackgroundOperation(QWidget* window) : QObject(window), window_(window)
{
    progressDelay_.setSingleShot(true);
    progressDelay_.setInterval(kProgressDelayMs);
    progressPoll_.setInterval(100);
    connect(&progressDelay_, &QTimer::timeout, this, &BackgroundOperation::showProgress);
    connect(&progressPoll_, &QTimer::timeout, this, &BackgroundOperation::updateProgress);
}

BackgroundOperation::~BackgroundOperation()
{
    // The window refuses to close while a run is on, so this only happens
    // when the program is torn down around it.
    if (thread_) {
        stopRequested_ = true;
        thread_->wait();
    }
}

void BackgroundOperation::start(const QString& label, Job job)
{
    if (thread_) return;
    label_ = label;
    ++runNumber_;
    progressDue_ = false;
    done_ = 0;
    total_ = 0;
    phase_ = static_cast<int>(quorvel::Phase::Copying);
    bar_ = Bar{};
    shownPhase_ = -1;
    stopRequested_ = false;
    failureText_.clear();
    qApp->installEventFilter(this);
    clock_.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor_ = true;

    thread_ = QThread::create([this, job = std::move(job)] {
        const quorvel::Progress progress = [this](std::uint64_t done, std::uint64_t total, quorvel::Phase phase) {
            // Read on the window thread in the order phase, total, done.
            done_ = 0;
            total_ = total;
            phase_ = static_cast<int>(phase);
            done_ = done;
            return !stopRequested_.load();
        };
        result_ = job(failureText_, progress);
    });
    connect(thread_, &QThread::finished, this, &BackgroundOperation::complete);
    thread_->start();
    progressDelay_.start();
}

void BackgroundOperation::AbandonAll()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        for (BackgroundOperation* operation : window->findChildren<BackgroundOperation*>()) operation->abandon();
}

void BackgroundOperation::abandon()
{
    if (!thread_) return;
    disconnect(thread_, nullptr, this, nullptr);
    stopRequested_ = true;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    progressDelay_.stop();
    progressPoll_.stop();
    qApp->removeEventFilter(this);
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
    delete dialog_;
}

void BackgroundOperation::holdProgress(bool held)
{
    progressHeld_ = held;
    if (held) {
        if (dialog_) dialog_->hide();
    } else if (thread_ && progressDue_) {
        showProgress();
    }
}

void BackgroundOperation::showProgress()
{
    progressDue_ = true;
    if (progressHeld_) return;
    if (dialog_) {
        updateProgress();
        placeDialog();
        dialog_->show();
        return;
    }
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
    dialog_ = new QProgressDialog(label_, tr("Cancel"), 0, 100, window_);
    dialog_->setWindowTitle(QStringLiteral("Quorvel"));
    // Not modal: a window blocked by a modal dialog never hears of the
    // window manager's close. The window's input is held back by the filter
    // below instead.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    connect(dialog_, &QProgressDialog::canceled, this, &BackgroundOperation::requestStop);
    updateProgress();
    placeDialog();
    dialog_->show();
    progressPoll_.start();
}

// Below the window rather than over it: the window's title and close box
// stay in sight and in reach while the run goes on. Above it when there is
// no room below.
void BackgroundOperation::placeDialog()
{
    dialog_->adjustSize();
    const QRect frame = window_->frameGeometry();
    const QSize size = dialog_->frameGeometry().size().expandedTo(dialog_->size());
    QPoint place(frame.center().x() - size.width() / 2, frame.bottom() + 8);
    if (const QScreen* screen = window_->screen()) {
        const QRect room = screen->availableGeometry();
        if (place.y() + size.height() > room.bottom()) place.setY(frame.top() - 8 - size.height());
        place.setX(qBound(room.left(), place.x(), qMax(room.left(), room.right() - size.width())));
        place.setY(qMax(room.top(), place.y()));
    }
    dialog_->move(place);
}

void BackgroundOperation::updateProgress()
{
    // A QProgressDialog shows itself again on a new value unless its own
    // timer showed it first; while held, it gets no values at all.
    if (!dialog_ || progressHeld_) return;
    const auto phase = static_cast<quorvel::Phase>(phase_.load());
    const std::uint64_t total = total_;
    const std::uint64_t done = std::min<std::uint64_t>(done_, total);
    if (static_cast<int>(phase) != shownPhase_) {
        shownPhase_ = static_cast<int>(phase);
        phaseClock_.start();
    }
    dialog_->setValue(bar_.Move(phase, done, total));
    // After Cancel, only the removal of what was written has news to tell.
    if (stopRequested_ && phase != quorvel::Phase::Removing) return;
    const QString heading = stopRequested_ ? tr("Stopping...") : label_;
    dialog_->setLabelText(heading + QLatin1Char('\n') + PhaseText(phase, done, total, phaseClock_.elapsed() / 1000.0));
}

int BackgroundOperation::Bar::Move(quorvel::Phase next, std::uint64_t done, std::uint64_t total)
{
    using quorvel::Phase;
    if (static_cast<int>(next) != phase) {
        phase = static_cast<int>(next);
        phaseStart = value;
    }
    // Where each phase takes the bar; checking leaves room for the writing.
    const int mark = next == Phase::Removing     ? 0
                     : next == Phase::Flushing   ? 100
                     : next == Phase::Copying    ? 95
                     : next == Phase::Rebuilding ? 50
                                                 : 40;
    const double share = total ? static_cast<double>(std::min(done, total)) / static_cast<double>(total) : 0.0;
    const int moved = phaseStart + static_cast<int>((mark - phaseStart) * share);
    // Forward only, except while what was written goes.
    value = next == Phase::Removing ? moved : std::max(value, moved);
    return value;
}

namespace {

// A line may break between words, never between a number and its unit.
const QChar kNoBreak(0x00A0);

QString Bytes(std::uint64_t bytes)
{
    const double megabytes = static_cast<double>(bytes) / 1e6;
    if (megabytes >= 1000) return QStringLiteral("%1%2GB").arg(megabytes / 1000, 0, 'f', 1).arg(kNoBreak);
    return QStringLiteral("%1%2MB").arg(qRound64(megabytes)).arg(kNoBreak);
}

}  // namespace

QString BackgroundOperation::PhaseName(quorvel::Phase phase)
{
    using quorvel::Phase;
    switch (phase) {
    case Phase::ReadingHeaders:
    case Phase::ChoosingSet:
    case Phase::Verifying:
        return tr("Checking the pieces");
    case Phase::Rebuilding:
        return tr("Rebuilding");
    case Phase::Copying:
        return tr("Writing");
    case Phase::Flushing:
        return tr("Flushing to disk");
    case Phase::Removing:
        return tr("Removing what was written");
    }
    return {};
}

QString BackgroundOperation::PhaseText(quorvel::Phase phase, std::uint64_t done, std::uint64_t total, double seconds)
{
    done = std::min(done, total);
    const QString name = PhaseName(phase);
    if (total == 0) return name;
    if (!quorvel::CountsBytes(phase))
        return QStringLiteral("%1: %2 of %3%4pieces")
            .arg(name, QLocale().toString(qulonglong(done)), QLocale().toString(qulonglong(total)), kNoBreak);
    return name + QStringLiteral(": ") + ProgressText(done, total, seconds);
}

QString BackgroundOperation::ProgressText(std::uint64_t done, std::uint64_t total, double seconds)
{
    QString text = Bytes(done) + QStringLiteral(" of ") + Bytes(total);
    if (seconds <= 0 || done == 0) return text;
    const double perSecond = static_cast<double>(done) / seconds;
    text += QStringLiteral(", %1%2MB/s").arg(qRound64(perSecond / 1e6)).arg(kNoBreak);
    const auto left = static_cast<qint64>(static_cast<double>(total > done ? total - done : 0) / perSecond + 0.5);
    if (left >= 120)
        text += QStringLiteral(", %1%2min left").arg((left + 30) / 60).arg(kNoBreak);
    else
        text += QStringLiteral(", %1%2s left").arg(left).arg(kNoBreak);
    return text;
}

void BackgroundOperation::requestStop()
{
    stopRequested_ = true;
    if (!dialog_) return;
    dialog_->setLabelText(tr("Stopping..."));
    // Pressed once is enough; a stop that takes a while says why below.
    if (auto* cancel = dialog_->findChild<QPushButton*>()) cancel->setEnabled(false);
}

void BackgroundOperation::complete()
{
    progressDelay_.stop();
    progressPoll_.stop();
    lastRunMs_ = clock_.elapsed();
    // Asked before the dialog goes, which may hand the focus elsewhere.
    const QWidget* active = QApplication::activeWindow();
    while (active && active != window_) active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    endedInView_ = active != nullptr;
    progressDue_ = false;
    thread_->deleteLater();
    thread_ = nullptr;
    qApp->removeEventFilter(this);
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
    // Gone before the outcome's message box opens, not frozen beside it.
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
    }
    emit finished(result_, QString::fromLocal8Bit(failureText_));
}

// Until the run ends, the window takes no input. Painting, timers and the
// progress dialog go on as usual.
bool BackgroundOperation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && dialog_ && watched == dialog_) {
        event->ignore();
        emit closeRequested();
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Drop:
    case QEvent::DragEnter:
    case QEvent::TouchBegin: {
        // The progress dialog is a window of its own, so it still gets input.
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && widget->window() == window_;
    }
    default:
        return false;
    }
}
