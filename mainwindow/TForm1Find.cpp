// Find, quick find, the Jump box, the popup menu and the shortcut keys.
#include "mainwindow/TForm1.h"

#include "common/AnsiQt.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/FindDialog.h"
#include "mainwindow/Finding.h"
#include "mainwindow/JumpBox.h"
#include "mainwindow/ListView.h"
#include "store/FirstMatch.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace karvel {

struct TForm1::FindParts
{
    // The command of each popup entry, as PopupMenu1Popup last attached it.
    // An entry that was never given one is missing.
    std::map<QAction*, std::function<void()>> commands;
    // The entries the preparation disabled. Kept apart from the actions'
    // own state, which also goes off while an entry is hidden, whereas a
    // hidden entry still runs its command by its key.
    std::set<QAction*> disabled;
};

namespace {

constexpr int JumpEntryHeight = 16;
constexpr int PhonebookPicture = 15; // of SmallFolders
constexpr int PictureRole = Qt::UserRole;

// The key of a key event as a menu shortcut; the keypad's Del and Ins are
// the same keys as the others.
QKeySequence KeyOf(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(event->key())));
}

// The popup's separators get the room of a menu gap. The desktop style makes
// them two pixels high and draws the line at their top, so the separator
// that opens the popup (its clip entries all hidden) would vanish into the
// menu's frame.
class PopupMenuStyle final : public QProxyStyle
{
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Separator)
            s.setHeight(std::max(s.height(), 9));
        return s;
    }
};

// Every command of a menu and of its submenus.
void CollectItems(const QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            CollectItems(action->menu(), out);
        else if (!action->isSeparator())
            out.push_back(action);
    }
}

} // namespace

