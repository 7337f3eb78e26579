// The network settings and the parameter settings centre, offscreen: checks, the
// connection tests against local servers, saving, page hosting with the may-leave veto, the
// single-page close message; both windows are grabbed for a look.
#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "core/f_GlobalDefine.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_NetConfigInner.h"
#include "settings/f_NetConfignew.h"
#include "settings/f_ParamCenter.h"
#include "settings/f_ProxyConfig.h"
#include "uikit/f_DialogKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Runs the network settings and the parameter centre as real widgets and checks them by their
// controls, the recorded message boxes and the files they write. The first fixture writes the
// communication file and the test address before a test builds its dialog or page, because the
// controls are filled from them on construction. Its connection tests reach a local server,
// directly or through a local proxy, and both count what arrives. The second fixture publishes an
// encrypted channel and menu configuration and installs a page provider that records each opened
// code and can refuse to be left. The layout test at the end needs neither fixture.
class NetConfigDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
        KVRuntime::Services::SetEnvUpdate(updater);
        // The path matches the SERVERACTION of the second server below, so an upgrade test against
        // that server gets an answer.
        server.setReply("/ping", {200, {}, "pong"});
        // Two servers are listed so that the choice of the last one can be seen. The second takes
        // the port of the local server, which is known only at run time.
        ASSERT_TRUE(KVTest::writeFile(
            installation.file("MainCommunication.ncc"),
            "<ROOT><COMMUNICATIONS><C><NAME>AUTHCOMMUNICATION</NAME><SERVERS>"
            "<S><SERVERIP>127.0.0.2</SERVERIP><PORT>1</PORT></S>"
            "<S><SERVERIP>127.0.0.1</SERVERIP><PORT>" +
                QByteArray::number(server.port()) +
                "</PORT><SERVERACTION>/ping</SERVERACTION></S></SERVERS>"
                "<EXT><E name=\"readonly\" value=\"0\"/></EXT></C></COMMUNICATIONS></ROOT>"));
        // The proxy's connection test asks for this address, so it also ends at the local server
        // and raises its request count.
        ASSERT_TRUE(KVTest::writeFile(KVRuntime::GetSysConfigFile(),
                                      "[SysCofig]\r\nNetTestUrl=127.0.0.1\r\nNetTestPort=" +
                                          QByteArray::number(server.port()) + "\r\n"));
    }
    // The updater and the environment variable belong to the whole process and would otherwise
    // reach the next test.
    void TearDown() override
    {
        KVRuntime::Services::SetEnvUpdate(nullptr);
        qunsetenv("KVPORTAL_DRIVES");
    }
    // Gives the texts of all boxes recorded so far in the test, oldest first. Later checks
    // therefore see the earlier messages too, and either compare the full list or look at its last
    // entry.
    QStringList texts() const
    {
        QStringList shown;
        for (const KVMessageBox::Request& request : boxes.requests())
            shown << request.text;
        return shown;
    }

    KVTest::TempInstallation installation{false};
    QTemporaryDir drives;
    std::shared_ptr<KVTest::RecordingEnvUpdate> updater =
        std::make_shared<KVTest::RecordingEnvUpdate>();
    KVTest::LocalHttpServer server;
    KVTest::LocalProxy proxy;
    KVTest::MessageBoxRecorder boxes;
};

