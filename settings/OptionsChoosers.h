#pragma once
// The two common dialogs of the Options dialog: the choice of a program file
// and the choice of the print font. They sit behind this interface so that
// tests can answer them.
#include "settings/Settings.h"

#include <QFileInfo>
#include <QSortFilterProxyModel>
#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace karvel {

// A print font as the settings hold it: a name, a size in points, a style.
struct PrintFontChoice
{
    std::string Name;
    int Size = 8;
    karvel::PrintFontStyle Style;
    bool operator==(const PrintFontChoice&) const = default;
};

inline constexpr int MaxPrintFontSize = 16;

class OptionsChoosers
{
public:
    virtual ~OptionsChoosers() = default;
    // The open-file dialog for a program; the chosen file's full path, or
    // nothing when the user cancels. `current` is the entry's present text.
    virtual std::optional<QString> ChooseProgram(QWidget* parent, const QString& current) = 0;
    // The font dialog, started from `initial`: fixed-pitch fonts only, sizes
    // up to 16 points, no colour, underline or strike-out. Nothing when the
    // user cancels.
    virtual std::optional<PrintFontChoice> ChooseFont(QWidget* parent,
                                                      const PrintFontChoice& initial) = 0;
};

// The real dialogs: QFileDialog and QFontDialog.
class QtOptionsChoosers final : public OptionsChoosers
{
public:
    std::optional<QString> ChooseProgram(QWidget* parent, const QString& current) override;
    std::optional<PrintFontChoice> ChooseFont(QWidget* parent,
                                              const PrintFontChoice& initial) override;
};

// What the file dialog's "Applications" choice lets through: folders, to
// move about, and files that may be executed.
bool IsApplicationFile(const QFileInfo& file);

// The filter behind the "Applications" choice of the program file dialog.
class ApplicationFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetApplicationsOnly(bool on);
    bool ApplicationsOnly() const { return applicationsOnly_; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool applicationsOnly_ = true;
};

// The filter texts of the program file dialog, "Applications" first.
QStringList ProgramFileFilters();

// The font the choice stands for, its size kept within 1..16 for drawing.
QFont FontOfChoice(const PrintFontChoice& choice);
// The choice of a font a font dialog returned; `fallbackSize` stands in for
// a size given in pixels. Sizes above 16 become 16.
PrintFontChoice ChoiceOfFont(const QFont& font, int fallbackSize);

} // namespace karvel
