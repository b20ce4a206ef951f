#pragma once
// Shared by the store tests: a scratch folder, whole-file reads and writes,
// and a status line that records what it was told.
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

} // namespace karvel::test
