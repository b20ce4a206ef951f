#include "mainwindow/PrintDialogs.h"

#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>

namespace karvel {
namespace {

// Qt's own print dialog shows its page range controls whatever its options
// say, and a range chosen there is not applied to a PDF file: the listing
// would print whole while the user asked for some pages. The listing is one
// flow of lines with no pages to choose from, so the controls are hidden.
void HidePageRanges(QPrintDialog& dialog)
{
    QWidget* range = dialog.findChild<QWidget*>(QStringLiteral("gbPrintRange"));
    if (!range)
        return;
    for (const char* name : {"printRange", "from", "to", "pagesRadioButton", "pagesLineEdit"})
        if (QWidget* w = range->findChild<QWidget*>(QLatin1String(name)))
            w->hide();
    // The "to" between the two page numbers.
    for (QLabel* label : range->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->objectName() != QLatin1String("pageSetLabel"))
            label->hide();
}

} // namespace

bool QtPrintDialogs::Execute(QWidget* parent, QPrinter& printer, bool offerSelection,
                             bool& selection)
{
    QPrintDialog dialog(&printer, parent);
    // No page ranges. Printing to a file stays: the desktop's "print to PDF"
    // is the only printer of a machine that has none.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile |
                                                       QAbstractPrintDialog::PrintCollateCopies |
                                                       QAbstractPrintDialog::PrintShowPageSize;
    if (offerSelection)
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    HidePageRanges(dialog);
    printer.setPrintRange(QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    selection = offerSelection && printer.printRange() == QPrinter::Selection;
    // Whatever else was chosen, every page of the job is printed.
    if (printer.printRange() != QPrinter::Selection)
        printer.setPrintRange(QPrinter::AllPages);
    return true;
}

} // namespace karvel
