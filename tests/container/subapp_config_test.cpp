/*
 * Writes application descriptions, external-program files and settings into a test installation,
 * loads them through the container and compares what arrives in the shared SubApps records, the
 * main frame's data and the message text. Loading the descriptions comes first, because function
 * configurations and main views are looked up by the codes it registers. External programs are
 * loaded by a separate call, which checks their codes against those records. The frame filter, the
 * boolean reading and the insert position are plain functions, tested with value tables and no
 * installation.
 */
#include "ContainerFixture.h"
#include "container/f_SubAppConfig.h"
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVViewServices.h"

#include <QDir>

namespace {

using SubAppConfig = ContainerTest;

// Covers one record from file to memory: values taken as written, values converted and values
// filled in because the description lacks them or holds something unusable.
TEST_F(SubAppConfig, RecordsTakeTheirFieldsAndTheDefaults)
{
    addBase();
    // The nested MODULES part is passed as a field whose name is a whole XML element and whose
    // value is empty, which lets a flat field list carry a tree.
    addApp(QStringLiteral("Tax.app"), QStringLiteral("02"), QStringLiteral("07620200010000"),
           QStringLiteral("申报"),
           {{QStringLiteral("VIEW"), QStringLiteral("0201")},
            {QStringLiteral("CANUPGRADE"), QStringLiteral("bad")},
            {xmlElement(QStringLiteral("MODULES"),
                        {{xmlElement(QStringLiteral("MODULE"),
                                     {{QStringLiteral("MODULECODE"), QStringLiteral("0201")},
                                      {QStringLiteral("DLL_NAME"), QStringLiteral("Bin\\Tax.dll")},
                                      {QStringLiteral("TYPE"), QStringLiteral("form")},
                                      {QStringLiteral("ENABLE"), QStringLiteral("1")}}),
                          QString()}}),
             QString()}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg)) << msg.toStdString();

    const TSubAppInfo* app = SubApps::GetpSubAppInfo(QStringLiteral("02"));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->code, u"07620200010000");
    EXPECT_EQ(app->name, u"申报");
    // The relative root keeps its backslashes as text, while path is the absolute folder with
    // forward slashes. File access needs the latter.
    EXPECT_EQ(app->rootPath, u"Apps\\02\\");
    EXPECT_EQ(app->path, install.file(QStringLiteral("Apps/02/")));
    EXPECT_TRUE(app->enabled);
    EXPECT_EQ(app->baseAppFrameCode, u"A01,A02,A03");
    EXPECT_EQ(app->diffDir, u"AppComs\\Difference");
    EXPECT_EQ(app->diffFileNames, u"SysDifference.XML");
    EXPECT_EQ(app->sysConfigFile, u"SysConfig.ini");
    EXPECT_EQ(app->userConfigFile, u"UserConfig.ini");
    EXPECT_EQ(app->configFile, u"cookie.ini");
    EXPECT_TRUE(app->canUpgrade); // a value that does not convert keeps the default
    // No separate outside product code was given, so the product code stands in for it.
    EXPECT_EQ(app->outProductCode, app->code);
    EXPECT_EQ(app->kind, TSubAppInfo::kindOther);
    EXPECT_EQ(app->productType, u"10");
    EXPECT_EQ(app->tags->getStringParameter(QStringLiteral("InnerTag_AppRefFuncsLoaded")), u"none");
    EXPECT_EQ(app->tags->getStringParameter(QStringLiteral("BaseAppPath")), install.root());
    ASSERT_EQ(app->modules.size(), 1u);
    // The file says form in lower case; the type is stored in capitals, so later comparisons can
    // rely on one spelling.
    EXPECT_EQ(app->modules[0].type, u"FORM");
    // ENABLE given as 1 counts as true here, while StrToBoolDef in the last test reads 1 as false.
    // Visibility was not given and stays false.
    EXPECT_TRUE(app->modules[0].enabled);
    EXPECT_FALSE(app->modules[0].visible);
    // The library name is turned into a platform path: Bin\Tax.dll under Apps/02/ becomes
    // Apps/02/Bin/Tax.so, with the separator and the ending both changed.
    EXPECT_EQ(app->modules[0].dllPath, install.file(QStringLiteral("Apps/02/Bin/Tax.so")));

