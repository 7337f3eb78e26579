// Function tabs: module forms arriving with 1282 through the command interface, the home sheet,
// activation of an existing key, closing the others, forms freed (1302), return to parent, the
// 50-character key, return keys, the breadcrumb and the left menu item each tab lets go of.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_FuncTabs.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "mainwindow/f_MainFrameSkin.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "uikit/f_CustomForm.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace functabs_test {

using namespace MainFrameCmd;

namespace {

// Each test drives the tabs the way modules do, by text messages to a command window, and reads
// the result from the tab records, the strip and the hooks' containers. The strip, client area and
// breadcrumb widget are children of one window. The hooks answer from the fixture's hashes or
// record their calls in it, so a test sets up menu paths and function names simply by filling a
// hash.
class FuncTabs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strip = new QTabBar(&window);
        client = new QWidget(&window);
        crumbs = new QWidget(&window);
        // A test that sets a further hook later makes a new TFuncTabs afterwards, so that the tabs
        // get the changed set.
        hooks.executeFuncAgain = [this](QWidget*, const QString& key) { reruns << key; };
        hooks.currentHelpName = [] { return QStringLiteral("tax_help.htm"); };
        hooks.menuPathText = [this](const QString& key) { return menuPaths.value(key); };
        hooks.functionDisplayName = [this](const QString& code) {
            return functionNames.value(code);
        };
        tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
        // The handlers capture the fixture and look up tabs at each message, not when registered.
        // A test can therefore replace tabs with a new object and keep sending messages without
        // registering again.
        ASSERT_TRUE(commands.OnCopyData(OpenModuleForm, [this](const QString& text) {
            tabs->OpenModuleForm(text);
            return LRESULT(0);
        }));
        ASSERT_TRUE(commands.OnCopyData(PageClosed, [this](const QString& text) {
            tabs->OnFuncPageClosed(text);
            return LRESULT(0);
        }));
        ASSERT_TRUE(commands.OnCopyData(CloseOtherTabs, [this](const QString& text) {
            tabs->CloseOtherFuncTabs(text);
            return LRESULT(0);
        }));
        ASSERT_TRUE(commands.OnCopyData(CloseTab, [this](const QString& text) {
            tabs->CloseTabByRef(text);
            return LRESULT(0);
        }));
    }

    void send(quintptr code, const QString& text)
    {
        // The text travels as GBK bytes with a closing zero byte. The zero is appended by hand,
        // since a QByteArray's size does not count its own terminator and the receiver would not
        // be handed it.
        QByteArray bytes = Gbk::encode(text);
        bytes.append('\0');
        KVWin::sendCopyData(commands.Handle(), code, bytes);
    }

    // A module form (a new one unless given) under the client area, shown as a tab through 1282.
    Tfrm_Custom* open(const QString& key, const QString& extraColumns = QString(),
                      Tfrm_Custom* page = nullptr)
    {
        // Without a given page the new form becomes a child of the client area, which is the place
        // the tabs expect for a form announced with "!00!".
        if (!page)
            page = new Tfrm_Custom(client);
        page->pageFuncCode = key;
        // The columns are separated by bars: key, caption and form handle follow the two leading
        // ones. Key 0102 with the extra text "|1" gives "!00!|F|0102|0102 caption|<handle>|1",
        // where the last column asks for help.
        send(OpenModuleForm, QStringLiteral("!00!|F|%1|%1 caption|%2%3")
                                 .arg(key)
                                 .arg(page->Handle())
                                 .arg(extraColumns));
        // The page is returned even when its key already had a tab and it got none of its own;
        // tests use that to check the refused form.
        return page;
    }

    // The keys come in tab order, so a comparison with a list checks the order as well as which
    // tabs are open.
    QStringList keys() const
    {
        QStringList result;
        for (int i = 0; i < tabs->Count(); ++i)
            result << tabs->Record(i)->key;
        return result;
    }

    // Members are destroyed in reverse order, so tabs goes before the window that owns its strip,
    // client and breadcrumb widgets, and the temporary installation outlasts them all. Keep this
    // order when adding members.
    KVTest::TempInstallation install;
    QWidget window;
    TMainFrameCommands commands{&window};
    QTabBar* strip = nullptr;
    QWidget* client = nullptr;
    QWidget* crumbs = nullptr;
    TFuncTabHooks hooks;
    std::unique_ptr<TFuncTabs> tabs;
    QStringList reruns;
    QHash<QString, QString> menuPaths;
    QHash<QString, QString> functionNames;
};

} // namespace