TEST_F(NetConfigDialogTest, ShowsTheLastUpgradeServerAndTestsDirectlyAndThroughTheProxy)
{
    Tfrm_NetConfignew dialog;
    EXPECT_EQ(dialog.UpdateServer->count(), 2);
    EXPECT_EQ(dialog.UpdateServer->currentText(), "127.0.0.1");
    EXPECT_TRUE(dialog.UpdateServer->isEditable());
    EXPECT_EQ(dialog.UpdatePort->text(), QString::number(server.port()));
    // No proxy.ini: proxy off, HTTP, port 8080, use type 0; the proxy controls are disabled.
    EXPECT_FALSE(dialog.chkUseProxy->isChecked());
    EXPECT_EQ(dialog.edtProxySvrPort->text(), "8080");
    EXPECT_FALSE(dialog.edtProxySvrAddress->isEnabled());

    // The proxy is still off, so this request goes straight to the server.
    dialog.BtnTestUpdateClick();
    EXPECT_EQ(server.requests().size(), 1);

    dialog.chkUseProxy->click();
    // The blanks around the address must not matter: the test still has to reach the proxy at
    // 127.0.0.1.
    dialog.edtProxySvrAddress->setText(" 127.0.0.1 ");
    dialog.edtProxySvrPort->setText(QString::number(proxy.port()));
    dialog.BtnTestProxyClick();
    ASSERT_EQ(proxy.uses().size(), 1);
    EXPECT_EQ(proxy.uses().first().protocol, "http");
    // With use type 2 the upgrade test goes around the proxy.
    dialog.cbx_proxyusetype->setCurrentIndex(ProxyConfig::BusinessOnly);
    dialog.BtnTestUpdateClick();
    EXPECT_EQ(proxy.uses().size(), 1);
    // The three requests are the first direct test, the proxy test passed on by the proxy, and the
    // upgrade test that went around it. The proxy's own count stays at 1.
    EXPECT_EQ(server.requests().size(), 3);

    // A server that does not answer fails the test, and the person is told why.
    dialog.UpdatePort->setText(QString::number(KVTest::LocalProxy().port()));
    // The port just entered came from a temporary proxy that was destroyed at the end of that
    // statement, so no proxy of this test listens there.
    dialog.UpdateServer->setCurrentText("127.0.0.9");
    dialog.BtnTestUpdateClick();
    EXPECT_EQ(texts(), QStringList({"升级服务器通讯测试成功！", "代理服务器通讯测试成功！",
                                    "升级服务器通讯测试成功！",
                                    "升级服务器通讯测试失败！\n原因：网络连接异常"}));
}

TEST_F(NetConfigDialogTest, ChecksAndProxyTypeRules)
{
    Tfrm_NetConfignew dialog;
    dialog.chkUseProxy->click();
    // One filling of the proxy controls and the message CheckProxy must give for it; an empty
    // message means the check passes.
    struct Case
    {
        const char* address;
        const char* port;
        bool login;
        const char* user;
        const char* password;
        QString message;
    };
    // The cases follow the order of the checks: address, port, then user and password if a login
    // is asked for. Text of blanks counts as empty, and a port that is no number gets the same
    // message as 65536. The last case passes with 65535, the highest port allowed.
    const Case cases[] = {
        {"  ", "80", false, "", "", "代理服务器地址不能为空！"},
        {"h", "65536", false, "", "", "代理服务器端口号不能大于65535！"},
        {"h", "x", false, "", "", "代理服务器端口号不能大于65535！"},
        {"h", "80", true, " ", "p", "请选择用户名!"},
        {"h", "80", true, "u", " ", "密码不能为空!"},
        {"h", "65535", true, "u", "p", ""},
    };
    for (const Case& c : cases) {
        // Every control is set in each round, so no value of the case before can decide the
        // result.
        dialog.edtProxySvrAddress->setText(c.address);
        dialog.edtProxySvrPort->setText(c.port);
        dialog.chkProxyUserValidate->setChecked(c.login);
        dialog.edtProxyUserName->setText(c.user);
        dialog.edtProxyUserPwd->setText(c.password);
        const auto failure = dialog.CheckProxy();
        EXPECT_EQ(failure ? failure->message : QString(), c.message) << c.address << c.port;
    }
    // Another type than the stored one resets port and address; SOCKS4 has no login.
    dialog.cbxProxySvrType->setCurrentIndex(1);
    // Qt emits activated only when a person chooses an entry, not on setCurrentIndex, so the
    // signal is sent by hand.
    emit dialog.cbxProxySvrType->activated(1);
    EXPECT_EQ(dialog.edtProxySvrPort->text(), "1080");
    EXPECT_TRUE(dialog.edtProxySvrAddress->text().isEmpty());
    // The last case above left the login switched on, so this shows that the change of type clears
    // it as well as disabling it.
    EXPECT_FALSE(dialog.chkProxyUserValidate->isChecked());
    EXPECT_FALSE(dialog.chkProxyUserValidate->isEnabled());
    EXPECT_FALSE(dialog.edtProxyUserName->isEnabled());
    dialog.edtProxySvrAddress->setText("kept");
    dialog.cbxProxySvrType->setCurrentIndex(0);
    emit dialog.cbxProxySvrType->activated(0);
    // Type 0 is the stored type, so going back to it does not reset the address as the change to
    // type 1 did.
    EXPECT_EQ(dialog.edtProxySvrAddress->text(), "kept");

    dialog.UpdateServer->setCurrentText("");
    const auto upgrade = dialog.CheckUpgradeServer();
    // Ends the test here if the check found nothing, since the next line reads the failure.
    ASSERT_TRUE(upgrade.has_value());
    EXPECT_EQ(upgrade->message, "更新服务器地址不能为空！");
}

