/*
 * Runs the app container against files in a temporary installation and checks which application
 * records are loaded, which of them become the base application and the micro portal, how they are
 * ordered, and when the function cache is rebuilt. Most tests write records with addBase and
 * addApp, let container() load them, then read the outcome through SubApps, the message text or
 * the files produced. Records have to be loaded before functions, sorting, default selection or
 * version checks, because these work on the loaded list. The tests of the encrypted defaults and
 * of the banner registry need no container.
 */
#include "ContainerFixture.h"
#include "KVModulesLibrary.h"
#include "container/f_FuncConfigCache.h"
#include "container/f_SubAppConfig.h"
#include "core/f_DataVO.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/IniFile.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVFunctionsExports.h"
#include "startup/f_AppCompentMgr.h"
#include "uikit/f_MainFrameMsg.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

using ContainerConfig = ContainerTest;

QString iniValue(const QString& file, const char* section, const char* key)
{
    return IniFile::read(file, QString::fromLatin1(section), QString::fromLatin1(key));
}

TEST_F(ContainerConfig, StartupStepLoadsTheInstallationAndChoosesTheMicroPortal)
{
    addBase();
    addApp(QStringLiteral("Home.app"), QStringLiteral("02"), QStringLiteral("07620200010000"),
           QStringLiteral("首页"),
           {{QStringLiteral("MICROPORTAL"), QStringLiteral("true")},
            {QStringLiteral("VIEW"), QStringLiteral("0201")}});
    // A disabled application stays in the list and its function 03-01 is still loaded below; what
    // it loses is its entry in the path file.
    addApp(QStringLiteral("Tax.app"), QStringLiteral("03"), QStringLiteral("07620300010000"),
           QStringLiteral("申报"), {{QStringLiteral("ENABLE"), QStringLiteral("false")}});
    QString msg;
    ASSERT_TRUE(container().LoadBaseAppContainerInfo(msg)) << msg.toStdString();

    EXPECT_EQ(SubApps::GetMainFrameInfo()->shortCode, u"01");
    // Asserted because the next line dereferences the pointer.
    ASSERT_NE(SubApps::GetMicroPortalInfo(), nullptr);
    EXPECT_EQ(SubApps::GetMicroPortalInfo()->shortCode, u"02");
    EXPECT_EQ(container().GetMainMicroAppCode(), u"02");
    // Base application first, the micro portal second, then the others.
    EXPECT_EQ(listedCodes(),
              (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));
    EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter(QStringLiteral("innerver")),
              u"V1.2.102");
    EXPECT_TRUE(QFileInfo(install.file(QStringLiteral("Temp"))).isDir());

    const QString run = TAppContainer::GetRunEnvironmentIniPath();
    EXPECT_EQ(run, install.file(QStringLiteral("RunEnvironment.ini")));
    EXPECT_EQ(iniValue(run, "RunEnv", "cpxllx"), u"A01");
    EXPECT_EQ(iniValue(run, "RunEnv", "gdsVer"), QString::number(SubApps::FrameInnerVersion()));
    // The path is stored with backslashes and a closing one, and it is relative to the
    // installation.
    EXPECT_EQ(iniValue(run, "RunEnv", "MainMicroSubAppPath"), u"Apps\\02\\");
    const QString paths = TAppContainer::GetInstallPathFile();
    // The path file lies under the fixture's drives folder, apart from the installation it
    // describes.
    EXPECT_TRUE(paths.startsWith(drives.path())) << paths.toStdString();
    EXPECT_EQ(iniValue(paths, "HZYT31", "RunPath"), install.root());
    // Sections in the path file are named by the long application code, not by the short code 02.
    EXPECT_EQ(iniValue(paths, "07620200010000", "Frame"), u"1");
    // Without its own OUTPRODUCTCODE the program-folder entry replaces the folder entry.
    EXPECT_EQ(iniValue(paths, "07620200010000", "FileName"), install.file(QStringLiteral("首页")));
    EXPECT_TRUE(iniValue(paths, "07620300010000", "FileName").isEmpty()); // not enabled

    // The start-up chain's later steps: the base application's functions, then all others.
    ASSERT_TRUE(container().LoadBaseAppFuncsAnd3rdApps(msg)) << msg.toStdString();
    ASSERT_TRUE(container().LoadAllSubAppFuncConfigs(msg)) << msg.toStdString();
    // One function from each application is looked up through the same table: the base, the micro
    // portal and the disabled one.
    for (const char* code : {"01-01", "02-02", "03-01"})
        EXPECT_NE(SubApps::GetFuncConfigHash(QString::fromLatin1(code)), nullptr) << code;
}

