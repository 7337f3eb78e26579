// The database connection file behind the connection window: read into the bag at start, the
// window's saved edits written back encrypted and read again after a restart, and a file that
// refuses the edits leaving both file and bag as they were.
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVSubApps.h"
#include "settings/f_DBConfig.h"
#include "settings/f_DBConnectionFile.h"
#include "startup/ConfigFileCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const QString AppCode = QStringLiteral("10000000000001");

class DBConnectionFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // VENDOR, PROVIDER and DATABACKUP_PATH are there to be found again after a save. The
        // second connection has no DETAILS at all and must still be read. The file has to be
        // written before start() loads it.
        writeConfig("<?xml version=\"1.0\" encoding=\"GBK\"?><DBCONFIG><DATABASES>"
                    "<DATABASE><DISPLAY>申报库</DISPLAY><NAME>SBCon</NAME><ENABLE>true</ENABLE>"
                    "<DBTYPE>MSSQLSERVER</DBTYPE><VENDOR>kept</VENDOR><DETAILS>"
                    "<PROVIDER>SQLOLEDB</PROVIDER><DATASOURCE>10.0.0.5</DATASOURCE>"
                    "<USERID>sa</USERID><PASSWORD>pw</PASSWORD></DETAILS></DATABASE>"
                    "<DATABASE><DISPLAY>本地库</DISPLAY><NAME>Local</NAME><DBTYPE>MSACCESS</DBTYPE>"
                    "</DATABASE></DATABASES><DATABACKUP_PATH>D:\\bak</DATABACKUP_PATH></DBCONFIG>");
        start();
    }
    void TearDown() override { SubApps::Clear(); }

    QString configFile() const { return installation.file("AppModules/A/AppComs/DB/A.dbc"); }
    void writeConfig(const QString& xml)
    {
        QString error;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(configFile()).absolutePath()));
        // The text is turned into GBK, as its XML declaration says, and then encrypted;
        // plainConfig() undoes the two steps in reverse. A failed ASSERT leaves just this helper,
        // not the test that called it.
        ASSERT_TRUE(FileEncrypt(configFile(), Gbk::encode(xml), error)) << qPrintable(error);
    }
    QString plainConfig() const
    {
        QByteArray plain;
        QString error;
        EXPECT_TRUE(FileDecrypt(configFile(), plain, error)) << qPrintable(error);
        return Gbk::decode(plain);
    }
    // What the portal does at start: register the application and read its connections.
    void start()
    {
        // Dropping the register first makes a second call work like a restart: what stored() finds
        // afterwards was read from the file, not kept in memory.
        SubApps::Clear();
        TSubAppInfo app;
        app.code = AppCode;
        app.shortCode = QStringLiteral("01001");
        app.name = QStringLiteral("申报");
        app.enabled = true;
        app.path = installation.file("AppModules/A/");
        // The path is given with backslashes and relative to app.path, and has to resolve to the
        // file configFile() names with forward slashes.
        app.dbConfig = QStringLiteral("AppComs\\DB\\A.dbc");
        SubApps::RegisterSubApp(app);
        QString error;
        // this-> is needed because the local variable app hides the member function of the same
        // name. The connections are loaded into the registered entry, not into the local copy.
        ASSERT_TRUE(LoadDBConnections(*this->app(), error)) << qPrintable(error);
    }
    const TSubAppInfo* app() const { return SubApps::GetpSubAppInfo(AppCode); }
    QString stored(const char* connection, const char* key) const
    {
        auto* bag = static_cast<TDataVO*>(
            app()->connections->getObjectParameter(QString::fromUtf8(connection)));
        return bag ? bag->getStringParameter(QString::fromUtf8(key)) : QStringLiteral("<none>");
    }
    // Edits the host and password of the first connection in the window and saves.
    void editAndSave(Tfrm_DBConfig& window)
    {
        window.show();
        // Two connections are not enough for child nodes, so the application's node shows the
        // first one, SBCon. Each setText below is followed by the exit handler, which makes the
        // text a pending edit.
        window.tvClick(window.tv->topLevelItem(0));
        window.edtip->setText(QStringLiteral(" 10.0.0.9 "));
        window.edtdbnameExit(window.edtip);
        window.edtdbname->setText(QStringLiteral("tax"));
        window.edtdbnameExit(window.edtdbname);
        window.edtpass->setText(QStringLiteral("新密码"));
        window.edtdbnameExit(window.edtpass);
        window.BtnSave->click();
    }

    KVTest::TempInstallation installation{false};
    // Being a member, it records from before SetUp onwards, so a count of one in a test also rules
    // out messages during the start.
    KVTest::MessageBoxRecorder boxes;
};

} // namespace