TEST_F(FuncTabs, FirstFormTakesTheHomeSheetAndTheHelpColumnIsOptional)
{
    Tfrm_Custom* first = open(QStringLiteral("0101"));
    ASSERT_EQ(tabs->Count(), 1);
    EXPECT_EQ(strip->count(), 1);
    EXPECT_FALSE(tabs->Record(0)->help);
    // The form's tab record pointer leads to the closeLock inside the tabs' own record, so both
    // sides look at the same field.
    EXPECT_EQ(first->TabRecord(), &tabs->Record(0)->closeLock);

    open(QStringLiteral("0102"), QStringLiteral("|1"));
    ASSERT_EQ(tabs->Count(), 2);
    EXPECT_EQ(strip->count(), 2);
    EXPECT_EQ(strip->tabText(1), u"0102 caption");
    EXPECT_TRUE(tabs->Record(1)->help);
    // The help page name comes from the currentHelpName hook; the message itself only says whether
    // help is wanted.
    EXPECT_EQ(tabs->Record(1)->helpPage, u"tax_help.htm");
    EXPECT_EQ(tabs->ActiveIndex(), 1);
    // A new tab remembers the key of the tab that was active when it opened, here 0101.
    EXPECT_EQ(tabs->Record(1)->previousKey, u"0101");

    open(QStringLiteral("0103"), QStringLiteral("|0"));
    ASSERT_EQ(tabs->Count(), 3);
    EXPECT_FALSE(tabs->Record(2)->help) << "a help column of 0 asks for none";
}

TEST_F(FuncTabs, TheStripsPopupClosesTheActiveAllOrTheOtherTabs)
{
    open(QStringLiteral("0000"));
    for (const char* key : {"0101", "0102", "0103"})
        open(QLatin1String(key));
    // Menu items are found by their visible text, so a changed caption fails here. After recording
    // the failure a fresh action is returned instead of null, which lets the caller's trigger() or
    // isEnabled() run without a crash.
    const auto item = [this](const char* text) {
        for (QAction* action : tabs->ModuleWindowsMenu()->actions())
            if (action->text() == QString::fromUtf8(text))
                return action;
        ADD_FAILURE() << "no item " << text;
        return new QAction(tabs->ModuleWindowsMenu());
    };
    // processEvents called outside a running event loop leaves deleteLater requests waiting, so
    // these are sent explicitly. Without the second call closed forms could still exist when the
    // keys are compared.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Index 2 is 0102. Closing the others removes 0101 and 0103 but spares 0000, the home sheet,
    // although it is not the active tab.
    strip->setCurrentIndex(2);
    item("关闭所有其他窗口")->trigger();
    settle();
    EXPECT_EQ(keys(), QStringList({"0000", "0102"}));
    item("关闭")->trigger();
    settle();
    EXPECT_EQ(keys(), QStringList({"0000"}));
    EXPECT_FALSE(item("关闭")->isEnabled()) << "the home sheet alone has nothing to close";
    open(QStringLiteral("0104"));
    open(QStringLiteral("0105"));
    // Closing all windows also stops at the home sheet: of 0000, 0104 and 0105 only 0000 is left.
    item("关闭所有窗口")->trigger();
    settle();
    EXPECT_EQ(keys(), QStringList({"0000"}));
}

