// Configuration files of external systems, their registration files and the shared helpers.
#include "ExternalFixtures.h"

#include "core/Gbk.h"
#include "external/f_3rdPartAppInfo.h"
#include "external/f_3rdPartUnit.h"
#include "platform/IniFile.h"
#include "platform/KVRegistry.h"
#include "runtime/KVConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace config_test {

using namespace ExternalTest;

namespace {

// The file name is fixed, so each call replaces the configuration written before it, and a test
// that needs two configurations has to load the first before writing the second. The text is
// stored as GBK, which lets the Chinese names in the tests pass through the same encoding the
// loader reads. The path is returned because some error messages contain it.
QString writeConfig(const QString& xml)
{
    const QString file = KVRuntime::GetAppPath() + QStringLiteral("cfg/A13rdPartCfg.xml");
    KVTest::writeFile(file, Gbk::encode(xml));
    return file;
}

// Writes the XML and loads it into a fresh object. It checks with EXPECT because a gtest ASSERT
// can only return from a void function; the object is therefore returned even when the result is
// not the expected one, and the checks after it still run. The loader's message is printed with
// the failure.
T3rdPartConfig loaded(const QString& xml, bool expectOk = true)
{
    T3rdPartConfig config;
    QString message;
    EXPECT_EQ(config.LoadFromFile(writeConfig(xml), message), expectOk) << message.toStdString();
    return config;
}

} // namespace

TEST(ExternalConfig, BareSysinfoLoadsTheDefaults)
{
    Installation install(false);
    // An empty sysinfo element is enough for a successful load, while a bare root without it is
    // refused, as BrokenSectionsFailWithTheirMessages shows.
    const T3rdPartConfig c = loaded(QStringLiteral("<root><sysinfo/></root>"));
    EXPECT_EQ(c.visittype, 10);
    EXPECT_EQ(c.webmode, 0);
    EXPECT_TRUE(c.absolutepath);
    EXPECT_TRUE(c.loginsetting);
    EXPECT_EQ(c.startdelay, 500);
    EXPECT_FALSE(c.BringToFront);
    EXPECT_EQ(c.SysLoginStepCount(), 0);
    EXPECT_FALSE(c.HasWebLoginActions());
}

TEST(ExternalConfig, LooseValuesReadAsTheFileFormatSays)
{
    Installation install(false);
    struct Case
    {
        const char* sysinfo;
        bool loginsetting, bringToFront, absolutepath;
    };
    // The three flags do not share one rule for odd text. "maybe" leaves loginsetting true and
    // "yes" leaves BringToFront false, which are their defaults. For BringToFront any of "True",
    // "-1" and "7" counts as true. absolutepath is not judged by its numeric value: "00" still
    // reads as true and only "0" turns it off here.
    const Case cases[] = {
        {"<loginsetting>maybe</loginsetting><BringToFront>yes</BringToFront>", true, false, true},
        {"<loginsetting>False</loginsetting><BringToFront>-1</BringToFront>", false, true, true},
        {"<BringToFront>True</BringToFront><absolutepath>00</absolutepath>", true, true, true},
        {"<BringToFront>7</BringToFront><absolutepath>0</absolutepath>", true, true, false},
    };
    for (const Case& c : cases) {
        // Each row gets a new object, so a flag set by one row cannot carry over into the next.
        const T3rdPartConfig config = loaded(ConfigXml(QString::fromUtf8(c.sysinfo)));
        EXPECT_EQ(config.loginsetting, c.loginsetting) << c.sysinfo;
        EXPECT_EQ(config.BringToFront, c.bringToFront) << c.sysinfo;
        EXPECT_EQ(config.absolutepath, c.absolutepath) << c.sysinfo;
    }
}