void TForm1::SetupFind()
{
    FindState = std::make_shared<FindParts>();

    FindDialog1 = new FindDialog(this);
    connect(FindDialog1, &FindDialog::FindNextPressed, this,
            [this] { RunCommand([this] { FindDialog1Find(); }); });
    connect(Edit3, &QLineEdit::textChanged, this,
            [this] { RunCommand([this] { Edit3Change(); }); });
    // The In box raises nothing; only a choice in the Jump box jumps (also
    // when the same entry is chosen again).
    connect(ComboBox2, &QComboBox::activated, this,
            [this] { RunCommand([this] { ComboBox2Change(); }); });
    MakeOwnerDrawn(
        ComboBox2,
        [this](QPainter* painter, const QRect& rect, int index, bool selected) {
            ComboBox2DrawItem(painter, rect, index, selected);
        },
        JumpEntryHeight);

    // The popup's entries. They carry no command of their own: the
    // preparation attaches one before every opening.
    auto entry = [this](QMenu* menu, const char* name, const char* caption, const char* key) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (key) {
            // Shown in the menu; the key itself is routed by RouteShortcutKey.
            a->setShortcut(QKeySequence(QString::fromLatin1(key)));
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        connect(a, &QAction::triggered, this, [this, a] { RunCommand([&] { RunPopupEntry(a); }); });
        return a;
    };
    auto separator = [](QMenu* menu, const char* name) {
        QAction* a = menu->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto radioGroup = [this](std::initializer_list<QAction*> actions) {
        auto* group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        for (QAction* a : actions) {
            a->setCheckable(true);
            group->addAction(a);
        }
    };

    QMenu* popup = PopupMenu1;
    // The separator below the clip entries shows even when all three are hidden.
    popup->setSeparatorsCollapsible(false);
    auto* popupStyle = new PopupMenuStyle;
    popupStyle->setParent(popup);
    popup->setStyle(popupStyle);
    Dial2 = entry(popup, "Dial2", "&Dial", "Ctrl+Z");
    MailClip1 = entry(popup, "MailClip1", "&Mail Clip", "Ctrl+X");
    FaxClip1 = entry(popup, "FaxClip1", "&Fax Clip", "Ctrl+C");
    N13 = separator(popup, "N13");
    New2 = entry(popup, "New2", "&New", "Ins");
    Delete2 = entry(popup, "Delete2", "&Delete", "Del");
    Duplicate2 = entry(popup, "Duplicate2", "D&uplicate", "Ctrl+D");
    Properties1 = entry(popup, "Properties1", "&Properties", nullptr);
    QFont bold = Properties1->font();
    bold.setBold(true); // the default item
    Properties1->setFont(bold);
    N14 = separator(popup, "N14");

    ViewSub = popup->addMenu(QStringLiteral("&View"));
    ViewSub->setObjectName(QStringLiteral("ViewSub"));
    LargeIcons3 = entry(ViewSub, "LargeIcons3", "Lar&ge Icons", nullptr);
    SmallIcons2 = entry(ViewSub, "SmallIcons2", "S&mall Icons", nullptr);
    List2 = entry(ViewSub, "List2", "&List", nullptr);
    Details2 = entry(ViewSub, "Details2", "&Details", nullptr);
    int tag = 0;
    for (QAction* a : {LargeIcons3, SmallIcons2, List2, Details2})
        a->setProperty("Tag", tag++);
    radioGroup({LargeIcons3, SmallIcons2, List2, Details2});

    ArrangeSub = popup->addMenu(QStringLiteral("Arrange &Icons"));
    ArrangeSub->setObjectName(QStringLiteral("ArrangeSub"));
    byName2 = entry(ArrangeSub, "byName2", "by &Name", nullptr);
    byCompany2 = entry(ArrangeSub, "byCompany2", "by &Company", nullptr);
    byCategory2 = entry(ArrangeSub, "byCategory2", "by C&ategory", nullptr);
    radioGroup({byName2, byCompany2, byCategory2});
    N9 = separator(ArrangeSub, "N9");
    AutoArrange2 = entry(ArrangeSub, "AutoArrange2", "&Auto Arrange", nullptr);
    AutoArrange2->setCheckable(true);
}

QAction* TForm1::PopupEntry(int position) const
{
    QAction* entries[] = {Dial2,
                          MailClip1,
                          FaxClip1,
                          N13,
                          New2,
                          Delete2,
                          Duplicate2,
                          Properties1,
                          N14,
                          ViewSub->menuAction(),
                          ArrangeSub->menuAction()};
    return position >= 0 && position < 11 ? entries[position] : nullptr;
}

bool TForm1::PopupEntryEnabled(QAction* entry) const
{
    return entry && FindState->disabled.count(entry) == 0;
}

bool TForm1::RunPopupEntry(QAction* entry)
{
    if (!PopupEntryEnabled(entry))
        return false;
    const auto found = FindState->commands.find(entry);
    if (found == FindState->commands.end() || !found->second)
        return false;
    const std::function<void()> command = found->second; // may prepare the popup again
    command();
    return true;
}

// --- find ---

void TForm1::Find1Click()
{
    FindDialog1->Open();
}

void TForm1::FindDialog1Find()
{
    const int found = FindAll(Contacts, FindDialog1->FindText(), FindDialog1->MatchCase());
    Model->Flush();
    if (found == 0)
        Boxes.Error(FindDialog1, QStringLiteral("No Item found."));
    else
        Boxes.Information(FindDialog1, QStringLiteral("%1 Item(s) found.").arg(found));
}

// --- quick find ---

void TForm1::Edit3Change()
{
    const QuickFindField field = ComboBox1->currentText() == QStringLiteral("Name")
                                     ? QuickFindField::Name
                                     : QuickFindField::Company;
    QuickFind(Contacts, FromQt(Edit3->text()), field);
    Model->Flush();
}

// --- the Jump box ---

void TForm1::RebuildJumpBox()
{
    // Building the entries, and showing the first, does not jump.
    const QSignalBlocker quiet(ComboBox2);
    ComboBox2->clear();
    auto add = [this](const QString& text, int picture) {
        ComboBox2->addItem(text);
        // Each entry keeps its own copy of the picture.
        ComboBox2->setItemData(ComboBox2->count() - 1, SmallFolders.Picture(picture).copy(),
                               PictureRole);
    };
    add(QStringLiteral("Phonebook"), PhonebookPicture);
    for (int i = 0; i < CategoryCount; ++i) {
        const std::string& name = Config.CategoryNames[static_cast<std::size_t>(i)];
        if (!name.empty())
            add(ToQt(name), i);
    }
    ComboBox2->setCurrentIndex(0);
}

void TForm1::ComboBox2DrawItem(QPainter* painter, const QRect& rect, int index, bool)
{
    painter->fillRect(rect, painter->background());
    int textOffset = 2;
    const QPixmap picture = ComboBox2->itemData(index, PictureRole).value<QPixmap>();
    if (!picture.isNull()) {
        // Olive is already transparent in the picture sets.
        painter->drawPixmap(rect.left() + 2, rect.top(), picture);
        textOffset = picture.width() + 8;
    }
    const QRect textRect(rect.left() + textOffset, rect.top(),
                         std::max(0, rect.width() - textOffset), rect.height());
    // A name longer than the box ends in "..." there; the open list is
    // made wide enough for it.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(ComboBox2->itemText(index), Qt::ElideRight,
                                                        textRect.width()));
}