TEST_F(ContainerConfig, PortalModulesOutsideTheInstallationAreNotOffered)
{
    // Builds one MODULE element, paired with an empty text because its data is all in the
    // attributes.
    auto module = [](const char* code, const char* dll) {
        return qMakePair(xmlElement(QStringLiteral("MODULE"),
                                    {{QStringLiteral("MODULECODE"), QString::fromLatin1(code)},
                                     {QStringLiteral("DLL_NAME"), QString::fromLatin1(dll)},
                                     {QStringLiteral("ENABLE"), QStringLiteral("true")}}),
                         QString());
    };
    // Replaces the portal's record with one holding two modules. The first DLL path climbs out of
    // the installation with its .. parts, the second stays below Modules.
    ASSERT_TRUE(KVTest::writeAppFile(
        mainFolder() + QStringLiteral("KVPortal.app"),
        appFields(QStringLiteral("01"), QStringLiteral("P01"), QStringLiteral("门户"),
                  {{xmlElement(QStringLiteral("MODULES"),
                               {module("01099", "..\\..\\Other\\KVModules.dll"),
                                module("01001", "Modules\\Bulletin.dll")}),
                    QString()}})));
    QString msg;
    ASSERT_TRUE(container().LoadBaseAppContainerInfo(msg)) << msg.toStdString();
    TAppModuleInfo found;
    // The default tree offers a module under this same code, and this one is marked enabled, so
    // the path is what rules it out.
    EXPECT_FALSE(MainFrameModules::FindEnabled(QStringLiteral("01099"), found));
    EXPECT_TRUE(MainFrameModules::FindEnabled(QStringLiteral("01001"), found));
}

TEST_F(ContainerConfig, PriorityListChoosesAnotherMicroPortal)
{
    addBase();
    addApp(QStringLiteral("Home.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("首页"), {{QStringLiteral("MICROPORTAL"), QStringLiteral("true")}});
    addApp(QStringLiteral("Tax.app"), QStringLiteral("03"), QStringLiteral("P03"),
           QStringLiteral("申报"));
    // The list is read from left to right: 99 names no loaded application, the blank item is
    // skipped, and 03 is the first match. It wins although 02 carries the MICROPORTAL mark in its
    // record.
    EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("MircoPortal"),
                               QStringLiteral("SubAppPriority"), QStringLiteral(" 99, ,03")));
    EXPECT_TRUE(IniFile::write(appFolder(QStringLiteral("03")) + QStringLiteral("SysConfig.ini"),
                               QStringLiteral("MircoPortal"), QStringLiteral("DefaultViewID"),
                               QStringLiteral("v1")));
    QString msg;
    ASSERT_TRUE(container().LoadBaseAppContainerInfo(msg)) << msg.toStdString();
    EXPECT_EQ(SubApps::GetMicroPortalInfo()->shortCode, u"03");
    // The choice moves the mark as well: 03 gains it and 02 loses it, so code that tests the flag
    // agrees with GetMicroPortalInfo.
    EXPECT_TRUE(SubApps::GetpSubAppInfo(QStringLiteral("03"))->microPortal);
    EXPECT_FALSE(SubApps::GetpSubAppInfo(QStringLiteral("02"))->microPortal);
}

