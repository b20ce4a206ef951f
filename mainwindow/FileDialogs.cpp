/*
 * Turns a string of description and pattern pairs into Qt's name filters, runs a file dialog with
 * them and hands back the chosen name and filter. The string is split the same way for the filters
 * and for the bare descriptions, so one position means the same filter in both, and FilterIndex is
 * that position plus one. The answer is written only once a file was accepted.
 */
#include "mainwindow/FileDialogs.h"

#include <QFileDialog>

namespace karvel {
namespace {

QStringList FilterDescriptions(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList descriptions;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        descriptions << parts[i];
    return descriptions;
}

} // namespace

QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // A last description without a pattern is dropped, and an empty string gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            if (p == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            patterns << p;
            // "Text|*.CSV;*.txt" becomes "Text (*.CSV *.csv *.txt *.TXT)". A pattern in mixed case
            // gains only its small form, and one without letters stays single.
            if (p.toLower() != p)
                patterns << p.toLower();
            else if (p.toUpper() != p)
                patterns << p.toUpper();
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

bool QtFileDialogs::Execute(QWidget* parent, const FileDialogRequest& request,
                            FileDialogAnswer& answer)
{
    const bool open = request.kind == FileDialogRequest::Kind::Open;
    QFileDialog dialog(parent, request.Title, request.Folder);
    // The open dialog accepts a name that does not exist; opening the file
    // then reports it. The save dialog overwrites without asking and adds no
    // extension.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !open);
    // The list shows the descriptions alone, as written.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtNameFilters(request.Filter);
    dialog.setNameFilters(filters);
    // An index out of range leaves the dialog's own first choice.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    answer.FileName = dialog.selectedFiles().constFirst();
    // With the details hidden the dialog may report the description alone.
    const QString chosen = dialog.selectedNameFilter();
    // Stands when the dialog's filter matches none of ours; of two filters with the same
    // description, the first is reported.
    answer.FilterIndex = 1;
    const QStringList descriptions = FilterDescriptions(request.Filter);
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (chosen == filters[i] || (i < descriptions.size() && chosen == descriptions[i])) {
            answer.FilterIndex = static_cast<int>(i) + 1;
            break;
        }
    }
    return true;
}

} // namespace karvel
