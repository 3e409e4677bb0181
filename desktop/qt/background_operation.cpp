#include "background_operation.h"

#include "outcome_words.h"
#include "words.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <memory>

BackgroundOperation::BackgroundOperation(QWidget* window) : QObject(window), window_(window)
{
    // Found by name, so that a test fires it instead of waiting for it.
    progressDelay_.setParent(this);
    progressDelay_.setObjectName(QStringLiteral("progressDelay"));
    progressDelay_.setSingleShot(true);
    progressDelay_.setInterval(kProgressDelayMs);
    progressPoll_.setInterval(quorvel::desktop::design::kProgressPollMs);
    connect(&progressDelay_, &QTimer::timeout, this, &BackgroundOperation::showProgress);
    connect(&progressPoll_, &QTimer::timeout, this, &BackgroundOperation::updateProgress);
    setClock({});
}

void BackgroundOperation::setClock(std::function<qint64()> clockMs)
{
    if (!clockMs) {
        auto steady = std::make_shared<QElapsedTimer>();
        steady->start();
        clockMs = [steady] { return steady->elapsed(); };
    }
    clockMs_ = std::move(clockMs);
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

void BackgroundOperation::start(const QString& label, quorvel::desktop::Task task, Job job)
{
    if (thread_) return;
    label_ = label;
    task_ = task;
    ++runNumber_;
    progressDue_ = false;
    done_ = 0;
    total_ = 0;
    phase_ = static_cast<int>(quorvel::Phase::Copying);
    bar_ = {};
    rate_ = {};
    stopRequested_ = false;
    failureText_.clear();
    qApp->installEventFilter(this);
    startMs_ = clockMs_();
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
    // From the start, so that each phase's rate counts from its own start
    // even before the dialog shows.
    progressPoll_.start();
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
    dialog_ = new QProgressDialog(label_, Words(quorvel::desktop::design::kCancel), 0, 100, window_);
    dialog_->setWindowTitle(QStringLiteral("Quorvel"));
    // Not modal: a window blocked by a modal dialog never hears of the
    // window manager's close. The window's input is held back by the filter
    // below instead.
    dialog_->setWindowModality(Qt::NonModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    auto* bar = new QProgressBar(dialog_);
    bar->setAccessibleName(label_ + QStringLiteral(" progress"));
    dialog_->setBar(bar);
    connect(dialog_, &QProgressDialog::canceled, this, &BackgroundOperation::requestStop);
    updateProgress();
    placeDialog();
    dialog_->show();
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
    const auto phase = static_cast<quorvel::Phase>(phase_.load());
    const std::uint64_t total = total_;
    const std::uint64_t done = std::min<std::uint64_t>(done_, total);
    rate_.Report(phase, done, clockMs_());
    // A QProgressDialog shows itself again on a new value unless its own
    // timer showed it first; while held, it gets no values at all.
    if (!dialog_ || progressHeld_) return;
    dialog_->setValue(bar_.Move(phase, done, total));
    // After Cancel, only the removal of what was written has news to tell.
    if (stopRequested_ && phase != quorvel::Phase::Removing) return;
    const QString heading = stopRequested_ ? Words(quorvel::desktop::kStopping) : label_;
    dialog_->setLabelText(heading + QLatin1Char('\n') +
                          Words(quorvel::desktop::PhaseText(task_, phase, done, total, rate_.PerSecond())));
}

void BackgroundOperation::requestStop()
{
    stopRequested_ = true;
    if (!dialog_) return;
    dialog_->setLabelText(Words(quorvel::desktop::kStopping));
    // Pressed once is enough; a stop that takes a while says why below.
    if (auto* cancel = dialog_->findChild<QPushButton*>()) cancel->setEnabled(false);
}

void BackgroundOperation::complete()
{
    progressDelay_.stop();
    progressPoll_.stop();
    lastRunMs_ = clockMs_() - startMs_;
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
    // Keys on the dialog: Ctrl+W closes as on its window, and Escape, which
    // a progress dialog takes for Cancel, asks first as well. Each is first
    // offered to the shortcuts (the dialog's own Escape shortcut cancels at
    // once): claimed there as a key of the dialog's, it comes back as a key
    // press, and asks.
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (key && dialog_ && widget && widget->window() == dialog_) {
        const auto* pressed = static_cast<QKeyEvent*>(event);
        const bool escape = pressed->key() == Qt::Key_Escape && pressed->modifiers() == Qt::NoModifier;
        const bool closeKey = pressed->key() == Qt::Key_W && pressed->modifiers() == Qt::ControlModifier;
        if (event->type() == QEvent::ShortcutOverride && (escape || closeKey)) {
            event->accept();
            return true;
        }
        if (escape) {
            emit stopAsked();
            return true;
        }
        if (closeKey) {
            emit closeRequested();
            return true;
        }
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
    case QEvent::TouchBegin:
        // The progress dialog is a window of its own, so it still gets input.
        return widget && widget->window() == window_;
    default:
        return false;
    }
}
