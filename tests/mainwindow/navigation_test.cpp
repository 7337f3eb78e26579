// The navigation dispatcher and the menu model: channel and menu visibility by function codes
// and product types, the fixed channel ids, exclusive and fall-back groups, image names per
// edition and the industry list; menu trees from menu position records and menus views.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"
#include "views/f_KVViewModels.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <stdexcept>

using f_MenuBar::TQzMenuItem;

namespace {

// Builds a function record for sub-application 01099, the code under which SetUp publishes it. The
// display text is the code plus " shown", so F_ON yields "F_ON shown", which the menu tree test
// expects wherever a position record has no caption of its own.
TFuncConfig func(const QString& code, bool enabled, bool visible = true,
                 const QString& name = QStringLiteral("run"))
{
    TFuncConfig config;
    config.funcCode = code;
    config.appCode = QStringLiteral("01099");
    config.funcName = name;
    config.display = code + QStringLiteral(" shown");
    // Each flag is written together with its configured counterpart, so no record starts with an
    // effective state that differs from its configuration.
    config.enabled = config.configuredEnabled = enabled;
    config.visible = config.configuredVisible = visible;
    return config;
}

// Plays the window's part for the dispatcher and only notes what it is asked to do. Commands pile
// up in call order, so a test that wants the effect of one click clears the vector first.
class RecordingHost final : public INavigateHost
{
public:
    void ChannelCommand(TChannelCommand command, TQzMenuItem*) override
    {
        commands.push_back(command);
    }
    // Keeps plain pointers and owns nothing. An entry may be dereferenced only while the bound
    // menu bar that supplied the item is alive; a second item under the same id replaces the
    // first.
    void RememberChannelItem(const QString& id, TQzMenuItem* item) override
    {
        remembered[id] = item;
    }
    // The answer comes from a field the test sets before binding, which lets one test run both
    // window states.
    bool IsMaximized() const override { return maximized; }
    IAppBannerIntf* CurrentBanner() override { return nullptr; }

    std::vector<TChannelCommand> commands;
    QHash<QString, TQzMenuItem*> remembered;
    bool maximized = false;
};

// Shared ground for the dispatcher and menu model tests. The sub-application registry and the
// edition code are reached through static calls and outlive a test, so SetUp builds them from
// nothing and TearDown empties them again. Tests may change the registered entries freely for that
// reason.
class Navigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing first keeps registrations left by an earlier test from influencing the lookups
        // here.
        SubApps::Clear();
        TSubAppInfo app;
        app.code = app.shortCode = QStringLiteral("01099");
        app.name = QStringLiteral("申报");
        SubApps::RegisterSubApp(app);
        // Four functions cover the cases: F_ON and F_ON2 are enabled and visible, F_OFF is
        // disabled but visible, F_HIDDEN is enabled but invisible. Codes such as F_UNKNOWN and
        // NOCONF are left out on purpose of the lookups that must fail. A fatal failure here makes
        // the test framework skip the test body.
        ASSERT_TRUE(SubApps::PublishFuncConfigs(
            QStringLiteral("01099"),
            {func(QStringLiteral("F_ON"), true), func(QStringLiteral("F_ON2"), true),
             func(QStringLiteral("F_OFF"), false), func(QStringLiteral("F_HIDDEN"), true, false)}));
        TSubAppInfo portal;
        portal.code = QStringLiteral("portal");
        portal.shortCode = QStringLiteral("09000");
        // The parameter object has to exist before registration, because setProductType writes
        // through this pointer without checking it.
        portal.params = std::make_shared<TDataVO>();
        SubApps::RegisterSubApp(portal);
        // The portal's code and short code differ, and the tests look it up by the short code
        // 09000, the same value that is set as the micro portal's code.
        SubApps::SetMicroPortalCode(portal.shortCode);
        // Registered only so that an action with app code KNOWN belongs to a sub-application that
        // exists; the fall-back group test contrasts it with the unregistered NOAPP.
        TSubAppInfo known;
        known.code = known.shortCode = QStringLiteral("KNOWN");
        SubApps::RegisterSubApp(known);
        // Edition 50 is the default for the tests. Those that need another one set it themselves
        // and TearDown resets it to an empty string.
        KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
        m_dispatch.SetHost(&m_host);
    }
    void TearDown() override
    {
        SubApps::Clear();
        KVRuntime::SetAppVerTypeCode(QString());
    }
    // Changes the portal's parameters in the registry, so the value stays in force until the next
    // call or TearDown. A loop over product types must therefore set it on each pass, even to an
    // empty string.
    void setProductType(const QString& type)
    {
        SubApps::EditSubAppInfo(QStringLiteral("09000"))
            ->params->setStringParameter(QStringLiteral("ProductType"), type);
    }
    // Adds an enabled action whose display name equals its id. The returned pointer belongs to the
    // list and dies with the list or its Clear. By default the action is visible, has event type 0
    // and carries no app code, so a test names only what it varies.
    static IAction* addAction(TActionList& list, const QString& id, const QString& params,
                              bool visible = true, int eventType = 0,
                              const QString& appCode = QString())
    {
        IAction* action = list.Add();
        action->SetID(id);
        action->SetDisplayName(id);
        action->SetVisible(visible);
        action->SetEnabled(true);
        action->GetExecProp()->SetParams(params);
        action->GetExecProp()->SetEventType(TKVByte(eventType));
        action->GetExecProp()->SetAppCode(appCode);
        return action;
    }

    // Members are destroyed in reverse order, so the dispatcher goes first, then the host it
    // points to, and the temporary installation last. Moving m_host below m_dispatch would let the
    // dispatcher outlive its host.
    KVTest::TempInstallation m_install;
    RecordingHost m_host;
    TNavigateDispatch m_dispatch;
};