void TForm1::ComboBox2Change()
{
    const int entry = ComboBox2->currentIndex();
    if (entry < 0)
        return;
    if (entry == 0) {
        // The whole phone book: sorted by name even when it already is.
        byName1Click();
        byCompany1->setChecked(false);
        byCategory1->setChecked(false);
        byName1->setChecked(true);
        if (Contacts.Count() > 0)
            Contacts.MakeVisible(0);
        Model->Flush();
        return;
    }

    // Categories named alike: the highest number wins.
    const std::string text = FromQt(ComboBox2->itemText(entry));
    int target = -1;
    for (int i = CategoryCount - 1; i >= 0 && target < 0; --i)
        if (Config.CategoryNames[static_cast<std::size_t>(i)] == text)
            target = i;

    if (!byCategory1->isChecked()) {
        byCategory1Click();
        byCompany1->setChecked(false);
        byCategory1->setChecked(true);
        byName1->setChecked(false);
    }
    const int n = Contacts.Count();
    if (n == 0)
        return;
    // Scrolling to the last contact and then to the category's first one
    // ends where scrolling up through every contact of the category would:
    // the first one in view, at the top edge when it lay above the view.
    Contacts.MakeVisible(n - 1);
    if (target >= 0) {
        // Searched by the list's workers when it is long: after a sort the
        // contacts lie about in memory.
        const int first = FirstMatch(
            Contacts.Workers(), n, [&](int i) { return Contacts.At(i).Category == target; },
            [&](int i) { __builtin_prefetch(&Contacts.At(i).Category); });
        if (first >= 0)
            Contacts.MakeVisible(first);
    }
    Model->Flush();
}

// --- the popup menu ---

