#pragma once
// The print dialog of the Print command, behind an interface so that tests
// can answer it (and print to a PDF file). The Qt implementation shows the
// desktop's print dialog.
class QPrinter;
class QWidget;

namespace karvel {

class PrintDialogs
{
public:
    virtual ~PrintDialogs() = default;
    // Lets the user choose the printer and, when offerSelection, the range
    // All or Selection. False when cancelled; otherwise `selection` tells
    // whether the range Selection was chosen.
    virtual bool Execute(QWidget* parent, QPrinter& printer, bool offerSelection,
                         bool& selection) = 0;
};

class QtPrintDialogs final : public PrintDialogs
{
public:
    bool Execute(QWidget* parent, QPrinter& printer, bool offerSelection, bool& selection) override;
};

} // namespace karvel