TEST_F(NetConfigDialogTest, ThePageSavesServerAndProxyByUseType)
{
    Tfrm_NetConfigInner page;
    Tfrm_NetConfignew& settings = *page.settings;
    settings.UpdateServer->setCurrentText("127.0.0.1");
    settings.chkUseProxy->click();
    settings.edtProxySvrAddress->setText("127.0.0.1");
    settings.edtProxySvrPort->setText("3128");
    settings.cbx_proxyusetype->setCurrentIndex(ProxyConfig::PortalOnly);
    EXPECT_TRUE(page.tbtnSaveClick());
    EXPECT_EQ(texts(), QStringList{"网络参数保存成功！"});
    TProxyInfor portal;
    // Read back from the stored configuration, so this checks what was saved and not what the
    // controls still show.
    ProxyConfig::LoadProxyInfor(ProxyConfig::PortalSection, QString(), portal);
    EXPECT_TRUE(portal.Enable);
    EXPECT_EQ(portal.Port, 3128);
    // With the proxy meant for the portal only, the updater must not be left with an enabled one,
    // although the portal section has it enabled.
    EXPECT_FALSE(updater->proxy.enabled);
}

// The page in a window of its own, as the login window's 网络设置 shows it: an address typed
// into 服务器地址 and Enter save the settings, as 保存 does, and test no connection.
TEST_F(NetConfigDialogTest, EnterInTheServerAddressSaves)
{
    DialogKeys::Install();
    auto* page = new Tfrm_NetConfigInner;
    int connectionTests = 0;
    // If Enter pressed the connection test button instead of saving, this count would show it.
    QObject::connect(page->settings->BtnTestUpdate, &QPushButton::clicked,
                     [&connectionTests] { ++connectionTests; });
    bool typed = false;
    // ShowModal returns only after the window has closed, so the typing is queued beforehand and
    // runs inside its event loop.
    QTimer::singleShot(0, page, [&typed, page] {
        QWidget* window = page->window();
        // ShowModal places the page in another window. The keys below are sent to that window, so
        // they take the normal way to the focused control.
        ASSERT_NE(window, page);
        ASSERT_EQ(page->nbParams->currentWidget(), page->settings->tsNetSet);
        QComboBox* address = page->settings->UpdateServer;
        address->setFocus();
        // With everything selected, the first key typed replaces the loaded address instead of
        // adding to it.
        address->lineEdit()->selectAll();
        for (const char key : std::string("127.0.0.1"))
            QTest::keyClick(window->windowHandle(), key);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        typed = true;
        window->close();
    });
    (void)page->ShowModal();
    // A failed ASSERT inside the lambda leaves only the lambda; this flag tells the test whether
    // the typing was carried through.
    ASSERT_TRUE(typed);
    EXPECT_EQ(texts(), QStringList{"网络参数保存成功！"});
    EXPECT_EQ(connectionTests, 0);
}

