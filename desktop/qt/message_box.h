#pragma once
// How the windows tell the user an outcome: a modal box with the text, an
// OK button only, no icon and the title "Quorvel". A box never grows past
// the screen: long paths are elided in the middle and the whole text is
// behind "Show Details" (the behaviour layer's FitForMessageBox). An
// interface, so tests can stand in for it.

#include <QString>

#include <functional>

class QObject;
class QWidget;

class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void Show(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No that does not wait for its answer:
    // `answered` runs once, with true for Yes and false for No or a box
    // closed without a choice. Deleting the returned object takes the
    // question back unanswered.
    virtual QObject* Ask(QWidget* parent, const QString& question, std::function<void(bool)> answered) = 0;
    // The same with a button that does `action` ("Repair the Set") in place
    // of Yes, the default, beside No; `answered` gets true for the action.
    virtual QObject* Offer(QWidget* parent, const QString& text, const QString& action,
                           std::function<void(bool)> answered) = 0;
};

class PlatformMessageBox : public MessageBox {
public:
    void Show(QWidget* parent, const QString& text) override;
    QObject* Ask(QWidget* parent, const QString& question, std::function<void(bool)> answered) override;
    QObject* Offer(QWidget* parent, const QString& text, const QString& action,
                   std::function<void(bool)> answered) override;
};
