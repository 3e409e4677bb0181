/*
 * Shows an outcome in a box that holds up its caller until the user dismisses it.
 */
#include "message_box.h"

#include <QMessageBox>

void PlatformMessageBox::Show(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quorvel"), text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
