#pragma once
// The open and save dialogs of the import and export commands, behind an
// interface so that tests can answer them. The Qt implementation shows the
// desktop's file dialog.
#include <QString>
#include <QStringList>

class QWidget;

namespace karvel {

struct FileDialogRequest
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString Title;
    // "Description|pattern|Description|pattern..." as the dialog lists them.
    QString Filter;
    QString Folder;      // the folder the dialog starts in
    int FilterIndex = 1; // the filter shown first, counted from 1
};

struct FileDialogAnswer
{
    QString FileName;    // as typed or picked
    int FilterIndex = 1; // the filter left selected, counted from 1
};

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // False when the user cancelled.
    virtual bool Execute(QWidget* parent, const FileDialogRequest& request,
                         FileDialogAnswer& answer) = 0;
};

class QtFileDialogs final : public FileDialogs
{
public:
    bool Execute(QWidget* parent, const FileDialogRequest& request,
                 FileDialogAnswer& answer) override;
};

// The filter list in Qt's form, one "Description (patterns)" per filter.
// File names on Linux are case-sensitive, so each pattern is also given in
// the other case ("*.CSV" also shows "export.csv", "*.vcf" also "PHONE.VCF"),
// and "*.*" shows every file, with a dot or without.
QStringList QtNameFilters(const QString& filter);

} // namespace karvel