TEST(ExternalConfig, BrokenSectionsFailWithTheirMessages)
{
    Installation install(false);
    T3rdPartConfig config;
    QString message;
    // This config object is reused for all four failures, so each load has to replace the message
    // left by the one before.
    ASSERT_FALSE(
        config.LoadFromFile(KVRuntime::GetAppPath() + QStringLiteral("none.xml"), message));
    EXPECT_EQ(message, QStringLiteral("配置文件不存在。"));
    ASSERT_FALSE(config.LoadFromFile(writeConfig(QStringLiteral("<root/>")), message));
    EXPECT_EQ(message, QStringLiteral("配置文件格式不正确。"));

    // The type "x" of the second parameter is not a number, and that fails the whole load. The
    // path is kept because the message quotes it; only the start is compared, leaving the detail
    // after the colon free to change.
    const QString file = writeConfig(ConfigXml(
        QString(), QStringLiteral("<loginparms><otherparm1 type=\"0\"/><otherparm2 type=\"x\"/>"
                                  "</loginparms>")));
    ASSERT_FALSE(config.LoadFromFile(file, message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("解析文件") + file + QStringLiteral("出错：")));

    // The count announces three windows but two children follow, and the second has neither
    // winname nor classname. The message names the section instead of the file.
    ASSERT_FALSE(config.LoadFromFile(
        writeConfig(ConfigXml(QString(), QStringLiteral("<tagwndlist count=\"3\"><a winname=\"w\" "
                                                        "classname=\"c\"/><b/></tagwndlist>"))),
        message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("解析节点[tagwndlist]出错：")));
}

TEST(ExternalConfig, ACodeThatIsNoPlainNameLoadsNothing)
{
    Installation install(false);
    QTemporaryDir outside;
    // A configuration planted where "AppModules/<code>/AppComs/<code>3rdPartCfg.xml" leads for a
    // code that climbs out of the installation.
    const QString modules = KVRuntime::GetAppPath() + QStringLiteral("AppModules");
    ASSERT_TRUE(QDir().mkpath(modules));
    // Both folders must exist, because a path with ".." is walked folder by folder when it is
    // opened. Without them the load could fail merely for a missing folder, and the refusal of the
    // code would not be tested.
    ASSERT_TRUE(QDir().mkpath(outside.filePath(QStringLiteral("p/AppComs"))));
    const QString code = QDir(modules).relativeFilePath(outside.filePath(QStringLiteral("p")));
    // If the code did not climb, the planted file would lie inside the installation and the checks
    // below would prove nothing.
    ASSERT_TRUE(code.startsWith(QStringLiteral("../")));
    // The code appears twice in the path, once as folder and once as file name prefix, so its ".."
    // parts apply twice. cleanPath folds them to give the real place for the file.
    const QString planted = QDir::cleanPath(modules + u'/' + code + QStringLiteral("/AppComs/") +
                                            code + QStringLiteral("3rdPartCfg.xml"));
    KVTest::writeFile(planted,
                      Gbk::encode(ConfigXml(QStringLiteral("<apppartname>外</apppartname>"))));
    T3rdPartConfig config;
    QString message;
    EXPECT_FALSE(config.LoadByAppCode(code, message));
    // An empty name shows that nothing of the planted file was taken over, beyond the call merely
    // returning false.
    EXPECT_TRUE(config.apppartname.isEmpty());
    EXPECT_EQ(message, QStringLiteral("第三方系统编码[%1]无效。").arg(code));
}

