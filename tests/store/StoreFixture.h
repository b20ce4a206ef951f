#pragma once
// Shared by the store tests: a scratch folder, whole-file reads and writes,
// a status line that records what it was told, and a view that counts the
// list's signals.
#include "store/ContactList.h"
#include "store/StatusLine.h"
#include "support/ScratchFolder.h"

#include <string>
#include <utility>
#include <vector>

namespace karvel::test {

struct StatusRecorder : StatusLine
{
    std::vector<std::pair<int, std::string>> Updates;
    void UpdateStatusLine(int panel, const std::string& text) override
    {
        Updates.emplace_back(panel, text);
    }
};

// Counts the resets apart from every other change signal, so that a bulk
// change can be shown to reach the view as one reset.
struct CountingView : ContactListView
{
    int resets = 0, others = 0;
    void ContactsReset() override { ++resets; }
    void ContactsInserted(int, int) override { ++others; }
    void ContactsAboutToBeRemoved(int, int) override { ++others; }
    void ContactsRemoved(int, int) override { ++others; }
    void ContactChanged(int) override { ++others; }
    void StateChanged(int, int) override { ++others; }
    void MakeVisible(int) override {}
    void MakeWhollyVisible(int) override {}
    void SetViewHidden(bool) override {}
};

} // namespace karvel::test
