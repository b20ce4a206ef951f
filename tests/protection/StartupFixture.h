#pragma once
// The whole program started on a temporary program folder and settings
// file, the way the program entry starts it, with the start-up prompt
// answered from inside its own loop.
#include "ProtectionFixture.h"

#include "mainwindow/ListView.h"
#include "mainwindow/Program.h"
#include "mainwindow/TForm1.h"
#include "protection/TPasswordForm.h"
#include "store/PhonebookFile.h"
#include "support/ScratchFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

namespace karvel::test {

inline std::vector<Contact> Numbered(int count)
{
    std::vector<Contact> contacts;
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Name = "Person " + std::to_string(1000 + i);
        c.Company = "Firm " + std::to_string(i % 7);
        c.Phone = "555-" + std::to_string(2000 + i);
        c.Category = i % 15;
        contacts.push_back(c);
    }
    return contacts;
}

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/program";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/config"));
        settingsPath = (dir.path() + "/config/KRV36.INI").toStdString();
        phonebookPath = (folder + "/KRV36.KRV").toStdString();
        // A prompt that nobody answers would hold the test forever: after a
        // few seconds it is closed (a wrong entry) and the test fails.
        QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [this] {
            auto* prompt = qobject_cast<TPasswordForm*>(QApplication::activeModalWidget());
            if (!prompt) {
                promptSince.invalidate();
                return;
            }
            if (!promptSince.isValid())
                promptSince.start();
            else if (promptSince.elapsed() > 3000) {
                ADD_FAILURE() << "a password prompt stayed open unanswered";
                prompt->close();
            }
        });
        watchdog.start(100);
    }
    void TearDown() override
    {
        watchdog.stop();
        Stop();
    }

    void WritePhonebook(const std::vector<Contact>& contacts)
    {
        std::string bytes;
        for (const Contact& c : contacts) {
            unsigned char record[RecordSize];
            EncodeRecord(c, record);
            bytes.append(reinterpret_cast<const char*>(record), RecordSize);
        }
        WriteFile(phonebookPath, bytes);
    }
    void WriteSettings(const std::string& text) { WriteFile(settingsPath, text); }
    std::string Settings() const { return ReadFile(settingsPath); }

    // The main window while the program object is still being built.
    static TForm1* WindowBeingBuilt()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm1*>(w))
                return form;
        return nullptr;
    }

    // Starts the program. With `typed`, the start-up prompt is expected and
    // answered with these keys and OK (or closed when `closePrompt`);
    // `atPrompt` runs while it is open.
    TForm1& Start(std::optional<QString> typed = std::nullopt, bool closePrompt = false)
    {
        prompted = false;
        QPointer<QTimer> answer;
        if (typed) {
            answer = WhenModal<TPasswordForm>(
                [this, typed, closePrompt](TPasswordForm& p) {
                    if (atPrompt)
                        atPrompt(*WindowBeingBuilt());
                    QTest::keyClicks(p.Edit1(), *typed);
                    if (closePrompt)
                        p.close();
                    else
                        p.Button1()->click();
                },
                &prompted);
        }
        TForm1Environment env;
        env.ProgramFolder = folder;
        env.SettingsPath = settingsPath;
        env.Boxes = &boxes;
        env.StatusTrace = [this](int panel, const std::string& text) {
            trace.emplace_back(panel, text);
            if (onStatus)
                onStatus(panel, text);
        };
        program = std::make_unique<Program>(env);
        if (!typed)
            delete answer;
        QApplication::processEvents();
        return *program->Form1;
    }
    // Ends the run the way the close box does; true when the window closed.
    bool Stop()
    {
        if (!program)
            return true;
        bool closed = program->Form1->WasClosed() || program->Form1->close();
        program.reset();
        return closed;
    }

    QTimer watchdog;
    QElapsedTimer promptSince;
    QTemporaryDir dir;
    QString folder;
    std::string settingsPath, phonebookPath;
    RecordingBoxes boxes;
    std::unique_ptr<Program> program;
    bool prompted = false;
    std::function<void(TForm1&)> atPrompt;
    std::function<void(int, const std::string&)> onStatus;
    std::vector<std::pair<int, std::string>> trace;
};

} // namespace karvel::test