TEST(ExternalConfig, StepsAndActionsAreReadByNumberAndCaption)
{
    Installation install(false);
    // The steps are deliberately incomplete: tagwndinit announces two but holds only step2. The
    // second action is escaped twice, so the XML parser turns "&amp;amp;" into "&amp;" and a
    // further unescaping is needed to reach "&".
    T3rdPartConfig c = loaded(ConfigXml(
        QStringLiteral("<webloginactions><a caption=\"Card\" action=\"/c\" url=\"u1\"/>"
                       "<b caption=\"Pwd\" action=\"/p&amp;amp;q\"/></webloginactions>"),
        QStringLiteral(
            "<tagwndinit count=\"2\"><step2><wndcap winname=\"登录\" classname=\"TLogin\"/>"
            "<delay>70000</delay></step2></tagwndinit>"
            "<syslogin count=\"1\"><step1 cmdidex=\"3\" xpos=\"5\"><wndcap winname=\"W\" "
            "classname=\"C\"/><chwndclass>Edit</chwndclass><chwnddepth>300</chwnddepth>"
            "</step1></syslogin>")));
    // The count sets the size and the number in the element name sets the slot. The absent step1
    // leaves an empty entry at index 0, and step2 lands at index 1 instead of moving up.
    ASSERT_EQ(c.tagwndInitSteps.size(), 2);
    EXPECT_TRUE(c.tagwndInitSteps[0].winname.isEmpty());
    EXPECT_EQ(c.tagwndInitSteps[0].delay, 0);
    EXPECT_EQ(c.tagwndInitSteps[1].winname, QStringLiteral("登录"));
    // 70000 - 65536 = 4464 is the delay that remains.
    EXPECT_EQ(c.tagwndInitSteps[1].delay, quint16(70000)); // kept to the field's 16 bits
    const TSysLoginStep s = c.GetSysLoginStep(0);
    EXPECT_EQ(s.cmdidex, 3);
    EXPECT_EQ(s.xpos, 5);
    // The depth has 8 bits, so 300 - 256 = 44 remains.
    EXPECT_EQ(s.chwnddepth, quint8(300));
    // Neither this index nor inputType is given in the XML; both start at 1, not 0.
    EXPECT_EQ(s.chwndclassindex, 1);
    EXPECT_EQ(s.inputType, 1);
    // An empty caption gives the first action. A caption is matched without regard to case, so
    // "pwd" finds "Pwd", and an unknown one yields an empty text.
    EXPECT_EQ(c.webLoginAction.GetAction(QString()), QStringLiteral("/c"));
    EXPECT_EQ(c.webLoginAction.GetAction(QStringLiteral("pwd")), QStringLiteral("/p&q"));
    EXPECT_TRUE(c.webLoginAction.GetUrl(QStringLiteral("none")).isEmpty());

    QString message;
    // Loading into the same object again must clear the web actions of the earlier file, or
    // captions of one system would show up in another.
    ASSERT_TRUE(c.LoadFromFile(writeConfig(ConfigXml(QString())), message));
    EXPECT_TRUE(c.webLoginAction.captions.isEmpty() && c.webLoginAction.urls.isEmpty());
}

TEST(ExternalConfig, TemplateRoundTripsEscapedTextsAndRaisesShortDelays)
{
    Installation install(false);
    T3rdPartConfig c;
    c.code = QStringLiteral("B7");
    // The texts hold the characters XML reserves, and a backslash and an apostrophe in the path,
    // so a missing or doubled escape changes what is read back.
    c.apppartname = QStringLiteral("税务&申报 <\"新\">");
    c.entrypath = QStringLiteral("C:\\Prog\\app's.exe");
    c.info = QStringLiteral("第一行<b>#13第二行&");
    c.SetOtherParm(1, {QStringLiteral("区&号"), QStringLiteral("9"), 2, QStringLiteral("v\"1")});
    // Delays below 500 are raised when the template is written: 300 comes back as 500, while 800
    // is kept.
    for (const auto& [delay, written] : {std::pair{300, 500}, std::pair{800, 800}}) {
        c.startdelay = delay;
        QString error;
        ASSERT_TRUE(c.Write3rdPartCfgTemplate(&error)) << error.toStdString();
        const QByteArray bytes = KVTest::readFile(c.TemplateFileName());
        // The raw bytes are checked as well as the values read back, since a writer and a reader
        // sharing the same mistake would still agree with each other.
        EXPECT_TRUE(bytes.contains(Gbk::encode(QStringLiteral("税务&amp;申报"))));
        // Lines end in CR LF, but nothing follows the closing root tag.
        EXPECT_TRUE(bytes.contains("\r\n</root>") && !bytes.endsWith("\r\n"));
        T3rdPartConfig back;
        QString message;
        ASSERT_TRUE(back.LoadFromFile(c.TemplateFileName(), message)) << message.toStdString();
        EXPECT_EQ(back.apppartname, c.apppartname);
        EXPECT_EQ(back.entrypath, c.entrypath);
        EXPECT_EQ(back.startdelay, written);
        EXPECT_EQ(back.GetOtherParm(1).name, QStringLiteral("区&号"));
        EXPECT_EQ(back.GetOtherParm(1).type, 2);
        EXPECT_EQ(back.GetOtherParm(1).value, QStringLiteral("v\"1"));
        // The temporary copy next to the target must be gone after a successful write.
        EXPECT_FALSE(QFileInfo::exists(c.TemplateFileName() + QStringLiteral(".~tm")));
    }
}

