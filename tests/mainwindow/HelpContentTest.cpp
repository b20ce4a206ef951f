// The help file against the program it describes: the keys it names for
// the menu commands, and where it says a duplicate goes.
#include "WindowFixture.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTextDocument>

namespace karvel::test {
namespace {

QString HelpHtml()
{
    QFile file(QStringLiteral(KARVEL_HELP_FILE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << KARVEL_HELP_FILE;
    return QString::fromUtf8(file.readAll());
}

// The text a reader sees in the entry of one command ("<dt>Name (Key)</dt><dd>...</dd>").
QString EntryText(const QString& html, const QString& command)
{
    const QRegularExpression entry(QStringLiteral("<dt>%1[^<]*</dt>\\s*<dd>(.*?)</dd>")
                                       .arg(QRegularExpression::escape(command)),
                                   QRegularExpression::DotMatchesEverythingOption);
    QTextDocument document;
    document.setHtml(entry.match(html).captured(1));
    return document.toPlainText().simplified();
}

TEST_F(WindowTest, TheHelpNamesTheKeysTheMenusHave)
{
    TForm1& f = Start();
    const QString html = HelpHtml();
    const QRegularExpression keyed(QStringLiteral("<dt>([^<(]+) \\(([^)<]+)\\)</dt>"));
    int checked = 0;
    for (auto match = keyed.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        const QString command = m.captured(1).trimmed(), key = m.captured(2);
        const QAction* action = nullptr;
        for (const QAction* a : f.findChildren<QAction*>())
            if (a->text().remove(QLatin1Char('&')) == command && !a->shortcut().isEmpty())
                action = a;
        ASSERT_NE(action, nullptr) << command.toStdString();
        EXPECT_EQ(action->shortcut(), QKeySequence(key)) << command.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 12); // New, Delete, Duplicate, Save, Print, Exit, ... Help Topics
}

TEST_F(WindowTest, TheHelpPutsADuplicateWhereDuplicateDoes)
{
    WritePhonebook({Person("Ann"), Person("Bob"), Person("Cy")});
    TForm1& f = Start();
    f.Contacts.SetSelected(1, true);
    f.Duplicate1Click();
    ASSERT_EQ(f.Contacts.Count(), 4);
    EXPECT_EQ(f.Contacts.At(1).Name, "Bob (copy)");
    EXPECT_EQ(f.Contacts.At(2).Name, "Bob");

    const QString text = EntryText(HelpHtml(), QStringLiteral("Duplicate"));
    EXPECT_TRUE(text.contains(QStringLiteral("directly before the original")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("after"))) << text.toStdString();
}

} // namespace
} // namespace karvel::test
