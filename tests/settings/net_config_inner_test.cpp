// The network settings page over a registered application with a communication file: the
// business slots by configuration, pending edits, saving into memory, the user copy of the file
// and the user configuration; the page is grabbed for a look.
#include "KVModulesLibrary.h"
#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "LocalHttpServer.h"
#include "core/f_DataVO.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_NetConfigInner.h"
#include "settings/f_NetConfignew.h"
#include "settings/f_ProxyConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The communication of that NAME in a file: its first server's address and port.
QPair<QString, QString> firstServer(const QString& file, const QString& name)
{
    QDomDocument document;
    if (!document.setContent(KVTest::readFile(file)))
        return {};
    QDomElement c =
        document.documentElement().firstChildElement("COMMUNICATIONS").firstChildElement();
    for (; !c.isNull(); c = c.nextSiblingElement()) {
        if (c.firstChildElement("NAME").text() == name) {
            const QDomElement s = c.firstChildElement("SERVERS").firstChildElement();
            return {s.firstChildElement("SERVERIP").text(), s.firstChildElement("PORT").text()};
        }
    }
    return {};
}

class NetConfigPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
        KVRuntime::Services::SetEnvUpdate(updater);
        ASSERT_TRUE(KVTest::writeFile(
            installation.file("MainCommunication.ncc"),
            "<ROOT><COMMUNICATIONS><C><NAME>AUTHCOMMUNICATION</NAME><SERVERS>"
            "<S><SERVERIP>127.0.0.1</SERVERIP><PORT>8001</PORT></S></SERVERS>"
            "<EXT><E name=\"readonly\" value=\"0\"/></EXT></C></COMMUNICATIONS></ROOT>"));
        // A communication without servers comes first: it takes no slot, and the slots after it
        // must still change their own communications.
        ASSERT_TRUE(KVTest::writeFile(
            installation.file("AppModules/A/AppComs/A.ncc"),
            "<ROOT><COMMUNICATIONS>"
            "<C><NAME>EMPTY</NAME><SERVERS/></C>"
            "<C><NAME>TAX</NAME><DESCRIBE>申报服务器</DESCRIBE><SERVERS>"
            "<S><SERVERIP>10.1.1.1</SERVERIP><PORT>7001</PORT><SERVERACTION>/t</SERVERACTION></S>"
            "</SERVERS></C>"
            "<C><NAME>CHOICE</NAME><SERVERS>"
            "<S><SERVERIP>10.2.2.1</SERVERIP><PORT>7101</PORT><SERVERACTION>/a</SERVERACTION></S>"
            "<S><SERVERIP>10.2.2.2</SERVERIP><PORT>7102</PORT><SERVERACTION>/b</SERVERACTION></S>"
            "</SERVERS><EXT><E name=\"readonly\" value=\"1\"/></EXT></C>"
            "</COMMUNICATIONS></ROOT>"));
        registerApplications();
    }
    // What the portal does at start: register the frame and the application, then load the
    // application's communications into its bag.
    void registerApplications()
    {
        SubApps::Clear();
        TSubAppInfo frame;
        frame.code = QStringLiteral("10000000000000");
        frame.shortCode = QStringLiteral("01000");
        frame.name = QStringLiteral("门户");
        frame.path = installation.root();
        frame.userPath = installation.file("User/");
        SubApps::SetMainFrameInfo(frame);
        TSubAppInfo app;
        app.code = QStringLiteral("10000000000001");
        app.shortCode = QStringLiteral("01001");
        app.name = QStringLiteral("申报");
        app.enabled = true;
        app.path = installation.file("AppModules/A/");
        app.rootPath = QStringLiteral("AppModules\\A\\");
        app.comConfig = QStringLiteral("AppComs\\A.ncc");
        SubApps::RegisterSubApp(app);
        LoadSubAppCommuniConfig(*SubApps::GetpSubAppInfo(app.code));
    }
    void TearDown() override
    {
        SubApps::Clear();
        KVRuntime::Services::SetEnvUpdate(nullptr);
        qunsetenv("KVPORTAL_DRIVES");
    }
    QTreeWidgetItem* appNode(Tfrm_NetConfigInner& page)
    {
        QTreeWidgetItem* business = page.tv->topLevelItem(2);
        return business && business->childCount() > 0 ? business->child(0) : nullptr;
    }
    const TSubAppInfo* app() const { return SubApps::GetpSubAppInfo("10000000000001"); }

    KVTest::TempInstallation installation{false};
    QTemporaryDir drives;
    std::shared_ptr<KVTest::RecordingEnvUpdate> updater =
        std::make_shared<KVTest::RecordingEnvUpdate>();
    KVTest::MessageBoxRecorder boxes;
};

} // namespace