// Runs one action per row through IsChannelVisible alone, without binding a bar, so rules that
// compare several channels with each other play no part in the results.
TEST_F(Navigation, ChannelVisibilityFollowsFunctionCodesAndProductTypes)
{
    struct Row
    {
        const char* params;
        const char* appCode;
        bool visible;
        const char* productType;
        bool expected;
    };
    // In reffunccodes one enabled code is enough: F_OFF,F_ON shows. refAllfunccodes needs every
    // code, and it wins when both are given, so F_ON,F_OFF hides. For defunccodes the app code
    // matters: F_ON shows without one and hides with APP. Several rows set the visible flag
    // against the expected result to prove that the codes override it. Product types match as
    // whole entries: AB is not excluded by the list A,B, and BB is not admitted by it.
    const Row rows[] = {
        {"", "", true, "", true},
        {"reffunccodes=F_OFF;", "", true, "", false},
        {"reffunccodes=F_OFF,F_ON;", "", true, "", true},
        {"reffunccodes=F_UNKNOWN;", "", true, "", false},
        {"defunccodes=F_ON;", "", false, "", true},
        {"defunccodes=F_ON;", "APP", true, "", false},
        {"defunccodes=F_OFF;", "APP", false, "", true},
        {"reffunccodes=F_ON;refAllfunccodes=F_ON,F_OFF;", "", true, "", false},
        {"refAllfunccodes=F_ON,F_ON2;", "", false, "", true},
        {"deRefProductType=A,B;", "", true, "A", false},
        {"deRefProductType=A,B;", "", true, "AB", true},
        {"RefProductType=A,B;", "", true, "B", true},
        {"RefProductType=A,B;", "", true, "BB", false},
        {"deRefProductType=C;RefProductType=A,B;", "", true, "A", true},
    };
    for (const Row& row : rows) {
        // Written for every row, since the type of the previous row would otherwise still be in
        // the registry.
        setProductType(QLatin1String(row.productType));
        TActionList list;
        IAction* action = addAction(list, QStringLiteral("c"), QLatin1String(row.params),
                                    row.visible, 1, QLatin1String(row.appCode));
        EXPECT_EQ(m_dispatch.IsChannelVisible(action), row.expected)
            << row.params << " app " << row.appCode << " type " << row.productType;
    }
}

// Covers two exceptions to the function code rules: an action marked AlwaysDisplay, which follows
// its visible flag alone, and an action whose application is still to be installed.
TEST_F(Navigation, AlwaysDisplayAndPendingInstallOverrideTheRules)
{
    TActionList list;
    IAction* always = addAction(list, QStringLiteral("a"), QStringLiteral("reffunccodes=F_OFF;"));
    always->SetAlwaysDisplay(true);
    EXPECT_TRUE(m_dispatch.IsChannelVisible(always)) << "function codes are not looked at";
    always->SetVisible(false);
    // The code is switched to the enabled F_ON, which would show an ordinary channel. The hidden
    // result can then only come from the visible flag.
    always->GetExecProp()->SetParams(QStringLiteral("reffunccodes=F_ON;"));
    EXPECT_FALSE(m_dispatch.IsChannelVisible(always)) << "the visible flag decides";

    // Both the invisible flag and the disabled function speak against this action, so the change
    // after the callback is set is due to the callback alone.
    IAction* pending = addAction(list, QStringLiteral("p"), QStringLiteral("reffunccodes=F_OFF;"),
                                 false, 1, QStringLiteral("NEWAPP"));
    EXPECT_FALSE(m_dispatch.IsChannelVisible(pending));
    m_dispatch.SetNeedAppToBeInstalled([](const QString& code) { return code == u"NEWAPP"; });
    EXPECT_TRUE(m_dispatch.IsChannelVisible(pending)) << "an app still to install shows";
}

// The function named in CheckVisibleByFunccode decides through two channels: its return value must
// be 0, and it must write ChannelCanVisible=1 into the parameter string it receives by reference.
// Each callback below breaks one of these conditions except the second, which meets both.
TEST_F(Navigation, CheckVisibleByFunccodeAsksTheFunction)
{
    TActionList list;
    IAction* action = addAction(list, QStringLiteral("c"),
                                QStringLiteral("CheckVisibleByFunccode=CHK;token=secret123;"));
    QString seen;
    // Records the code and the HideMenu parameter the dispatcher passes along, expected as CHK and
    // 0. It returns success but leaves the parameters alone, which is not enough to show the
    // channel.
    m_dispatch.SetFuncPoint([&](const QString& code, QString& params) {
        seen = code + u':' + GetFuncParamsValue(params, QStringLiteral("HideMenu"));
        return 0;
    });
    EXPECT_FALSE(m_dispatch.IsChannelVisible(action)) << "no ChannelCanVisible: hidden";
    EXPECT_EQ(seen, QStringLiteral("CHK:0"));

    m_dispatch.SetFuncPoint([](const QString&, QString& params) {
        params =
            SetFuncParamsValue(params, QStringLiteral("ChannelCanVisible"), QStringLiteral("1"));
        return 0;
    });
    EXPECT_TRUE(m_dispatch.IsChannelVisible(action));
    // The parameters grant visibility here while the return value is 3, which shows that a granted
    // parameter does not outweigh a failing return code.
    m_dispatch.SetFuncPoint([](const QString&, QString& params) {
        params =
            SetFuncParamsValue(params, QStringLiteral("ChannelCanVisible"), QStringLiteral("1"));
        return 3;
    });
    EXPECT_FALSE(m_dispatch.IsChannelVisible(action)) << "a non-zero answer hides";
    // The exception must stay inside the dispatcher. If it got out, the test would end here
    // instead of seeing a hidden channel and a log entry.
    m_dispatch.SetFuncPoint(
        [](const QString&, QString&) -> int { throw std::runtime_error("broken"); });
    EXPECT_FALSE(m_dispatch.IsChannelVisible(action)) << "a failing function hides";
    // Reads the whole debug log as one string, so the check does not depend on which line the
    // entry landed on. The exception's text must be there and the token's value must not.
    const QString log = KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("err:broken 该功能点校验返回值为false.")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret123"))) << "the logged parameters are redacted";
}

