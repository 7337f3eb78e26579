// The portal's binding of the e-tax view exports: the modules library is found through the
// module registered as "01021" and the portal reads view objects made inside it.
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "mainwindow/f_KVPolymer.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"

#include <gtest/gtest.h>

namespace {

class RecordingModuleLoader final : public KVRuntime::IKVModuleLoader
{
public:
    const KVRuntime::TAppModule* LoadAppMoudle(const QString& subAppCode,
                                               const QString& moduleCode) override
    {
        calls << subAppCode + u'/' + moduleCode;
        return nullptr;
    }
    QStringList calls;
};

class Polymer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        TSubAppInfo mainFrame;
        mainFrame.code = QStringLiteral("10000000000000");
        mainFrame.shortCode = QStringLiteral("01000");
        SubApps::SetMainFrameInfo(mainFrame);
        KVRuntime::ClearAppModuleFiles();
        SubApps::Clear3rdApps();
    }
    void TearDown() override
    {
        KVRuntime::ClearAppModuleFiles();
        SubApps::Clear3rdApps();
        KVRuntime::Services::SetModuleLoader(nullptr);
        SubApps::Clear();
    }

    KVTest::TempInstallation m_install;
};

QStringList ids(IActionList* list)
{
    QStringList result;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        result << list->GetItem(i)->GetID();
    return result;
}

} // namespace

TEST_F(Polymer, WithoutTheModuleEveryViewIsMissing)
{
    // The installation has no Modules/KVModules.so and nothing else is registered.
    TKVPolymer polymer;
    EXPECT_FALSE(polymer.Bind());
    EXPECT_EQ(polymer.InitParams(QStringLiteral("canLoad3rd=1")), -1);
    EXPECT_FALSE(polymer.GetMenusView(m_install.root(), QStringLiteral("ch1")));
    EXPECT_FALSE(polymer.GetChildViews(m_install.file(QStringLiteral("views.xml"))));
    EXPECT_FALSE(polymer.GetSysProcess(QString()));
}

TEST_F(Polymer, PortalReadsTheViewObjectsOfTheModulesLibrary)
{
    KVRuntime::RegisterAppModuleFile(QStringLiteral("*"), QStringLiteral("01021"),
                                     KVTest::modulesLibrary());
    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    TSubAppInfo outside;
    outside.code = outside.shortCode = outside.name = QStringLiteral("P9");
    outside.visible = outside.enabled = true;
    outside.baseAppFrameCode = QStringLiteral("A02");
    SubApps::Add3rdApp(outside);
    const QString folder = m_install.file(QStringLiteral("Apps/etax/"));
    ASSERT_TRUE(KVTest::writeViewFile(
        folder + QStringLiteral("ChildViews.xml"),
        QStringLiteral("<channels main_chanel=\"sb\"><channel><id>sb</id><menucfg>sb.xml</menucfg>"
                       "<view_module>sb.so</view_module></channel></channels>")));
    ASSERT_TRUE(KVTest::writeViewFile(
        folder + QStringLiteral("sb.xml"),
        QStringLiteral(
            "<view><default><font><name>宋体</name></font></default><menus>"
            "<node><id>r</id><displayname>申报</displayname><displayindex>2</displayindex></node>"
            "<node><id>q</id><parentid>r</parentid><execprop><execmode>1</execmode><params>"
            "<param><name>funccode</name><value>10101</value></param></params></execprop></node>"
            "<node><id>s</id><displayindex>1</displayindex></node></menus></view>")));
    ASSERT_TRUE(KVTest::writeViewFile(
        folder + QStringLiteral("NavBar.xml"),
        QStringLiteral("<navbar><channel_panel><buttons><node><id>sb</id></node></buttons>"
                       "</channel_panel></navbar>")));

    TKVPolymer polymer;
    ASSERT_TRUE(polymer.Bind());

    // A parameter text of any length reaches the library whole.
    EXPECT_EQ(polymer.InitParams(QStringLiteral("note=%1;canLoad3rd=0;").arg(QString(600, u'x'))),
              0);
    KVIntfPtr<INavigatorViewModel> nav =
        polymer.GetNavbarView(folder + QStringLiteral("NavBar.xml"));
    ASSERT_TRUE(nav);
    EXPECT_EQ(ids(nav->GetChannelPanel()), QStringList{"sb"});
    EXPECT_EQ(polymer.InitParams(QStringLiteral("canLoad3rd=1")), 0);
    nav = polymer.GetNavbarView(folder + QStringLiteral("NavBar.xml"));
    ASSERT_TRUE(nav);
    EXPECT_EQ(ids(nav->GetChannelPanel()), (QStringList{"sb", "P9"}));

    KVIntfPtr<IChildViews> views = polymer.GetChildViews(folder + QStringLiteral("ChildViews.xml"));
    ASSERT_TRUE(views);
    ASSERT_EQ(views->GetCount(), 1);
    EXPECT_EQ(views->GetMainView()->GetViewModule(), QStringLiteral("sb.so"));

    KVIntfPtr<IMenusViewModel> menus = polymer.GetMenusView(folder, QStringLiteral("sb"));
    ASSERT_TRUE(menus);
    IActionList* items = menus->GetMenus();
    EXPECT_EQ(ids(items), (QStringList{"s", "q", "r"})) << "each parent keeps its positions";
    IAction* leaf = items->GetItem(1);
    EXPECT_EQ(leaf->GetParentID(), QStringLiteral("r"));
    EXPECT_EQ(leaf->GetFont()->GetName(), QStringLiteral("宋体"));
    EXPECT_EQ(leaf->GetExecProp()->GetExecMode(), 1);
    EXPECT_EQ(leaf->GetExecProp()->GetParams(), QStringLiteral("funccode=10101;"));
    EXPECT_EQ(items->GetItem(2)->GetDisplayName(), QStringLiteral("申报"));
    EXPECT_THROW(items->GetItem(3), std::out_of_range) << "list errors reach the portal";

    // The portal can copy what the library made into its own objects.
    TBaseFontModel font;
    font.AssignFrom(leaf->GetFont());
    EXPECT_EQ(font.Name, QStringLiteral("宋体"));
    EXPECT_EQ(font.Size, 10);
}

TEST_F(Polymer, OneBindingPerProcess)
{
    auto loader = std::make_shared<RecordingModuleLoader>();
    KVRuntime::Services::SetModuleLoader(loader);
    TKVPolymer& first = GetPolymer();
    TKVPolymer& second = GetPolymer();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(loader->calls, QStringList{"01000/01021"});
    EXPECT_EQ(first.InitParams(QString()), -1);
}
