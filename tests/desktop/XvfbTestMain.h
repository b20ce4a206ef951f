#pragma once
// What the Xvfb test entry point found: empty when the tests run on their
// own X display, else why not (the tests then skip).
#include <string>

namespace karvel::test {

extern std::string XvfbProblem;

} // namespace karvel::test
