/*
 * Builds the small fixed-size window that offers the two tasks and hands over to whichever the
 * user picks. Each button's slot creates the matching task window with the services this one was
 * given, shows it, then closes this window.
 */
#include "frmQuorvel.h"

#include "controls.h"
#include "fonts.h"
#include "frmGlue.h"
#include "frmSplit.h"
#include "layout.h"

#include <QLabel>
#include <QPushButton>

frmQuorvel::frmQuorvel(WindowServices services) : services_(std::move(services))
{
    setObjectName(QStringLiteral("frmQuorvel"));
    setWindowTitle(QStringLiteral("Quorvel"));
    // Twips scale with the screen: at 96 dpi this comes to 312 by 91 pixels.
    setFixedSize(TwipsSize(this, 4680, 1365));

    Label1 = PlaceLabel(this, "Label1", QStringLiteral("What do you want to do?"), TwipsRect(this, 720, 0, 3135, 375),
                        DesignFont(QStringLiteral("MS Sans Serif"), 13.5));
    cmdSplit = PlaceButton(this, "cmdSplit", QStringLiteral("&Split"), TwipsRect(this, 240, 600, 1335, 495),
                           QStringLiteral("Split a large file!"));
    Label2 = PlaceLabel(this, "Label2", QStringLiteral("OR"), TwipsRect(this, 2160, 840, 255, 255));
    cmdGlue = PlaceButton(this, "cmdGlue", QStringLiteral("&Glue"), TwipsRect(this, 3000, 600, 1335, 495),
                          QStringLiteral("Glue a split file back together"));
    Label3 = PlaceLabel(this, "Label3", QStringLiteral("Always enter file extentions e.g. \".bmp\""),
                        TwipsRect(this, 840, 1080, 3135, 255));

    connect(cmdSplit, &QPushButton::clicked, this, &frmQuorvel::openSplitWindow);
    connect(cmdGlue, &QPushButton::clicked, this, &frmQuorvel::openGlueWindow);
    CentreOnScreen(this);
}

// The new window has to be on screen before this one closes, since the program ends with its last
// window. It gets no parent, so closing this one does not take it along.
void frmQuorvel::openSplitWindow()
{
    (new frmSplit(services_))->show();
    close();
}

void frmQuorvel::openGlueWindow()
{
    (new frmGlue(services_))->show();
    close();
}