TEST_F(ContainerConfig, MissingMessageListStopsTheStart)
{
    addBase();
    // The base application is in place, so the message list is the one thing taken away. The error
    // number must still reach the caller although the list of messages is gone.
    QFile::remove(install.file(QStringLiteral("ErrorMsg.erm")));
    QString msg;
    EXPECT_FALSE(container().LoadBaseAppContainerInfo(msg));
    EXPECT_TRUE(msg.contains(u"[70017022]")) << msg.toStdString();
}

TEST_F(ContainerConfig, NoBaseApplicationStopsTheStart)
{
    // The installation comes with its own portal record. Were it still there, the load would find
    // a base application and the test would prove nothing.
    ASSERT_TRUE(QFile::remove(mainFolder() + QStringLiteral("KVPortal.app")));
    addApp(QStringLiteral("Tax.app"), QStringLiteral("03"), QStringLiteral("P03"),
           QStringLiteral("申报"));
    QString msg;
    // Another application is present, but it is not promoted to the base; the load stops instead.
    EXPECT_FALSE(container().LoadBaseAppContainerInfo(msg));
    EXPECT_TRUE(msg.startsWith(u"[70017023]")) << msg.toStdString();
}

// No records are added here, so the steps run on the tree as the fixture sets it up, in the order
// base information, base functions, then all functions.
TEST_F(ContainerConfig, DefaultInstallationTreePassesTheContainerSteps)
{
    QString msg;
    ASSERT_TRUE(container().LoadBaseAppContainerInfo(msg)) << msg.toStdString();
    ASSERT_TRUE(container().LoadBaseAppFuncsAnd3rdApps(msg)) << msg.toStdString();
    ASSERT_TRUE(container().LoadAllSubAppFuncConfigs(msg)) << msg.toStdString();
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->shortCode, u"01");
    EXPECT_EQ(frame->code, u"07620100010000");
    EXPECT_EQ(SubApps::GetSubAppSysConfigParam(QStringLiteral("01"), QStringLiteral("SysCofig"),
                                               QStringLiteral("DisplayCompanyName")),
              u"单位名称");
    TAppModuleInfo component;
    ASSERT_TRUE(MainFrameModules::FindEnabled(QStringLiteral("01099"), component));
    // The configured library name ends in .dll, while the resolved file uses forward slashes and
    // ends in .so.
    EXPECT_EQ(MainFrameModules::ModuleFile(component),
              install.file(QStringLiteral("Modules/KVModules.so")));
    // The .pf file is the function cache kept beside the function file; the FunctionCache tests
    // below cover when it is rebuilt.
    EXPECT_TRUE(QFileInfo::exists(mainFolder() + QStringLiteral("KVPortalFunc.pf")));
}

