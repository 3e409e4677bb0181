#include "background_operation.h"

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QScreen>
#include <QThread>
#include <QWidget>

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
    stopRequested_ = false;
    failureText_.clear();
    qApp->installEventFilter(this);
    clock_.start();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursor_ = true;

    thread_ = QThread::create([this, job = std::move(job)] {
        const quorvel::Progress progress = [this](std::uint64_t done, std::uint64_t total) {
            done_ = done;
            total_ = total;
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
    const std::uint64_t total = total_;
    const std::uint64_t done = done_;
    dialog_->setValue(total ? static_cast<int>(100 * done / total) : 0);
    if (!stopRequested_ && total)
        dialog_->setLabelText(label_ + QLatin1Char('\n') + ProgressText(done, total, clock_.elapsed() / 1000.0));
}

namespace {

QString Bytes(std::uint64_t bytes)
{
    const double megabytes = static_cast<double>(bytes) / 1e6;
    if (megabytes >= 1000) return QStringLiteral("%1 GB").arg(megabytes / 1000, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(qRound64(megabytes));
}

}  // namespace

QString BackgroundOperation::ProgressText(std::uint64_t done, std::uint64_t total, double seconds)
{
    QString text = Bytes(done) + QStringLiteral(" of ") + Bytes(total);
    if (seconds <= 0 || done == 0) return text;
    const double perSecond = static_cast<double>(done) / seconds;
    text += QStringLiteral(", %1 MB/s").arg(qRound64(perSecond / 1e6));
    const auto left = static_cast<qint64>(static_cast<double>(total > done ? total - done : 0) / perSecond + 0.5);
    if (left >= 120)
        text += QStringLiteral(", %1 min left").arg((left + 30) / 60);
    else
        text += QStringLiteral(", %1 s left").arg(left);
    return text;
}

void BackgroundOperation::requestStop()
{
    stopRequested_ = true;
    if (dialog_) dialog_->setLabelText(tr("Stopping..."));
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