TEST_F(NetConfigPage, SlotsShowConfigurationsWithServersAndTheirChoices)
{
    Tfrm_NetConfigInner page;
    page.resize(760, 460);
    page.show();
    ASSERT_EQ(page.tv->topLevelItemCount(), 3);
    EXPECT_EQ(page.tv->topLevelItem(0)->text(0), QStringLiteral("升级服务器"));
    page.tvClick(page.tv->topLevelItem(2));
    EXPECT_TRUE(page.lblN3Hint->isVisible());

    ASSERT_NE(appNode(page), nullptr);
    page.tvClick(appNode(page));
    EXPECT_FALSE(page.lblN3Hint->isVisible());
    EXPECT_EQ(page.lblParams->text(), QStringLiteral(" 申报参数 "));
    EXPECT_EQ(page.lblTip[0]->text(), QStringLiteral("申报服务器："));
    EXPECT_EQ(page.edtaddr[0]->text(), QStringLiteral("10.1.1.1"));
    EXPECT_FALSE(page.edtaddr[0]->isReadOnly());
    EXPECT_EQ(page.lblTip[1]->text(), QStringLiteral("申报服务器2："));
    EXPECT_TRUE(page.cmbaddr[1]->isVisible());
    EXPECT_TRUE(page.edtport[1]->isReadOnly());
    // No choice of the user yet: the first server's port.
    EXPECT_EQ(page.edtport[1]->text(), QStringLiteral("7101"));
    EXPECT_FALSE(page.lblTip[2]->isVisible());
    // Each slot's address, typed or chosen from a list, stands under its caption and left of its
    // port, on the port's row.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(0);
    const std::pair<int, const QWidget*> addresses[] = {{0, page.edtaddr[0]}, {1, page.cmbaddr[1]}};
    for (const auto& [slot, address] : addresses) {
        const QRect place = address->geometry();
        const QRect port = page.edtport[slot]->geometry();
        EXPECT_GT(place.top(), page.lblTip[slot]->geometry().bottom()) << slot;
        EXPECT_TRUE(place.center().y() >= port.top() && place.center().y() <= port.bottom())
            << slot;
        EXPECT_LT(place.right(), port.left()) << slot;
    }
    EXPECT_TRUE(page.grab().save(KVTest::outputFolder() + QStringLiteral("net_config_page.png")));

    page.cmbaddr[1]->setCurrentIndex(1);
    emit page.cmbaddr[1]->activated(1);
    EXPECT_EQ(page.edtaddr[1]->text(), QStringLiteral("10.2.2.2"));
    EXPECT_EQ(page.edtport[1]->text(), QStringLiteral("7102"));
    EXPECT_EQ(page.edtaddr[1]->toolTip(), QStringLiteral("/b"));
    // A list entry without a port before "_" gives 5001.
    page.cmbaddr[1]->setItemData(1, QStringLiteral("_/b"));
    emit page.cmbaddr[1]->activated(1);
    EXPECT_EQ(page.edtport[1]->text(), QStringLiteral("5001"));
}