// A store that cannot be written (its file turned into a folder): the page says so, stays open
// on the page concerned and reports no success.
TEST_F(NetConfigDialogTest, ASaveThatFailsSaysSoAndStaysOnItsPage)
{
    struct Case
    {
        QString file;
        QString message;
        // A function and not a widget, because each case builds its own page and the expected tab
        // exists only then.
        QWidget* (*page)(const Tfrm_NetConfigInner&);
    };
    const Case cases[] = {
        {installation.file("MainCommunication.ncc"),
         QStringLiteral("升级服务器设置未能保存，请联系系统管理员。"),
         [](const Tfrm_NetConfigInner& page) { return page.settings->tsNetSet; }},
        {ProxyConfig::GetProxyIniPath(), QStringLiteral("代理设置未能保存，请联系系统管理员。"),
         [](const Tfrm_NetConfigInner& page) { return page.settings->tsProxySet; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Tfrm_NetConfigInner page;
        page.settings->UpdateServer->setCurrentText("127.0.0.1");
        page.settings->UpdatePort->setText("8443");
        // Empty when the file did not exist, as with a proxy file not yet written; in that case
        // nothing is put back at the end.
        const QByteArray kept = KVTest::readFile(c.file);
        // The page has already loaded its settings, so only the saving meets the folder. A folder
        // under the file's name cannot be opened for writing, whatever rights the test runs with.
        QFile::remove(c.file);
        ASSERT_TRUE(QDir().mkpath(c.file));
        EXPECT_FALSE(page.tbtnSaveClick());
        // The list still holds the message of the previous case, so only the last entry is
        // compared. value() gives an empty text if there is none, where operator[] would be out of
        // range.
        EXPECT_EQ(texts().value(texts().size() - 1), c.message);
        EXPECT_EQ(page.nbParams->currentWidget(), c.page(page));
        // The path must be free again before the next case, or the upgrade server's failure would
        // come up there in place of the proxy's.
        ASSERT_TRUE(QDir(c.file).removeRecursively());
        if (!kept.isEmpty())
            ASSERT_TRUE(KVTest::writeFile(c.file, kept));
    }
}

TEST_F(NetConfigDialogTest, ACooperativeClientStartsTheProgramAgainAfterSaving)
{
    const QString common = KVRuntime::GetSysConfigFile();
    // This setting is what makes the page offer the cooperative node that is looked up in the tree
    // below. It has to be written before the page is built.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(common, "SysCofig", "IsCooperative", "1"));
    // The program started again: a script that writes down its arguments.
    const QString script = installation.file("restarted.sh");
    const QString written = installation.file("restarted.txt");
    ASSERT_TRUE(KVTest::writeFile(
        script, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/restarted.txt\"\n"));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner));
    QStringList steps;
    TRestartEnvironment restart;
    restart.program = script;
    restart.workingFolder = installation.root();
    // The second argument is a credential and must be missing from the arguments the script writes
    // down.
    restart.arguments = {"FrameCode=A01", "PWD=secret"};
    // The three callbacks only note their names, so the test process is not ended and the order of
    // the steps can be compared.
    restart.releaseInstance = [&] { steps << "release"; };
    restart.retakeInstance = [&] { steps << "retake"; };
    restart.terminate = [&] { steps << "terminate"; };
    Tfrm_NetConfigInner page(nullptr, restart);
    const auto nodes = page.tv->findItems("协作版设置", Qt::MatchExactly);
    ASSERT_EQ(nodes.size(), 1);
    page.tvClick(nodes.front());
    Tfrm_NetConfignew& settings = *page.settings;
    EXPECT_TRUE(settings.tsXZ->isVisibleTo(&page));

    settings.btnXZCreateClick();
    EXPECT_EQ(settings.lblKHJMsg->text(), "主机IP不能为空！");
    settings.edtHostIP->setText("192.168.1.10");
    settings.btnXZCreateClick();
    EXPECT_EQ(settings.lblKHJMsg->text(), "创建成功。");
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(page.grab().save(KVTest::outputFolder() + "/settings_network_cooperative.png"));

    EXPECT_TRUE(page.tbtnSaveClick());
    // The restart message takes the place of the usual success message; it is the only box.
    EXPECT_EQ(texts(), QStringList({"您设置了协作客户机，需要重新启动系统。"}));
    // The instance is released before the program ends, and it is not taken back because the new
    // program could be started.
    EXPECT_EQ(steps, QStringList({"release", "terminate"}));
    // The same command line, without its credentials.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(written).size() > 0; }, 5000));
    // The script runs as a process of its own, hence the wait above for a file that has content.
    // The shell creates the file before echo writes to it, so its mere existence would not be
    // enough.
    EXPECT_EQ(KVTest::readLines(written), QStringList({"FrameCode=A01"}));
}