TEST(ExternalConfig, SaveUpdatesOnlyTheElementsTheFilesHold)
{
    Installation install(false);
    T3rdPartConfig c;
    c.code = QStringLiteral("C3");
    c.apppartname = QStringLiteral("旧名");
    QString error;
    // Both files have to exist before the save, which updates them and does not create them; the
    // last case below shows the refusal when the configuration is absent.
    ASSERT_TRUE(c.Write3rdPartCfgTemplate(&error));
    ASSERT_TRUE(WriteSubAppTrd(c, nullptr, &error));
    c.apppartname = QStringLiteral("新名&");
    c.runparams = QStringLiteral("-a 1");
    c.loginsetting = false;
    c.SetOtherParm(0, {QStringLiteral("n"), QString(), 1, QString()});
    QString message;
    ASSERT_TRUE(c.Save3rdPartCfg(message)) << message.toStdString();

    T3rdPartConfig back;
    back.code = c.code;
    ASSERT_TRUE(back.LoadFromFile(c.TemplateFileName(), message));
    EXPECT_EQ(back.apppartname, QStringLiteral("新名&"));
    EXPECT_EQ(back.runparams, QStringLiteral("-a 1"));
    EXPECT_FALSE(back.loginsetting);
    EXPECT_EQ(back.GetOtherParm(0).type, 1);
    // The template holds no such section, and saving must not add one.
    EXPECT_FALSE(KVTest::readFile(c.TemplateFileName()).contains("webloginactions"));
    T3rdAppInfo info;
    ASSERT_TRUE(Load3rdAppInfo(RegistrationFile(c.code), message, info));
    EXPECT_EQ(info.name, QStringLiteral("新名&"));
    EXPECT_EQ(info.rootPath, QStringLiteral("AppModules/C3Trd/"));
    EXPECT_TRUE(info.enabled && info.visible);

    // A registration that cannot be written (a folder stands where its new copy goes) fails
    // the save and says so.
    ASSERT_TRUE(QDir().mkpath(RegistrationFile(c.code) + QStringLiteral(".~tm")));
    c.apppartname = QStringLiteral("第三个名字");
    EXPECT_FALSE(c.Save3rdPartCfg(message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("修改文件"))) << message.toStdString();
    // The failed save leaves the registration with the name from the last successful one.
    ASSERT_TRUE(Load3rdAppInfo(RegistrationFile(c.code), message, info));
    EXPECT_EQ(info.name, QStringLiteral("新名&"));
    // So does a configuration file that cannot be written; what it held stays.
    ASSERT_TRUE(QDir(RegistrationFile(c.code) + QStringLiteral(".~tm")).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(c.TemplateFileName() + QStringLiteral(".~tm")));
    c.runparams = QStringLiteral("-b 2");
    EXPECT_FALSE(c.Save3rdPartCfg(message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("修改文件"))) << message.toStdString();
    ASSERT_TRUE(back.LoadFromFile(c.TemplateFileName(), message));
    EXPECT_EQ(back.runparams, QStringLiteral("-a 1"));

    T3rdPartConfig missing;
    missing.code = QStringLiteral("Z9");
    EXPECT_FALSE(missing.Save3rdPartCfg(message));
    EXPECT_EQ(message, QStringLiteral("配置文件不存在。"));
}

