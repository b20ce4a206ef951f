#pragma once
// A contact editor on a small list, a picture set with one plain colour per
// category, and a way to act inside the modal dialog while it is open.
#include "common/ImageList.h"
#include "common/MessageBoxes.h"
#include "editor/CategoryComboBox.h"
#include "editor/TEditForm.h"
#include "settings/Settings.h"
#include "store/ContactList.h"

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace karvel::test {

// Picture n is filled with FolderColour(n) except its top-left 4 x 4 pixels,
// which are olive and so transparent.
inline QColor FolderColour(int n)
{
    return QColor(QColor::fromHsv((n * 23) % 360, 255, 200).rgb());
}

inline ImageList MakeFolders(int count = 16)
{
    QImage strip(16 * count, 16, QImage::Format_RGB32);
    for (int n = 0; n < count; ++n)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                strip.setPixelColor(n * 16 + x, y,
                                    x < 4 && y < 4 ? QColor(128, 128, 0) : FolderColour(n));
    ImageList folders(QSize(16, 16));
    folders.LoadStrip(strip);
    return folders;
}

inline Contact MakeContact(const std::string& name, int category = 0)
{
    Contact c;
    c.Name = name;
    c.Category = category;
    c.Company = name + " Ltd";
    c.Phone = "555-" + name;
    c.Fax = "556-" + name;
    c.EMail = name + "@example.org";
    c.Address = name + " Street 1";
    c.Notes = "notes of " + name;
    return c;
}

// Runs `open` (one of the Show... calls) and, while the dialog is open, `act`.
// A dialog that `act` leaves open is cancelled, so a failing test cannot hang.
inline void WhileOpen(TEditForm& form, const std::function<void()>& open,
                      const std::function<void()>& act)
{
    bool ran = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &form, [&] {
        ran = true;
        if (form.isVisible())
            act();
        if (form.isVisible())
            form.reject();
    });
    timer.start(0);
    open();
    EXPECT_TRUE(ran) << "the dialog did not open";
}

// Answers the warning with `answer`, keeping its texts; any other box is
// a failure, as the editor asks nothing else.
struct EditorBoxes final : MessageBoxes
{
    bool answer = true;
    std::vector<QString> warnings;
    bool Warning(QWidget*, const QString& text) override
    {
        warnings.push_back(text);
        return answer;
    }
    void Error(QWidget*, const QString& text) override { ADD_FAILURE() << text.toStdString(); }
    void Information(QWidget*, const QString& text) override
    {
        ADD_FAILURE() << text.toStdString();
    }
    bool Confirm(QWidget*, const QString& text) override
    {
        ADD_FAILURE() << text.toStdString();
        return false;
    }
    void ErrorReport(QWidget*, const QString& text) override
    {
        ADD_FAILURE() << text.toStdString();
    }
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.NeedRefresh = false;
        for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve"})
            contacts.Add(MakeContact(name, 3));
        form = std::make_unique<TEditForm>(contacts, settings, folders);
        form->SetMessageBoxes(boxes);
    }

    void OpenNew(const std::function<void()>& act)
    {
        WhileOpen(
            *form, [&] { form->ShowNewContact(); }, act);
    }
    void OpenEdit(const std::function<void()>& act)
    {
        WhileOpen(
            *form, [&] { form->ShowEditContact(); }, act);
    }
    void OpenMultiple(const std::function<void()>& act)
    {
        WhileOpen(
            *form, [&] { form->ShowEditMultipleContacts(); }, act);
    }
    void ClickOk()
    {
        ASSERT_TRUE(form->Button1->isEnabled());
        form->Button1->click();
    }

    ContactList contacts;
    Settings settings;
    ImageList folders = MakeFolders();
    EditorBoxes boxes;
    std::unique_ptr<TEditForm> form;
};

} // namespace karvel::test