// Every function of the default tree that a module runs names a module of the portal and an
// export of the built modules library that the dispatcher can run.
TEST_F(ContainerConfig, DefaultTreeFunctionsNameRunnableExportsOfTheirModules)
{
    QString msg;
    ASSERT_TRUE(container().LoadBaseAppContainerInfo(msg)) << msg.toStdString();
    ASSERT_TRUE(container().LoadBaseAppFuncsAnd3rdApps(msg)) << msg.toStdString();
    const TSubAppInfo* base = SubApps::GetpSubAppInfo(QStringLiteral("01"));
    ASSERT_NE(base, nullptr);
    KVTest::ModulesLibrary library;
    // Looking up one known export first shows that the library itself is usable, so a later
    // failure points at a single function name.
    ASSERT_TRUE(library.entry<void()>("Login3rdPartSysEx"));
    int checked = 0;
    for (const TFuncConfig& f : base->funcs) {
        // Functions of other kinds are not run through a module export, so they have no library
        // entry to check.
        if (KVRuntime::FuncKindOf(f.stype) != KVRuntime::FuncKind::ModuleForm)
            continue;
        SCOPED_TRACE(f.funcCode.toStdString());
        const auto module =
            std::find_if(base->modules.begin(), base->modules.end(),
                         [&](const TAppModuleInfo& m) { return m.moduleCode == f.moduleCode; });
        // Must stop here when no module matches, since the lines below dereference the iterator.
        ASSERT_NE(module, base->modules.end()) << f.moduleCode.toStdString();
        EXPECT_TRUE(module->enabled);
        // Configured paths use backslashes; the last section is the bare file name.
        EXPECT_EQ(module->dllName.section(u'\\', -1), u"KVModules.dll");
        const QByteArray name = f.funcName.toUtf8();
        EXPECT_TRUE(library.entry<void()>(name.constData())) << name.constData();
        // Being exported is not enough: the dispatcher must also know the form of the call. An
        // unknown name gives an empty result, and a known one may still be marked as not a
        // function.
        const auto form = KVRuntime::ModulesExportForm(name.toStdString());
        ASSERT_TRUE(form) << name.constData();
        EXPECT_NE(*form, KVRuntime::ExportForm::NotAFunction) << name.constData();
        ++checked;
    }
    // Guards against a loop that skipped everything and so passed without checking a function.
    EXPECT_GE(checked, 10);

    // The external systems: the catalogue, its manager and its search (which the catalogue's
    // buttons and the start's automatic search run by code), in the module whose
    // Login3rdPartSysEx the app container binds.
    const struct
    {
        const char* code;
        const char* exportName;
    } external[] = {{"01014-01-01", "Show3rdPartMgrProc2"},
                    {"01014-01-02", "Show3rdPartAppProc"},
                    {"01014-01-03", "Show3rdAutoSearchProc"}};
    // These codes are used by other parts of the program, so a renamed code, export or module must
    // show up here and not when a button is pressed.
    for (const auto& e : external) {
        SCOPED_TRACE(e.code);
        const TFuncConfig* f = SubApps::GetFuncConfigHash(QString::fromLatin1(e.code));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->funcName, QLatin1String(e.exportName));
        EXPECT_EQ(f->moduleCode, u"01014");
        EXPECT_TRUE(f->enabled);
    }
}

TEST(DefaultInstallationTree, EncryptedFilesHoldTheirPlainSources)
{
    const QString sources = QStringLiteral(KV_RESOURCES_DIR "/sources/");
    QDirIterator it(sources, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString plain = it.next();
        // The readme describes the sources and has no encrypted counterpart.
        if (it.fileName() == u"README.md")
            continue;
        // Because the folder name ends in a slash, cutting it off leaves a relative path such as
        // a/b.xml, which is then looked up in the install tree. A plain file therefore needs its
        // encrypted twin at the same place.
        const QString relative = plain.mid(sources.size());
        QByteArray decrypted;
        ASSERT_EQ(f_VundDESCryptFile::GetDecryptCfgMemToMem(
                      KVTest::readFile(QStringLiteral(KV_RESOURCES_DIR "/install/") + relative),
                      CipherSettings::ConfigFileKey(), decrypted),
                  f_VundDESCryptFile::crOk)
            << relative.toStdString();
        // The comparison is byte for byte, so even a changed line ending in the plain source calls
        // for encrypting it again.
        EXPECT_EQ(decrypted, KVTest::readFile(plain))
            << "run scripts/encrypt-defaults.sh for " << relative.toStdString();
        ++checked;
    }
    // An empty or moved source folder would otherwise pass without a single comparison.
    EXPECT_GE(checked, 3);
}

