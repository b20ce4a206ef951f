// The running object count that long operations show after every record.
#include "store/StatusLine.h"

#include <gtest/gtest.h>

using namespace karvel;

TEST(ObjectCounter, CountsUpThroughEveryCarry)
{
    ObjectCounter counter;
    EXPECT_EQ(counter.Text(), "0 object(s)");
    for (long long n = 1; n <= 1000000; ++n) {
        const std::string& text = counter.Next();
        // Next runs for every number, but the text is compared only where the last digit rolls
        // over and one step later, such as 100 and 101, which keeps a million rounds quick.
        if (n % 10 == 0 || n % 10 == 1 || n < 20) {
            ASSERT_EQ(text, ObjectCountText(n)) << n;
        }
    }
    EXPECT_EQ(counter.Text(), "1000000 object(s)");
    EXPECT_EQ(counter.Count(), 1000000);
}

TEST(OperationText, ClearsThePanelOnceWhetherTheOperationEndsOrFails)
{
    struct Recorder : StatusLine
    {
        std::vector<std::pair<int, std::string>> updates;
        void UpdateStatusLine(int panel, const std::string& text) override
        {
            updates.emplace_back(panel, text);
        }
    } status;
    {
        // End clears the panel here and the destructor must not clear it again. In the second
        // block only the destructor, run by the exception, can clear it.
        OperationText op(status, "Working");
        op.End();
    }
    try {
        OperationText op(status, "Failing");
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(status.updates, (std::vector<std::pair<int, std::string>>{
                                  {1, "Working"}, {1, ""}, {1, "Failing"}, {1, ""}}));
}
