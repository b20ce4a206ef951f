#include "mainwindow/PreparedCollation.h"

namespace karvel {

void PreparedCollation::Prepare()
{
    if (ready_ || pending_.valid())
        return;
    locale_ = Collation::LocaleFromEnvironment();
    pending_ = std::async(std::launch::async,
                          [locale = locale_] { return std::make_unique<Collation>(locale); });
}

const Collation& PreparedCollation::Get()
{
    if (ready_)
        return *ready_;
    const std::string locale = Collation::LocaleFromEnvironment();
    if (pending_.valid()) {
        // Waits for the thread even when its collation is not wanted, so
        // that no thread outlives the call; an error is only rethrown when
        // its collation was the right one.
        std::unique_ptr<Collation> prepared;
        std::exception_ptr error;
        try {
            prepared = pending_.get();
        } catch (...) {
            error = std::current_exception();
        }
        if (locale == locale_) {
            if (error)
                std::rethrow_exception(error);
            ready_ = std::move(prepared);
            return *ready_;
        }
    }
    ready_ = std::make_unique<Collation>(locale);
    return *ready_;
}

} // namespace karvel
