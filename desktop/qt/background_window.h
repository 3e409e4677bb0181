#pragma once
// A window painted with the program's shared background picture and icon.

#include <QWidget>

class BackgroundWindow : public QWidget {
public:
    BackgroundWindow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
};
