// The program object creates the six windows once, in their order.
#include "WindowFixture.h"

#include "mainwindow/Program.h"

namespace karvel::test {
namespace {

TEST_F(WindowTest, ProgramCreatesTheSixWindowsInOrder)
{
    TForm1Environment env;
    env.ProgramFolder = folder;
    env.SettingsPath = settingsPath;
    env.Boxes = &boxes;
    Program program(env);
    ASSERT_TRUE(program.Form1);
    TForm1& f = *program.Form1;
    EXPECT_EQ(f.objectName(), "Form1");
    ASSERT_TRUE(f.EditForm && f.OptionsForm && f.DialForm && f.PasswordForm && f.AboutDialog);
    // Children keep the order of their creation.
    std::vector<std::string> order;
    for (QObject* child : f.children()) {
        const std::string name = child->metaObject()->className();
        for (const char* window : {"karvel::TEditForm", "karvel::TOptionsForm", "karvel::TDialForm",
                                   "karvel::TPasswordForm", "karvel::TAboutDialog"})
            if (name == window)
                order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"karvel::TEditForm", "karvel::TOptionsForm",
                                               "karvel::TDialForm", "karvel::TPasswordForm",
                                               "karvel::TAboutDialog"}));
    EXPECT_FALSE(f.isVisible()); // no phone book: shown by the message loop
    EXPECT_TRUE(boxes.boxes.empty());
}

} // namespace
} // namespace karvel::test