// The pages under the one on top stay shown but keep the keys out: Tab goes round the page on
// top alone, and a page that disabled itself stays disabled when its tab comes back.
TEST_F(FuncTabs, TabGoesRoundThePageOnTopAloneNotThePagesItCovers)
{
    // Opens a page and puts one button into its layout that takes focus by Tab. The page opened
    // last lies on top, so the order of the two calls below decides which one is covered.
    const auto withButton = [this](const QString& key, const QString& caption) {
        Tfrm_Custom* page = open(key);
        auto* button = new QPushButton(caption, page);
        button->setFocusPolicy(Qt::TabFocus);
        page->layout()->addWidget(button);
        button->show();
        return std::make_pair(page, button);
    };
    window.resize(400, 300);
    window.show();
    // Focus can only be set in an active window; without this wait QApplication::focusWidget()
    // could be null when the key presses need it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto [under, hiddenButton] = withButton(QStringLiteral("0101"), QStringLiteral("新增"));
    const auto [top, shownButton] = withButton(QStringLiteral("0102"), QStringLiteral("保存"));
    ASSERT_EQ(tabs->ActiveIndex(), 1);
    EXPECT_TRUE(under->isVisible()) << "the page under the other stays as it was left";

    shownButton->setFocus();
    // Several presses make the focus go past the end of the chain and wrap, where a covered page
    // would be reached if it still took part.
    for (int presses = 0; presses < 6; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(under->isAncestorOf(QApplication::focusWidget()))
            << "Tab reached the covered page's "
            << QApplication::focusWidget()->metaObject()->className();
    }

    strip->setCurrentIndex(0);
    // A widget also reports itself disabled when an ancestor is, so each button shows whether its
    // page currently takes keys.
    EXPECT_TRUE(hiddenButton->isEnabled());
    EXPECT_FALSE(shownButton->isEnabled());
    under->setEnabled(false); // busy on its own
    // Going away and back covers and uncovers the page. Uncovering may only lift the disabling
    // that covering put on, not the one the page set itself.
    strip->setCurrentIndex(1);
    strip->setCurrentIndex(0);
    EXPECT_FALSE(under->isEnabled()) << "the page's own disabling was undone";
    // Enables the page again so that the next checks start from a page that takes keys.
    under->setEnabled(true);

    // A module places an inner page over the host itself, without a tab of its own; closed, it
    // gives the keys back.
    auto* inner = new Tfrm_Custom;
    // The explicit Qt::Widget flag makes the form an embedded child rather than a window of its
    // own, and a widget given a new parent stays hidden until show().
    inner->setParent(client, Qt::Widget);
    inner->setGeometry(client->rect());
    inner->show();
    EXPECT_FALSE(under->isEnabled()) << "the page under the inner page still takes the keys";
    // No events are processed before the next check, so the page below must be enabled again by
    // the time close() returns.
    inner->close();
    EXPECT_TRUE(under->isEnabled());
}

TEST_F(FuncTabs, AnExistingKeyIsOnlyActivated)
{
    open(QStringLiteral("0101"));
    open(QStringLiteral("0102"));
    // The blanks around the key are dropped before the lookup, so this finds the tab of 0101. The
    // second form gets no tab and is not counted as a live tab form.
    Tfrm_Custom* again = open(QStringLiteral(" 0101 "));
    EXPECT_EQ(keys(), QStringList({QStringLiteral("0101"), QStringLiteral("0102")}));
    EXPECT_EQ(tabs->ActiveIndex(), 0);
    EXPECT_FALSE(tabs->IsLiveTabForm(quintptr(again)));
    // The key is the same function in any letter case.
    open(QStringLiteral("sb_Form"));
    open(QStringLiteral("0102"));
    Tfrm_Custom* otherCase = open(QStringLiteral("SB_FORM"));
    // The tab keeps the spelling it was opened with, sb_Form, although the later message wrote
    // SB_FORM.
    EXPECT_EQ(keys(), QStringList({"0101", "0102", "sb_Form"}));
    EXPECT_EQ(tabs->ActiveIndex(), 2);
    EXPECT_FALSE(tabs->IsLiveTabForm(quintptr(otherCase)));
}

// A module page that counts the activations of its tab.
class ActivationCountingPage final : public Tfrm_Custom
{
public:
    using Tfrm_Custom::Tfrm_Custom;
    void TabActivated() override { ++activations; }
    int activations = 0;
};

TEST_F(FuncTabs, APageLearnsThatItsTabWasActivated)
{
    auto* first = new ActivationCountingPage(client);
    open(QStringLiteral("0101"), QString(), first);
    open(QStringLiteral("0102"));
    // Opening may already have activated the page, so the count is taken first and only the one
    // switch below is measured.
    const int before = first->activations;
    strip->setCurrentIndex(0);
    EXPECT_EQ(first->activations, before + 1);
}