TEST_F(NetConfigDialogTest, TheRestoreButtonOpensTheDataManagerToolWhenTheInstallationOffersIt)
{
    {
        // No application is registered yet, so nothing offers the tool and the button stays
        // hidden. The block destroys this page before the installation is changed.
        Tfrm_NetConfigInner page;
        EXPECT_FALSE(page.settings->btnRestoreData->isVisibleTo(&page));
    }
    ASSERT_TRUE(QDir().mkpath(installation.file("BASE")));
    ASSERT_TRUE(KVTest::writeFile(installation.file("BASE/SysConfig.ini"),
                                  "[individuation]\r\nShowDataRestore=1\r\n"));
    TSubAppInfo base;
    base.code = base.shortCode = "BASE";
    base.path = base.userPath = installation.file("BASE/");
    base.sysConfigFile = "SysConfig.ini";
    base.enabled = true;
    SubApps::RegisterSubApp(base);
    // Makes BASE the application of the current function; its SysConfig.ini with ShowDataRestore=1
    // then shows the button.
    KVRuntime::SetCurFunc("BASE", QString());
    // Runs also when an ASSERT leaves the test early. As it is declared before the page, the page
    // is destroyed first and the registration is still there until then.
    const auto cleanUp = qScopeGuard([] {
        KVRuntime::SetCurFunc(QString(), QString());
        SubApps::Clear();
    });
    Tfrm_NetConfigInner page;
    Tfrm_NetConfignew& dialog = *page.settings;
    EXPECT_TRUE(dialog.btnRestoreData->isVisibleTo(&page));

    // Without the tool the user learns why nothing opens.
    dialog.btnRestoreData->click();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts().front().startsWith("数据管理工具[")) << texts().front().toStdString();

    // With it, the tool's window opens (not its automatic backup).
    const QString tool = installation.file("KVDataMgrTools");
    // A program of the build tree is copied under the tool's name; the log it writes beside itself
    // proves the start and holds its arguments.
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + "KVEmergency", tool));
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::permissions(tool) | QFile::ExeOwner));
    dialog.btnRestoreData->click();
    const QString log = installation.file("KVDataMgrTools.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(log).size() > 0; }, 5000));
    const QStringList starts = KVTest::readLines(log);
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts.front().contains("IsAutoBackup=False")) << starts.front().toStdString();
    // Still the one message from the attempt without the tool: a successful start shows no box.
    EXPECT_EQ(texts().size(), 1);
}

// A parameter configuration with two channels, one menu with sub-menus, and pages that a
// provider embeds as labels.
class ParamCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        SubApps::SetBaseApp("BASE", "PBASE");
        TSubAppInfo base;
        base.code = "BASE";
        base.shortCode = "BASE";
        base.name = "门户";
        base.path = installation.root();
        base.parmsConfig = "Params.cfg";
        base.sysConfigFile = "Sys.ini";
        base.enabled = true;
        SubApps::RegisterSubApp(base);
        // Nine channels, C0 to C8, are enough to overflow a narrow window while all of them fit a
        // wide one.
        QByteArray menus;
        for (int i = 0; i < 9; ++i)
            menus += "<CHANEL ID=\"C" + QByteArray::number(i) + "\" DISPLAYNAME=\"频道" +
                     QByteArray::number(i) + "\"/>";
        // C0 has five entries but only three menus: S1 and S2 name F3 as their parent and become
        // its sub-menus. They stand before F3 in the file, so the reading must not rely on parents
        // coming first.
        menus = "<CHANELS>" + menus +
                "</CHANELS><MENUES>"
                "<MENUE CHANELID=\"C0\" CODE=\"F1\" DISPLAYNAME=\"常规设置\"/>"
                "<MENUE CHANELID=\"C0\" CODE=\"F2\" DISPLAYNAME=\"网络设置\"/>"
                "<MENUE CHANELID=\"C0\" CODE=\"S1\" PARENTCODE=\"F3\" DISPLAYNAME=\"子项一\"/>"
                "<MENUE CHANELID=\"C0\" CODE=\"S2\" PARENTCODE=\"F3\" DISPLAYNAME=\"子项二\"/>"
                "<MENUE CHANELID=\"C0\" CODE=\"F3\" DISPLAYNAME=\"高级\"/>";
        // C1 to C8 get one menu each, G1 to G8, which is what the test of the hidden menu list
        // needs.
        for (int i = 1; i < 9; ++i)
            menus += "<MENUE CHANELID=\"C" + QByteArray::number(i) + "\" CODE=\"G" +
                     QByteArray::number(i) + "\" DISPLAYNAME=\"页\"/>";
        menus += "</MENUES>";
        // The pages are functions of the base application the operator may use.
        std::vector<TFuncConfig> functions;
        for (const char* code :
             {"F1", "F2", "F3", "S1", "S2", "G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8"}) {
            TFuncConfig function;
            function.funcCode = QLatin1String(code);
            function.appCode = base.code;
            function.enabled = function.configuredEnabled = true;
            function.visible = function.configuredVisible = true;
            functions.push_back(function);
        }
        ASSERT_TRUE(SubApps::PublishFuncConfigs(base.code, functions));
        ASSERT_TRUE(
            KVTest::writeFile(installation.file("Params.cfg"),
                              f_VundDESCryptFile::EncryptCfgData("<ROOT>" + menus + "</ROOT>",
                                                                 CipherSettings::ConfigFileKey())));
        // Plays the part of the page functions. Each code is recorded before anything is decided,
        // so a refused page appears in the list too. F2 fails and hands its message back through
        // the buffer; other codes get a label inside the host, which owns it.
        SetParamPageProvider(
            [this](QWidget* host, const QString& code, TParamPageEvents& events, QString& buffer) {
                opened << code;
                if (code == "F2") {
                    buffer += "ExecuteMsg=页面不可用;";
                    return false;
                }
                new QLabel("页面 " + code, host);
                // The code is compared when the page opens, so changing vetoing later affects only
                // pages opened afterwards. allowLeaving is read each time the page is asked, so it
                // takes effect at once.
                if (code == vetoing)
                    events.onCanLeave = [this] { return allowLeaving; };
                // A code without a prepared reply keeps the buffer as it came in.
                buffer = replyOf.value(code, buffer);
                return true;
            });
    }
    void TearDown() override
    {
        // The provider captures this fixture, so it must be removed before the fixture is gone.
        SetParamPageProvider({});
        FreeChannelCache();
        SubApps::Clear();
    }

    KVTest::TempInstallation installation{false};
    KVTest::MessageBoxRecorder boxes;
    QStringList opened;
    QString vetoing;
    bool allowLeaving = true;
    QHash<QString, QString> replyOf;
};