// The action's font has to reach all four style states; a state left out would make the title
// change its look on hover, selection or disabling. Italic is never set on the action and must
// stay off in each state.
TEST_F(Navigation, ChannelTitlesTakeTheActionsFontInEveryState)
{
    TActionList list;
    IFont* font = addAction(list, QStringLiteral("STYLED"), QString())->GetFont();
    font->SetName(QStringLiteral("黑体"));
    font->SetSize(13);
    font->SetColor(0x0000FF);
    font->SetBold(true);
    f_MenuBar::TMenuBar bar;
    m_dispatch.BindMenuBar(&bar, &list, 5);
    ASSERT_EQ(bar.Menus()->Count(), 1);
    f_MenuBar::TMenuStyles* styles = bar.Menus()->Items(0)->Styles();
    for (f_MenuBar::TMenuStyle* style : {styles->NormalStyle(), styles->SelectedStyle(),
                                         styles->FocusedStyle(), styles->DisableStyle()}) {
        const auto* title = style->Title()->Font();
        EXPECT_EQ(title->Name(), QStringLiteral("黑体"));
        EXPECT_EQ(title->Size(), 13);
        EXPECT_EQ(title->Color(), 0x0000FF);
        EXPECT_TRUE(title->Bold());
        EXPECT_FALSE(title->Italic());
    }
}

// Each fixed id must produce exactly one command at the host and must not become a selected
// channel. Two further actions mark the limits: OTHER goes to the general click handler, and
// KV-HOME with event type 1 goes to the selection handler.
TEST_F(Navigation, FixedChannelIdsBindTheWindowsOperations)
{
    struct Row
    {
        const char* id;
        TChannelCommand command;
    };
    // The lower-case kv-close checks that ids are matched without regard to case. KV-MAX and
    // KV-RESTORE share one command, because the host toggles between the two states.
    const Row rows[] = {
        {"KV-MIN", TChannelCommand::Minimize},
        {"kv-close", TChannelCommand::Close},
        {"KV-MAX", TChannelCommand::ToggleMaximize},
        {"KV-RESTORE", TChannelCommand::ToggleMaximize},
        {"KV-NAVMORE", TChannelCommand::NavMorePopup},
        {"KV-MAINMENU", TChannelCommand::SysMenu},
        {"KV-SETTING", TChannelCommand::Setting},
        {"KV-GOTOA01", TChannelCommand::GotoA01},
        {"KV-GDDZFPReLogin", TChannelCommand::Relogin},
        {"KV-CHANGECOMPANY", TChannelCommand::ChangeCompany},
        {"KV-MESSAGE", TChannelCommand::MessagePopup},
    };
    TActionList list;
    for (const Row& row : rows)
        addAction(list, QLatin1String(row.id), QString());
    addAction(list, QStringLiteral("OTHER"), QString());
    addAction(list, QStringLiteral("KV-HOME"), QString(), true, 1);
    QStringList clicked;
    QStringList selected;
    m_dispatch.SetOnItemClick([&](TQzMenuItem* item) { clicked << item->Name(); });
    m_dispatch.SetOnItemSelect([&](TQzMenuItem* item, bool&) { selected << item->Name(); });

    f_MenuBar::TMenuBar bar;
    m_dispatch.BindMenuBar(&bar, &list, 5);
    // The bar holds items in the list's order, so the first 11 belong to the rows and the last
    // two, of 13 in all, are OTHER and KV-HOME. The index arithmetic below relies on this.
    // KV-CHANGECOMPANY is among them only because the edition is 50.
    ASSERT_EQ(bar.Menus()->Count(), int(std::size(rows)) + 2);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        TQzMenuItem* item = bar.Menus()->Items(i);
        ASSERT_TRUE(item->OnClick) << rows[i].id;
        // Emptied before each click, so that the comparison with a one-element vector also catches
        // a command sent twice.
        m_host.commands.clear();
        item->OnClick(item);
        EXPECT_EQ(m_host.commands, std::vector<TChannelCommand>{rows[i].command}) << rows[i].id;
        EXPECT_FALSE(item->CanSelected()) << rows[i].id;
    }
    TQzMenuItem* other = bar.Menus()->Items(int(std::size(rows)));
    other->OnClick(other);
    EXPECT_EQ(clicked, QStringList{"OTHER"});
    TQzMenuItem* home = bar.Menus()->Items(int(std::size(rows)) + 1);
    EXPECT_TRUE(home->CanSelected()) << "event type 1 makes KV-HOME a selectable channel";
    // OnSelected takes the permission by reference so that a handler can refuse the selection,
    // hence a variable rather than a literal.
    bool allow = true;
    home->OnSelected(home, allow);
    EXPECT_EQ(selected, QStringList{"KV-HOME"});
    // The host is handed these four items while the bar is being bound, not on a click. Only the
    // presence of a pointer is checked.
    for (const char* id : {"KV-MESSAGE", "KV-MAX", "KV-RESTORE", "KV-NAVMORE"})
        EXPECT_TRUE(m_host.remembered.value(QLatin1String(id))) << id;
}

