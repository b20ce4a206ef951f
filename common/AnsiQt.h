#pragma once
// The widget boundary: stored texts are Windows-1252 bytes, widgets show
// Unicode. Every byte maps to one character and back; a typed character the
// code page lacks becomes '?'.
#include <QString>
#include <string>

namespace karvel {

QString ToQt(const std::string& ansi);
// What the window shows of a stored value: at most its first
// ShownValueLimit characters (store/ShownValue.h).
QString ToShownQt(const std::string& ansi);
std::string FromQt(const QString& text);

// File names are not texts of the code page: they reach the system as its
// own bytes (UTF-8 on a usual desktop), so a folder named "josé" still opens.
std::string ToLocalPath(const QString& fileName);
// And back: a file name the system gave.
QString FromLocalPath(const std::string& fileName);

} // namespace karvel
