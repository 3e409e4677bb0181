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
};

class PlatformMessageBox : public MessageBox {
public:
    void Show(QWidget* parent, const QString& text) override;
};