TEST_F(ContainerConfig, MainApplicationEntriesPickTheRunningFrame)
{
    const QString file = mainFolder() + QStringLiteral("application.app");
    QString msg;
    // A file that does not exist counts as success. The list stays empty, yet a current entry is
    // available and marked as such.
    ASSERT_TRUE(container().LoadMainAppConfigs(file, msg)); // missing: nothing loaded
    EXPECT_TRUE(container().MainAppConfigs().empty());
    EXPECT_TRUE(container().CurMainAppConfig().IsCurrent);

    auto entry = [](const char* frame, const char* base, const char* version) {
        return qMakePair(xmlElement(QStringLiteral("MAINAPP"),
                                    {{QStringLiteral("APPNAME"), QStringLiteral("x.exe")},
                                     {QStringLiteral("APPFRAMECODE"), QString::fromLatin1(frame)},
                                     {QStringLiteral("BASEAPPCONFIG"), QString::fromLatin1(base)},
                                     {QStringLiteral("VERSION"), QString::fromLatin1(version)}}),
                         QString());
    };
    // Two entries name the running frame, A01 and a01, since case is ignored. The later one
    // becomes current, so the base file is Base.app with version 3.1 and not First.app.
    ASSERT_TRUE(KVTest::writeEncryptedXml(
        file, KVTest::gbkXml(QStringLiteral("APPS"),
                             {entry("A01", "First.app", "1"), entry("A02", "Other.app", "2"),
                              entry("a01", "Base.app", "3.1")})));
    ASSERT_TRUE(container().LoadMainAppConfigs(file, msg)) << msg.toStdString();
    ASSERT_EQ(container().MainAppConfigs().size(), 3u);
    EXPECT_EQ(container().CurMainAppConfig().BaseAppConfig, u"Base.app");
    // The program name in the entry, x.exe, does not become the current one.
    EXPECT_NE(container().CurMainAppConfig().AppName, u"x.exe");
    // True just for files claimed by an entry of another frame, compared without regard to case.
    // Tax.app appears in no entry and is therefore not held back.
    EXPECT_TRUE(container().IsOtherFrameBaseConfig(QStringLiteral("other.APP")));
    EXPECT_FALSE(container().IsOtherFrameBaseConfig(QStringLiteral("Base.app")));
    EXPECT_FALSE(container().IsOtherFrameBaseConfig(QStringLiteral("Tax.app")));

    // The current entry's base file makes its record the base application, with the entry's
    // version; the other frame's base file is not read.
    addApp(QStringLiteral("Base.app"), QStringLiteral("07"), QStringLiteral("P07"),
           QStringLiteral("门户"));
    addApp(QStringLiteral("Other.app"), QStringLiteral("08"), QStringLiteral("P08"),
           QStringLiteral("别的"));
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg)) << msg.toStdString();
    EXPECT_EQ(container().BaseAppCode(), u"07");
    EXPECT_EQ(SubApps::GetMainFrameInfo()->version, u"3.1");
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("08")), nullptr);
}

