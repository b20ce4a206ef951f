// The About box, with facts given by the test and with the system's own.
#include "ProtectionFixture.h"

#include "mainwindow/AboutFacts.h"
#include "mainwindow/TAboutDialog.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace karvel {
namespace {

// Tests the About box with facts the test sets, and then the facts the system supplies. GivenFacts
// hands out its optional fields, where no value means that the fact is unknown, and counts the
// calls of Owner to show how often the dialog asks. The dialog works through a pointer to that
// object and asks again at the next showing, so the test can change the fields in between. The
// last test compares the system's facts with the account file, the environment and the kernel's
// memory table.
struct GivenFacts final : AboutFacts
{
    std::optional<std::string> owner, organisation;
    std::optional<std::uint64_t> memory;
    int reads = 0;
    std::optional<std::string> Owner() override
    {
        ++reads;
        return owner;
    }
    std::optional<std::string> Organisation() override { return organisation; }
    std::optional<std::uint64_t> PhysicalMemory() override { return memory; }
};

TEST(AboutBox, ShowsNameVersionOwnerUnknownOrganisationAndMemory)
{
    GivenFacts facts;
    facts.owner = "Jane Q. Public";
    facts.memory = 64ull * 1024 * 1024 + 1023; // the odd bytes are dropped
    TAboutDialog about(&facts);
    QPixmap icon(32, 32);
    icon.fill(Qt::red);
    about.ShowProduct(QIcon(icon));
    about.show();

    EXPECT_EQ(about.windowTitle(), "About...");
    EXPECT_EQ(about.UserLabel1()->text(), "Karvel");
    EXPECT_TRUE(about.UserLabel1()->font().bold());
    EXPECT_EQ(about.UserLabel2()->text(), "Version 2.00");
    EXPECT_FALSE(about.UserIcon()->pixmap().isNull());
    EXPECT_EQ(about.User()->text(), "Jane Q. Public");
    EXPECT_EQ(about.Org()->text(), "Unknown");
    // (64 * 1024 * 1024 + 1023) / 1024 gives 65536, with the rest cut off.
    EXPECT_EQ(about.PhyMem()->text(), "65536 KB");
    EXPECT_TRUE(about.Button1()->isDefault());
    EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(), "Physical Memory Available:");

    // Enter closes it; the next showing reads the facts again.
    QTest::keyClick(about.Button1(), Qt::Key_Return);
    EXPECT_FALSE(about.isVisible());
    facts.owner.reset();
    facts.organisation = "";   // there, but empty: an empty line
    facts.memory = 8ull << 30; // beyond what 32 bits hold
    about.show();
    // One call of Owner for each of the two showings.
    EXPECT_EQ(facts.reads, 2);
    EXPECT_EQ(about.User()->text(), "Unknown");
    EXPECT_EQ(about.Org()->text(), "");
    EXPECT_EQ(about.PhyMem()->text(), "8388608 KB");
    QTest::keyClick(about.Button1(), Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutBox, FullNameIsTheGecosFieldUpToItsFirstComma)
{
    struct Case
    {
        const char* gecos;
        // No value is expected where nothing stands before the first comma, as in ",,,", and for a
        // null pointer.
        std::optional<std::string> name;
    };
    for (const Case& c :
         {Case{"Jane Doe,Room 12,555-0100,,", "Jane Doe"}, Case{"Jane Doe", "Jane Doe"},
          Case{",,,", std::nullopt}, Case{"", std::nullopt}, Case{nullptr, std::nullopt}}) {
        SCOPED_TRACE(c.gecos ? c.gecos : "(null)");
        EXPECT_EQ(FullNameOfGecos(c.gecos), c.name);
    }
}

// The GECOS full name of an account, read from /etc/passwd by the test itself.
std::optional<std::string> PasswdFullName(const std::string& account)
{
    // If the file cannot be opened the loop has no lines to read, and the result is no value, as
    // for an account that is not listed.
    std::ifstream passwd("/etc/passwd");
    std::string line;
    while (std::getline(passwd, line)) {
        std::stringstream fields(line);
        std::string name, pass, uid, gid, gecos;
        // The fields are told apart by their order alone, so the three between the name and the
        // GECOS field have to be read to get past them.
        std::getline(fields, name, ':');
        std::getline(fields, pass, ':');
        std::getline(fields, uid, ':');
        std::getline(fields, gid, ':');
        std::getline(fields, gecos, ':');
        if (name == account)
            return FullNameOfGecos(gecos.c_str());
    }
    return std::nullopt;
}

TEST(AboutBox, SystemFactsComeFromTheAccountTheEnvironmentAndTheKernel)
{
    SystemAboutFacts root("root");
    EXPECT_EQ(root.Owner(), PasswdFullName("root"));
    EXPECT_EQ(SystemAboutFacts("no-such-account-here").Owner(), std::nullopt);

    const char* saved = std::getenv("ORGANIZATION");
    // A copy of the text, since changing the environment may invalidate what getenv returned.
    // Later on, saved serves just to tell a variable that was set from one that was not.
    std::string keep = saved ? saved : "";
    unsetenv("ORGANIZATION");
    EXPECT_EQ(root.Organisation(), std::nullopt);
    setenv("ORGANIZATION", "Example Works", 1);
    // The same object now gives the new value, so the variable is read at the call and not when
    // the object is made.
    EXPECT_EQ(root.Organisation(), "Example Works");
    if (saved)
        setenv("ORGANIZATION", keep.c_str(), 1);
    else
        unsetenv("ORGANIZATION");

    // The kernel's MemTotal (in KB) is the same figure.
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    // Stays at -1 if the file cannot be read, which the assertion after the loop catches.
    long long kb = -1;
    while (meminfo >> key >> kb >> unit)
        if (key == "MemTotal:")
            break;
    ASSERT_GT(kb, 0);
    std::optional<std::uint64_t> bytes = root.PhysicalMemory();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(MemoryFigure(*bytes), std::to_string(kb) + " KB");
}

} // namespace
} // namespace karvel
