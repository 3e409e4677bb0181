#pragma once
// A window painted with the program's shared background picture and icon.
// It can run one split or glue at a time off the window thread, and will
// not close while one is running.

#include <QWidget>

class BackgroundOperation;

class BackgroundWindow : public QWidget {
public:
    BackgroundWindow();

protected:
    BackgroundOperation* operation() const { return operation_; }
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    BackgroundOperation* operation_;
};