TEST_F(ContainerConfig, DisplayOrderFollowsTheIndexes)
{
    addBase();
    addApp(QStringLiteral("Home.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("首页"), {{QStringLiteral("MICROPORTAL"), QStringLiteral("true")}});
    addApp(QStringLiteral("A.app"), QStringLiteral("03"), QStringLiteral("P03"),
           QStringLiteral("三"));
    addApp(QStringLiteral("B.app"), QStringLiteral("04"), QStringLiteral("P04"),
           QStringLiteral("四"));
    // Index -5 puts 04 ahead of 03, whose index x is not a number. The settings are written before
    // the load so that it can pick them up.
    EXPECT_TRUE(IniFile::write(appFolder(QStringLiteral("04")) + QStringLiteral("SysConfig.ini"),
                               QStringLiteral("individuation"), QStringLiteral("AppIndex"),
                               QStringLiteral("-5")));
    EXPECT_TRUE(IniFile::write(appFolder(QStringLiteral("03")) + QStringLiteral("SysConfig.ini"),
                               QStringLiteral("individuation"), QStringLiteral("AppIndex"),
                               QStringLiteral("x")));
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    struct Case
    {
        const char* sysNameLast;
        QStringList order;
    };
    // SysNameLast moves the base application from first to last place, and both TRUE and 2 switch
    // it on. The micro portal 02 stays ahead of 04 even though 04 has a negative index.
    const Case cases[] = {
        {"0", {"01", "02", "04", "03"}},
        {"TRUE", {"02", "04", "03", "01"}},
        {"2", {"02", "04", "03", "01"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("SysNameLast"),
                                   QString::fromLatin1(c.sysNameLast)));
        // The records are loaded once; each sort reads the setting afresh, so a changed value
        // takes effect without another load.
        EXPECT_TRUE(container().SortSubApps());
        EXPECT_EQ(listedCodes(), c.order) << c.sysNameLast;
    }
    // Read after the last case, when the base application is placed last: its index is then a huge
    // number that still fits below the 32-bit limit of 2147483647.
    EXPECT_EQ(SubApps::GetpSubAppInfo(QStringLiteral("01"))
                  ->params->getIntParameter(QStringLiteral("displayindex")),
              2146483649);
}

// Prepares a loaded base application, because functions are loaded for an application code. The
// tests then alter Func.xml or Func.pf and call load() again to see which of the two was used.
class FunctionCache : public ContainerTest
{
protected:
    void SetUp() override
    {
        addBase();
        QString msg;
        ASSERT_TRUE(container().LoadAllSubAppConfigs(msg)) << msg.toStdString();
    }

    // Loads the base application's functions afresh (as a new start does).
    std::vector<TFuncConfig> load()
    {
        std::vector<TFuncConfig> funcs;
        QString msg;
        EXPECT_TRUE(container().LoadFuncConfigs(QStringLiteral("01"), funcFile(), funcs, msg))
            << msg.toStdString();
        return funcs;
    }

    QString funcFile() const { return install.file(QStringLiteral("Func.xml")); }
    QString cacheFile() const { return install.file(QStringLiteral("Func.pf")); }
};

TEST_F(FunctionCache, WrittenThenReusedThenRebuiltWhenTheSourceChanges)
{
    // The first load finds no usable cache, reads the two functions from the source and writes the
    // cache.
    ASSERT_EQ(load().size(), 2u);
    ASSERT_TRUE(QFileInfo::exists(cacheFile()));
    const QByteArray cache = KVTest::readFile(cacheFile());
    // The cache opens with a header: the 32 characters of the source's MD5, then its 14-character
    // time stamp. Both must match the source for the cache to be used.
    EXPECT_TRUE(cache.startsWith(GetFileMD5(funcFile()).toLatin1() +
                                 GetFileTimeStamp(funcFile()).toLatin1()));

    // A current cache is used as it is: the source is not read again.
    std::vector<TFuncConfig> changed = load();
    changed[0].display = QStringLiteral("来自缓存");
    // The altered list is saved under a header that matches the untouched source. The new display
    // text exists nowhere else, so seeing it after the next load proves that the cache was read.
    ASSERT_TRUE(
        KVTest::writeFile(cacheFile(), FuncConfigCache::BuildCacheText(funcFile(), changed)));
    EXPECT_EQ(load()[0].display, u"来自缓存");

    // Same bytes, other time: rebuilt from the source.
    QFile source(funcFile());
    // Opened for writing just so that the time can be set; the content and thus its MD5 stay the
    // same, and the time stamp alone makes the cache stale.
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    ASSERT_TRUE(source.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                   QFileDevice::FileModificationTime));
    source.close();
    // The text from the source is back, so the altered cache was dropped.
    EXPECT_EQ(load()[0].display, u"门户1");
    // Characters 32 to 45 are the time stamp, which the rebuild has brought up to date.
    EXPECT_TRUE(KVTest::readFile(cacheFile()).mid(32, 14) ==
                GetFileTimeStamp(funcFile()).toLatin1());

    // Other content: rebuilt, and the cache follows.
    ASSERT_TRUE(KVTest::writeFuncFile(funcFile(),
                                      {function(QStringLiteral("01-09"), QStringLiteral("新"))}));
    const std::vector<TFuncConfig> rebuilt = load();
    // Asserted first because the next line reads element 0.
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].funcCode, u"01-09");
    EXPECT_TRUE(KVTest::readFile(cacheFile()).startsWith(GetFileMD5(funcFile()).toLatin1()));

    // A cache that cannot be deciphered is rebuilt too.
    ASSERT_TRUE(KVTest::writeFile(cacheFile(), GetFileMD5(funcFile()).toLatin1() +
                                                   GetFileTimeStamp(funcFile()).toLatin1() + "ZZ"));
    EXPECT_EQ(load()[0].funcCode, u"01-09");
}

