#pragma once
// How the windows tell the user an outcome: a modal box with the text, an
// OK button only, no icon and the title "Quorvel". An interface, so tests
// can stand in for it.

#include <QString>

class QWidget;

class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void Show(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Ask(QWidget* parent, const QString& question) = 0;
};

// A failure text as a message box shows it: a list of more than ten lines
// (the damaged pieces of a set, say) is cut after ten, with "and N more".
QString FitForMessageBox(const QString& text);

class PlatformMessageBox : public MessageBox {
public:
    void Show(QWidget* parent, const QString& text) override;
    bool Ask(QWidget* parent, const QString& question) override;
};
