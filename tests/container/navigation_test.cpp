// What a click tells the main window besides running the function (menu-bar caption and logo,
// the selection rules of list-menu items), and the menus of a child view read through the real
// modules library.
#include "ExecutionFixture.h"
#include "KVRecordingEnvUpdate.h"
#include "ViewFiles.h"

#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVPolymer.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "platform/IniFile.h"
#include "runtime/KVServices.h"
#include "runtime/KVViewServices.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using f_MenuBar::TQzMenuItem;

namespace {

class navigation_Clicks : public ExecutionFixture
{
protected:
    navigation_Clicks() { KVRuntime::Services::SetEnvUpdate(env); }
    ~navigation_Clicks() override { KVRuntime::Services::SetEnvUpdate(nullptr); }

    std::shared_ptr<KVTest::RecordingEnvUpdate> env =
        std::make_shared<KVTest::RecordingEnvUpdate>();
    f_MenuBar::TMenuBar bar;
};

TEST_F(navigation_Clicks, ChannelClickSetsTheMenuBarCaptionLogoAndTabCaption)
{
    QImage icon(12, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    TQzMenuItem* item =
        addItem(bar.Menus(), QStringLiteral("CH"), 0,
                QStringLiteral("switchmode=1;MenuBarTitle=申报中心;MenuBarTitleLeftMargin=40;"));
    item->Styles()->NormalStyle()->Icon()->IconImage()->Picture()->SetGraphic(icon);
    item->Click();
    EXPECT_EQ(host->menuCaption, QStringLiteral("申报中心"));
    EXPECT_EQ(host->captionLeft, 40);
    EXPECT_EQ(host->logo.size(), icon.size()) << "the logo is the item's own icon";
    EXPECT_EQ(host->tabCaptions.last(), QStringLiteral("88=申报中心"));

    // Without a configured title the item's title is the caption.
    TQzMenuItem* plain = addItem(bar.Menus(), QStringLiteral("P"), 0, "switchmode=1;");
    plain->Click();
    EXPECT_EQ(host->menuCaption, QStringLiteral("P标题"));
    EXPECT_EQ(host->captionLeft, 66);
    EXPECT_TRUE(host->logo.isNull());

    // The sub-application's main view configures a caption of its own: it wins.
    TSubAppInfo* info = SubApps::EditSubAppInfo(QStringLiteral("88"));
    ASSERT_TRUE(info);
    info->sysConfigFile = install.file(QStringLiteral("sys88.ini"));
    ASSERT_TRUE(IniFile::write(info->sysConfigFile, QStringLiteral("MainView"),
                               QStringLiteral("MenuBarCaptin"), QStringLiteral("主视图标题")));
    item->SetSelected(false);
    item->Click();
    EXPECT_EQ(host->menuCaption, QStringLiteral("主视图标题"));
}

// A click that may not leave its item selected gives the selection back to the item selected
// before, while one of the main window's menus holds that item, at any depth.
TEST_F(navigation_Clicks, ARefusedClickGivesTheSelectionBackToTheItemBefore)
{
    ASSERT_TRUE(SubApps::SetFuncState(QStringLiteral("88-02"), false, true));
    KVTest::MessageBoxRecorder boxes;
    f_MenuBar::TMenuBar left;
    TQzMenuItem* group = left.Menus()->Add();
    group->SetSubMenus(std::make_unique<f_MenuBar::TQzMenus>());
    TQzMenuItem* channel = addItem(group->SubMenus(), QStringLiteral("A"), 0, "switchmode=1;");
    TQzMenuItem* refused = addItem(group->SubMenus(), QStringLiteral("B"), 1, "funccode=88-02;");
    f_MenuBar::TMenuBar other;
    addItem(other.Menus(), QStringLiteral("C"), 0, "switchmode=1;");
    struct Case
    {
        const char* menus;
        f_MenuBar::TQzMenus* channelBar;
        f_MenuBar::TQzMenus* leftMenu;
        bool selectedAgain;
    };
    const Case cases[] = {
        {"the channel bar holds it", left.Menus(), other.Menus(), true},
        {"the left menu holds it", other.Menus(), left.Menus(), true},
        {"neither holds it", other.Menus(), nullptr, false},
        {"no menus", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        host->channels = c.channelBar;
        host->leftMenu = c.leftMenu;
        channel->Click();
        ASSERT_TRUE(channel->Selected()) << c.menus;
        refused->Click();
        EXPECT_FALSE(refused->Selected()) << c.menus;
        EXPECT_EQ(channel->Selected(), c.selectedAgain) << c.menus;
        channel->SetSelected(false);
    }
}

TEST_F(navigation_Clicks, AListMenuItemStaysSelectedOnlyForItsOwnTabAndReportsItsPopMenuId)
{
    host->channels = bar.Menus();
    TQzMenuItem* channel = bar.Menus()->Add();
    f_ListMenu::TQuenzorListMenu list;
    const auto listItem = [&](const QString& caption, const QString& params) {
        f_ListMenu::TQuenzorMenuItem* item = list.Menus()->Add();
        item->SetCaption(caption);
        auto model = std::make_unique<TExecPropModel>();
        model->AppCode = QStringLiteral("88");
        model->ExecMode = 1;
        model->Params = params;
        item->Data = model.get();
        models.push_back(std::move(model));
        return item;
    };
    f_ListMenu::TQuenzorMenuItem* leaf =
        listItem(QStringLiteral("增值税"), QStringLiteral("funccode=88-01;PopMenuId=P7;"));

    // The function opened no tab of its own: the item is not kept.
    host->activeTabKey = QStringLiteral("OTHER");
    channel->SetSelected(true);
    bool canSelect = true;
    execution->ExecuteMenuAction(leaf, canSelect);
    EXPECT_FALSE(canSelect);
    EXPECT_TRUE(channel->Selected());
    ASSERT_EQ(env->sent.size(), 1u);
    const QJsonObject envelope =
        QJsonDocument::fromJson(
            ReadParamValue(env->sent[0].request, QStringLiteral("gatherData")).toUtf8())
            .object();
    const QJsonArray items = envelope[u"body"][u"params"][u"param"].toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject value = items[0][u"value"].toObject();
    EXPECT_EQ(value[u"ChannelId"].toString(), u"P7");
    EXPECT_EQ(value[u"ChannelName"].toString(), u"增值税");

    // Its own tab in front: kept, and the channel bar gives up its selection.
    host->activeTabKey = QStringLiteral("88-01");
    execution->ExecuteMenuAction(leaf, canSelect);
    EXPECT_TRUE(canSelect);
    EXPECT_FALSE(channel->Selected());

    // An item with sub-menus is kept whichever tab is in front.
    f_ListMenu::TQuenzorMenuItem* group =
        listItem(QStringLiteral("申报"), QStringLiteral("funccode=88-01;"));
    group->SubMenus()->Add()->SetCaption(QStringLiteral("子项"));
    host->activeTabKey = QStringLiteral("OTHER");
    execution->ExecuteMenuAction(group, canSelect);
    EXPECT_TRUE(canSelect);
}

// The sub-application "88" with a child view described by view files, read through the
// modules library.
class navigation_Views : public ExecutionFixture
{
protected:
    navigation_Views()
    {
        TSubAppInfo mainFrame;
        mainFrame.code = QStringLiteral("10000000000000");
        mainFrame.shortCode = QStringLiteral("01000");
        SubApps::SetMainFrameInfo(mainFrame);
        KVRuntime::RegisterAppModuleFile(QStringLiteral("*"), QStringLiteral("01021"),
                                         KVTest::modulesLibrary());
        SubApps::EditSubAppInfo(QStringLiteral("88"))->path = folder;
        host->channels = channels.Menus();
    }
    ~navigation_Views() override { KVRuntime::ClearAppModuleFiles(); }

    const QString folder = install.file(QStringLiteral("Apps/88/"));
    f_MenuBar::TMenuBar channels;
};

TEST_F(navigation_Views, ChildViewMenusAreCopiedUnderTheClickedNode)
{
    ASSERT_TRUE(KVTest::writeViewFile(
        folder + QStringLiteral("ChildViews.xml"),
        QStringLiteral("<channels main_chanel=\"C1\"><channel><id>C1</id><menucfg>c1.xml"
                       "</menucfg><view_module>TestSubApp.so</view_module></channel>"
                       "</channels>")));
    ASSERT_TRUE(KVTest::writeViewFile(
        folder + QStringLiteral("c1.xml"),
        QStringLiteral("<view><menus>"
                       "<node><id>r</id><displayname>申报</displayname></node>"
                       "<node><id>q</id><displayname>增值税</displayname><parentid>r</parentid>"
                       "</node></menus></view>")));
    ASSERT_TRUE(GetPolymer().Bind());
    // The main window reads the child views first; their menus are found through that list.
    ASSERT_TRUE(GetPolymer().GetChildViews(folder + QStringLiteral("ChildViews.xml")));

    TAppMenuNode node;
    auto* model = static_cast<TExecPropModel*>(node.GetExecProp());
    model->AppCode = QStringLiteral("88");
    model->ExecMode = 0;
    model->Params = QStringLiteral("childViewID=C1;include_appmenu=1;");
    TQzMenuItem* item = channels.Menus()->Add();
    item->Data = model;
    bool canSelect = false;
    execution->ExecuteMenuAction(item, canSelect, true);
    EXPECT_TRUE(canSelect);
    ASSERT_EQ(node.GetChildCount(), 1);
    TAppMenuNode* group = node.GetChild(0);
    EXPECT_EQ(group->GetID(), QStringLiteral("r"));
    ASSERT_EQ(group->GetChildCount(), 1);
    EXPECT_EQ(group->GetChild(0)->GetDisplayName(), QStringLiteral("增值税"));
    EXPECT_EQ(group->GetChild(0)->Level(), 2);
}

// The main view of "88" names a navigation bar whose channels the modules library reads: one
// opens a child view, one runs a function of another mode, one is hidden by its file and one
// refers only to a disabled function. The items take the panel's "default" item as their
// template: without one they would all be hidden.
class navigation_Channels : public navigation_Views
{
protected:
    navigation_Channels()
    {
        SubApps::EditViewEntity(QStringLiteral("88"))->navBarConfig = QStringLiteral("NavBar.xml");
        (void)SubApps::PublishFuncConfigs(
            QStringLiteral("88"),
            {function(QStringLiteral("88-01"), true), function(QStringLiteral("88-03"), false)});
        EXPECT_TRUE(KVTest::writeViewFile(
            folder + QStringLiteral("NavBar.xml"),
            QStringLiteral(
                "<navbar><channel_panel><default/><buttons>"
                "<node><id>C1</id><displayname>申报\"中心\"</displayname><execprop>"
                "<appcode>88</appcode><params><param><name>childViewID</name><value>C1</value>"
                "</param></params></execprop></node>"
                "<node><id>W</id><displayname>网页</displayname><execprop><appcode>88</appcode>"
                "<execmode>1</execmode><params><param><name>funccode</name><value>88-01"
                "</value></param></params></execprop></node>"
                "<node><id>H</id><displayname>隐藏</displayname><visible>false</visible></node>"
                "<node><id>OFF</id><displayname>停用</displayname>"
                "<alwaysdisplay>false</alwaysdisplay><execprop><params><param>"
                "<name>reffunccodes</name><value>88-03</value></param></params></execprop>"
                "</node></buttons></channel_panel></navbar>")));
        EXPECT_TRUE(GetPolymer().Bind());
    }

    TQzMenuItem* channelItem(const QString& id)
    {
        TQzMenuItem* item = channels.Menus()->Add();
        item->SetName(id);
        return item;
    }
};

TEST_F(navigation_Channels, JsonListsTheVisibleChannelsOfTheFirstMainNavigationBar)
{
    QString json;
    ASSERT_TRUE(execution->GetNavChannelsJson(json));
    const QJsonArray list = QJsonDocument::fromJson(json.toUtf8()).array();
    QStringList ids;
    for (const QJsonValue& value : list)
        ids << value[u"channelId"].toString();
    // The file's own "visible" decides here; the function rules are the channel bar's.
    EXPECT_EQ(ids, (QStringList{"C1", "W", "OFF"}));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toObject(), (QJsonObject{{"channelId", "C1"},
                                               {"displayName", QStringLiteral("申报\"中心\"")},
                                               {"childViewID", "C1"},
                                               {"AppCode", "88"},
                                               {"execmode", "0"},
                                               {"FuncCode", ""}}));
    EXPECT_EQ(list[1][u"execmode"].toString(), u"1");
    EXPECT_EQ(list[1][u"FuncCode"].toString(), u"88-01");

    SubApps::EditViewEntity(QStringLiteral("88"))->navBarConfig.clear();
    EXPECT_FALSE(execution->GetNavChannelsJson(json)) << "no main view with a navigation bar";
}

TEST_F(navigation_Channels, FastRefreshHidesChannelsByTheirRulesAndRebuildsTheMoreMenu)
{
    // A micro portal whose main view names no navigation bar leaves the channels to the first
    // main view that names one.
    TSubAppInfo portal;
    portal.shortCode = QStringLiteral("02");
    portal.code = QStringLiteral("02000000000000");
    SubApps::RegisterSubApp(portal);
    SubApps::SetViewEntity(portal.shortCode, view(portal.shortCode, QString()));
    SubApps::SetMicroPortalCode(portal.shortCode);

    TQzMenuItem* open = channelItem(QStringLiteral("c1"));
    TQzMenuItem* hidden = channelItem(QStringLiteral("H"));
    TQzMenuItem* off = channelItem(QStringLiteral("OFF"));
    TQzMenuItem* unknown = channelItem(QStringLiteral("KV-HOME"));
    open->SetVisible(false);
    ASSERT_TRUE(execution->FastRefreshAppNavBar());
    EXPECT_TRUE(open->Visible()) << "channel ids are matched ignoring case";
    EXPECT_FALSE(hidden->Visible());
    EXPECT_FALSE(off->Visible()) << "its only function is disabled";
    EXPECT_TRUE(unknown->Visible()) << "an item without a channel is left alone";
    EXPECT_EQ(host->moreChannelCount, 4);

    // A function switched on again shows its channel at the next refresh.
    (void)SubApps::PublishFuncConfigs(QStringLiteral("88"),
                                      {function(QStringLiteral("88-03"), true)});
    ASSERT_TRUE(execution->FastRefreshAppNavBar());
    EXPECT_TRUE(off->Visible());

    SubApps::EditViewEntity(QStringLiteral("88"))->navBarConfig.clear();
    host->moreChannelCount = -1;
    EXPECT_FALSE(execution->FastRefreshAppNavBar());
    EXPECT_EQ(host->moreChannelCount, -1);
}

} // namespace