// A form whose parent is not the expected one gets no tab; its key goes to executeFuncAgain
// instead. A handle that is not a number is dropped without a rerun, which is why 0110 is missing
// from the list.
TEST_F(FuncTabs, AFormNotUnderItsParentRunsTheFunctionAgain)
{
    QWidget elsewhere;
    auto* stray = new Tfrm_Custom(&elsewhere);
    send(OpenModuleForm, QStringLiteral("!00!|F|0109|x|%1").arg(stray->Handle()));
    send(OpenModuleForm, QStringLiteral("!00!|F|0110|x|not-a-number"));
    EXPECT_EQ(tabs->Count(), 0);
    EXPECT_EQ(reruns, QStringList({QStringLiteral("0109")}));
}

// Each round opens A, B and C. An empty key to keep leaves only the home sheet A, while keeping C
// leaves A and C; B goes in both.
TEST_F(FuncTabs, ClosingOthersNeverClosesTheHomeSheet)
{
    struct Case
    {
        QString keep;
        QStringList left;
    };
    for (const Case& c : {Case{QString(), {QStringLiteral("A")}},
                          Case{QStringLiteral("C"), {QStringLiteral("A"), QStringLiteral("C")}}}) {
        // A QPointer turns null when its form is destroyed, so the test can tell a freed form from
        // one that merely lost its tab.
        QPointer<Tfrm_Custom> a = open(QStringLiteral("A"));
        QPointer<Tfrm_Custom> b = open(QStringLiteral("B"));
        open(QStringLiteral("C"));
        send(CloseOtherTabs, c.keep);
        // Closing may finish only in the event loop, so the result is awaited instead of read at
        // once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return keys() == c.left; }))
            << keys().join(',').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return b.isNull(); }));
        EXPECT_FALSE(a.isNull());
        EXPECT_EQ(strip->count(), c.left.size());
        // Closing all spares the home sheet, so the remaining forms are deleted too. Otherwise the
        // next round would find the old A still open instead of starting from an empty strip.
        tabs->CloseAllFuncTabs();
        qDeleteAll(client->findChildren<Tfrm_Custom*>());
        QCoreApplication::processEvents();
    }
}

TEST_F(FuncTabs, TheHomeSheetHasNoCloseButtonAndAnotherSheetsButtonClosesItsForm)
{
    // The strip as the main window's look makes it: closable before the tabs take it.
    strip = new QTabBar(&window);
    ApplyTabStripLook(strip);
    tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
    // The style decides which side of a tab carries the close button, so the right side is tried
    // first and then the left.
    const auto closeButton = [this](int index) {
        QWidget* right = strip->tabButton(index, QTabBar::RightSide);
        return right ? right : strip->tabButton(index, QTabBar::LeftSide);
    };
    QPointer<Tfrm_Custom> home = open(QStringLiteral("A"));
    QPointer<Tfrm_Custom> other = open(QStringLiteral("B"));
    EXPECT_EQ(closeButton(0), nullptr);
    ASSERT_NE(closeButton(1), nullptr);
    // The click must reach the form itself: the wait ends only when B has been destroyed, not just
    // when its tab has gone.
    QTest::mouseClick(closeButton(1), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isNull(); }));
    EXPECT_EQ(keys(), QStringList{QStringLiteral("A")});
    EXPECT_FALSE(home.isNull());
}