TEST_F(NetConfigPage, SavedEditsChangeTheNamedCommunicationInMemoryFileAndUserSettings)
{
    Tfrm_NetConfigInner page;
    page.show();
    page.tvClick(appNode(page));
    page.edtaddr[0]->setText(QStringLiteral(" 10.9.9.9 "));
    page.edtaddrExit(0, page.edtaddr[0]);
    page.edtport[0]->setText(QStringLiteral("99999"));
    page.edtaddrExit(0, page.edtport[0]);
    EXPECT_EQ(page.edtport[0]->text(), QStringLiteral("65535"));
    page.cmbaddr[1]->setCurrentIndex(1);
    emit page.cmbaddr[1]->activated(1);

    // Another node and back: the edits are still shown.
    page.tvClick(page.tv->topLevelItem(1));
    page.tvClick(appNode(page));
    EXPECT_EQ(page.edtaddr[0]->text(), QStringLiteral("10.9.9.9"));

    // A page taking the whole main window goes back to its normal size when saved.
    page.spToolPageMax->click();
    ASSERT_EQ(page.ZoomStateValue(), Tfrm_CustomEx::Maximised);
    ASSERT_TRUE(page.tbtnSaveClick());
    EXPECT_EQ(page.ZoomStateValue(), Tfrm_CustomEx::Normal);
    const QString userCopy = installation.file("User/AppModules/A/AppComs/A.ncc");
    EXPECT_EQ(UserCommuniFile(*app()), userCopy);
    EXPECT_EQ(firstServer(userCopy, "TAX"), (QPair<QString, QString>{"10.9.9.9", "65535"}));
    EXPECT_EQ(firstServer(userCopy, "CHOICE"), (QPair<QString, QString>{"10.2.2.1", "7101"}));
    EXPECT_EQ(firstServer(installation.file("AppModules/A/AppComs/A.ncc"), "TAX"),
              (QPair<QString, QString>{"10.1.1.1", "7001"}));
    const QList<TCommuniDisplay> shown = BusinessDisplays(*app());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Servers[0].ServerIP, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(shown[1].UserIP, QStringLiteral("10.2.2.2"));
    EXPECT_EQ(shown[1].UserPort, QStringLiteral("7102"));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("CHOICE", "ip"), QStringLiteral("10.2.2.2"));

    // After a restart the saved edit is what the application's bag holds.
    registerApplications();
    auto* tax = static_cast<TCommuniConfig*>(app()->configs->getObjectParameter("TAX"));
    ASSERT_NE(tax, nullptr);
    EXPECT_EQ(tax->GetServer(0)->ServerIP, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(tax->GetServer(0)->Port, 65535);
    // The page opened again shows the server the user chose, with its port.
    Tfrm_NetConfigInner reopened;
    reopened.show();
    reopened.tvClick(appNode(reopened));
    EXPECT_EQ(reopened.cmbaddr[1]->currentText(), QStringLiteral("10.2.2.2"));
    EXPECT_EQ(reopened.edtport[1]->text(), QStringLiteral("7102"));
}

// A business server's connection test goes through the proxy of the page unless the proxy is
// for system management only.
TEST_F(NetConfigPage, ABusinessServersTestUsesTheProxyByItsUseType)
{
    KVTest::LocalHttpServer server;
    KVTest::LocalProxy proxy;
    Tfrm_NetConfigInner page;
    page.resize(760, 460);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.tvClick(appNode(page));
    page.edtaddr[0]->setText(QStringLiteral("127.0.0.1"));
    page.edtport[0]->setText(QString::number(server.port()));
    page.settings->chkUseProxy->click();
    page.settings->edtProxySvrAddress->setText(QStringLiteral("127.0.0.1"));
    page.settings->edtProxySvrPort->setText(QString::number(proxy.port()));
    for (const auto& [useType, throughProxy] :
         {std::pair{ProxyConfig::BothUseProxy, true}, std::pair{ProxyConfig::PortalOnly, false},
          std::pair{ProxyConfig::BusinessOnly, true}}) {
        page.settings->cbx_proxyusetype->setCurrentIndex(useType);
        const qsizetype proxied = proxy.uses().size();
        const qsizetype answered = server.requests().size();
        KVTest::clickThroughWindow(page.btnTestCon[0]);
        EXPECT_EQ(proxy.uses().size() - proxied, throughProxy ? 1 : 0) << useType;
        EXPECT_EQ(server.requests().size() - answered, 1) << useType;
    }
}

TEST_F(NetConfigPage, AFailedCheckKeepsThePageOpenAfterTheQuestion)
{
    KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
    Tfrm_NetConfigInner page;
    page.show();
    page.tvClick(page.tv->topLevelItem(0));
    page.settings->UpdateServer->setEditText(QString());
    page.settings->UpdateServer->clear();
    EXPECT_FALSE(page.close());
    ASSERT_EQ(yes.requests().size(), 2u);
    EXPECT_EQ(yes.requests()[0].text, QStringLiteral("是否保存您当前的修改？"));
    EXPECT_EQ(yes.requests()[1].text, QStringLiteral("更新服务器地址不能为空！"));
}