// Follows one icon through its states by colour: red is the tips picture, blue the action's own.
// The state is the date stored in the portal's user configuration, so three bars bound one after
// another see an unread, a same-day and an outdated entry.
TEST_F(Navigation, TheLearningCentreShowsItsTipsUntilItIsClickedToday)
{
    // The micro portal's folder holds the tips picture its individuation names.
    TSubAppInfo* portal = SubApps::EditSubAppInfo(QStringLiteral("09000"));
    // The path ends in a slash because file names are appended to it directly further down.
    portal->path = m_install.file(QStringLiteral("portal/"));
    portal->userPath = portal->path;
    portal->sysConfigFile = QStringLiteral("SysConfig.ini");
    portal->userConfigFile = QStringLiteral("UserConfig.ini");
    ASSERT_TRUE(QDir().mkpath(portal->path));
    ASSERT_TRUE(IniFile::write(portal->path + QStringLiteral("SysConfig.ini"),
                               QStringLiteral("individuation"),
                               QStringLiteral("LearnCenterTipsImg"), QStringLiteral("tips.png")));
    // Writes a picture in a single colour, creating its folder first. The fatal assertions need a
    // function without a return value, and they leave only this lambda, not the test.
    const auto picture = [](const QString& file, const QColor& colour) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(image.save(file, "PNG"));
    };
    picture(portal->path + QStringLiteral("tips.png"), Qt::red);
    picture(m_install.file(QStringLiteral("learn.png")), Qt::blue);
    // Any pixel inside the 24 by 24 picture would do, as the whole image has one colour; (5, 5)
    // also stays clear of the edges.
    const auto normalColour = [](TQzMenuItem* item) {
        return item->Styles()->NormalStyle()->Icon()->IconImage()->Picture()->Graphic().pixelColor(
            5, 5);
    };
    // Rebuilds the list and binds it to a new bar, which makes the dispatcher choose the icon
    // again from the stored date. The returned item belongs to the bar, so the bar must outlive
    // its use.
    const auto bind = [&](f_MenuBar::TMenuBar& bar, TActionList& list) {
        list.Clear();
        IAction* learn = addAction(list, QStringLiteral("KV-LEARNXXZX"), QString());
        learn->GetIcon()->GetNormal()->SetImageFile(m_install.file(QStringLiteral("learn.png")));
        learn->GetIcon()->GetNormal()->SetVisible(true);
        m_dispatch.BindMenuBar(&bar, &list, 0);
        return bar.Menus()->Items(0);
    };
    int clicks = 0;
    m_dispatch.SetOnItemClick([&](TQzMenuItem*) { ++clicks; });

    TActionList list;
    f_MenuBar::TMenuBar bar;
    TQzMenuItem* item = bind(bar, list);
    EXPECT_EQ(normalColour(item), QColor(Qt::red)) << "unread tips";
    // One click has three effects, checked in turn: the general click handler runs, the normal
    // icon goes back to the action's picture, and today's date in China is stored as yyyyMMdd.
    item->OnClick(item);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(normalColour(item), QColor(Qt::blue)) << "the click restores the icon";
    EXPECT_EQ(SubApps::GetSubAppUserConfigParam(QStringLiteral("09000"), QStringLiteral("HasRead"),
                                                QStringLiteral("learnCenter")),
              KVRuntime::ChinaNow().toString(QStringLiteral("yyyyMMdd")));

    f_MenuBar::TMenuBar again;
    EXPECT_EQ(normalColour(bind(again, list)), QColor(Qt::blue)) << "read today";
    // Replaces the stored date with a day long past. An entry that merely exists must not count as
    // read; it has to equal today's date.
    ASSERT_TRUE(SubApps::SetSubAppUserConfigParam(
        QStringLiteral("09000"), QStringLiteral("HasRead"), QStringLiteral("learnCenter"),
        QStringLiteral("20200101")));
    f_MenuBar::TMenuBar nextDay;
    EXPECT_EQ(normalColour(bind(nextDay, list)), QColor(Qt::red)) << "read on another day";
}

// Both actions are invisible and name a disabled function, so by the ordinary rules neither would
// show. Exactly one does in each state: KV-MAX in a normal window and KV-RESTORE in a maximised
// one.
TEST_F(Navigation, MaximiseAndRestoreFollowOnlyTheWindowState)
{
    for (const bool maximized : {false, true}) {
        m_host.maximized = maximized;
        TActionList list;
        addAction(list, QStringLiteral("KV-MAX"), QStringLiteral("reffunccodes=F_OFF;"), false);
        addAction(list, QStringLiteral("KV-RESTORE"), QStringLiteral("reffunccodes=F_OFF;"), false);
        f_MenuBar::TMenuBar bar;
        m_dispatch.BindMenuBar(&bar, &list, 0);
        EXPECT_EQ(bar.Menus()->Items(0)->Visible(), !maximized);
        EXPECT_EQ(bar.Menus()->Items(1)->Visible(), maximized);
    }
}

TEST_F(Navigation, ChangeCompanyHasNoItemInTheEnterpriseEdition)
{
    TActionList list;
    addAction(list, QStringLiteral("KV-CHANGECOMPANY"), QString());
    f_MenuBar::TMenuBar bar;
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
    m_dispatch.BindMenuBar(&bar, &list, 0);
    // The count is checked rather than visibility, because in edition 10 the item is not created
    // at all, whereas other hidden channels stay in the bar as invisible items.
    EXPECT_EQ(bar.Menus()->Count(), 0);
    // Every other edition has the item, and its click asks the window to change the company.
    for (const char* edition : {"50", "100", ""}) {
        KVRuntime::SetAppVerTypeCode(QLatin1String(edition));
        f_MenuBar::TMenuBar shown;
        m_dispatch.BindMenuBar(&shown, &list, 0);
        ASSERT_EQ(shown.Menus()->Count(), 1) << edition;
        TQzMenuItem* item = shown.Menus()->Items(0);
        ASSERT_TRUE(item->OnClick) << edition;
        m_host.commands.clear();
        item->OnClick(item);
        EXPECT_EQ(m_host.commands, std::vector<TChannelCommand>{TChannelCommand::ChangeCompany})
            << edition;
    }
}

