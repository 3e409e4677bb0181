#pragma once
// The first window: shown for a second, or until a click, then it gives way
// to the choice window. A key press closes it and so ends the program.

#include "window_design.h"
#include "window_services.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QTimer;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(WindowServices services);

    QGroupBox* Frame1;
    QTimer* Timer1;
    QLabel* lblCompanyProduct;
    QLabel* lblProduct;
    QLabel* Image1;
    QLabel* lblClick;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    QLabel* lblCompany;
    QLabel* Label2;
    QLabel* Label1;

signals:
    // Closed by a key press, with no window opened after it.
    void dismissed();

private slots:
    void openChoice();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QLabel* addLabel(const quorvel::desktop::design::Control& control, const QFont& font);

    WindowServices services_;
    bool leaving_ = false;
    // Whether the window has been on screen, and its timer started.
    bool onScreen_ = false;
};
