#include "settings/OptionsChoosers.h"

#include "common/AnsiQt.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGroupBox>
#include <QIntValidator>
#include <QListView>
#include <QStringListModel>
#include <algorithm>
#include <cmath>

namespace karvel {

bool IsApplicationFile(const QFileInfo& file)
{
    if (file.isDir())
        return true;
    return file.isFile() && file.isExecutable();
}

void ApplicationFilterModel::SetApplicationsOnly(bool on)
{
    if (on == applicationsOnly_)
        return;
    applicationsOnly_ = on;
    invalidateFilter();
}

bool ApplicationFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!applicationsOnly_)
        return true;
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files)
        return true;
    return IsApplicationFile(files->fileInfo(files->index(sourceRow, 0, sourceParent)));
}

QStringList ProgramFileFilters()
{
    // The details are hidden, so the user sees "Applications" and "All files".
    return {QStringLiteral("Applications (*)"), QStringLiteral("All files (*)")};
}

QFont FontOfChoice(const PrintFontChoice& choice)
{
    QFont font(ToQt(choice.Name));
    font.setPointSize(std::clamp(choice.Size, 1, MaxPrintFontSize));
    font.setBold(choice.Style.Bold);
    font.setItalic(choice.Style.Italic);
    return font;
}

PrintFontChoice ChoiceOfFont(const QFont& font, int fallbackSize)
{
    PrintFontChoice choice;
    choice.Name = FromQt(font.family());
    int size = font.pointSize();
    if (size <= 0 && font.pointSizeF() > 0)
        size = static_cast<int>(std::lround(font.pointSizeF()));
    if (size <= 0)
        size = fallbackSize;
    choice.Size = std::min(size, MaxPrintFontSize);
    choice.Style.Bold = font.bold();
    choice.Style.Italic = font.italic();
    return choice;
}

std::optional<QString> QtOptionsChoosers::ChooseProgram(QWidget* parent, const QString& current)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    // Our own dialog, since only it takes the filter model.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* filter = new ApplicationFilterModel(&dialog);
    dialog.setProxyModel(filter);
    const QStringList filters = ProgramFileFilters();
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    QObject::connect(&dialog, &QFileDialog::filterSelected, filter,
                     [filter, first = filters.first()](const QString& chosen) {
                         filter->SetApplicationsOnly(chosen == first);
                     });

    QFileInfo present(current);
    if (!current.isEmpty() && present.isAbsolute() && present.exists()) {
        dialog.setDirectory(present.absolutePath());
        dialog.selectFile(present.fileName());
    } else if (QDir(QStringLiteral("/usr/bin")).exists()) {
        dialog.setDirectory(QStringLiteral("/usr/bin"));
    }

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QFileInfo(chosen.first()).absoluteFilePath();
}

namespace {

bool IsNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

// Qt's font dialog has no options for these limits, so its own widgets are
// trimmed: the effects group goes, the size entry stops at 16 and the size
// list hides the larger sizes. Should the dialog's make-up change, nothing
// is trimmed and the chosen size is still cut to 16 afterwards.
void TrimFontDialog(QFontDialog& dialog)
{
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        if (auto* group = qobject_cast<QGroupBox*>(box->parentWidget()))
            group->hide();
        box->hide();
    }
    for (QIntValidator* sizes : dialog.findChildren<QIntValidator*>())
        sizes->setTop(MaxPrintFontSize);
    for (QListView* list : dialog.findChildren<QListView*>()) {
        auto* model = qobject_cast<QStringListModel*>(list->model());
        if (!model || model->rowCount() == 0 || !IsNumber(model->stringList().first()))
            continue;
        auto hideLarge = [list, model] {
            const QStringList sizes = model->stringList();
            for (int row = 0; row < sizes.size(); ++row)
                list->setRowHidden(row, sizes[row].toInt() > MaxPrintFontSize);
        };
        hideLarge();
        QObject::connect(model, &QAbstractItemModel::modelReset, list, hideLarge);
    }
}

} // namespace

std::optional<PrintFontChoice> QtOptionsChoosers::ChooseFont(QWidget* parent,
                                                             const PrintFontChoice& initial)
{
    QFontDialog dialog(FontOfChoice(initial), parent);
    dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    dialog.setCurrentFont(FontOfChoice(initial));
    TrimFontDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return ChoiceOfFont(dialog.selectedFont(), initial.Size);
}

} // namespace karvel