// Covers rules that compare channels with each other and so apply only when a whole list is bound.
// Of two visible channels with the same reffunccodes the later one stays, so second displaces
// first, while alone has a list of its own. Among channels with equal defunccodes that all ended
// up hidden, the one whose sub-application is registered comes back.
TEST_F(Navigation, ExclusiveAndFallbackGroups)
{
    TActionList list;
    addAction(list, QStringLiteral("first"), QStringLiteral("reffunccodes=F_ON;"));
    addAction(list, QStringLiteral("second"), QStringLiteral("reffunccodes=F_ON;"));
    addAction(list, QStringLiteral("alone"), QStringLiteral("reffunccodes=F_ON2;"));
    // Both end hidden (their codes are enabled); the one of a known sub-application returns.
    addAction(list, QStringLiteral("unknownApp"), QStringLiteral("defunccodes=F_ON,F_ON2;"), true,
              0, QStringLiteral("NOAPP"));
    addAction(list, QStringLiteral("knownApp"), QStringLiteral("defunccodes=F_ON,F_ON2;"), true, 0,
              QStringLiteral("KNOWN"));
    f_MenuBar::TMenuBar bar;
    m_dispatch.BindMenuBar(&bar, &list, 0);
    QStringList shown;
    // Hidden items keep their place in the bar, which is why the names are collected by visibility
    // and why index 4 below is still knownApp.
    for (int i = 0; i < bar.Menus()->Count(); ++i) {
        if (bar.Menus()->Items(i)->Visible())
            shown << bar.Menus()->Items(i)->Name();
    }
    EXPECT_EQ(shown, (QStringList{"second", "alone", "knownApp"}));
    EXPECT_EQ(TNavigateDispatch::ItemExecProp(bar.Menus()->Items(4))->GetAppCode(),
              QStringLiteral("KNOWN"));
}

TEST_F(Navigation, ImageNameListsPickTheEditionsFile)
{
    const QString folder = m_install.file(QStringLiteral("Apps/nav/"));
    // A single byte is enough, since resolving a path asks only whether the file exists and does
    // not decode it.
    ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("real.png"), "x"));
    QString path;
    m_dispatch.ResolveImagePath(folder, QStringLiteral("real.png"), path);
    EXPECT_EQ(path, folder + QStringLiteral("real.png"));
    // The edition picks by position in the list: 10 takes the first name, 50 the second and 100
    // the third.
    for (const auto& [edition, expected] :
         {std::pair{"10", "ent.png"}, std::pair{"50", "std.png"}, std::pair{"100", "pro.png"}}) {
        KVRuntime::SetAppVerTypeCode(QLatin1String(edition));
        // The folder before the first name applies to the whole list, so std.png becomes
        // img/std.png, and the backslash is turned into a slash. None of the three files exists
        // here, so a name picked from a list is returned without that check.
        m_dispatch.ResolveImagePath(folder, QStringLiteral("img\\ent.png,std.png,pro.png"), path);
        EXPECT_EQ(path, folder + QStringLiteral("img/") + QLatin1String(expected)) << edition;
    }
    // A single name that does not exist must clear the output. The variable still holds the path
    // of the last edition at this point, so a mere lack of assignment would be noticed.
    m_dispatch.ResolveImagePath(folder, QStringLiteral("missing.png"), path);
    EXPECT_TRUE(path.isEmpty());
    // A parameter string names a file per product type, under the portal's root folder.
    setProductType(QStringLiteral("AB"));
    // The root folder is given relative and with backslashes, yet must lead to the same place as
    // the absolute folder above. Key AB equals the product type, so real.png is taken and the
    // default is not.
    SubApps::EditSubAppInfo(QStringLiteral("09000"))->rootPath = QStringLiteral("Apps\\nav\\");
    m_dispatch.ResolveImagePath(folder, QStringLiteral("AB=real.png;default=none.png;"), path);
    EXPECT_EQ(path, folder + QStringLiteral("real.png"));
}

TEST_F(Navigation, IndustryListFromTheGbkFile)
{
    // Makes sure the file is absent whatever the installation was set up with; the result is
    // ignored because the file may not have been there.
    QFile::remove(m_install.file(QStringLiteral("AppComs/Dmzd/hy.txt")));
    EXPECT_FALSE([&] {
        THyList list;
        return m_dispatch.LoadIndustryList(list);
    }()) << "no file, no lines";
    // The lines exercise the parser one by one: blanks around "01|农业" are trimmed, "02|" is
    // dropped for want of a name, a line without a separator is kept as plain text, and an empty
    // line is dropped. Three entries remain.
    ASSERT_TRUE(KVTest::writeFile(m_install.file(QStringLiteral("AppComs/Dmzd/hy.txt")),
                                  Gbk::encode(QStringLiteral("  01|农业 \r\n02|\r\n纯文本行\r\n"
                                                             "\r\n03|制造业\r\n"))));
    THyList list;
    ASSERT_TRUE(m_dispatch.LoadIndustryList(list));
    EXPECT_EQ(list.lines, (QStringList{"农业", "纯文本行", "制造业"}));
    // Lines and records run in parallel, so both have three entries and a record can be found by
    // the index of its line. The plain text line fills its slot with a null record, which a caller
    // has to check for.
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_EQ(list.records[0]->code, QStringLiteral("01"));
    EXPECT_FALSE(list.records[1]) << "a line without a code carries no record";
    EXPECT_EQ(list.records[2]->name, QStringLiteral("制造业"));
}

