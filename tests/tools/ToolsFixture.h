#pragma once
// A main window in a temporary program folder whose file dialogs, print
// dialog, program launcher and message boxes are answered by the test.
#include "mainwindow/FileDialogs.h"
#include "common/MessageBoxes.h"
#include "mainwindow/PrintDialogs.h"
#include "mainwindow/ProgramLauncher.h"
#include "mainwindow/TForm1.h"
#include "settings/Settings.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace karvel::test {

struct RecordingBoxes : MessageBoxes
{
    std::vector<QString> shown; // "Error: ...", "Karvel: ..."
    void Error(QWidget*, const QString& text) override { shown.push_back("Error: " + text); }
    void Information(QWidget*, const QString& text) override
    {
        shown.push_back("Information: " + text);
    }
    bool Confirm(QWidget*, const QString& text) override
    {
        shown.push_back("Confirm: " + text);
        return true;
    }
    void ErrorReport(QWidget*, const QString& text) override
    {
        shown.push_back("Karvel: " + text + ".");
    }
};

// Answers each showing with the next answer; nullopt cancels. With no
// answer left the dialog is cancelled.
struct ScriptedFileDialogs : FileDialogs
{
    std::vector<FileDialogRequest> requests;
    std::deque<std::optional<FileDialogAnswer>> answers;
    bool Execute(QWidget*, const FileDialogRequest& request, FileDialogAnswer& answer) override;
    void Answer(const QString& fileName, int filterIndex)
    {
        answers.push_back({{fileName, filterIndex}});
    }
    void Cancel() { answers.push_back(std::nullopt); }
};

// Sends the job to a PDF file.
struct PdfPrintDialog : PrintDialogs
{
    QString pdfPath;
    bool chooseSelection = false;
    bool cancel = false;
    std::vector<bool> offeredSelection; // one per showing
    bool Execute(QWidget*, QPrinter& printer, bool offerSelection, bool& selection) override;
};

struct RecordingLauncher : ProgramLauncher
{
    std::vector<std::pair<QString, QStringList>> started;
    std::vector<QUrl> opened;
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        started.emplace_back(program, arguments);
        return true;
    }
    bool OpenUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
};

Contact MakeContact(const std::string& name, const std::string& company,
                    const std::string& phone = "", const std::string& fax = "",
                    const std::string& email = "", const std::string& address = "");

// The text of a PDF file as `pdftotext -layout` lays it out on a grid of
// `pitch` points a character (the width of the fixed-pitch print font), so
// that every space shows; pages end with a form feed.
QString PdfText(const QString& pdfPath, double pitch = 6.0);
// The fonts `pdffonts` lists for it.
QString PdfFonts(const QString& pdfPath);

class ToolsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QString Path(const QString& name) const { return folder.filePath(name); }
    // Runs a handler the way a command runs it, errors reaching the report.
    template <class F> void Run(F&& f) { form->RunCommand(std::forward<F>(f)); }
    void AddContacts(const std::vector<Contact>& contacts);

    // Every status line update, with what held at that moment.
    struct StatusEvent
    {
        int panel;
        std::string text;
        int allocBy;
        bool busyCursor;
    };
    std::vector<StatusEvent> trace;
    std::vector<std::string> Panel(int panel) const;

    QTemporaryDir folder;
    Settings settings;
    RecordingBoxes boxes;
    std::unique_ptr<TForm1> form;
    ScriptedFileDialogs files;
    PdfPrintDialog print;
    RecordingLauncher launcher;
};

} // namespace karvel::test
