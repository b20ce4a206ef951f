// The desktop's print dialog as the Print command sets it up.
#include "ToolsFixture.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>

#include <functional>

namespace karvel::test {
namespace {

// Shows the Qt dialog; while it is open, `act` inspects and answers it.
bool ShowAndAnswer(QPrinter& printer, bool offerSelection, bool& selection,
                   const std::function<void(QPrintDialog&)>& act)
{
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no print dialog";
            return;
        }
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    QtPrintDialogs dialogs;
    return dialogs.Execute(nullptr, printer, offerSelection, selection);
}

// The radio buttons of the range that the user can see and choose.
QStringList ShownRanges(QPrintDialog& dialog)
{
    QStringList shown;
    for (const auto* button : dialog.findChildren<QRadioButton*>())
        if (!button->isHidden() && button->isEnabled() &&
            (button->objectName().startsWith("print") || button->objectName().startsWith("pages")))
            shown << button->objectName();
    shown.sort();
    return shown;
}

TEST(QtPrintDialogs, OffersAllAndSelectionButNoPageRange)
{
    struct Case
    {
        bool offerSelection;
        bool chooseSelection;
        QStringList ranges;
        bool selection;
    };
    // A page range chosen would not be applied to a PDF file; none is offered.
    const Case cases[] = {{false, false, {"printAll"}, false},
                          {true, false, {"printAll", "printSelection"}, false},
                          {true, true, {"printAll", "printSelection"}, true}};
    for (const Case& k : cases) {
        QPrinter printer(QPrinter::HighResolution);
        bool selection = !k.selection;
        QStringList ranges;
        bool toFile = false;
        const bool accepted =
            ShowAndAnswer(printer, k.offerSelection, selection, [&](QPrintDialog& d) {
                ranges = ShownRanges(d);
                // Printing to a PDF file stays: without a printer it is the
                // only way to print.
                toFile = d.testOption(QAbstractPrintDialog::PrintToFile);
                if (k.chooseSelection)
                    d.findChild<QRadioButton*>("printSelection")->setChecked(true);
                QMetaObject::invokeMethod(&d, "accept");
            });
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(toFile);
        EXPECT_EQ(ranges, k.ranges) << k.offerSelection;
        EXPECT_EQ(selection, k.selection);
        EXPECT_NE(printer.printRange(), QPrinter::PageRange);
    }

    QPrinter printer;
    bool selection = false;
    EXPECT_FALSE(ShowAndAnswer(printer, true, selection, [](QPrintDialog& d) { d.reject(); }));
}

} // namespace
} // namespace karvel::test