// Checks the order of effects in ChangeIndustry: the store is asked first, and only its success
// leads to the company data being updated and the event published. The callbacks capture local
// variables by reference, so the test steers the store's answer and the current company between
// calls.
TEST_F(Navigation, ChangeIndustryStoresPublishesAndAnswersTheStore)
{
    // This is the shared company object itself, not a copy, so the changes made by the dispatcher
    // can be read back through the same pointer.
    TDataVO* company = KVRuntime::GetCompanyInfoVO();
    company->setStringParameter(QStringLiteral("qyid"), QStringLiteral("Q1"));
    company->setStringParameter(QStringLiteral("HYDM"), QStringLiteral("01"));
    company->setStringParameter(QStringLiteral("HYMC"), QStringLiteral("农业"));
    QStringList stored, published;
    int storeAnswer = 0;
    m_dispatch.SetIndustryStore([&](const QString& id, const QString& code, const QString& name) {
        stored << id + u'/' + code + u'/' + name;
        return storeAnswer;
    });
    m_dispatch.SetEventPublisher(
        [&](const QString& event, const QString& payload) { published << event + u' ' + payload; });
    QString current = QStringLiteral("Q1");
    m_dispatch.SetCurrentCompanyId([&] { return current; });

    EXPECT_FALSE(m_dispatch.ChangeIndustry(nullptr));
    // Equal to the company's present industry, which counts as success without asking the store or
    // publishing anything.
    const THyInfo same{QStringLiteral("01"), QStringLiteral("农业")};
    EXPECT_TRUE(m_dispatch.ChangeIndustry(&same));
    EXPECT_TRUE(stored.isEmpty() && published.isEmpty()) << "nothing to store";

    const THyInfo other{QStringLiteral("03"), QStringLiteral("制造业")};
    // Any answer other than 0 stands for failure here. The company must then keep code 01, and the
    // event list checked later must hold only the entry of the successful call.
    storeAnswer = 1;
    EXPECT_FALSE(m_dispatch.ChangeIndustry(&other));
    EXPECT_EQ(company->getStringParameter(QStringLiteral("HYDM")), QStringLiteral("01"));
    storeAnswer = 0;
    EXPECT_TRUE(m_dispatch.ChangeIndustry(&other));
    EXPECT_EQ(company->getStringParameter(QStringLiteral("HYMC")), QStringLiteral("制造业"));
    EXPECT_EQ(published, QStringList{"OnHYChanged HYMC=制造业;HYDM=03"});

    // Another company is current: the store succeeded, so the answer is True.
    current = QStringLiteral("Q2");
    const THyInfo third{QStringLiteral("05"), QStringLiteral("建筑业")};
    EXPECT_TRUE(m_dispatch.ChangeIndustry(&third));
    // The store receives the id from the current company callback, Q2, while the company object
    // still belongs to Q1. Its code therefore stays 03 instead of becoming 05.
    EXPECT_EQ(stored.last(), QStringLiteral("Q2/05/建筑业"));
    EXPECT_EQ(company->getStringParameter(QStringLiteral("HYDM")), QStringLiteral("03"));
}

// ---- Menu model ----

TMenuPosConfig position(const QString& code, const QString& parent,
                        const QString& caption = QString(), const QString& captions = QString())
{
    TMenuPosConfig record;
    record.code = code;
    record.parent = parent;
    record.displayName = caption;
    // Captions by edition, written as "50=name;100=name;". An entry for the running edition
    // replaces the plain caption.
    record.menuFuncParams = captions;
    return record;
}

// Lists the ids of the direct children in order and does not descend, so one comparison checks
// membership, order and nesting of a single level.
QStringList ids(TAppMenuNode* node)
{
    QStringList result;
    for (int i = 0; i < node->GetChildCount(); ++i)
        result << node->GetChild(i)->GetID();
    return result;
}

