#pragma once
// The widget boundary: stored texts are Windows-1252 bytes, widgets show
// Unicode. Every byte maps to one character and back; a typed character the
// code page lacks becomes '?'.
#include <QString>
#include <string>

namespace karvel {

QString ToQt(const std::string& ansi);
std::string FromQt(const QString& text);

} // namespace karvel
