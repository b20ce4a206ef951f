// The real program on a phone book kept elsewhere behind symbolic links, with
// no settings file (a new or lost configuration folder): a current phone book
// of a length that also fits the old layout stays as it is, an old one is
// converted through the links and into a file with a second name, and both
// files end up for the user's eyes only.
#include "DesktopTest.h"

#include "store/PhonebookFile.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace karvel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Records(int count, int size)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.Category = i % 6;
        c.Name = "Person number " + std::to_string(i) + " of the old phone book";
        c.Company = "The company of person " + std::to_string(i);
        c.Address = "A rather long street name " + std::to_string(i) + ", in some town far away";
        c.Phone = "+44 20 7946 0" + std::to_string(100 + i % 900);
        c.Fax = "+44 20 7946 1" + std::to_string(100 + i % 900);
        c.EMail = "person" + std::to_string(i) + "@old.example.org";
        c.Notes = "notes on person " + std::to_string(i);
        unsigned char record[RecordSize];
        EncodeRecord(c, record);
        bytes.append(reinterpret_cast<const char*>(record), static_cast<std::size_t>(size));
    }
    return bytes;
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

class LinkedPhonebook : public DesktopTest
{
protected:
    void SetUp() override
    {
        StartDesktop();
        if (!Started())
            return;
        data = desktop->Root() / "data";
        fs::create_directories(data);
        // The phone book lives in data/, reached through the program folder.
        fs::create_symlink("../data/phones.krv", desktop->ProgramFolder() / "KRV36.KRV");
        oldUmask = ::umask(022);
    }
    void TearDown() override { ::umask(oldUmask); }

    bool WaitForWindow(const std::string& title, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const std::string found = desktop->Output(
                {"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 5s);
            if (!found.empty())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Closes the main window as the close box does; true when the program
    // ended well.
    bool Close(ChildProcess& karvel)
    {
        std::this_thread::sleep_for(300ms);
        desktop->Output({"wmctrl", "-c", "Karvel"}, 5s);
        int status = 0;
        return karvel.WaitFor(15s, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    fs::path data;
    mode_t oldUmask = 022;
};

TEST_F(LinkedPhonebook, ACurrentPhonebookOfAmbiguousLengthIsLeftAsItIs)
{
    // 247 contacts: 90,896 bytes, the length of 368 old records too.
    const std::string bytes = Records(247, RecordSize);
    WriteFile(data / "phones.krv", bytes);
    auto karvel = desktop->StartProgram();
    ASSERT_TRUE(WaitForWindow("Karvel", 15s)) << ReadLog(desktop->Log());
    EXPECT_FALSE(WaitForWindow("Information", 500ms)) << "a conversion was offered";
    ASSERT_TRUE(Close(*karvel)) << ReadLog(desktop->Log());
    EXPECT_TRUE(fs::is_symlink(desktop->ProgramFolder() / "KRV36.KRV"));
    EXPECT_TRUE(ReadFile(data / "phones.krv") == bytes) << "the phone book was rewritten";
    EXPECT_EQ(ModeOf(desktop->ConfigFolder() / "KRV36.INI"), 0600u);
}

TEST_F(LinkedPhonebook, AnOldPhonebookIsConvertedThroughTheLinkAndUnderEveryName)
{
    WriteFile(data / "phones.krv", Records(368, Version1RecordSize));
    ::chmod((data / "phones.krv").c_str(), 0664);
    fs::create_hard_link(data / "phones.krv", data / "second-name.krv");
    // The settings file is a link too.
    fs::create_directories(data / "config");
    fs::create_symlink(data / "config" / "KRV36.INI", desktop->ConfigFolder() / "KRV36.INI");

    auto karvel = desktop->StartProgram();
    ASSERT_TRUE(WaitForWindow("Information", 15s)) << ReadLog(desktop->Log());
    desktop->Output({"xdotool", "search", "--onlyvisible", "--name", "^Information$",
                     "windowactivate", "--sync", "key", "Return"},
                    5s);
    ASSERT_TRUE(WaitForWindow("Karvel", 15s));
    ASSERT_TRUE(Close(*karvel)) << ReadLog(desktop->Log());

    EXPECT_TRUE(fs::is_symlink(desktop->ProgramFolder() / "KRV36.KRV"));
    const std::string converted = ReadFile(data / "phones.krv");
    EXPECT_EQ(converted.size(), 368u * RecordSize);
    EXPECT_TRUE(ReadFile(data / "second-name.krv") == converted);
    EXPECT_EQ(fs::hard_link_count(data / "phones.krv"), 2u);
    EXPECT_EQ(ModeOf(data / "phones.krv"), 0644u); // no longer writable by the group
    EXPECT_TRUE(fs::is_symlink(desktop->ConfigFolder() / "KRV36.INI"));
    EXPECT_GT(fs::file_size(data / "config" / "KRV36.INI"), 0u);
    EXPECT_EQ(ModeOf(data / "config" / "KRV36.INI"), 0600u);
    // Nothing of the saves is left beside either file.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(data))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"config", "phones.krv", "second-name.krv"}));
}

} // namespace
} // namespace karvel::test