    // Without MAINVIEW the main view shows the menu bar and the VIEW module.
    const TAppViewEntity* view = SubApps::GetAppViewCfgHash(QStringLiteral("02"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewModuleCode, u"0201");
    EXPECT_TRUE(view->menuBarVisible);
    EXPECT_EQ(view->displayType, TAppViewEntity::Form);

    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    // Loading also publishes summaries in the main frame's data: the short codes joined by commas,
    // and pairs of product code and version. Both follow the record order, base application first.
    EXPECT_EQ(frame->getStringParameter(QStringLiteral("VOVI_ALLAppCodeLst")), u"01,02");
    EXPECT_EQ(frame->getStringParameter(QStringLiteral("VOVI_UpdateProduct")),
              u"07620100010000=1.0.1,07620200010000=1.0.1");
    EXPECT_EQ(SubApps::GetMainFrameInfo()->shortCode, u"01");
    // One file from addBase and one from addApp.
    EXPECT_EQ(container().SubAppConfigFiles().size(), 2);
}

// A MAINVIEW element replaces the defaults used without one, yet the view module may still come
// from the VIEW field outside it.
TEST_F(SubAppConfig, MainViewComesFromTheMainViewElement)
{
    addBase();
    addApp(QStringLiteral("Web.app"), QStringLiteral("03"), QStringLiteral("07620300010000"),
           QStringLiteral("网页"),
           {{QStringLiteral("VIEW"), QStringLiteral("0301")},
            {xmlElement(QStringLiteral("MAINVIEW"),
                        {{QStringLiteral("DISPLAYTYPE"), QStringLiteral("web")},
                         {QStringLiteral("NAVTOOLBARVISBLE"), QStringLiteral("false")},
                         {QStringLiteral("EXPORTNAMESHOW"), QStringLiteral("ShowView")},
                         {QStringLiteral("NAVBARCONFIG"), QStringLiteral("nav.xml")}}),
             QString()}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg)) << msg.toStdString();
    const TAppViewEntity* view = SubApps::GetAppViewCfgHash(QStringLiteral("03"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->viewModuleCode, u"0301"); // MODULECODE empty: VIEW
    EXPECT_EQ(view->displayType, TAppViewEntity::Web);
    EXPECT_FALSE(view->navToolBarVisible);
    // The element says nothing about the menu bar, so it stays hidden. In the previous test, where
    // the whole element was absent, the menu bar was shown.
    EXPECT_FALSE(view->menuBarVisible);
    EXPECT_EQ(view->exportShow, u"ShowView");
    EXPECT_EQ(view->navBarConfig, u"nav.xml");
}

// A description is kept when its list contains the running frame's code. Frame A03 also accepts a
// list that names only A02, but not for a micro portal, which must name A03 itself.
TEST(SubAppFrameFilter, FrameCodesOfTheDescriptionDecide)
{
    struct Case
    {
        const char* frame;
        const char* frames;
        bool micro;
        bool skipped;
    };
    // For example, A03 with the list A02 is kept for an ordinary application and skipped for a
    // micro portal. Codes are compared whole, so XA01 does not satisfy A01, while letter case and
    // spaces after commas are ignored.
    const Case cases[] = {
        {"A01", "A01,A02,A03", false, false}, {"A02", "A01", false, true},
        {"A01", "A01", false, false},         {"A03", "A02", false, false},
        {"A03", "A02", true, true},           {"A03", "A02,A03", true, false},
        {"A03", "A01", false, true},          {"A02", "A03,A02", true, false},
        {"A01", "XA01", false, true},         {"A02", "a01, a02", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            IsSkippedByFrame(QString::fromLatin1(c.frame), QString::fromLatin1(c.frames), c.micro),
            c.skipped)
            << c.frame << " " << c.frames << " " << c.micro;
    }
}

TEST_F(SubAppConfig, OtherFramesFilesAreLeftOutButNeverTheBaseApplication)
{
    // The frame code must be set before loading, since the filter is applied while the files are
    // read. Under A03 the base application's own list, A01, would exclude it, so its presence in
    // the result shows the exemption.
    KVRuntime::SetFrameAppCode(QStringLiteral("A03"));
    addApp(QStringLiteral("Base.app"), QStringLiteral("01"), QStringLiteral("07620100010000"),
           QStringLiteral("门户"), {{QStringLiteral("BASEAPPFRAMECODE"), QStringLiteral("A01")}});
    // Names only A02 and is a micro portal, so frame A03 drops it; the application 05 below has
    // the same list without the flag and stays.
    addApp(QStringLiteral("Old.app"), QStringLiteral("04"), QStringLiteral("07620400010000"),
           QStringLiteral("旧门户"),
           {{QStringLiteral("BASEAPPFRAMECODE"), QStringLiteral("A02")},
            {QStringLiteral("MICROPORTAL"), QStringLiteral("true")}});
    addApp(QStringLiteral("Shared.app"), QStringLiteral("05"), QStringLiteral("07620500010000"),
           QStringLiteral("共用"), {{QStringLiteral("BASEAPPFRAMECODE"), QStringLiteral("A02")}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg)) << msg.toStdString();
    EXPECT_EQ(listedCodes(), (QStringList{QStringLiteral("01"), QStringLiteral("05")}));
    // A skipped description must leave no trace, so its micro-portal flag may not register a
    // portal either.
    EXPECT_EQ(SubApps::GetMicroPortalInfo(), nullptr);
}

TEST_F(SubAppConfig, DuplicateCodeIsReportedAndLoadingGoesOn)
{
    addBase();
    addApp(QStringLiteral("A.app"), QStringLiteral("02"), QStringLiteral("07620200010000"),
           QStringLiteral("第一"));
    ASSERT_TRUE(KVTest::writeAppFile(
        mainFolder() + QStringLiteral("B.app"),
        appFields(QStringLiteral("02"), QStringLiteral("07629900010000"), QStringLiteral("第二"))));
    ASSERT_TRUE(KVTest::writeAppFile(
        mainFolder() + QStringLiteral("C.app"),
        appFields(QStringLiteral("07"), QStringLiteral("07620200010000"), QStringLiteral("第三"))));
    // A good file after the two duplicates shows that loading did not stop at them.
    addApp(QStringLiteral("D.app"), QStringLiteral("03"), QStringLiteral("07620300010000"),
           QStringLiteral("第四"));
    QString msg;
    // The result is true in spite of the duplicates, so a caller learns of them only from the
    // message.
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    EXPECT_EQ(listedCodes(),
              (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));
    // The record loaded first is kept; the duplicate does not overwrite it.
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("02"))->name, u"第一");
    // The last duplicate's message stands: the product code of C.app.
    EXPECT_TRUE(msg.startsWith(u"[70017018]子系统产品编码重复")) << msg.toStdString();
    EXPECT_TRUE(msg.contains(u"第三")) << msg.toStdString();

