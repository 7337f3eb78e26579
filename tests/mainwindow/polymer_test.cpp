// The portal's binding of the e-tax view exports: the modules library is found through the
// module registered as "01021" and the portal reads view objects made inside it.
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "mainwindow/f_KVChildViewIntf.h"
#include "mainwindow/f_KVPolymer.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_SysProcessInf.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the module loader: it notes each request as "application/module" and answers null,
// so a binding that uses it fails while the test can count the attempts.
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

// The sub-application list, the module files and the module loader are shared by the whole
// process. They are therefore reset both before and after each test, so that no registration leaks
// into the next one.
class Polymer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Entries left by earlier tests go first; the main frame's data is set after that so the
        // clearing cannot remove it.
        SubApps::Clear();
        TSubAppInfo mainFrame;
        mainFrame.code = QStringLiteral("10000000000000");
        // The short code, not the long one, is what the module loader is asked with, as in
        // "01000/01021".
        mainFrame.shortCode = QStringLiteral("01000");
        SubApps::SetMainFrameInfo(mainFrame);
        KVRuntime::ClearAppModuleFiles();
        SubApps::Clear3rdApps();
    }
    void TearDown() override
    {
        KVRuntime::ClearAppModuleFiles();
        SubApps::Clear3rdApps();
        // Drops the loader a test may have installed, so that later tests do not send their
        // requests to it.
        KVRuntime::Services::SetModuleLoader(nullptr);
        SubApps::Clear();
    }

    KVTest::TempInstallation m_install;
};

// Prints the first three fields as numbers and the last eight bytes one by one, split two and six,
// in zero-padded capitals. Bytes C0 00 followed by 00 00 00 00 00 46 become "C000-000000000046".
QString guidText(const KVGuid& id)
{
    const uint8_t* d = id.data4;
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.data1,
                             id.data2, id.data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
}

// Keeps the order of the list, so comparing the result checks positions as well as membership.
QStringList ids(IActionList* list)
{
    QStringList result;
    for (int32_t i = 0; i < list->GetCount(); ++i)
        result << list->GetItem(i)->GetID();
    return result;
}

} // namespace

// Modules built elsewhere ask for the view objects by these published identifiers.
TEST(PolymerInterfaces, EachCarriesItsPublishedIdentifier)
{
    const std::pair<KVGuid, const char*> interfaces[] = {
        {IKVUnknown::IID, "{00000000-0000-0000-C000-000000000046}"},
        {IBaseViewModel::IID, "{AF2A6CD0-629C-4392-A726-2B135E4A8178}"},
        {IColorModel::IID, "{D6726247-9A21-48FD-8F93-D081F547B8DC}"},
        {IImageProperty::IID, "{8ADB4F46-D912-485D-99B6-F9632D813470}"},
        {IImageModel::IID, "{20648099-0A50-406F-9459-EFCD808CD81E}"},
        {IFont::IID, "{D40286E4-5961-4A85-977A-D61FC7946BD4}"},
        {IExecPropModel::IID, "{4EE90A7C-D807-44C9-A758-9DE5C4D7000B}"},
        {IAction::IID, "{C7CD941E-D119-42CC-B7AF-1886D9C53E62}"},
        {IPanel::IID, "{EB6BABA7-A5EE-4726-9478-103BF03B095D}"},
        {IActionList::IID, "{87B3C406-CB47-4BF3-9750-C0B2A8098811}"},
        {INavigatorViewModel::IID, "{AF00A519-772E-4FD1-9DBE-FE68D6A94C83}"},
        {IMenuBarViewModel::IID, "{47B67FE9-F575-496B-A4B9-424F1666B76C}"},
        {IMenusViewModel::IID, "{05812A81-B92C-47E2-9739-F3EE92544AD0}"},
        {ISwitchAction::IID, "{2F68B933-9249-4D33-A9FD-DC9EA7CC9204}"},
        {IChildView::IID, "{8624FDAD-C390-4039-B549-B36D12367C38}"},
        {IChildViews::IID, "{21D39D77-A0BA-4E3E-9DD8-E491CC865714}"},
        {ISysProcess::IID, "{361809C0-82A3-47DB-AE3D-757A1171BF85}"},
        {ISysProcNode::IID, "{616C4561-5A1E-4A29-B6C7-4BB8B5B750D6}"},
        {ISysProcNodePro::IID, "{9209074B-E150-4B6F-B49A-7A4306B6EE53}"},
    };
    for (const auto& [id, text] : interfaces)
        EXPECT_EQ(guidText(id), QLatin1String(text));

    // A module asks with its own copy of an identifier: its sixteen bytes decide, not the memory
    // beside them.
    struct ModulesCopy
    {
        KVGuid iid;
        // Follows the identifier's sixteen bytes directly, so a comparison that ran past them
        // would read this byte.
        uint8_t next;
    };
    TBaseFontModel font;
    // Two opposite values are tried, since a comparison that read too far could match one of them
    // by chance but not both.
    for (const uint8_t next : {uint8_t(0x00), uint8_t(0xFF)}) {
        // The copy lies at another address than IFont::IID, so comparing addresses would not find
        // the interface either.
        const ModulesCopy copy{IFont::IID, next};
        void* object = nullptr;
        EXPECT_EQ(font.QueryInterface(copy.iid, &object), KV_S_OK) << int(next);
        // A class with several interfaces can have a different address for each, so the result is
        // compared with the object cast to IFont rather than with the object's own address.
        EXPECT_EQ(object, static_cast<IFont*>(&font));
    }
}

