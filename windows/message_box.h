#pragma once
// How the windows tell the user an outcome: a modal box with the text, an
// OK button only, no icon and the title "Quorvel". An interface, so tests
// can stand in for it.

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
};

// A failure text as a message box shows it: a list of more than ten lines
// (the damaged pieces of a set, say) is cut after ten, with "and N more".
QString FitForMessageBox(const QString& text);

class PlatformMessageBox : public MessageBox {
public:
    void Show(QWidget* parent, const QString& text) override;
    QObject* Ask(QWidget* parent, const QString& question, std::function<void(bool)> answered) override;
};
