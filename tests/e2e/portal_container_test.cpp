// The portal's start on real installation trees reaches its application container: the
// configuration is read, the run environment written, and with a micro portal the function
// configurations of the sub-applications are loaded (their caches appear).
#include "KVTestSupport.h"
#include "SubAppFiles.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PortalContainer : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (portal.state() != QProcess::NotRunning) {
            portal.kill();
            portal.waitForFinished();
        }
    }

    void start(const QString& commandLine)
    {
        ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", install.root());
        env.insert("KVPORTAL_RUNTIME_DIR", runtime.path());
        env.insert("KVPORTAL_DRIVES", drives.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        portal.setProcessEnvironment(env);
        portal.start(KVTest::buildTree() + "KVPortalnew", {commandLine});
        ASSERT_TRUE(portal.waitForStarted());
    }

    QString runEnv(const char* key) const
    {
        return IniFile::read(install.file("RunEnvironment.ini"), "RunEnv",
                             QString::fromLatin1(key));
    }

    KVTest::TempInstallation install;
    QTemporaryDir runtime;
    QTemporaryDir drives;
    QProcess portal;
};

TEST_F(PortalContainer, StartWithoutMicroPortalReadsTheContainerWritesTheRunEnvironmentAndEnds)
{
    ASSERT_TRUE(QFile::remove(install.file("AppComs/Main/Home.app")));
    start("FrameCode=A02");
    ASSERT_TRUE(portal.waitForFinished(60000));
    EXPECT_EQ(portal.exitCode(), 0) << portal.readAllStandardError().toStdString();
    EXPECT_EQ(runEnv("cpxllx"), u"A02");
    EXPECT_TRUE(runEnv("MainMicroSubAppPath").isEmpty());
    EXPECT_EQ(
        IniFile::read(drives.path() + "/C/Quenzor/Common/InstallPath.ini", "HZYT31", "RunPath"),
        install.root());
    // No micro portal: the start ends before the function configurations.
    EXPECT_FALSE(QFileInfo::exists(install.file("AppComs/Main/KVPortalFunc.pf")));
}

TEST_F(PortalContainer, MicroPortalStartLoadsEveryFunctionConfiguration)
{
    const KVTest::XmlFields function{{"CODE", "02-01"}, {"FUNC_NAME", "首页"}, {"ENABLE", "true"}};
    ASSERT_TRUE(KVTest::writeAppFile(install.file("AppComs/Main/Home.app"),
                                     {{"SUBAPPCODE", "02"},
                                      {"PRODUCTCODE", "07620200010000"},
                                      {"SUBAPPNAME", "首页"},
                                      {"ROOTPATH", "Apps\\Home"},
                                      {"MICROPORTAL", "true"},
                                      {"ENABLE", "true"},
                                      {"VISIBLE", "true"},
                                      {"FUNCONFIG", "Func.xml"},
                                      {"MENUCONFIG", "Menu.xml"}}));
    ASSERT_TRUE(KVTest::writeFuncFile(install.file("Apps/Home/Func.xml"), {function}));
    ASSERT_TRUE(KVTest::writeMenuFile(install.file("Apps/Home/Menu.xml"), {{{"CODE", "02-01"}}}));

    start("FrameCode=A01");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(install.file("Apps/Home/Func.pf")), 60000);
    EXPECT_TRUE(QFileInfo::exists(install.file("AppComs/Main/KVPortalFunc.pf")));
    EXPECT_EQ(runEnv("MainMicroSubAppPath"), u"Apps\\Home\\");
    EXPECT_EQ(portal.state(), QProcess::Running);
}

} // namespace