// Builds a tree from flat records that name their parent by code, with "0" for the root. Two
// points decide whether a record becomes a node: it has a published function, or its code ends in
// _NONFUNC and it serves as a group.
TEST_F(Navigation, MenuTreeFromMenuPositions)
{
    SubApps::EditSubAppInfo(QStringLiteral("01099"))->menus = {
        // F_ON2 stands far from F_ON in the list but shares its parent, which shows that siblings
        // are gathered across other records. F_HIDDEN occurs twice under different parents and
        // must give two nodes. NOCONF has neither a function nor the group suffix, so it is
        // dropped and takes CHILD with it.
        position(QStringLiteral("G_NONFUNC"), QStringLiteral("0"), QStringLiteral("分组")),
        position(QStringLiteral("F_ON"), QStringLiteral("G_NONFUNC"), QString()),
        position(QStringLiteral("NOCONF"), QStringLiteral("0"), QStringLiteral("无配置")),
        position(QStringLiteral("CHILD"), QStringLiteral("NOCONF")),
        position(QStringLiteral("F_HIDDEN"), QStringLiteral("0"), QStringLiteral("隐"),
                 QStringLiteral("50=标准版名;100=专业版名;")),
        position(QStringLiteral("F_ON2"), QStringLiteral("G_NONFUNC"), QStringLiteral("二"),
                 QStringLiteral("100=专业版名;")),
        // Groups that offer nothing: every entry hidden, and none at all.
        position(QStringLiteral("H_NONFUNC"), QStringLiteral("0"), QStringLiteral("无权")),
        position(QStringLiteral("F_HIDDEN"), QStringLiteral("H_NONFUNC")),
        position(QStringLiteral("E_NONFUNC"), QStringLiteral("0"), QStringLiteral("空")),
    };
    TAppMenuNode root;
    TAppViewMenuModelMaker maker(SubApps::GetpSubAppInfo(QStringLiteral("01099")));
    maker.SetRootNode(&root);
    maker.Clear();
    maker.BuildFromMenuPositions();

    EXPECT_EQ(root.GetDisplayName(), QStringLiteral("申报"));
    EXPECT_EQ(ids(&root), (QStringList{"G_NONFUNC", "F_HIDDEN", "H_NONFUNC", "E_NONFUNC"}))
        << "a record without configuration is skipped with its subtree";
    EXPECT_FALSE(root.GetChild(2)->GetVisible()) << "a group whose every entry is hidden";
    EXPECT_FALSE(root.GetChild(3)->GetVisible()) << "a group without entries";
    TAppMenuNode* group = root.GetChild(0);
    EXPECT_TRUE(group->GetVisible() && group->GetEnabled()) << "a group item without entry shows";
    EXPECT_EQ(ids(group), (QStringList{"F_ON", "F_ON2"})) << "siblings keep the list's order";
    TAppMenuNode* leaf = group->GetChild(0);
    EXPECT_EQ(leaf->GetDisplayName(), QStringLiteral("F_ON shown")) << "empty caption: DISPLAY";
    // The root is level 0, its children level 1, and an entry inside a group level 2.
    EXPECT_EQ(leaf->Level(), 2);
    EXPECT_EQ(leaf->GetExecProp()->GetEventType(), 1);
    EXPECT_EQ(GetFuncParamsValue(leaf->GetExecProp()->GetParams(), QStringLiteral("funccode")),
              QStringLiteral("F_ON"));
    EXPECT_EQ(group->GetChild(1)->GetDisplayName(), QStringLiteral("二"))
        << "no caption for edition 50: the record's caption stays";
    EXPECT_EQ(root.GetChild(1)->GetDisplayName(), QStringLiteral("标准版名"));
    EXPECT_FALSE(root.GetChild(1)->GetVisible()) << "configured invisible";
    // Counts all nodes below the root: four on the first level, two under G_NONFUNC and one under
    // H_NONFUNC. The root itself is not included, and F_HIDDEN counts twice.
    EXPECT_EQ(maker.Nodes().size(), 7u);

    // A rebuild starts from an empty root.
    maker.Clear();
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_TRUE(maker.Nodes().empty());
}

// The menu font is a skin setting of the current scheme: the micro portal's skin file first,
// then the system configuration.
TEST_F(Navigation, MenuItemsTakeTheSkinsMenuFont)
{
    // The scheme's name serves as the section in both ini files, so values written under another
    // section would not be found.
    const QString scheme = KVRuntime::gsSysSkinScheme();
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), scheme,
                                               QStringLiteral("MenuDefaultFontName"),
                                               QStringLiteral("宋体")));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), scheme,
                                               QStringLiteral("MenuDefaultFontSize"),
                                               QStringLiteral("12")));
    SubApps::EditSubAppInfo(QStringLiteral("01099"))->menus = {
        position(QStringLiteral("F_ON"), QStringLiteral("0"), QStringLiteral("一"))};
    // Builds a fresh tree on every call, so each result reflects the files as they are at that
    // moment. Name and size are returned as values because the font belongs to the root, which
    // ends with the lambda.
    const auto buildLeafFont = [] {
        TAppMenuNode root;
        TAppViewMenuModelMaker maker(SubApps::GetpSubAppInfo(QStringLiteral("01099")));
        maker.SetRootNode(&root);
        maker.Clear();
        maker.BuildFromMenuPositions();
        EXPECT_EQ(root.GetChildCount(), 1);
        IFont* font = root.GetChild(0)->GetFont();
        return std::make_pair(font->GetName(), font->GetSize());
    };
    EXPECT_EQ(buildLeafFont(), std::make_pair(QStringLiteral("宋体"), 12));

    const QString portalFolder = m_install.file(QStringLiteral("Apps/Portal/"));
    // The portal gets its folder only now, after the first build has read the system
    // configuration.
    SubApps::EditSubAppInfo(QStringLiteral("09000"))->path = portalFolder;
    ASSERT_TRUE(QDir().mkpath(portalFolder + QStringLiteral("AppComs/Skins")));
    const QString skinFile = portalFolder + QStringLiteral("AppComs/Skins/SysSkin.ini");
    // Only the size is written to the skin file. The expected pair, 宋体 and 14, shows that the
    // fall-back works per key: the size comes from the portal and the name still from the system
    // configuration.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        skinFile, scheme, QStringLiteral("MenuDefaultFontSize"), QStringLiteral("14")));
    // Confirms that the skin lookup really points at the new file, so a wrong size afterwards
    // cannot be blamed on a wrong path.
    ASSERT_EQ(KVRuntime::GetSysSkinConfigFile(), skinFile);
    EXPECT_EQ(buildLeafFont(), std::make_pair(QStringLiteral("宋体"), 14));
}

