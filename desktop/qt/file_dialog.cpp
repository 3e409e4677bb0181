#include "file_dialog.h"

#include "browse_folder.h"
#include "words.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace {

bool MeansEverything(const QString& pattern)
{
    return pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
}

// A pattern as an expression over the whole name (see NameFilter).
QString PatternExpression(const QString& pattern)
{
    qsizetype end = pattern.size();
    while (end > 0 && pattern[end - 1] == QLatin1Char('#')) --end;
    QString expression;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else if (c == QLatin1Char('#'))
            expression += QLatin1String("[0-9]");
        else
            expression += QRegularExpression::escape(QString(c));
    }
    if (end < pattern.size()) expression += QStringLiteral("[0-9]{%1,}").arg(pattern.size() - end);
    return expression;
}

// Shows only the files the selected filter takes, and every folder.
class NameFilterModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void Use(const QRegularExpression& expression)
    {
        expression_ = expression;
        invalidateFilter();
    }

    // In the file system model's own order (folders first, sizes by size):
    // it sorts, and this keeps to its rows.
    void sort(int column, Qt::SortOrder order) override
    {
        if (sourceModel()) sourceModel()->sort(column, order);
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (expression_.pattern().isEmpty()) return true;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) || expression_.match(files->fileName(index)).hasMatch();
    }

private:
    QRegularExpression expression_;
};

}  // namespace

QString FolderToOpen(const QString& boxText)
{
    return PathText(quorvel::desktop::FolderToOpen(PathBytes(boxText), PathBytes(QDir::currentPath())));
}

QString FileToSelect(const QString& boxText)
{
    return PathText(quorvel::desktop::FileToSelect(PathBytes(boxText), PathBytes(QDir::currentPath())));
}

bool NameFilter::TakesEverything() const
{
    return patterns.isEmpty() || std::any_of(patterns.begin(), patterns.end(), MeansEverything);
}

QRegularExpression NameFilter::Expression() const
{
    if (TakesEverything()) return {};
    QStringList alternatives;
    for (const QString& pattern : patterns) alternatives << PatternExpression(pattern);
    return QRegularExpression(QLatin1String("\\A(?:") + alternatives.join(QLatin1Char('|')) + QLatin1String(")\\z"),
                              QRegularExpression::CaseInsensitiveOption);
}

bool NameFilter::Matches(const QString& fileName) const
{
    return TakesEverything() || Expression().match(fileName).hasMatch();
}

QList<NameFilter> ParseNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<NameFilter> filters;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << NameFilter{parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)};
    return filters;
}

QStringList PlatformNameFilters(const QString& filter)
{
    QStringList filters;
    for (const NameFilter& each : ParseNameFilters(filter)) {
        QString description = each.description;
        // The patterns shown in the description are the list's own; the
        // platform reads them from the parentheses, where "*.*" would
        // leave out names without a dot.
        const QString shown = QLatin1String(" (") + each.patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
        if (description.endsWith(shown)) description.chop(shown.size());
        filters << description + QLatin1String(" (") +
                       (each.TakesEverything() ? QStringLiteral("*") : each.patterns.join(QLatin1Char(' '))) +
                       QLatin1Char(')');
    }
    return filters;
}

bool PlatformFileDialog::ShowOpen(QWidget* parent) { return Show(parent, false); }

bool PlatformFileDialog::ShowSave(QWidget* parent) { return Show(parent, true); }

bool PlatformFileDialog::Show(QWidget* parent, bool save)
{
    const QList<NameFilter> parsed = ParseNameFilters(Filter);
    const bool matchedHere =
        std::any_of(parsed.begin(), parsed.end(), [](const NameFilter& each) { return !each.TakesEverything(); });
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // An index that names no filter leaves the choice to the platform: the first.
    const qsizetype chosen = FilterIndex >= 1 && FilterIndex <= parsed.size() ? FilterIndex - 1 : 0;
    QStringList filters;
    NameFilterModel* shown = nullptr;
    if (matchedHere) {
        // Qt's dialog reads the patterns from the last parentheses and,
        // told so, shows only what comes before them: each filter's own
        // description, whole, with "*" for Qt, which lets every file
        // through to the matching here.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        for (const NameFilter& each : parsed) filters << each.description + QLatin1String(" (*)");
        shown = new NameFilterModel(&dialog);
        dialog.setProxyModel(shown);
        QObject::connect(&dialog, &QFileDialog::filterSelected, shown, [&dialog, &parsed, &filters, shown] {
            const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
            shown->Use(index >= 0 ? parsed[index].Expression() : QRegularExpression());
        });
    } else {
        filters = PlatformNameFilters(Filter);
    }
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.value(chosen));
    if (shown && chosen < parsed.size()) shown->Use(parsed[chosen].Expression());
    if (!InitDir.isEmpty()) dialog.setDirectory(InitDir);
    // The file the window named (its box's, or the one it proposes), where
    // it is in the folder the dialog opens in.
    const bool inFolder =
        InitDir.isEmpty() || QDir::cleanPath(QFileInfo(FileName).absolutePath()) == QDir::cleanPath(InitDir);
    if (!FileName.isEmpty() && inFolder) dialog.selectFile(FileName);
    const bool picked = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (picked) FileName = dialog.selectedFiles().constFirst();
    // A window manager may leave the keyboard with the dialog that just
    // closed, and typing would go nowhere until a click: ask for it back.
    if (parent) {
        parent->window()->raise();
        parent->window()->activateWindow();
    }
    return picked;
}
