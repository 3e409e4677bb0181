/*
 * Offers the choice between splitting and gluing, then hands over to the window for the chosen
 * job. Each button's slot opens that window, passes services_ on to it and closes this one.
 * Positions are given in twips, and the labels are widened once their places and fonts are set.
 */
#include "frmQuorvel.h"

#include "fonts.h"
#include "frmGlue.h"
#include "frmSplit.h"
#include "placement.h"
#include "twips.h"

#include <QLabel>
#include <QPushButton>

frmQuorvel::frmQuorvel(WindowServices services) : services_(std::move(services))
{
    setObjectName(QStringLiteral("frmQuorvel"));
    setWindowTitle(QStringLiteral("Quorvel"));
    // A twip is 1/1440 inch, so at 96 pixels per inch this comes to 312 by 91 pixels.
    resize(TwipsSize(this, 4680, 1365));

    Label1 = new QLabel(QStringLiteral("What do you want to do?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(TwipsRect(this, 720, 0, 3135, 375));
    Label1->setFont(DesignFont(QStringLiteral("MS Sans Serif"), 13.5));

    cmdSplit = new QPushButton(QStringLiteral("&Split"), this);
    cmdSplit->setObjectName(QStringLiteral("cmdSplit"));
    cmdSplit->setGeometry(TwipsRect(this, 240, 600, 1335, 495));
    cmdSplit->setToolTip(QStringLiteral("Split a large file!"));

    Label2 = new QLabel(QStringLiteral("OR"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(TwipsRect(this, 2160, 840, 255, 255));

    cmdGlue = new QPushButton(QStringLiteral("&Glue"), this);
    cmdGlue->setObjectName(QStringLiteral("cmdGlue"));
    cmdGlue->setGeometry(TwipsRect(this, 3000, 600, 1335, 495));
    cmdGlue->setToolTip(QStringLiteral("Glue a split file back together"));

    Label3 = new QLabel(QStringLiteral("Always enter file extentions e.g. \".bmp\""), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(TwipsRect(this, 840, 1080, 3135, 255));

    for (QLabel* label : {Label1, Label2, Label3}) WidenToText(label);

    connect(cmdSplit, &QPushButton::clicked, this, &frmQuorvel::openSplitWindow);
    connect(cmdGlue, &QPushButton::clicked, this, &frmQuorvel::openGlueWindow);
    // Centring works from the frame's size, so it has to follow resize().
    CentreOnScreen(this);
}

void frmQuorvel::openSplitWindow()
{
    (new frmSplit(services_))->show();
    // Closing only after the new window is shown keeps one window open throughout; the program
    // ends when its last window closes.
    close();
}

void frmQuorvel::openGlueWindow()
{
    (new frmGlue(services_))->show();
    close();
}