TEST(ExternalConfig, TheRegistrationTakesTheIconTheProgramsDesktopEntryNames)
{
    // This has to come before the entries path is built, since that path starts from
    // XDG_DATA_HOME.
    KVTest::PrivateHome home;
    Installation install(false);
    const QString folder = install.file(QStringLiteral("opt/tool/"));
    KVTest::writeFile(folder + QStringLiteral("bin/tool"), "#!/bin/sh\n");
    // One solid colour survives scaling unchanged, so the centre pixel of the 48 by 48 icon
    // identifies the picture it was made from.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(folder + QStringLiteral("tool.png")));
    const QString entries =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/");
    // A second entry for another program makes sure the match goes by the Exec line and does not
    // take just any entry.
    KVTest::writeFile(entries + QStringLiteral("other.desktop"),
                      "[Desktop Entry]\nType=Application\nExec=/bin/true\nIcon=other\n");
    // The program path is quoted and followed by the field code %F, so both must be stripped
    // before it can be compared with the program.
    KVTest::writeFile(entries + QStringLiteral("tool.desktop"),
                      ("[Desktop Entry]\nType=Application\nName=Tool\nExec=\"" + folder +
                       "bin/tool\" %F\nIcon=" + folder + "tool.png\n")
                          .toUtf8());

    // The program is named inside its folder; its icon is saved into the system's folder.
    T3rdPartConfig c;
    c.code = QStringLiteral("C4");
    c.apppartname = QStringLiteral("工具");
    c.apppath = folder;
    c.entrypath = QStringLiteral("bin/tool");
    QString error;
    ASSERT_TRUE(WriteSubAppTrd(c, nullptr, &error)) << error.toStdString();
    // The registration stores the path with a backslash, while the file on disk is reached with a
    // slash.
    EXPECT_TRUE(KVTest::readFile(RegistrationFile(c.code)).contains("<ICON>Image\\trd.ico</ICON>"));
    const QImage icon(SystemRootFolder(c.code) + QStringLiteral("Image/trd.ico"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(icon.pixelColor(24, 24), QColor(200, 30, 30));

    // The search's picture already in the system's folder: the program's icon instead.
    T3rdSearchOrigin origin;
    origin.buttonImage = QStringLiteral("Images/tool.png");
    ASSERT_TRUE(QDir().mkpath(AppFolder() + QStringLiteral("Images")));
    ASSERT_TRUE(picture.save(AppFolder() + origin.buttonImage));
    c.code = QStringLiteral("C5");
    ASSERT_TRUE(QDir().mkpath(SystemRootFolder(c.code) + QStringLiteral("Image")));
    // A picture of the same name is put in place beforehand under a new code, so the icon of the
    // C4 case cannot influence the result.
    ASSERT_TRUE(picture.save(SystemRootFolder(c.code) + QStringLiteral("Image/tool.png")));
    ASSERT_TRUE(WriteSubAppTrd(c, &origin, &error)) << error.toStdString();
    EXPECT_TRUE(KVTest::readFile(RegistrationFile(c.code)).contains("<ICON>Image\\trd.ico</ICON>"));
}

TEST(ExternalConfig, RegistrationListKeepsTheLimitAndReportsBadFiles)
{
    Installation install(false);
    // Writes a minimal registration. The two-argument arg() fills both places of %1 in one pass.
    const auto trd = [](const QString& code, bool enabled) {
        KVTest::writeFile(RegistrationFile(code),
                          QStringLiteral("<SUBAPP><SUBAPPCODE>%1</SUBAPPCODE><ENABLE>%2</ENABLE>"
                                         "<ROOTPATH>AppModules\\%1Trd</ROOTPATH></SUBAPP>")
                              .arg(code, enabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                              .toUtf8());
    };
    // Twelve files are written, ten of them enabled. The list starts at B0 and still has eight
    // entries, so disabled systems are neither listed nor counted towards the limit.
    trd(QStringLiteral("A0"), false);
    trd(QStringLiteral("A1"), false);
    for (int i = 0; i < 10; ++i)
        trd(QStringLiteral("B%1").arg(i), true);
    T3rdAppInfoList list;
    QString message;
    ASSERT_TRUE(Load3rdAppList(list, message));
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.first().code, QStringLiteral("B0"));
    // The file holds "AppModules\B0Trd"; loading turns the backslash into a slash and adds the
    // closing one.
    EXPECT_EQ(list.first().rootPath, QStringLiteral("AppModules/B0Trd/"));
    // The limit of the settings, when it is a number.
    const struct
    {
        const char* setting;
        int count;
    } limits[] = {{"3", 3}, {" 5 ", 5}, {"many", 8}};
    for (const auto& row : limits) {
        SCOPED_TRACE(row.setting);
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                   QStringLiteral("MaxSupport3rdAppCount"),
                                   QString::fromUtf8(row.setting)));
        ASSERT_TRUE(Load3rdAppList(list, message));
        EXPECT_EQ(list.size(), row.count);
    }

    // One unreadable registration fails the whole load, although the others are fine, and the
    // message names the file at fault.
    KVTest::writeFile(RegistrationFile(QStringLiteral("B05")), "not xml <");
    EXPECT_FALSE(Load3rdAppList(list, message));
    EXPECT_EQ(message, QStringLiteral("加载第三方系统配置文件[%1]出错。")
                           .arg(RegistrationFile(QStringLiteral("B05"))));
}