TEST_F(DBConnectionFileTest, FileFillsTheBagAndMissingOrBrokenFilesAreReported)
{
    EXPECT_EQ(stored("SBCon", "DISPLAY"), QStringLiteral("申报库"));
    EXPECT_EQ(stored("SBCon", "DATASOURCE"), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(stored("SBCon", "USERID"), QStringLiteral("sa"));
    // The file has no such element for SBCon; it reads as an empty value and not as an error.
    EXPECT_EQ(stored("SBCon", "INITIAL_CATALOG"), QString());
    EXPECT_EQ(stored("Local", "DBTYPE"), QStringLiteral("MSACCESS"));

    // Text that was never encrypted and a file of zero bytes must both be refused with a reason.
    // The connections read earlier stay as they were, as the check after the loop shows.
    for (const QByteArray& content : {QByteArray("plain, not encrypted"), QByteArray()}) {
        ASSERT_TRUE(KVTest::writeFile(configFile(), content));
        QString error;
        EXPECT_FALSE(LoadDBConnections(*app(), error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(stored("SBCon", "DATASOURCE"), QStringLiteral("10.0.0.5"));
    QFile::remove(configFile());
    QString error;
    EXPECT_FALSE(LoadDBConnections(*app(), error));
}

TEST_F(DBConnectionFileTest, SavedEditsAreInTheFileAndSurviveARestart)
{
    {
        Tfrm_DBConfig window;
        editAndSave(window);
        // A successful save closes the window. In the next test but one a refused save leaves it
        // open, so that the edits are not lost.
        EXPECT_FALSE(window.isVisible());
    }
    ASSERT_EQ(boxes.requests().size(), 1u) << "only the saved change is said";
    EXPECT_EQ(boxes.requests()[0].text,
              QStringLiteral("数据库参数保存成功，下次启动本系统时生效。"));
    const QString plain = plainConfig();
    EXPECT_TRUE(plain.contains(QStringLiteral("<VENDOR>kept</VENDOR>"))) << qPrintable(plain);
    EXPECT_TRUE(plain.contains(QStringLiteral("<PROVIDER>SQLOLEDB</PROVIDER>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("D:\\bak")));

    // Reading the file afresh proves that the edits were stored there. INITIAL_CATALOG was absent
    // before and had to be added, and the Chinese password has to survive GBK in both directions.
    start();
    EXPECT_EQ(stored("SBCon", "DATASOURCE"), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(stored("SBCon", "INITIAL_CATALOG"), QStringLiteral("tax"));
    EXPECT_EQ(stored("SBCon", "PASSWORD"), QStringLiteral("新密码"));
    EXPECT_EQ(stored("SBCon", "USERID"), QStringLiteral("sa"));
}

TEST_F(DBConnectionFileTest, AFileThatRefusesTheEditsKeepsFileBagAndWindow)
{
    // The connection was renamed in the file after the portal read it.
    writeConfig("<DBCONFIG><DATABASES><DATABASE><NAME>Renamed</NAME></DATABASE></DATABASES>"
                "</DBCONFIG>");
    // The encrypted bytes are compared, so even writing the file again with the same content could
    // show up as a difference.
    const QByteArray before = KVTest::readFile(configFile());
    Tfrm_DBConfig window;
    editAndSave(window);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("SBCon")));
    EXPECT_EQ(KVTest::readFile(configFile()), before);
    EXPECT_EQ(stored("SBCon", "DATASOURCE"), QStringLiteral("10.0.0.5"));
}

namespace {

// The portal's own database is no connection file's: a new file for it becomes the next start's
// database only when it is a portal database of this installation.
TEST(OpenedConnectionValues, OnlyAPortalDatabaseOfThisInstallationIsTakenForTheNextStart)
{
    KVTest::TempInstallation installation;
    QString error;
    ASSERT_TRUE(KVRuntime::InitADOCon(QStringLiteral("01"), error)) << qPrintable(error);
    TSubAppInfo portal;
    portal.code = SubApps::BaseAppCode();
    portal.shortCode = SubApps::BaseAppCode();
    const QString notDatabase = installation.file("Data/notes.db");
    ASSERT_TRUE(KVTest::writeFile(notDatabase, "these are notes, not a database"));
    // Reads the setting anew on each call, so the loop sees what the last write left behind.
    const auto mainDB = [] {
        return KVRuntime::GetSysConfigParam(QStringLiteral("DataBase"), QStringLiteral("MainDB"));
    };
    const QString before = mainDB();
    // The accepted file has to come last: taking it changes MainDB, and the refused cases before
    // it are compared with the value from the start. They stand for a missing file, a file that is
    // no database and an empty path.
    const struct
    {
        QString file;
        bool taken;
    } cases[] = {
        {installation.file("Data/none.db"), false},
        {notDatabase, false},
        {QString(), false},
        {KVRuntime::PortalDatabaseFile(), true},
    };
    for (const auto& c : cases) {
        const TPendingEdit edit{portal.code, QString::fromLatin1(KVRuntime::MainAppCon),
                                QStringLiteral("DATASOURCE"), c.file};
        // error is shared by all rounds. Without the clear, the text of the last refusal would
        // still be there when the portal's own database is accepted, and the check for an empty
        // error would fail.
        error.clear();
        EXPECT_EQ(WriteOpenedConnectionValues(portal, {edit}, error), c.taken)
            << qPrintable(c.file);
        EXPECT_EQ(mainDB(), c.taken ? c.file : before) << qPrintable(c.file);
        EXPECT_EQ(error.isEmpty(), c.taken) << qPrintable(c.file);
    }
    // The connections opened by InitADOCon are closed here, before installation goes out of scope
    // at the end of the test.
    KVRuntime::CloseAllDBConn();
}

} // namespace