    QString first;
    QString pv, code, root;
    // Loading B.app alone brings out its own message, which the whole run had overwritten with
    // that of C.app. It is checked against the records still registered from that run and again
    // returns true.
    ASSERT_TRUE(container().LoadSubAppConfig(mainFolder() + QStringLiteral("B.app"), first, pv,
                                             code, root));
    EXPECT_EQ(first, u"[70017018]系统编码重复：[第一]（02）与[第二]（02）！");
}

// The document breaks off inside an open element. Unlike a duplicate, this makes the whole load
// return false, and the message has to name the file so that it can be found.
TEST_F(SubAppConfig, UnreadableDocumentStopsTheLoading)
{
    addBase();
    ASSERT_TRUE(
        KVTest::writeEncryptedXml(mainFolder() + QStringLiteral("Bad.app"), "<SUBAPP><CODE>"));
    QString msg;
    EXPECT_FALSE(container().LoadAllSubAppConfigs(msg));
    EXPECT_TRUE(msg.startsWith(u"[70017016]配置文件[")) << msg.toStdString();
    EXPECT_TRUE(msg.contains(u"Bad.app"));
}

// In file order the codes arrive as 05, 02, 01, 03, 00. The list grows to 02, 05, then 01, 02, 05,
// then takes 03 before 05, and finally puts 00 behind 01, because the base application keeps the
// first place even against a smaller code.
TEST_F(SubAppConfig, RecordsAreInsertedInCodeOrderWithTheBaseApplicationFirst)
{
    // File names sort differently from the codes.
    addApp(QStringLiteral("a.app"), QStringLiteral("05"), QStringLiteral("P05"),
           QStringLiteral("五"));
    addApp(QStringLiteral("b.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("二"));
    addApp(QStringLiteral("c.app"), QStringLiteral("01"), QStringLiteral("P01"),
           QStringLiteral("门户"));
    addApp(QStringLiteral("d.app"), QStringLiteral("03"), QStringLiteral("P03"),
           QStringLiteral("三"));
    addApp(QStringLiteral("e.app"), QStringLiteral("00"), QStringLiteral("P00"),
           QStringLiteral("零"));
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg)) << msg.toStdString();
    EXPECT_EQ(listedCodes(),
              (QStringList{QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("02"),
                           QStringLiteral("03"), QStringLiteral("05")}));
}