// Builds the tree from actions linked by parent id instead of position records. The maker gets no
// sub-application here, and the menus view supplies the entries.
TEST_F(Navigation, MenuTreeFromMenusView)
{
    TMenusViewModel view;
    TActionList& menus = *static_cast<TActionList*>(view.GetMenus());
    // Event type 1 is set on every action, groups included. An empty parent id puts the action
    // directly under the root.
    const auto add = [&](const QString& id, const QString& parent, const QString& params) {
        IAction* action = addAction(menus, id, params, true, 1);
        action->SetParentID(parent);
        return action;
    };
    add(QStringLiteral("top"), QString(), QString());
    IAction* always =
        add(QStringLiteral("always"), QStringLiteral("top"), QStringLiteral("funccode=F_HIDDEN;"));
    always->SetAlwaysDisplay(true);
    // The action's own flag and its function are both invisible, the strongest case against
    // showing it. This differs from the channel rule, where an AlwaysDisplay action with the flag
    // off stays hidden.
    always->SetVisible(false);
    add(QStringLiteral("hidden"), QStringLiteral("top"), QStringLiteral("funccode=F_HIDDEN;"));
    add(QStringLiteral("refall"), QStringLiteral("top"),
        QStringLiteral("reffunccodes=F_ON;refAllfunccodes=F_ON,F_OFF;"));
    // The id dup is used twice, here inside top and again at the root, to settle which of the two
    // a lookup by id returns.
    add(QStringLiteral("dup"), QStringLiteral("top"), QString());
    add(QStringLiteral("deep"), QStringLiteral("dup"), QString());
    add(QStringLiteral("dup"), QString(), QString());
    add(QStringLiteral("denied"), QString(), QString());
    add(QStringLiteral("off"), QStringLiteral("denied"), QStringLiteral("funccode=F_HIDDEN;"));

    TAppMenuNode root;
    TAppViewMenuModelMaker maker(nullptr);
    maker.SetRootNode(&root);
    maker.SetMenusView(&view);
    maker.Clear();
    maker.BuildFromMenusView();
    // Fatal on a mismatch, because the lines below fetch children by index.
    ASSERT_EQ(ids(&root), (QStringList{"top", "dup", "denied"}));
    TAppMenuNode* top = root.GetChild(0);
    EXPECT_TRUE(top->GetVisible() && root.GetChild(1)->GetVisible());
    EXPECT_FALSE(root.GetChild(2)->GetVisible()) << "a group whose every entry is hidden";
    ASSERT_EQ(ids(top), (QStringList{"always", "hidden", "refall", "dup"}));
    EXPECT_TRUE(top->GetChild(0)->GetVisible() && top->GetChild(0)->GetEnabled())
        << "AlwaysDisplay keeps an invisible function enabled and visible";
    // The node's comment carries the function code taken from the action's parameters.
    EXPECT_EQ(top->GetChild(0)->GetComment(), QStringLiteral("F_HIDDEN"));
    EXPECT_FALSE(top->GetChild(1)->GetVisible() || top->GetChild(1)->GetEnabled());
    EXPECT_FALSE(top->GetChild(2)->GetVisible()) << "refAllfunccodes decides";
    EXPECT_EQ(maker.FindNode(QStringLiteral("dup")), top->GetChild(3))
        << "the first in depth-first order";
    // Level 3 is root, top, dup, deep, so the entry was found beneath the nested dup and not
    // beneath the one at the root.
    EXPECT_EQ(maker.FindNode(QStringLiteral("deep"))->Level(), 3);
    // An empty id must find nothing, even though top-level actions have an empty parent id.
    EXPECT_EQ(maker.FindNode(QString()), nullptr);
}

TEST_F(Navigation, AMenuNodeKeepsCopiesOfItsActionsLook)
{
    TActionList list;
    IAction* action = addAction(list, QStringLiteral("A1"), QStringLiteral("funccode=F1;"));
    action->GetIcon()->GetNormal()->SetImageFile(QStringLiteral("Images/a1.png"));
    action->GetBackImage()->GetNormal()->SetImageFile(QStringLiteral("Images/back.png"));
    action->GetFont()->SetName(QStringLiteral("黑体"));
    action->GetBackColor()->SetColor(0x00FF00);
    TAppMenuNode node;
    node.AssignAction(action);
    // Destroys the action before anything is read back. A node that had kept pointers to the
    // action's parts would now be reading freed objects.
    list.Clear();
    EXPECT_EQ(node.GetIcon()->GetNormal()->GetImageFile(), QStringLiteral("Images/a1.png"));
    EXPECT_EQ(node.GetBackImage()->GetNormal()->GetImageFile(), QStringLiteral("Images/back.png"));
    EXPECT_EQ(node.GetFont()->GetName(), QStringLiteral("黑体"));
    EXPECT_EQ(node.GetBackColor()->GetColor(), 0x00FF00);
    EXPECT_EQ(node.GetExecProp()->GetParams(), QStringLiteral("funccode=F1;"));
}

// Follows ownership through a node's life: AddChild creates a child that its parent owns, and
// ExtractChild hands it over to the caller together with its subtree.
TEST_F(Navigation, MenuNodesOwnTheirSubtreesAndCopyModels)
{
    TAppMenuNode root;
    root.SetID(QStringLiteral("r"));
    TAppMenuNode* child = root.AddChild();
    EXPECT_EQ(child->Parent(), &root);
    EXPECT_EQ(child->GetParentID(), QStringLiteral("r"));
    child->AddChild()->SetID(QStringLiteral("grand"));
    // The detached node must lose its link to the root, which would otherwise dangle once the root
    // is gone, while its own child stays reachable.
    std::unique_ptr<TAppMenuNode> taken = root.ExtractChild(0);
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_EQ(taken->Parent(), nullptr);
    EXPECT_EQ(taken->FindNode(QStringLiteral("grand"))->GetID(), QStringLiteral("grand"));

    TExecPropModel exec;
    exec.Params = QStringLiteral("funccode=F1;");
    exec.EventType = 1;
    taken->SetExecProp(&exec);
    // Changes the source after the call; a node that held on to the given model would now return
    // an empty string.
    exec.Params.clear();
    EXPECT_EQ(taken->GetExecProp()->GetParams(), QStringLiteral("funccode=F1;"))
        << "the node keeps a copy, not the given model";
    // The copy names the node as its owner, although the model passed in was never given one.
    EXPECT_EQ(static_cast<TExecPropModel*>(taken->GetExecProp())->Owner, taken.get());
}

} // namespace
