#pragma once
// What long operations report their progress through. Panel 0 holds counts,
// panel 1 the name of the running operation; an empty text clears a panel.
#include <string>

namespace karvel {

struct StatusLine {
    virtual void UpdateStatusLine(int panel, const std::string& text) = 0;
    virtual ~StatusLine() = default;
};

// For callers that have nowhere to show progress.
struct NoStatusLine final : StatusLine {
    void UpdateStatusLine(int, const std::string&) override {}
};

// "%d object(s)"
std::string ObjectCountText(long long count);

// The running "%d object(s)" of a long operation, counted up in place so that
// reporting every record costs no allocation and no formatting.
class ObjectCounter {
public:
    ObjectCounter() : text_("0 object(s)") { text_.reserve(32); }
    // Adds one and returns the new text.
    const std::string& Next();
    const std::string& Text() const { return text_; }
    long long Count() const { return count_; }

private:
    std::string text_;
    long long count_ = 0;
    std::size_t digits_ = 1;
};

// Shows the name of a running operation in panel 1 and clears it when the
// operation ends, normally (End) or by an error, so that the status line never
// goes on naming an operation that is no longer running.
class OperationText {
public:
    OperationText(StatusLine& status, const std::string& text) : status_(status)
    {
        status_.UpdateStatusLine(1, text);
    }
    ~OperationText()
    {
        if (ended_)
            return;
        try {
            status_.UpdateStatusLine(1, std::string());
        } catch (...) {
            // already unwinding from the operation's own error
        }
    }
    OperationText(const OperationText&) = delete;
    OperationText& operator=(const OperationText&) = delete;
    void End()
    {
        ended_ = true;
        status_.UpdateStatusLine(1, std::string());
    }

private:
    StatusLine& status_;
    bool ended_ = false;
};

} // namespace karvel