void TForm1::PopupMenu1Popup()
{
    auto& commands = FindState->commands;
    const int s = Contacts.SelectedCount();
    if (s >= 1) {
        const Contact& c = Contacts.At(Contacts.FirstSelected());
        Dial2->setVisible(Config.DialEnabled && s == 1 && !c.Phone.empty());
        commands[Dial2] = [this] { Dial1Click(); };
        MailClip1->setVisible(s == 1 && !c.EMail.empty());
        commands[MailClip1] = [this] { CopyccMailformat1Click(); };
        FaxClip1->setVisible(s == 1 && !c.Fax.empty());
        commands[FaxClip1] = [this] { CopyccFaxformat1Click(); };
        N13->setVisible(s == 1);
        New2->setVisible(false);
        Delete2->setVisible(true);
        commands[Delete2] = [this] { Delete1Click(); };
        Duplicate2->setVisible(true);
        Duplicate2->setEnabled(s == 1);
        if (s == 1)
            FindState->disabled.erase(Duplicate2);
        else
            FindState->disabled.insert(Duplicate2);
        if (s == 1)
            commands[Duplicate2] = [this] { Duplicate1Click(); };
        Properties1->setVisible(true);
        commands[Properties1] = [this] { Edit2Click(); };
        // Ins runs New from the hidden entry as the main menu's Ins would,
        // even before the popup was ever prepared with nothing selected.
        commands[New2] = [this] { New1Click(); };
        N14->setVisible(false);
        ViewSub->menuAction()->setVisible(false);
        ArrangeSub->menuAction()->setVisible(false);
        return;
    }

    for (QAction* a : {Dial2, MailClip1, FaxClip1, N13})
        a->setVisible(false);
    New2->setVisible(true);
    commands[New2] = [this] { New1Click(); };
    for (QAction* a : {Delete2, Duplicate2, Properties1})
        a->setVisible(false);
    N14->setVisible(true);
    ViewSub->menuAction()->setVisible(true);
    ArrangeSub->menuAction()->setVisible(true);

    const std::pair<QAction*, QAction*> styles[] = {{LargeIcons3, LargeIcons1},
                                                    {SmallIcons2, SmallIcons1},
                                                    {List2, List1},
                                                    {Details2, Details1}};
    for (const auto& [entry, twin] : styles) {
        entry->setChecked(twin->isChecked());
        commands[entry] = [this, entry = entry] { ChangeView(entry); };
    }
    const std::pair<QAction*, void (TForm1::*)()> sorts[] = {
        {byName2, &TForm1::byName1Click},
        {byCompany2, &TForm1::byCompany1Click},
        {byCategory2, &TForm1::byCategory1Click},
        {AutoArrange2, &TForm1::AutoArrange1Click}};
    for (const auto& [entry, handler] : sorts)
        commands[entry] = [this, handler = handler] { (this->*handler)(); };
    byName2->setChecked(byName1->isChecked());
    byCompany2->setChecked(byCompany1->isChecked());
    byCategory2->setChecked(byCategory1->isChecked());
    AutoArrange2->setChecked(AutoArrange1->isChecked());
}

// --- the shortcut keys ---

bool TForm1::RouteListKey(QObject* target, QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || widget->window() != this || widget != QApplication::focusWidget())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();

    // Shift+F10 is the Menu key of keyboards without one: the focused
    // control gets the same keyboard context menu request.
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at),
                               event->modifiers());
        QApplication::sendEvent(widget, &menu);
        return true;
    }

    // Return on the list opens the selection's properties, as a double click does.
    const bool onList = widget == ListView1 || ListView1->isAncestorOf(widget);
    if (onList && modifiers == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        RunCommand([this] { ListView1DblClick(); });
        return true;
    }
    return false;
}

bool TForm1::RouteShortcutKey(QObject* target, QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(target);
    // Keys for other windows (the dialogs, an open menu) are theirs.
    if (!widget || widget->window() != this)
        return false;
    const QKeySequence key = KeyOf(event);
    if (key.isEmpty())
        return false;

    // While the list has the keyboard focus the popup is asked first.
    QAction* popupEntry = nullptr;
    if (widget == ListView1 || ListView1->isAncestorOf(widget)) {
        for (QAction* a : {Dial2, MailClip1, FaxClip1, New2, Delete2, Duplicate2})
            if (a->shortcut() == key)
                popupEntry = a;
    }
    QAction* menuItem = nullptr;
    if (!popupEntry) {
        std::vector<QAction*> items;
        for (QMenu* menu : {File1, Edit1, View1, Tools1, Help1})
            CollectItems(menu, items);
        for (QAction* a : items)
            if (!a->shortcut().isEmpty() && a->shortcut() == key)
                menuItem = a;
        if (!menuItem)
            return false;
    }

    // The key is taken before the focused control sees it: the override is
    // claimed so that no other shortcut fires, and the press runs the command.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    if (popupEntry) {
        RunCommand([&] {
            PopupMenu1Popup();
            RunPopupEntry(popupEntry); // a hidden entry runs too; a disabled one does not
        });
    } else if (menuItem->isEnabled()) {
        menuItem->trigger();
    }
    return true;
}

} // namespace karvel
