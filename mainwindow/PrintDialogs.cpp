#include "mainwindow/PrintDialogs.h"

#include <QPrintDialog>
#include <QPrinter>

namespace karvel {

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
    printer.setPrintRange(QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    selection = offerSelection && printer.printRange() == QPrinter::Selection;
    return true;
}

} // namespace karvel