// The menu list of a channel with one menu is hidden only where the base application's
// configuration asks for it.
TEST_F(ParamCenterTest, AChannelOfOneMenuHidesItsMenuListOnlyWhenConfigured)
{
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        ASSERT_TRUE(KVTest::writeFile(installation.file("Sys.ini"),
                                      QByteArray("[ParamCenter]\r\nHideLeftMenuWhenOnlyOneMenu=") +
                                          (hide ? "1" : "0")));
        // The centre is built anew in each round, after the file was written, so that it works
        // with the current value. It starts on C0, whose three menus keep the list visible with
        // either value.
        Tfrm_ParamCenter centre(nullptr, "curSubApp=BASE;");
        EXPECT_FALSE(centre.menubarLeft->isHidden()) << "three menus";
        ASSERT_TRUE(centre.SelectChannel("C1"));
        EXPECT_EQ(centre.menubarLeft->isHidden(), hide);
    }
}

TEST_F(ParamCenterTest, ChannelsMenusAndTheMayLeaveVeto)
{
    // Set before the centre is built, because the constructor already opens the first page, F1.
    vetoing = "F1";
    allowLeaving = false;
    Tfrm_ParamCenter centre(nullptr, "curSubApp=BASE;");
    EXPECT_EQ(centre.channelButtons.size(), 9);
    EXPECT_EQ(opened, QStringList({"F1"}));
    EXPECT_EQ(centre.menubarLeft->count(), 3);

    // The page says no: neither another menu nor another channel is shown.
    EXPECT_FALSE(centre.SelectMenu(2));
    EXPECT_FALSE(centre.SelectChannel("C1"));
    EXPECT_EQ(centre.CurrentFuncCode(), "F1");

    allowLeaving = true;
    // A channel or a menu that is not there changes nothing.
    EXPECT_FALSE(centre.SelectChannel("none"));
    // The three menus have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(centre.SelectMenu(3));
    EXPECT_EQ(centre.CurrentFuncCode(), "F1");
    // A page that cannot open shows its message and the old page stays chosen.
    EXPECT_FALSE(centre.SelectMenu(1));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, "页面不可用");
    // Chosen before the page is opened, so that S1 gets the veto which is tried below.
    vetoing = "S1";
    // Index 2 is F3. It has sub-menus, so its first sub-page S1 is opened and not a page of its
    // own.
    EXPECT_TRUE(centre.SelectMenu(2));
    EXPECT_EQ(centre.subMenuButtons.size(), 2);
    EXPECT_EQ(opened.last(), "S1");
    // A sub-page says no as well: the other sub-page is not opened.
    allowLeaving = false;
    EXPECT_FALSE(centre.SelectSubMenu(1));
    EXPECT_EQ(opened.last(), "S1");
    allowLeaving = true;
    EXPECT_TRUE(centre.SelectSubMenu(1));
    EXPECT_EQ(opened.last(), "S2");
    EXPECT_TRUE(GetFuncParamsValue(centre.Params(), "ConfigCenterHandle").toULongLong() != 0);

    // Narrow: the channels that do not fit go to the overflow list behind "more".
    centre.resize(500, 560);
    centre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&centre));
    EXPECT_FALSE(centre.btnMore->isHidden());
    EXPECT_TRUE(centre.channelButtons.last()->isHidden());
    // Five channels take 510 pixels, so nine take about 918: too many for a width of 500, but 1200
    // has room for all. The bar is laid out again as events are handled, hence the wait.
    centre.resize(1200, 560);
    EXPECT_TRUE(QTest::qWaitFor([&] { return centre.btnMore->isHidden(); }));
    EXPECT_FALSE(centre.channelButtons.last()->isHidden());
    EXPECT_TRUE(centre.grab().save(KVTest::outputFolder() + "/settings_param_centre.png"));
}

