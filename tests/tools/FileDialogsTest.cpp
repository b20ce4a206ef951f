// The desktop's file dialog as the import and export commands set it up.
#include "ToolsFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace karvel::test {
namespace {

// The filter string alternates a description and its pattern, split at '|', and one list entry
// comes out for each pair. The pattern is listed in both cases so that "a.csv" and "A.CSV" both
// match where matching minds the case. "*.*" becomes "*", which also matches names without a dot.
TEST(QtNameFilters, DescriptionsWithPatternsOfBothCases)
{
    EXPECT_EQ(QtNameFilters("Comma Separated Values Files|*.CSV|Tab Separated Values Files|*.TSV|"
                            "All Files|*.*"),
              (QStringList{"Comma Separated Values Files (*.CSV *.csv)",
                           "Tab Separated Values Files (*.TSV *.tsv)", "All Files (*)"}));
    // A ';' separates patterns within one pair. The spelling given comes first and the other case
    // follows it.
    EXPECT_EQ(QtNameFilters("Text|*.txt;*.LST"), (QStringList{"Text (*.txt *.TXT *.LST *.lst)"}));
}

// Shows the Qt dialog; while it is open, `act` inspects and answers it.
bool ShowAndAnswer(const FileDialogRequest& request, FileDialogAnswer& answer,
                   const std::function<void(QFileDialog&)>& act)
{
    // Must be set before Execute, which blocks in the dialog's own event loop; the zero timer
    // fires inside that loop, while the captured references are still alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        act(*dialog);
        // An `act` that left the dialog open would keep Execute from returning.
        if (dialog->isVisible())
            dialog->reject();
    });
    QtFileDialogs dialogs;
    return dialogs.Execute(nullptr, request, answer);
}

TEST(QtFileDialogs, ShowsTheRequestAndReturnsTheChosenNameAndFilter)
{
    QTemporaryDir folder;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.Title = "Export File";
    request.Filter =
        "Comma Separated Values File|*.CSV|Tab Separated Values File|*.TSV|All Files|*.*";
    request.Folder = folder.path();
    // Counted from 1, so 2 preselects the tab separated pair.
    request.FilterIndex = 2;
    FileDialogAnswer answer;
    const bool accepted = ShowAndAnswer(request, answer, [&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Export File");
        EXPECT_EQ(d.directory().absolutePath(), QDir(folder.path()).absolutePath());
        EXPECT_EQ(d.nameFilters().size(), 3);
        // The list shows the descriptions alone.
        EXPECT_EQ(d.selectedNameFilter(), "Tab Separated Values File");
        EXPECT_TRUE(d.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(d.defaultSuffix().isEmpty());
        // nameFilters() counts from 0: its entry 2 is the third pair, reported below as
        // FilterIndex 3.
        d.selectNameFilter(d.nameFilters()[2]);
        d.selectFile(folder.filePath("out.CSV"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&d, "accept");
    });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(answer.FileName, folder.filePath("out.CSV"));
    EXPECT_EQ(answer.FilterIndex, 3);
}

TEST(QtFileDialogs, TheOpenDialogAcceptsANameThatDoesNotExist)
{
    QTemporaryDir folder;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.Title = "Import File";
    request.Filter = "A|*.CSV|B|*.TSV|All Files|*.*";
    request.Folder = folder.path();
    FileDialogAnswer answer;
    const bool accepted = ShowAndAnswer(request, answer, [&](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(d.selectedNameFilter(), "A");
        // The folder is new and empty, so acceptance cannot depend on the file being there.
        d.selectFile(folder.filePath("missing.csv"));
        QMetaObject::invokeMethod(&d, "accept");
    });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(answer.FileName, folder.filePath("missing.csv"));
    // The request left FilterIndex at its default, which stands for the first pair.
    EXPECT_EQ(answer.FilterIndex, 1);

    FileDialogAnswer cancelled;
    EXPECT_FALSE(ShowAndAnswer(request, cancelled, [](QFileDialog& d) { d.reject(); }));
}

} // namespace
} // namespace karvel::test
