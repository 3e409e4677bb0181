#include "file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// Every upper and lower case form of a pattern: some platform dialogs (GTK)
// match patterns case-sensitively, and x.Tem is as much a template as x.tem.
QStringList AllCaseForms(const QString& pattern)
{
    QStringList forms{QString()};
    for (const QChar c : pattern) {
        const QChar lower = c.toLower(), upper = c.toUpper();
        QStringList next;
        for (const QString& form : forms) {
            next << form + lower;
            if (upper != lower) next << form + upper;
        }
        forms = next;
        // A pattern with many letters is left as it is rather than
        // multiplied beyond use.
        if (forms.size() > 64) return {pattern};
    }
    return forms;
}

}  // namespace

QStringList PlatformNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file; here many names have no dot at all.
        QStringList expanded;
        for (const auto& pattern : patterns)
            expanded << (pattern == QLatin1String("*.*") ? QStringList{QStringLiteral("*")} : AllCaseForms(pattern));
        patterns = expanded;
        const QString shown =
            QLatin1String(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
        // Qt reads the patterns from the parentheses, so they must be the real ones.
        if (description.endsWith(shown)) description.chop(shown.size());
        filters << description + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

void PlatformFileDialog::ShowOpen(QWidget* parent) { Show(parent, false); }

void PlatformFileDialog::ShowSave(QWidget* parent) { Show(parent, true); }

void PlatformFileDialog::Show(QWidget* parent, bool save)
{
    const QStringList filters = PlatformNameFilters(Filter);
    // An index that names no filter leaves the choice to the platform: the first.
    const QString selected =
        FilterIndex >= 1 && FilterIndex <= filters.size() ? filters[FilterIndex - 1] : filters.value(0);
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!selected.isEmpty()) dialog.selectNameFilter(selected);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FileName = dialog.selectedFiles().constFirst();
}