TEST(ExternalConfig, RegistryPathsResolveToTheirValues)
{
    Installation install(false);
    ASSERT_TRUE(KVRegistry::writeString(KVRegistry::Root::LocalMachine,
                                        QStringLiteral("Software\\Tax"), QStringLiteral("Home"),
                                        QStringLiteral("/opt/tax")));
    // The last part of the path is the value's name and the parts before it are the key: "Home" is
    // looked up in "Software\Tax". The root name is accepted in lower case too.
    const T3rdPartConfig c = loaded(ConfigXml(
        QStringLiteral("<apppath>HKEY_LOCAL_MACHINE\\Software\\Tax\\Home</apppath>"
                       "<startpath>hkey_local_machine\\Software\\Tax\\Missing</startpath>")));
    // A backslash is appended to whatever was found, so a missing value gives a lone backslash and
    // not an empty path.
    EXPECT_EQ(c.apppath, QStringLiteral("/opt/tax\\"));
    EXPECT_EQ(c.startpath, QStringLiteral("\\"));
    // The HKEY_ prefix alone is not enough; the root must be a known one.
    EXPECT_FALSE(IsRegistryPath(QStringLiteral("HKEY_NONE\\x")));
}

TEST(ExternalConfig, SafeSaveNeverLeavesAHalfWrittenFile)
{
    Installation install(false);
    const QString folder = KVRuntime::GetAppPath() + QStringLiteral("safe/");
    const QString file = folder + QStringLiteral("a.xml");
    QString error;
    ASSERT_TRUE(SaveStrToFileSafe(file, QStringLiteral("旧"), &error));
    // The temporary file cannot be made: the old file stays as it was.
    QDir().mkpath(file + QStringLiteral(".~tm"));
    EXPECT_FALSE(SaveStrToFileSafe(file, QStringLiteral("新"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Gbk::decode(KVTest::readFile(file)), QStringLiteral("旧"));

    // A folder where the file should be cannot be replaced: the answer says so.
    QDir().mkpath(folder + QStringLiteral("b.xml"));
    EXPECT_FALSE(SaveStrToFileSafe(folder + QStringLiteral("b.xml"), QStringLiteral("x"), &error));
    // When the final replacement fails, the temporary file must be cleaned up.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("b.xml.~tm")));
}

TEST(ExternalConfig, SearchPathGainsTheFolderOnceAndLosesItAgain)
{
    // PATH belongs to the whole process, so it is put back at the end for the tests that follow.
    const QByteArray before = qgetenv("PATH");
    const struct
    {
        const char* path;
        const char* added;   // after adding /opt/kv/Modules twice
        const char* removed; // after removing it again
    } cases[] = {
        {"/usr/bin:/bin", "/usr/bin:/bin:/opt/kv/Modules", "/usr/bin:/bin"},
        {"/usr/bin:/opt/kv/Modules:/bin", "/usr/bin:/opt/kv/Modules:/bin", "/usr/bin:/bin"},
        {"", "/opt/kv/Modules", ""},
        {"/opt/kv/Modules2:/bin", "/opt/kv/Modules2:/bin:/opt/kv/Modules", "/opt/kv/Modules2:/bin"},
    };
    for (const auto& c : cases) {
        qputenv("PATH", c.path);
        AddToEnvPath(QStringLiteral("/opt/kv/Modules"));
        // The repeated call must leave the path as the first one made it.
        AddToEnvPath(QStringLiteral("/opt/kv/Modules"));
        EXPECT_EQ(qgetenv("PATH"), QByteArray(c.added)) << c.path;
        RemoveFromEnvPath(QStringLiteral("/opt/kv/Modules"));
        EXPECT_EQ(qgetenv("PATH"), QByteArray(c.removed)) << c.path;
    }
    qputenv("PATH", before);
}

TEST(ExternalConfig, FolderTreesAreRemovedWhole)
{
    Installation install(false);
    const QString folder = KVRuntime::GetAppPath() + QStringLiteral("tree/");
    KVTest::writeFile(folder + QStringLiteral("a/b/c.txt"), "x");
    EXPECT_TRUE(DeleteDirTree(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Deleting a folder that is already gone reports false, and listing it gives an empty list.
    EXPECT_FALSE(DeleteDirTree(folder));
    EXPECT_EQ(ListFiles(folder, QString()), QStringList());
}

} // namespace config_test
