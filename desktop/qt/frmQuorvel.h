#pragma once
// The choice window: "What do you want to do?" Split or Glue.

#include "background_window.h"
#include "window_services.h"

class QLabel;
class QPushButton;

class frmQuorvel : public BackgroundWindow {
    Q_OBJECT
public:
    explicit frmQuorvel(WindowServices services);

    QLabel* Label1;
    QPushButton* cmdSplit;
    QLabel* Label2;
    QPushButton* cmdGlue;
    QLabel* Label3;

private slots:
    void openSplitWindow();
    void openGlueWindow();

private:
    WindowServices services_;
};