// Both exports that embed network settings (the page's and the former dialog's) show the one
// page inside the caller's control.
TEST_F(NetConfigPage, TheModulesLibraryShowsThePageInsideItsCallersControl)
{
    KVTest::ModulesLibrary modules;
    using ShowFrmNetConfig = void(HWND, QWidget*, char**);
    using ShowFrmNetConfigNewEx = void(HWND, QWidget*);
    auto* show = modules.entry<ShowFrmNetConfig>("ShowFrmNetConfig");
    auto* showEx = modules.entry<ShowFrmNetConfigNewEx>("ShowFrmNetConfigNewEx");
    ASSERT_NE(show, nullptr);
    ASSERT_NE(showEx, nullptr);
    const std::function<void(QWidget*)> exports[] = {
        [show](QWidget* host) { show(0, host, nullptr); },
        [showEx](QWidget* host) { showEx(0, host); }};
    for (const auto& embed : exports) {
        QWidget host;
        host.resize(700, 420);
        embed(&host);
        auto* page = host.findChild<QWidget*>(QStringLiteral("frm_NetConfigInner"),
                                              Qt::FindDirectChildrenOnly);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->geometry(), host.rect());
        EXPECT_FALSE(page->isHidden());
        EXPECT_FALSE(page->isWindow());
    }
}

namespace {

// Runs the network settings function of the login window ("网络设置"), asking for a page of fixed
// size unless canResize is "1", and hands its modal page, once shown, to the step, which closes
// it.
bool runNetworkSettings(const std::function<void(QWidget& page)>& step, const char* canResize = "0")
{
    QObject owner;
    QTimer::singleShot(0, &owner, [&step] {
        // The page stands in a window of its own.
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == u"frm_NetConfigInner" && widget->isVisible()) {
                step(*widget);
                // A page that refused to close fails the test instead of waiting for ever.
                EXPECT_FALSE(widget->isVisible()) << "the page stayed open";
                widget->hide();
                return;
            }
        ADD_FAILURE() << "the network settings page did not show";
    });
    QString params =
        QStringLiteral("Width=485;Height=308;canResize=%1;").arg(QLatin1String(canResize));
    return ExecuteFuncWithBuffer(nullptr, QStringLiteral("01010-01-04-04-00"), params);
}

template <typename T> T* netPageControl(QWidget& page, const char* name)
{
    T* found = page.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

// The default installation ships its communication file: the upgrade server and the proxy saved
// in the page the login window opens are there when it opens again.
TEST(NetworkSettingsOfTheDefaultInstallation, ServerAndProxySavedAreKept)
{
    KVTest::TempInstallation installation;
    QTemporaryDir drives;
    qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    KVTest::ModulesLibrary modules;

    EXPECT_TRUE(runNetworkSettings([](QWidget& page) {
        EXPECT_GE(page.width(), 485);
        EXPECT_EQ(page.minimumSize(), page.maximumSize()) << "canResize=0 fixes the size";
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(page.frameGeometry())) << "the page lies off the screen";
        netPageControl<QComboBox>(page, "UpdateServer")->setEditText(QStringLiteral("127.0.0.1"));
        netPageControl<QLineEdit>(page, "UpdatePort")->setText(QStringLiteral("8443"));
        netPageControl<QCheckBox>(page, "chkUseProxy")->click();
        netPageControl<QLineEdit>(page, "edtProxySvrAddress")->setText(QStringLiteral("127.0.0.2"));
        netPageControl<QLineEdit>(page, "edtProxySvrPort")->setText(QStringLiteral("3128"));
        EXPECT_TRUE(page.grab().save(KVTest::outputFolder() +
                                     QStringLiteral("net_config_from_login_window.png")));
        netPageControl<QToolButton>(page, "tbtnSave")->click();
        page.close();
    }));
    for (const auto& request : boxes.requests())
        EXPECT_NE(request.text, QStringLiteral("更新服务器地址不能为空！"));

    EXPECT_TRUE(runNetworkSettings(
        [](QWidget& page) {
            EXPECT_NE(page.minimumSize(), page.maximumSize()) << "canResize=1 lets it be resized";
            EXPECT_EQ(netPageControl<QComboBox>(page, "UpdateServer")->currentText(), u"127.0.0.1");
            EXPECT_EQ(netPageControl<QLineEdit>(page, "UpdatePort")->text(), u"8443");
            EXPECT_TRUE(netPageControl<QCheckBox>(page, "chkUseProxy")->isChecked());
            EXPECT_EQ(netPageControl<QLineEdit>(page, "edtProxySvrAddress")->text(), u"127.0.0.2");
            EXPECT_EQ(netPageControl<QLineEdit>(page, "edtProxySvrPort")->text(), u"3128");
            page.close();
        },
        "1"));
    EXPECT_EQ(firstServer(installation.file("MainCommunication.ncc"), "AUTHCOMMUNICATION"),
              qMakePair(QStringLiteral("127.0.0.1"), QStringLiteral("8443")));
    qunsetenv("KVPORTAL_DRIVES");
}
