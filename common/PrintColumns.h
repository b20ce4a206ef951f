#pragma once
// The print column switches. They are not settings: every start of the
// program begins with Phone on and the others off, and the Options dialog
// changes them live for the rest of the run. Name and Company always print.

namespace karvel {

struct PrintColumns {
    bool Phone = true;
    bool Fax = false;
    bool EMail = false;
    bool Address = false;
};

} // namespace karvel