TEST_F(ParamCenterTest, SinglePageIsSizedByItsReplyAndClosesOnMessage2048)
{
    // The reply of the page sets size, caption and whether the window can be resized. Answer has
    // no meaning for the window, but must still reach the caller through Params.
    replyOf["F9"] = "width=600;height=300;caption=单页;canResize=0;Answer=42;";
    // ConfigFuncCode asks for one page only, so no channel is built and F9 needs no entry in the
    // menu configuration.
    Tfrm_ParamCenter centre(nullptr, "ConfigFuncCode=F9;");
    EXPECT_TRUE(centre.SinglePage());
    EXPECT_EQ(opened, QStringList({"F9"}));
    EXPECT_TRUE(centre.pnlChannel->isHidden());
    EXPECT_EQ(centre.Title(), "单页");
    EXPECT_EQ(GetFuncParamsValue(centre.Params(), "Answer"), "42");
    centre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&centre));
    EXPECT_EQ(centre.width(), 600);
    EXPECT_TRUE(centre.grab().save(KVTest::outputFolder() + "/settings_param_centre_single.png"));

    QSignalSpy finished(&centre, &QDialog::finished);
    // The neighbouring number shows that the window closes on exactly its own message and not on
    // just any.
    KVWin::sendMessage(centre.Handle(), 2047, 0, 0);
    EXPECT_TRUE(centre.isVisible());
    KVWin::sendMessage(centre.Handle(), Tfrm_ParamCenter::CloseSinglePageMessage, 0, 0);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(centre.isVisible());
}

TEST_F(ParamCenterTest, Message2048LeavesTheChannelModeOpen)
{
    // Without ConfigFuncCode the centre runs with its channels, and there the close message must
    // have no effect.
    Tfrm_ParamCenter centre(nullptr, "");
    centre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&centre));
    KVWin::sendMessage(centre.Handle(), Tfrm_ParamCenter::CloseSinglePageMessage, 0, 0);
    EXPECT_TRUE(centre.isVisible());
}

TEST(ParamCenterLayoutTest, ChannelsThatFitTheBar)
{
    const int w = Tfrm_ParamCenter::ChannelItemWidth;
    // Each item takes one pixel more than its width: with 101 pixels, five need 5 * 101 + 5 = 510,
    // and one pixel less leaves room for four. The same limits are repeated below as plain
    // numbers, so a change of ChannelItemWidth is noticed too.
    EXPECT_EQ(VisibleChannelCount(9, 5 * w + 5), 5);
    EXPECT_EQ(VisibleChannelCount(9, 5 * w + 4), 4);
    // A channel's item is 101 pixels wide: five take 510.
    EXPECT_EQ(VisibleChannelCount(9, 510), 5);
    EXPECT_EQ(VisibleChannelCount(9, 509), 4);
    // There is room for far more than three, but the result is limited by the number of channels.
    EXPECT_EQ(VisibleChannelCount(3, 50 * w), 3);
    EXPECT_EQ(VisibleChannelCount(3, 0), 0);
}

} // namespace
