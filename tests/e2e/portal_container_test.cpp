// The portal's start on real installation trees reaches its application container: the
// configuration is read, the run environment written, and with a micro portal the function
// configurations of the sub-applications are loaded (their caches appear).
#include "KVTestSupport.h"
#include "SubAppFiles.h"
#include "platform/IniFile.h"

#include <QDir>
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

    // The micro portal "Home" (02), its functions in Apps/Home/Func.xml, its menus in
    // Apps/Home/Menu.xml.
    bool writeMicroPortal() const
    {
        return KVTest::writeAppFile(install.file("AppComs/Main/Home.app"),
                                    {{"SUBAPPCODE", "02"},
                                     {"PRODUCTCODE", "07620200010000"},
                                     {"SUBAPPNAME", "首页"},
                                     {"ROOTPATH", "Apps\\Home"},
                                     {"MICROPORTAL", "true"},
                                     {"ENABLE", "true"},
                                     {"VISIBLE", "true"},
                                     {"FUNCONFIG", "Func.xml"},
                                     {"MENUCONFIG", "Menu.xml"}});
    }

    // Every log file of the installation, as one text.
    QString logs() const
    {
        QString text;
        for (const QFileInfo& log : QDir(install.file("Log")).entryInfoList(QDir::Files))
            text += QString::fromUtf8(KVTest::readFile(log.filePath()));
        return text;
    }

    // Starts the portal with the micro portal's menu file nested a hundred thousand deep in
    // elements of that name.
    void startWithDeepMenuFile(const QByteArray& name)
    {
        ASSERT_TRUE(writeMicroPortal());
        ASSERT_TRUE(KVTest::writeFuncFile(install.file("Apps/Home/Func.xml"),
                                          {{{"CODE", "02-01"}, {"FUNC_NAME", "首页"}}}));
        const int depth = 100000;
        ASSERT_TRUE(
            KVTest::writeEncryptedXml(install.file("Apps/Home/Menu.xml"),
                                      "<?xml version=\"1.0\" encoding=\"GBK\"?><MENUCONFIG>" +
                                          ('<' + name + '>').repeated(depth) +
                                          ("</" + name + '>').repeated(depth) + "</MENUCONFIG>"));
        start("FrameCode=A01");
    }

    QString deepMenuRefusal() const
    {
        return QFileInfo(install.file("Apps/Home/Menu.xml")).absoluteFilePath() +
               QStringLiteral("嵌套超过64层");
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
    ASSERT_TRUE(writeMicroPortal());
    ASSERT_TRUE(KVTest::writeFuncFile(install.file("Apps/Home/Func.xml"), {function}));
    ASSERT_TRUE(KVTest::writeMenuFile(install.file("Apps/Home/Menu.xml"), {{{"CODE", "02-01"}}}));

    start("FrameCode=A01");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return QFileInfo::exists(install.file("Apps/Home/Func.pf")); }, 60000));
    EXPECT_TRUE(QFileInfo::exists(install.file("AppComs/Main/KVPortalFunc.pf")));
    EXPECT_EQ(runEnv("MainMicroSubAppPath"), u"Apps\\Home\\");
    EXPECT_EQ(portal.state(), QProcess::Running);
}

// A sub-application's menu file (menu files come with app-centre packages) nested a hundred
// thousand deep: the start refuses it by its name as it does any unreadable menu file, instead
// of spending minutes in the parser.
TEST_F(PortalContainer, ADeepMenuFileIsRefusedByName)
{
    startWithDeepMenuFile("POSTTION");
    EXPECT_TRUE(KVTest::waitWhileRunning(
        portal, [&] { return logs().contains(deepMenuRefusal()); }, 60000));
}

// The same with its elements named with a prefix that no declaration names, which the document
// parser reads all the same.
TEST_F(PortalContainer, ADeepMenuFileOfPrefixedNamesIsRefusedByName)
{
    startWithDeepMenuFile("x:POSTTION");
    EXPECT_TRUE(KVTest::waitWhileRunning(
        portal, [&] { return logs().contains(deepMenuRefusal()); }, 60000));
}

} // namespace