// Ten programs are written so that the default limit of 8, a smaller one and a larger one each
// give a different count.
TEST_F(SubAppConfig, ExternalApplicationsUpToTheLimit)
{
    addBase();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(
            KVTest::writeTrdFile(mainFolder() + QStringLiteral("T%1.trd").arg(i),
                                 {{QStringLiteral("SUBAPPCODE"), QStringLiteral("T%1").arg(i)},
                                  {QStringLiteral("SUBAPPNAME"), QStringLiteral("外部%1").arg(i)},
                                  {QStringLiteral("ROOTPATH"), QStringLiteral("Ext")},
                                  {QStringLiteral("ICON"), QStringLiteral("a.png")},
                                  {QStringLiteral("BELONGCHILDVIEW"), QStringLiteral("v1")},
                                  {QStringLiteral("DISPLAYINDEX"), QString::number(i)}}));
    }
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    struct Case
    {
        const char* limit;
        int loaded;
    };
    // The row without a limit must come first, because a value once written stays in the settings
    // file. The text many is no number and falls back to 8; a limit of 12 loads all 10 files.
    for (const Case& c : {Case{nullptr, 8}, Case{"3", 3}, Case{"many", 8}, Case{"12", 10}}) {
        if (c.limit) {
            // The section name is matched exactly as spelt here. Under another spelling the limit
            // would not be found and the row with 3 would load 8.
            EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                       QStringLiteral("MaxSupport3rdAppCount"),
                                       QString::fromLatin1(c.limit)));
        }
        // Each call replaces the external list: after 8 programs the next row ends with 3, not 11.
        ASSERT_TRUE(container().Load3rdAppConfigs(msg)) << msg.toStdString();
        EXPECT_EQ(SubApps::Get3rdAppCodeList().size(), c.loaded) << (c.limit ? c.limit : "none");
    }
    const TSubAppInfo* ext = SubApps::Getp3rdAppInfo(QStringLiteral("T1"));
    ASSERT_NE(ext, nullptr);
    // These two values are not in the file; they are what an external program gets by default.
    EXPECT_EQ(ext->productType, u"900");
    EXPECT_EQ(ext->baseAppFrameCode, u"A01");
    // Fields without a place of their own in the record are kept as name=value pairs joined by
    // semicolons.
    EXPECT_EQ(ext->extInfo, u"BELONGCHILDVIEW=v1;DISPLAYINDEX=1");
    // The icon file is resolved against ROOTPATH inside the installation, and a separator is put
    // in although Ext has none.
    EXPECT_EQ(ext->icon, install.file(QStringLiteral("Ext/a.png")));
    // The views offer the same programs.
    const KVRuntime::IKVThirdApps& views = KVRuntime::Services::ThirdApps();
    EXPECT_EQ(views.GetALL3rdAppCodeList(), SubApps::Get3rdAppCodeList());
    // The lookup ignores letter case: t1 finds the record, and the code returned is the stored T1.
    const std::optional<KVRuntime::T3rdAppInfo> offered =
        views.Getp3rdAppInfo(QStringLiteral("t1"));
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->code, u"T1");
    EXPECT_EQ(offered->name, u"外部1");
    EXPECT_EQ(offered->iconFile, ext->icon);
    EXPECT_EQ(offered->frameCodes, u"A01");
    EXPECT_EQ(offered->params, ext->extInfo);

    // An external application with a sub-application's code stops the loading.
    ASSERT_TRUE(KVTest::writeTrdFile(mainFolder() + QStringLiteral("0.trd"),
                                     {{QStringLiteral("SUBAPPCODE"), QStringLiteral("01")}}));
    // Stricter than for .app files, where a repeated code is only reported and loading goes on.
    EXPECT_FALSE(container().Load3rdAppConfigs(msg));
    EXPECT_TRUE(msg.startsWith(u"[70017018]系统编码重复")) << msg.toStdString();

    // A file that is no XML stops the loading and is named.
    ASSERT_TRUE(KVTest::writeFile(mainFolder() + QStringLiteral("0.trd"), "not xml <"));
    EXPECT_FALSE(container().Load3rdAppConfigs(msg));
    EXPECT_EQ(msg, QStringLiteral("加载第三方系统配置文件[%1]出错。")
                       .arg(mainFolder() + QStringLiteral("0.trd")));
}

