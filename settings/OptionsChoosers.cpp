#include "settings/OptionsChoosers.h"

#include "common/AnsiQt.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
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
// is trimmed and the chosen size is still cut to 16 afterwards. `note`, when
// given, takes the place of the effects group.
void TrimFontDialog(QFontDialog& dialog, QLabel* note)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    QGroupBox* effects = nullptr;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (auto* group = qobject_cast<QGroupBox*>(box->parentWidget()))
            effects = group;
    if (effects) {
        // The sample shares the row of the effects group and would shrink
        // to a sliver without it.
        if (auto* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit")))
            if (QWidget* sampleBox = sample->parentWidget(); sampleBox && sampleBox != &dialog)
                sampleBox->setMinimumHeight(effects->sizeHint().height());
        const int at = grid ? grid->indexOf(effects) : -1;
        if (note && at >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            grid->addWidget(note, row, column, rows, columns);
            note = nullptr;
        }
        effects->hide();
    }
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        box->hide();
    if (note) {
        if (grid)
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(note);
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

// The installed family of this name, in the font database's spelling;
// empty when there is none.
QString InstalledFamily(const QString& name)
{
    for (const QString& family : QFontDatabase::families())
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    return {};
}

// The font the dialog opens on: the setting's own when it is installed,
// else the one fontconfig draws it with, which is what the printer will
// use. Its style is one of the family's own, so that the dialog marks the
// right one rather than its first.
QFont StartingFont(const PrintFontChoice& choice, QString* substitute)
{
    QFont asked = FontOfChoice(choice);
    asked.setStyleHint(QFont::TypeWriter); // as the printer is given it
    QString family = InstalledFamily(asked.family());
    if (family.isEmpty()) {
        family = QFontInfo(asked).family();
        *substitute = family;
    }
    QFont font(family);
    font.setPointSize(asked.pointSize());
    font.setBold(choice.Style.Bold);
    font.setItalic(choice.Style.Italic);
    QString best;
    for (const QString& style : QFontDatabase::styles(family)) {
        const QFont candidate = QFontDatabase::font(family, style, asked.pointSize());
        if (candidate.bold() != choice.Style.Bold || candidate.italic() != choice.Style.Italic)
            continue;
        // Among the plain styles the one of normal (or bold) weight.
        const int weight = QFontDatabase::weight(family, style);
        if (best.isEmpty() || weight == (choice.Style.Bold ? QFont::Bold : QFont::Normal))
            best = style;
    }
    if (!best.isEmpty())
        font.setStyleName(best);
    return font;
}

} // namespace

std::optional<PrintFontChoice> QtOptionsChoosers::ChooseFont(QWidget* parent,
                                                             const PrintFontChoice& initial)
{
    QString substitute;
    const QFont start = StartingFont(initial, &substitute);
    QFontDialog dialog(start, parent);
    dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
    dialog.setCurrentFont(start);
    QLabel* note = nullptr;
    if (!substitute.isEmpty()) {
        note = new QLabel(QStringLiteral("\"%1\" is not installed; printing uses \"%2\".")
                              .arg(ToQt(initial.Name), substitute),
                          &dialog);
        note->setObjectName(QStringLiteral("SubstituteNote"));
        note->setWordWrap(true);
    }
    TrimFontDialog(dialog, note);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const PrintFontChoice chosen = ChoiceOfFont(dialog.selectedFont(), initial.Size);
    // OK on the font it opened on changes nothing, not even a name the
    // desktop lacks or a size beyond the dialog's range.
    if (chosen == ChoiceOfFont(start, initial.Size))
        return initial;
    return chosen;
}

} // namespace karvel
