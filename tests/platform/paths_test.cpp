#include "platform/KVPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Paths, ConfigurationPathsMapToLocalOnes)
{
    QTemporaryDir drives;
    qputenv("KVPORTAL_DRIVES", drives.path().toUtf8());
    const QString d = drives.path();
    struct
    {
        const char* configured;
        QString expected;
    } cases[] = {
        {"C:\\Program Files\\KV\\a.db", d + "/C/Program Files/KV/a.db"},
        {"d:/data", d + "/D/data"},
        {"AppComs\\Main\\KVCommon.ini", "/base/AppComs/Main/KVCommon.ini"},
        {"..\\x\\..\\y", "/y"},
        {"/abs/path", "/abs/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVPaths::toLocalForm(c.configured, "/base"), c.expected) << c.configured;
    qunsetenv("KVPORTAL_DRIVES");
}

TEST(Paths, MissingNamesAreMatchedIgnoringCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("AppComs/Main");
    QFile f(dir.filePath("AppComs/Main/KVCommon.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(KVPaths::fromConfig("APPCOMS\\main\\kvcommon.INI", dir.path()),
              dir.filePath("AppComs/Main/KVCommon.ini"));
    EXPECT_EQ(KVPaths::fromConfig("appcoms\\main\\missing.ini", dir.path()),
              dir.filePath("appcoms/main/missing.ini"));
}

TEST(Paths, LibraryAndProgramNames)
{
    EXPECT_EQ(KVPaths::libraryFileName("Modules\\KVModules.dll"), "Modules/KVModules.so");
    EXPECT_EQ(KVPaths::libraryFileName("ZEDIZoz.DLL"), "ZEDIZoz.so");
    EXPECT_EQ(KVPaths::programFileName("KVDataMgrTools.exe"), "KVDataMgrTools");
    EXPECT_EQ(KVPaths::programFileName("tool"), "tool");
}

TEST(Paths, InstallRootAndContainment)
{
    QTemporaryDir dir;
    const QString before = KVPaths::installRoot();
    const QByteArray home = qgetenv("KVPORTAL_HOME");
    KVPaths::setInstallRoot(QString());
    qputenv("KVPORTAL_HOME", dir.path().toUtf8());
    EXPECT_EQ(KVPaths::installRoot(), dir.path() + "/");
    KVPaths::setInstallRoot("/elsewhere");
    EXPECT_EQ(KVPaths::installRoot(), "/elsewhere/");
    qputenv("KVPORTAL_HOME", home);
    KVPaths::setInstallRoot(before);
}

TEST(Paths, ContainmentComparesWholeResolvedComponents)
{
    QTemporaryDir dir;
    const QString t = dir.path();
    QDir(t).mkpath("portal/Apps/Sub");
    QDir(t).mkpath("portal/Apps/Sub2");
    QDir(t).mkpath("portal2");
    QDir(t).mkpath("outside");
    ASSERT_TRUE(QFile::link(t + "/outside", t + "/portal/out"));
    ASSERT_TRUE(QFile::link(t + "/portal/Apps", t + "/portal/in"));
    ASSERT_TRUE(QFile::link(t + "/portal", t + "/alias"));
    ASSERT_TRUE(QFile::link(t + "/outside/new.txt", t + "/portal/dangling"));
    ASSERT_TRUE(QFile::link("../outside", t + "/portal/relative-out"));
    struct
    {
        QString path;
        QString folder;
        bool inside;
    } cases[] = {
        {t + "/portal", t + "/portal", true},
        {t + "/portal/not/yet/there.txt", t + "/portal/", true},
        {t + "/portal2/file", t + "/portal", false},
        {t + "/portal2", t + "/portal", false},
        {t + "/portal/Apps/Sub2/x.so", t + "/portal/Apps/Sub", false},
        {t + "/portal/Apps/Sub/x.so", t + "/portal/Apps/Sub", true},
        {t + "/portal/a/../../outside", t + "/portal", false},
        {t + "/portal/../portal/x", t + "/portal", true},
        {t + "/portal/out/file", t + "/portal", false},
        {t + "/portal/relative-out/file", t + "/portal", false},
        // ".." leaves the link's target, not the link.
        {t + "/portal/out/../portal2", t + "/portal", false},
        {t + "/portal/dangling", t + "/portal", false},
        {t + "/portal/in/Sub/x.so", t + "/portal/Apps", true},
        {t + "/alias/Apps/x", t + "/portal", true},
        {t + "/portal/Apps/x", t + "/alias", true},
        {"/etc/passwd", t + "/portal", false},
        {"", t + "/portal", false},
        {t + "/portal/x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVPaths::isInside(c.path, c.folder), c.inside)
            << c.path.toStdString() << " in " << c.folder.toStdString();
}
