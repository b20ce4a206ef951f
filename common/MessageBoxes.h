#pragma once
// Every message box of the program goes through this interface, so that
// tests can answer them. The Qt implementation shows real boxes.
#include <QString>

class QWidget;

namespace karvel {

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // Caption "Error", error icon, OK.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // Caption "Information", information icon, OK.
    virtual void Information(QWidget* parent, const QString& text) = 0;
    // Caption "Confirm", question icon, "&Yes" (the default) and "&No"; true for Yes.
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // Caption "Warning", warning icon, "OK" (the default) and "Cancel"; true
    // for OK. Boxes that do not answer it themselves answer OK.
    virtual bool Warning(QWidget* parent, const QString& text);
    // The application-wide error report: caption "Karvel", error icon, OK,
    // the error's text followed by a full stop.
    virtual void ErrorReport(QWidget* parent, const QString& errorText) = 0;
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    void Error(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    bool Warning(QWidget* parent, const QString& text) override;
    void ErrorReport(QWidget* parent, const QString& errorText) override;
};

} // namespace karvel