TEST_F(FuncTabs, ADoubleClickClosesTheClickedSheetButNotTheHomeSheet)
{
    // The strip needs a real size and a shown window, as the clicks are aimed at the centres of
    // the tab rectangles.
    window.resize(640, 120);
    strip->resize(600, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<Tfrm_Custom> home = open(QStringLiteral("A"));
    QPointer<Tfrm_Custom> other = open(QStringLiteral("B"));
    open(QStringLiteral("C"));
    // A person's double click: its first click makes the tab active.
    const auto doubleClick = [this](int index) {
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
        QTest::mouseDClick(strip, Qt::LeftButton, {}, strip->tabRect(index).center());
    };
    doubleClick(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isNull(); }));
    EXPECT_EQ(keys(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
    doubleClick(0);
    // Gives a wrongly started close the chance to run before the home sheet is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(home.isNull());
    EXPECT_EQ(keys(), QStringList({QStringLiteral("A"), QStringLiteral("C")}));
}

TEST_F(FuncTabs, APageClosedNoticeWithAnUnknownHandleChangesNothing)
{
    open(QStringLiteral("A"));
    open(QStringLiteral("B"));
    // The notice holds key and handle. A handle that belongs to no tab stops it even though the
    // key B exists. With handle 0 the key alone decides, in any letter case, so "b|0" removes B.
    send(PageClosed, QStringLiteral("B|987654321"));
    EXPECT_EQ(tabs->Count(), 2);
    send(PageClosed, QStringLiteral("b|0"));
    EXPECT_EQ(keys(), QStringList({QStringLiteral("A")}));
}

// An empty notice checks every tab's form against its place. A under the client and B under the
// current parent form stay; C was moved to another widget without being freed, so only its tab
// goes.
TEST_F(FuncTabs, AnEmptyPageClosedNoticeDropsTheTabsOfFormsThatLeftTheirPlace)
{
    auto* parentForm = new QWidget(&window);
    hooks.currentParentForm = [parentForm] { return parentForm; };
    tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
    open(QStringLiteral("A"));
    auto* underParent = new Tfrm_Custom(parentForm);
    send(OpenModuleForm, QStringLiteral("P|F|B|B caption|%1").arg(underParent->Handle()));
    Tfrm_Custom* moved = open(QStringLiteral("C"));
    QWidget elsewhere;
    moved->setParent(&elsewhere);
    ASSERT_EQ(keys(), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    send(PageClosed, QString());
    EXPECT_EQ(keys(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(FuncTabs, AViewFormBecomesATabUnderTheCurrentParentFormElseTheClient)
{
    auto* parentForm = new QWidget(&window);
    for (const bool withParentForm : {false, true}) {
        // Cleared in each round, so that the first one really runs without a parent form and the
        // view has to be found under the client.
        hooks.currentParentForm = nullptr;
        if (withParentForm)
            hooks.currentParentForm = [parentForm] { return parentForm; };
        tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
        auto* view = new Tfrm_Custom(withParentForm ? parentForm : client);
        EXPECT_TRUE(tabs->AddViewFormTab(QStringLiteral("V1"), view->Handle())) << withParentForm;
        EXPECT_EQ(keys(), QStringList{QStringLiteral("V1")}) << withParentForm;
        // Both rounds use the same strip, so the tab is closed before a new TFuncTabs takes it
        // over.
        tabs->CloseAllFuncTabs();
    }
}

TEST_F(FuncTabs, PageCloseIsOfferedOnlyBeyondTheHomeSheet)
{
    QList<bool> offered;
    hooks.enablePageClose = [&offered](bool enabled) { offered << enabled; };
    tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
    open(QStringLiteral("A"));
    open(QStringLiteral("B"));
    // The hook may be called several times while tabs open; only the last value, the current
    // state, matters below.
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_TRUE(offered.last());
    ASSERT_TRUE(tabs->ActivateTabByKey(QStringLiteral("A")));
    EXPECT_FALSE(offered.last()) << "the home sheet";
}

TEST_F(FuncTabs, AFreedFormTakesItsTabAlong)
{
    open(QStringLiteral("A"));
    Tfrm_Custom* b = open(QStringLiteral("B"));
    // The tab has to be gone when delete returns, as no events are processed before the check.
    delete b; // the form base sends 1302 with its address
    EXPECT_EQ(keys(), QStringList({QStringLiteral("A")}));
    EXPECT_TRUE(KVTest::readFile(KVRuntime::DebugLogFile()).contains(" 已释放"));
}

// C is opened while A is active, so A is its parent although B stands right before it in the
// strip. Closing C activates B, index 1, by default and A, index 0, in return-to-parent mode.
TEST_F(FuncTabs, ClosingTheLastTabActivatesTheOneBeforeOrTheParent)
{
    for (const bool returnToParent : {false, true}) {
        tabs->SetReturnToParentMode(returnToParent);
        open(QStringLiteral("A"));
        open(QStringLiteral("B"));
        ASSERT_TRUE(tabs->ActivateTabByKey(QStringLiteral("A")));
        Tfrm_Custom* c = open(QStringLiteral("C")); // made while A was active
        send(CloseTab, QStringLiteral("C|%1").arg(c->Handle()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->Count() == 2; }));
        EXPECT_EQ(tabs->ActiveIndex(), returnToParent ? 0 : 1) << returnToParent;
        tabs->CloseAllFuncTabs();
        qDeleteAll(client->findChildren<Tfrm_Custom*>());
        QCoreApplication::processEvents();
    }
}

TEST_F(FuncTabs, KeysAreCutToFiftyCharactersAndLookedUpCut)
{
    const QString longKey = QString(60, QLatin1Char('k'));
    open(longKey);
    ASSERT_EQ(tabs->Count(), 1);
    EXPECT_EQ(tabs->Record(0)->key, QString(50, QLatin1Char('k')));
    EXPECT_EQ(tabs->FindByKey(longKey, Qt::CaseInsensitive), tabs->Record(0));
    // This key has 61 characters, but its first 50 equal those of the open tab, so that tab is
    // activated and no second one is made.
    open(longKey + QStringLiteral("x"));
    EXPECT_EQ(tabs->Count(), 1);
}

// The part before the colon is looked up among the open tabs, and the name after it is kept.
// "0101" finds the tab with parameters and yields its whole key, "TAX01:x" takes the tab's own
// spelling, and "0303:x", which has no open tab, comes back unchanged.
TEST_F(FuncTabs, ReturnKeysNameTheOpenTab)
{
    open(QStringLiteral("0101^a=1"));
    open(QStringLiteral("0202"));
    open(QStringLiteral("tax01"));
    struct Case
    {
        QString previous;
        QString expected;
    };
    for (const Case& c :
         {Case{QString(), QString()}, Case{QStringLiteral("0101"), QStringLiteral("0101^a=1")},
          Case{QStringLiteral("0202:报表"), QStringLiteral("0202:报表")},
          Case{QStringLiteral("0303:x"), QStringLiteral("0303:x")},
          Case{QStringLiteral("TAX01:x"), QStringLiteral("tax01:x")}})
        EXPECT_EQ(tabs->ComputeReturnKey(c.previous), c.expected) << c.previous.toStdString();
}

// A closed tab and a tab left for another let the left menu's item go; in single-tab mode, with one
// sheet left, the breadcrumb goes too and the menu's whole selection when no item has the key.
TEST_F(FuncTabs, TheLeftMenuLetsTheItemOfATabGoThatIsClosedOrLeft)
{
    QList<QPair<QString, bool>> deselected;
    hooks.deselectMenuItem = [&deselected](const QString& key, bool clearWhenMissing) {
        deselected << qMakePair(key, clearWhenMissing);
    };
    tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
    open(QStringLiteral("0101"));
    open(QStringLiteral("0102"));
    open(QStringLiteral("0101")); // back to the first: the tab left lets its item go
    ASSERT_EQ(deselected, (QList<QPair<QString, bool>>{{"0102", false}}));
    // 0102 is not the active tab here, yet closing it reports its item once more, still without
    // asking to clear the whole selection.
    tabs->CloseFuncTab(tabs->FindByKey(QStringLiteral("0102"), Qt::CaseSensitive));
    ASSERT_EQ(deselected.size(), 2);
    EXPECT_EQ(deselected[1], qMakePair(QStringLiteral("0102"), false));

    tabs->SetMultiTabMode(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->Count() == 1; })) << "the closed form is gone";
    EXPECT_FALSE(tabs->BreadcrumbText().isEmpty());
    // This closes the last sheet in single-tab mode, so the flag is now true. The breadcrumb text
    // and its labels must be gone at once, as no events run before the checks.
    tabs->CloseFuncTab(tabs->Record(0));
    ASSERT_EQ(deselected.size(), 3);
    EXPECT_EQ(deselected[2], qMakePair(QStringLiteral("0101"), true));
    EXPECT_TRUE(tabs->BreadcrumbText().isEmpty());
    EXPECT_TRUE(crumbs->findChildren<QLabel*>().isEmpty());
}

// A new tab lets the left menu's item go that the user clicked before it; a tab brought back lets
// go of the tab it leaves instead. A menu that fails to tell its item costs no tab.
TEST_F(FuncTabs, ANewTabLetsTheClickedMenuItemGo)
{
    QStringList deselected;
    hooks.deselectMenuItem = [&deselected](const QString& key, bool) { deselected << key; };
    std::optional<QString> clicked;
    bool menuFails = false;
    // An empty optional means that no click is remembered, which differs from a click on an item
    // with an empty key. The hook reads both variables at each call, so the test changes its
    // answer between opens.
    hooks.clickedMenuItemKey = [&]() -> std::optional<QString> {
        if (menuFails)
            throw std::runtime_error("menu gone");
        return clicked;
    };
    tabs = std::make_unique<TFuncTabs>(strip, client, crumbs, hooks);
    open(QStringLiteral("0101"));
    EXPECT_TRUE(deselected.isEmpty()) << "no click remembered";
    clicked = QStringLiteral("0101");
    open(QStringLiteral("0102"));
    EXPECT_EQ(deselected, QStringList({QStringLiteral("0101")}));
    // 0101 already has a tab, so the tab being left, 0102, is let go and the remembered click on
    // 0101 is not used.
    open(QStringLiteral("0101"));
    EXPECT_EQ(deselected, QStringList({QStringLiteral("0101"), QStringLiteral("0102")}));

    menuFails = true;
    open(QStringLiteral("0103"));
    // The exception from the hook is caught inside the tabs: the third tab is still made and the
    // message ends up in the debug log.
    EXPECT_EQ(tabs->Count(), 3);
    EXPECT_TRUE(
        KVTest::readFile(KVRuntime::DebugLogFile()).contains("SelectedSyItem Err :menu gone"));
}

TEST_F(FuncTabs, TheBreadcrumbFollowsTheMenuPathOrTheReturnKey)
{
    // The app container writes its paths with blanks around the separators.
    menuPaths.insert(QStringLiteral("0101-01"),
                     QStringLiteral(" >> 税务申报=0101 >> 增值税=0101-01"));
    open(QStringLiteral("0101-01"));
    EXPECT_EQ(tabs->BreadcrumbText(), u"首页>>税务申报>>0101-01 caption");

    // This local vector hides the fixture's breadcrumb widget of the same name, hence this->crumbs
    // further down.
    std::vector<TCrumb> crumbs;
    // "0202" names no function yet: the breadcrumb stays as it is.
    EXPECT_FALSE(
        tabs->FuncMenuPath(QStringLiteral("0202"), QString(), QStringLiteral("0101:申报"), crumbs));
    functionNames.insert(QStringLiteral("0202"), QStringLiteral("报表"));
    // With the name known, the return key "0101:申报" is split into code and name for the first
    // crumb, and the function follows as the second.
    ASSERT_TRUE(
        tabs->FuncMenuPath(QStringLiteral("0202"), QString(), QStringLiteral("0101:申报"), crumbs));
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0].name, u"申报");
    EXPECT_EQ(crumbs[0].code, u"0101");
    EXPECT_EQ(crumbs[1].name, u"报表");
    // A given caption needs no function name, so the unknown code x succeeds. The vector goes from
    // two entries to one: each successful call replaces its content.
    ASSERT_TRUE(tabs->FuncMenuPath(QStringLiteral("x"), QStringLiteral("本页"), QString(), crumbs));
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].name, u"本页");

    // A function the page opens as its follower: the trail up to that page stays, then the page
    // by its return key's name, then the new function.
    auto* follower = new Tfrm_Custom(client);
    const QString columns = QStringLiteral("!00!|F|0202|报表页|%1").arg(follower->Handle());
    // The inner call stores the column text under ModalFormMsg and the outer one adds the opening
    // page under PrevFuncCode, so this message arrives as named parameters instead of bare
    // columns.
    send(OpenModuleForm,
         SetFuncParamsValue(SetFuncParamsValue(QString(), QStringLiteral("ModalFormMsg"), columns),
                            QStringLiteral("PrevFuncCode"), QStringLiteral("0101-01:增值税")));
    ASSERT_EQ(tabs->Count(), 2);
    QStringList shown;
    // The labels are read through the layout to get them in the order shown; other widgets in the
    // trail are passed over.
    const QLayout* trail = this->crumbs->layout();
    for (int i = 0; i < trail->count(); ++i)
        if (const auto* label = qobject_cast<QLabel*>(trail->itemAt(i)->widget()))
            shown << label->text();
    EXPECT_EQ(shown, (QStringList{" >> ", "税务申报", " >> ", "增值税", " >> ", "报表页"}));
    // The text differs from the labels: it names 首页, the opening page and the new function, while
    // 税务申报 appears only among the labels.
    EXPECT_EQ(tabs->BreadcrumbText(), u"首页>>增值税>>报表页");
}

} // namespace functabs_test
