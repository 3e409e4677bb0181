/*
 * Shows the choice between splitting and gluing and opens the window for the one clicked. Each
 * button's slot builds its window from a copy of services_, shows it and closes this one.
 */
#include "frmQuorvel.h"

#include "controls.h"
#include "designed_controls.h"
#include "fonts.h"
#include "frmGlue.h"
#include "frmSplit.h"
#include "layout.h"

#include <QLabel>
#include <QPushButton>

namespace design = quorvel::desktop::design::choice;

frmQuorvel::frmQuorvel(WindowServices services) : services_(std::move(services))
{
    setObjectName(QString::fromLatin1(design::frmQuorvel.name));
    setWindowTitle(Words(design::frmQuorvel.caption));
    setFixedSize(TwipsSize(this, design::frmQuorvel));

    Label1 = PlaceLabel(this, design::Label1, design::Label1Font);
    cmdSplit = PlaceButton(this, design::cmdSplit);
    Label2 = PlaceLabel(this, design::Label2);
    cmdGlue = PlaceButton(this, design::cmdGlue);
    Label3 = PlaceLabel(this, design::Label3);

    connect(cmdSplit, &QPushButton::clicked, this, &frmQuorvel::openSplitWindow);
    connect(cmdGlue, &QPushButton::clicked, this, &frmQuorvel::openGlueWindow);
    CentreOnScreen(this);
}

void frmQuorvel::openSplitWindow()
{
    (new frmSplit(services_))->show();
    // Closed only after the new window is up: by default Qt ends the program when its last visible
    // window closes.
    close();
}

void frmQuorvel::openGlueWindow()
{
    (new frmGlue(services_))->show();
    close();
}