TEST_F(FunctionCache, DuplicateFunctionCodeFailsTheLoad)
{
    // Same code with two different names: the code alone decides what counts as a duplicate.
    ASSERT_TRUE(KVTest::writeFuncFile(funcFile(),
                                      {function(QStringLiteral("01-01"), QStringLiteral("a")),
                                       function(QStringLiteral("01-01"), QStringLiteral("b"))}));
    QString msg;
    // This call returns a status and not a bool, so compare it with the named value.
    EXPECT_EQ(container().LoadSubAppFuncConfigs(QStringLiteral("01"), msg),
              TAppContainer::FuncsFailed);
    EXPECT_TRUE(msg.startsWith(u"[70017015]")) << msg.toStdString();
    EXPECT_TRUE(msg.contains(u"01-01"));
    // A cache left behind would carry a matching header, and the next load could take it without
    // noticing the duplicate.
    EXPECT_FALSE(QFileInfo::exists(cacheFile()));
}

TEST_F(FunctionCache, MissingFunctionFileFails)
{
    // Removed before the first load, so there is no cache to fall back on either.
    QFile::remove(funcFile());
    std::vector<TFuncConfig> funcs;
    QString msg;
    EXPECT_FALSE(container().LoadFuncConfigs(QStringLiteral("01"), funcFile(), funcs, msg));
    // This message comes without a bracketed number, unlike the container's other errors in these
    // tests.
    EXPECT_TRUE(msg.startsWith(u"待解密文件不存在，请检查。"));
}

TEST_F(ContainerConfig, BusyGuardAdmitsOneRunAtATime)
{
    ASSERT_TRUE(TryEnterAppBusy());
    // The guard does not nest: a second attempt fails at once, even from the code that already
    // holds it.
    EXPECT_FALSE(TryEnterAppBusy());
    ASSERT_NE(CurrentSplashStatusWindow(), nullptr);
    // One leave matches one successful enter. The refused attempt needs none, as the next enter
    // shows by succeeding.
    LeaveAppBusy();
    EXPECT_TRUE(TryEnterAppBusy());
    // The guard is shared by the whole process, so it must be released before another test tries
    // it.
    LeaveAppBusy();
}

TEST(BannerRegistry, NamesAreUniqueWithoutRegardToCase)
{
    // Returns 1 when the name is added and 0 when it is taken. An entry without a creating
    // function is accepted too.
    EXPECT_EQ(InnerRegisterBannerClass({QStringLiteral("TTestBanner"), {}}), 1);
    EXPECT_EQ(
        InnerRegisterBannerClass({QStringLiteral("ttestbanner"), [](QWidget*) { return nullptr; }}),
        0);
    const TBannerClass* found = InnerGetBannerByType(QStringLiteral("TTESTBANNER"));
    ASSERT_NE(found, nullptr);
    // The first registration stands with its own spelling; the refused one has not replaced it.
    EXPECT_EQ(found->className, u"TTestBanner");
    EXPECT_EQ(InnerGetBannerByType(QStringLiteral("TOtherBanner")), nullptr);
}

