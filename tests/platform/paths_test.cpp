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

    EXPECT_TRUE(KVPaths::isInside(dir.filePath("a/b"), dir.path()));
    EXPECT_FALSE(KVPaths::isInside(dir.filePath("a/../../x"), dir.path()));
    EXPECT_FALSE(KVPaths::isInside(dir.path() + "x/file", dir.path()));
}
