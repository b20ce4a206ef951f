#pragma once
// The entry of a password: every character shows as "*", and letters turn
// into capitals as they are typed, by the upper-case rule of the code page,
// so a password holds no small letters. A character the code page lacks
// turns into "?" at once, as it would be stored.
#include <QLineEdit>
#include <QValidator>

namespace karvel {

// Rewrites whatever reaches the entry (typing, pasting, setText) into the
// code page's capitals.
class AnsiUpperValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // The text as the entry holds it after the rule.
    static QString Upper(const QString& text);
};

class PasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit PasswordEdit(QWidget* parent = nullptr);
};

} // namespace karvel