// The icon's file name is 124 characters long and must arrive uncut. ROOTPATH ends in a backslash
// here, and the joined path still has exactly one separator at that place.
TEST_F(SubAppConfig, ExternalApplicationIconKeepsItsWholePath)
{
    const QString icon = QString(120, u'i') + QStringLiteral(".png");
    ASSERT_TRUE(KVTest::writeTrdFile(mainFolder() + QStringLiteral("Long.trd"),
                                     {{QStringLiteral("SUBAPPCODE"), QStringLiteral("T9")},
                                      {QStringLiteral("ROOTPATH"), QStringLiteral("Ext\\")},
                                      {QStringLiteral("ICON"), icon}}));
    QString msg;
    ASSERT_TRUE(container().Load3rdAppConfigs(msg)) << msg.toStdString();
    EXPECT_EQ(SubApps::Getp3rdAppInfo(QStringLiteral("T9"))->icon,
              install.file(QStringLiteral("Ext/")) + icon);
}

// The micro-portal flag alone is not enough for a main-view portal; the view must also have
// something to show. The test asks once without a view module and once with one.
TEST_F(SubAppConfig, MainViewPortalIsTheMicroPortalWithAViewModule)
{
    addBase();
    addApp(QStringLiteral("Home.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("首页"), {{QStringLiteral("MICROPORTAL"), QStringLiteral("true")}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    // With true the entity is built when none exists yet, which is why this call comes before the
    // questions about the portal.
    const TAppViewEntity* plain = container().GetMainAppViewEntity(QStringLiteral("02"), true);
    EXPECT_EQ(container().GetMainViewPortalInfo(), nullptr); // no view module, no child view
    // Without a main view or settings of its own it shows the menu bar and the navigation bar,
    // no tool bar.
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->menuBarVisible);
    EXPECT_TRUE(plain->navToolBarVisible);
    EXPECT_FALSE(plain->toolBarVisible);
    // Run posture 1, the installation run as a portal, names the first micro portal.
    ASSERT_NE(TAppContainer::GetPortalInfoByRTPosture(1), nullptr);
    EXPECT_EQ(TAppContainer::GetPortalInfoByRTPosture(1)->shortCode, u"02");
    EXPECT_EQ(TAppContainer::GetPortalInfoByRTPosture(2), nullptr);

    // The stored entity is changed in place, and the main view is then requested again before the
    // portal is looked up, so that the lookup sees the new module.
    SubApps::EditViewEntity(QStringLiteral("02"))->viewModuleCode = QStringLiteral("0201");
    container().GetMainAppViewEntity(QStringLiteral("02"), true);
    ASSERT_NE(container().GetMainViewPortalInfo(), nullptr);
    EXPECT_EQ(container().GetMainViewPortalInfo()->shortCode, u"02");
    // With false the existing entity is returned, and it already carries the new module code.
    EXPECT_EQ(container().GetMainAppViewEntity(QStringLiteral("02"), false)->viewModuleCode,
              u"0201");
}

// Function files are read per application on request, not by the general load, and the result
// tells a first reading from a repeated one and from a failure.
TEST_F(SubAppConfig, FunctionConfigurationsLoadOnceAndMenusTakeTheirNames)
{
    addBase();
    addApp(QStringLiteral("Tax.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("申报"));
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    ASSERT_EQ(container().LoadSubAppFuncConfigs(QStringLiteral("02"), msg),
              TAppContainer::FuncsLoadedNow)
        << msg.toStdString();
    // Functions are found by their full code, application and function number together, with no
    // need to name the application separately.
    const TFuncNode* func = SubApps::GetFuncConfigHash(QStringLiteral("02-01"));
    ASSERT_NE(func, nullptr);
    EXPECT_EQ(func->appCode, u"02");
    EXPECT_EQ(func->stype, u"WEB");
    EXPECT_TRUE(func->enabled);
    EXPECT_FALSE(func->visible); // only "true" counts
    const TSubAppInfo* app = SubApps::GetpSubAppInfo(QStringLiteral("02"));
    // The size is asserted first because the next lines read the first menu entry, whose caption
    // comes from the function it refers to.
    ASSERT_EQ(app->menus.size(), 1u);
    EXPECT_EQ(app->menus[0].displayName, u"申报1");
    EXPECT_EQ(app->menus[0].level, 1);

    // A second call reads nothing: a broken file no longer matters.
    ASSERT_TRUE(
        KVTest::writeFile(appFolder(QStringLiteral("02")) + QStringLiteral("Func.xml"), "broken"));
    EXPECT_EQ(container().LoadSubAppFuncConfigs(QStringLiteral("02"), msg),
              TAppContainer::FuncsLoadedBefore);
    // An application that was never loaded fails with a message instead of counting as loaded
    // before.
    EXPECT_EQ(container().LoadSubAppFuncConfigs(QStringLiteral("99"), msg),
              TAppContainer::FuncsFailed);
    EXPECT_TRUE(msg.startsWith(u"[70017023]")) << msg.toStdString();
}

// An empty MENUCONFIG lets the description itself load without complaint; the fault shows only
// when the functions are requested.
TEST_F(SubAppConfig, SubApplicationWhoseFunctionsFailLeavesTheList)
{
    addBase();
    addApp(QStringLiteral("Tax.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("申报"), {{QStringLiteral("MENUCONFIG"), QString()}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    EXPECT_EQ(container().LoadSubAppFuncConfigs(QStringLiteral("02"), msg),
              TAppContainer::FuncsFailed);
    EXPECT_EQ(msg, u"子系统[申报]没有配置功能菜单设置文件路径！");
    // The failed application is taken off the list again, so nothing can offer an application that
    // has no functions. The base application is not affected.
    EXPECT_EQ(listedCodes(), QStringList{QStringLiteral("01")});
    EXPECT_EQ(SubApps::GetFuncConfigHash(QStringLiteral("02-01")), nullptr);
}

// Settings for a micro portal live in the application's own SysConfig.ini and are laid over the
// main view from its description. The test sets two of them and leaves the others out, to see
// which values survive.
TEST_F(SubAppConfig, MicroPortalSettingsMergeIntoTheMainView)
{
    addBase();
    addApp(QStringLiteral("Tax.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("申报"),
           {{xmlElement(QStringLiteral("MAINVIEW"),
                        {{QStringLiteral("MODULECODE"), QStringLiteral("0201")},
                         {QStringLiteral("DEFAULTCHILDVIEW"), QStringLiteral("home")},
                         {QStringLiteral("MENUBARCONFIG"), QStringLiteral("bar.xml")}}),
             QString()}});
    IniFile sys(appFolder(QStringLiteral("02")) + QStringLiteral("SysConfig.ini"));
    EXPECT_TRUE(sys.writeString(QStringLiteral("MircoPortal"), QStringLiteral("NAVBARCONFIG"),
                                QStringLiteral("nav.xml")));
    EXPECT_TRUE(sys.writeString(QStringLiteral("MircoPortal"), QStringLiteral("ToolBarVisible"),
                                QStringLiteral("1")));
    // Writing changes only the object in memory until it is saved, so this has to happen before
    // the container reads the settings.
    ASSERT_TRUE(sys.save());
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    // With false nothing is merged: the description is loaded, but no entity has been prepared
    // yet, so the answer is null.
    EXPECT_EQ(container().GetMainAppViewEntity(QStringLiteral("02"), false), nullptr);

    // The merge has three effects checked below: the returned entity, the application's kind and
    // the view record stored for the application.
    TAppViewEntity* merged = container().GetMainAppViewEntity(QStringLiteral("02"), true);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->id, u"02");
    EXPECT_EQ(merged->navBarConfig, u"nav.xml");
    EXPECT_TRUE(merged->toolBarVisible);
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("02"))->kind, TSubAppInfo::kindMicroSettings);
    // The stored record is fetched anew to show that the merge reached it as well and not only the
    // returned entity.
    const TAppViewEntity* main = SubApps::GetAppViewCfgHash(QStringLiteral("02"));
    EXPECT_EQ(main->navBarConfig, u"nav.xml");
    EXPECT_EQ(main->menuBarConfig, u"bar.xml"); // an empty setting keeps the file's value
    EXPECT_TRUE(main->toolBarVisible);
    EXPECT_TRUE(main->defaultChildView.isEmpty()); // kind 4 takes the setting even when empty
    // The base application has neither settings nor the micro-portal flag.
    EXPECT_EQ(container().GetMainAppViewEntity(QStringLiteral("01"), true), nullptr);
}

// Fixes the edge cases of two small functions on which the reading of flags and the order of the
// list depend.
TEST(SubAppHelpers, SmallRules)
{
    // The default counts only for empty text. Otherwise true in any letter case gives true and
    // other text gives false, even against a default of true, as the value no shows.
    EXPECT_TRUE(StrToBoolDef(QString(), true));
    EXPECT_TRUE(StrToBoolDef(QStringLiteral("TRUE"), false));
    EXPECT_FALSE(StrToBoolDef(QStringLiteral("1"), false));
    EXPECT_FALSE(StrToBoolDef(QStringLiteral("no"), true));

    const QStringList codes{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("05")};
    // The arguments are the present codes, the base code and the new code. 03 goes before 05 at
    // position 2, and 02 goes behind its equal, also at 2. 00 is held at 1 so the base stays in
    // front, and 09 goes to the end at 3.
    EXPECT_EQ(SubAppInsertPosition(codes, QStringLiteral("01"), QStringLiteral("03")), 2);
    EXPECT_EQ(SubAppInsertPosition(codes, QStringLiteral("01"), QStringLiteral("02")), 2);
    EXPECT_EQ(SubAppInsertPosition(codes, QStringLiteral("01"), QStringLiteral("00")), 1);
    EXPECT_EQ(SubAppInsertPosition(codes, QStringLiteral("01"), QStringLiteral("09")), 3);
    // The base application itself goes to position 0, whatever is already listed.
    EXPECT_EQ(
        SubAppInsertPosition({QStringLiteral("02")}, QStringLiteral("01"), QStringLiteral("01")),
        0);
}

} // namespace