TEST_F(Polymer, WithoutTheModuleEveryViewIsMissing)
{
    // The installation has no Modules/KVModules.so and nothing else is registered.
    TKVPolymer polymer;
    // A failed binding leaves the object usable: the calls below answer -1 or an empty pointer
    // instead of failing harder.
    EXPECT_FALSE(polymer.Bind());
    EXPECT_EQ(polymer.InitParams(QStringLiteral("canLoad3rd=1")), -1);
    EXPECT_FALSE(polymer.GetMenusView(m_install.root(), QStringLiteral("ch1")));
    EXPECT_FALSE(polymer.GetChildViews(m_install.file(QStringLiteral("views.xml"))));
    EXPECT_FALSE(polymer.GetSysProcess(QString()));
}

TEST_F(Polymer, PortalReadsTheViewObjectsOfTheModulesLibrary)
{
    // Must come before Bind, which looks the module up. The entry is found for a main frame with
    // the short code 01000 although it is registered under "*".
    KVRuntime::RegisterAppModuleFile(QStringLiteral("*"), QStringLiteral("01021"),
                                     KVTest::modulesLibrary());
    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    TSubAppInfo outside;
    // One text serves as code, short code and name, so "P9" is what to look for in the channel
    // list later.
    outside.code = outside.shortCode = outside.name = QStringLiteral("P9");
    outside.visible = outside.enabled = true;
    outside.baseAppFrameCode = QStringLiteral("A02");
    SubApps::Add3rdApp(outside);
    const QString folder = m_install.file(QStringLiteral("Apps/etax/"));
    ASSERT_TRUE(KVTest::writeViewFile(
        folder + QStringLiteral("ChildViews.xml"),
        QStringLiteral("<channels main_chanel=\"sb\"><channel><id>sb</id><menucfg>sb.xml</menucfg>"
                       "<view_module>sb.so</view_module></channel></channels>")));
    // The nodes are written as r, q, s so that the order has to be worked out. Only r and s have a
    // display index, q is a child of r, and the font is given once as a default for the whole
    // view.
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
    // The canLoad3rd flag stood behind 600 filler characters, so a text cut on its way to the
    // library would have lost it.
    KVIntfPtr<INavigatorViewModel> nav =
        polymer.GetNavbarView(folder + QStringLiteral("NavBar.xml"));
    ASSERT_TRUE(nav);
    EXPECT_EQ(ids(nav->GetChannelPanel()), QStringList{"sb"});
    EXPECT_EQ(polymer.InitParams(QStringLiteral("canLoad3rd=1")), 0);
    // The view is fetched again after the flag changed, and P9 now follows the channel from the
    // file.
    nav = polymer.GetNavbarView(folder + QStringLiteral("NavBar.xml"));
    ASSERT_TRUE(nav);
    EXPECT_EQ(ids(nav->GetChannelPanel()), (QStringList{"sb", "P9"}));

    KVIntfPtr<IChildViews> views = polymer.GetChildViews(folder + QStringLiteral("ChildViews.xml"));
    ASSERT_TRUE(views);
    ASSERT_EQ(views->GetCount(), 1);
    // The main_chanel attribute names "sb", so the main view is the channel with that id.
    EXPECT_EQ(views->GetMainView()->GetViewModule(), QStringLiteral("sb.so"));

    KVIntfPtr<IMenusViewModel> menus = polymer.GetMenusView(folder, QStringLiteral("sb"));
    ASSERT_TRUE(menus);
    IActionList* items = menus->GetMenus();
    // In the file r holds position 0, q 1 and s 2. The top-level nodes share positions 0 and 2 and
    // are sorted there by display index, s with 1 before r with 2, while q stays at 1 as the sole
    // child of r.
    EXPECT_EQ(ids(items), (QStringList{"s", "q", "r"})) << "each parent keeps its positions";
    IAction* leaf = items->GetItem(1);
    EXPECT_EQ(leaf->GetParentID(), QStringLiteral("r"));
    // The node itself names no font; this one comes from the default section of the view.
    EXPECT_EQ(leaf->GetFont()->GetName(), QStringLiteral("宋体"));
    EXPECT_EQ(leaf->GetExecProp()->GetExecMode(), 1);
    // The param elements are joined as name=value, each closed by a semicolon.
    EXPECT_EQ(leaf->GetExecProp()->GetParams(), QStringLiteral("funccode=10101;"));
    EXPECT_EQ(items->GetItem(2)->GetDisplayName(), QStringLiteral("申报"));
    // Three items have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(items->GetItem(3), std::out_of_range) << "list errors reach the portal";

    // The portal can copy what the library made into its own objects.
    TBaseFontModel font;
    font.AssignFrom(leaf->GetFont());
    EXPECT_EQ(font.Name, QStringLiteral("宋体"));
    // The XML gives no size, so this value is a default that was copied along with the name.
    EXPECT_EQ(font.Size, 10);
}

TEST_F(Polymer, OneBindingPerProcess)
{
    auto loader = std::make_shared<RecordingModuleLoader>();
    // The loader has to be in place before GetPolymer is first used in the process. Had the shared
    // object been bound earlier, no request would reach this loader and calls would stay empty.
    KVRuntime::Services::SetModuleLoader(loader);
    TKVPolymer& first = GetPolymer();
    TKVPolymer& second = GetPolymer();
    EXPECT_EQ(&first, &second);
    // Two calls lead to one request even though the loader found nothing: a failed binding is kept
    // and not tried again.
    EXPECT_EQ(loader->calls, QStringList{"01000/01021"});
    EXPECT_EQ(first.InitParams(QString()), -1);
}
