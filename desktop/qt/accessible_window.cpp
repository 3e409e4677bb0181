/*
 * Hooks into Qt's accessibility factories to give the listed top-level windows the Window role.
 */
#include "accessible_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

QAccessibleInterface* ProgramWindow(const QString& className, QObject* object)
{
    // Must match the class names exactly; for other objects the null result leaves the choice to
    // Qt's remaining factories.
    static const QStringList windows{"frmSplash", "frmQuorvel", "frmSplit", "frmGlue"};
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || !windows.contains(className)) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

}  // namespace

void AnnounceProgramWindowsAsWindows()
{
    // Once per program; the factory serves every window from then on.
    static const bool installed = (QAccessible::installFactory(&ProgramWindow), true);
    (void)installed;
}
