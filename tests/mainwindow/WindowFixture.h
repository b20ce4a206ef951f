/*
 * Gives window tests a disposable folder tree, a way to seed it with files, and one call that
 * builds the window over it. A test writes its phone book and settings first, then calls Start,
 * which passes the paths, the message boxes and a status callback to the form through its
 * environment. What the window does then collects in the fixture's boxes and trace, where the test
 * can check it. The form holds pointers back into the fixture, so it has to be destroyed before
 * the other members.
 */
#pragma once
// A main window on a fresh temporary program folder and settings file, with
// message boxes that record what they were asked and answer at once.
#include "mainwindow/ContactListModel.h"
#include "mainwindow/ListView.h"
#include "common/MessageBoxes.h"
#include "mainwindow/TForm1.h"
#include "settings/Settings.h"
#include "store/Contact.h"
#include "store/PhonebookFile.h"
#include "support/ScratchFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace karvel::test {

struct RecordingBoxes final : MessageBoxes
{
    struct Box
    {
        std::string kind;
        QString text;
    };
    std::vector<Box> boxes;
    // Confirm gives this answer to every question until a test changes it, so set it to false
    // before the action that should be refused.
    bool confirmAnswer = true;

    void Error(QWidget*, const QString& text) override { boxes.push_back({"Error", text}); }
    void Information(QWidget*, const QString& text) override
    {
        boxes.push_back({"Information", text});
    }
    bool Confirm(QWidget*, const QString& text) override
    {
        boxes.push_back({"Confirm", text});
        return confirmAnswer;
    }
    void ErrorReport(QWidget*, const QString& text) override
    {
        boxes.push_back({"ErrorReport", text});
    }
    // Matches the kind exactly, case included; an unknown kind gives 0.
    int Count(const std::string& kind) const
    {
        int n = 0;
        for (const Box& b : boxes)
            n += b.kind == kind;
        return n;
    }
};

inline Contact Person(const std::string& name, const std::string& company = "", int category = 0)
{
    Contact c;
    c.Name = name;
    c.Company = company;
    c.Category = category;
    return c;
}

// The bytes of a current-layout phone book of these contacts.
inline std::string PhonebookBytes(const std::vector<Contact>& contacts)
{
    std::string bytes;
    for (const Contact& c : contacts) {
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        // The explicit length keeps zero bytes inside a record, which a plain C string append
        // would stop at. Records follow each other with no header, so three contacts give 3 *
        // RecordSize bytes.
        bytes.append(reinterpret_cast<const char*>(record), RecordSize);
    }
    return bytes;
}

// Contacts "Contact 000" .. with a few fields filled.
inline std::vector<Contact> NumberedContacts(int count)
{
    std::vector<Contact> contacts;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Contact %03d", i);
        // Every third contact has no company, and categories wrap after 14. For example, 8 gets
        // "Company 1" and category 8, while 15 gets an empty company and category 0.
        Contact c = Person(name, i % 3 ? "Company " + std::to_string(i % 7) : "", i % 15);
        c.Phone = "555-" + std::to_string(1000 + i);
        c.Notes = "note " + std::to_string(i);
        contacts.push_back(c);
    }
    return contacts;
}

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folders.
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/program");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/config")));
        // Only the path is set here; the file doesn't exist until WriteSettings or the program
        // creates it.
        settingsPath = (dir.path() + QStringLiteral("/config/KRV36.INI")).toStdString();
    }
    void TearDown() override
    {
        // The form is null when a test never called Start.
        if (form) {
            form->hide();
            form.reset();
        }
    }

    std::string PhonebookPath() const
    {
        return (folder + QStringLiteral("/KRV36.KRV")).toStdString();
    }

    void WritePhonebook(const std::vector<Contact>& contacts)
    {
        WriteFile(PhonebookPath(), PhonebookBytes(contacts));
    }
    void WriteSettings(const std::string& text) { WriteFile(settingsPath, text); }

    static ino_t Inode(const std::string& path)
    {
        struct stat st
        {
        };
        // Returns 0 when the path can't be read, for instance when there is no such file.
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    TForm1& Start()
    {
        TForm1Environment env;
        env.ProgramFolder = folder;
        env.SettingsPath = settingsPath;
        env.Boxes = &boxes;
        env.EarlyLoad = earlyLoad;
        env.StatusTrace = [this](int panel, const std::string& text) {
            // The entry is stored before the hook runs, so onStatus can already see it as
            // trace.back().
            trace.emplace_back(panel, text);
            if (onStatus)
                onStatus();
        };
        form = std::make_unique<TForm1>(settings, env);
        // Handles events queued during construction, so the test sees their effects once Start
        // returns.
        QApplication::processEvents();
        return *form;
    }
    // Closes the window as the close box would; true when it closed.
    bool CloseWindow() { return form->close(); }

    QString Panel(int i) const { return form->StatusText(i); }

    QTemporaryDir dir;
    QString folder;
    std::string settingsPath;
    Settings settings;
    RecordingBoxes boxes;
    std::vector<std::pair<int, std::string>> trace;
    // Read through the fixture at each status change, so it may be set or replaced after Start;
    // empty means no hook.
    std::function<void()> onStatus;
    // The phone book as read before the window was made, when a test gives one.
    EarlyPhonebookLoad* earlyLoad = nullptr;
    // Declared last so that it's destroyed first, even if TearDown hasn't reset it.
    std::unique_ptr<TForm1> form;
};

} // namespace karvel::test