TEST_F(ContainerConfig, DefaultSubApplication)
{
    // With the hidden base as the sole application, it still becomes the default, so there is
    // something to show.
    addApp(QStringLiteral("Base.app"), QStringLiteral("01"), QStringLiteral("P01"),
           QStringLiteral("门户"), {{QStringLiteral("VISIBLE"), QStringLiteral("false")}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    EXPECT_EQ(container().GetDefaultSubAppCode(), u"01");

    addApp(QStringLiteral("Hidden.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("隐"), {{QStringLiteral("VISIBLE"), QStringLiteral("false")}});
    addApp(QStringLiteral("Off.app"), QStringLiteral("03"), QStringLiteral("P03"),
           QStringLiteral("停"), {{QStringLiteral("ENABLE"), QStringLiteral("false")}});
    QStringList added;
    ASSERT_TRUE(container().LoadSubApps(added, msg)) << msg.toStdString();
    // The list holds what this call newly loaded, so 01 from the earlier load is not in it.
    EXPECT_EQ(added, (QStringList{QStringLiteral("02"), QStringLiteral("03")}));
    EXPECT_EQ(container().GetDefaultSubAppCode(), u"03"); // visible though not enabled

    addApp(QStringLiteral("On.app"), QStringLiteral("04"), QStringLiteral("P04"),
           QStringLiteral("开"));
    ASSERT_TRUE(container().LoadSubApps(added, msg));
    // An application that is both visible and enabled comes before 03, which is merely visible.
    EXPECT_EQ(container().GetDefaultSubAppCode(), u"04");
    // A chosen micro portal outranks the other rules: 02 becomes the default although it is
    // hidden. An empty code is refused.
    EXPECT_TRUE(container().SelectMicroPortal(QStringLiteral("02")));
    EXPECT_EQ(container().GetDefaultSubAppCode(), u"02");
    EXPECT_FALSE(container().SelectMicroPortal(QString()));
}

TEST_F(ContainerConfig, SubApplicationWithoutDatabaseNeedsNone)
{
    addBase();
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    // An application that has no database counts as opened, whereas an unknown code is an error
    // with its own message.
    EXPECT_TRUE(container().OpenSubAppDatabase(QStringLiteral("01"), msg));
    EXPECT_FALSE(container().OpenSubAppDatabase(QStringLiteral("99"), msg));
    EXPECT_EQ(msg, u"[70017034]没有找到子系统信息！");
}

TEST_F(ContainerConfig, FrameVersionComparesVersionNumbers)
{
    // The numbers are chosen so that comparing text would go wrong: 1.10.0 sorts before 1.9.5 as
    // text, but 10 is greater than 9 as a number.
    addApp(QStringLiteral("Base.app"), QStringLiteral("01"), QStringLiteral("P01"),
           QStringLiteral("门户"), {{QStringLiteral("VERSION"), QStringLiteral("1.10.0")}});
    addApp(QStringLiteral("New.app"), QStringLiteral("02"), QStringLiteral("P02"),
           QStringLiteral("新"), {{QStringLiteral("FRAMELOWVERSION"), QStringLiteral(" 1.9.5 ")}});
    // Needs 1.10.1 while the base has 1.10.0, so the last part decides and the check fails.
    addApp(QStringLiteral("Newer.app"), QStringLiteral("03"), QStringLiteral("P03"),
           QStringLiteral("更新"), {{QStringLiteral("FRAMELOWVERSION"), QStringLiteral("1.10.1")}});
    QString msg;
    ASSERT_TRUE(container().LoadAllSubAppConfigs(msg));
    QString own, required, current;
    EXPECT_TRUE(container().CheckFrameVersion(QStringLiteral("02"), own, required, current));
    // The blanks around the required version are gone. Both texts are checked now because the next
    // call reuses the same variables.
    EXPECT_EQ(required, u"1.9.5");
    EXPECT_EQ(current, u"1.10.0");
    EXPECT_FALSE(container().CheckFrameVersion(QStringLiteral("03"), own, required, current));
    // An empty or unknown code fails the check; it does not pass for lack of a requirement.
    EXPECT_FALSE(container().CheckFrameVersion(QString(), own, required, current));
    EXPECT_FALSE(container().CheckFrameVersion(QStringLiteral("99"), own, required, current));
}

} // namespace
