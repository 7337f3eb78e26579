/*
 * Builds the controls for the upgrade server, the proxy and the cooperative client, fills the
 * first two groups from stored settings and runs connection tests on what the user has entered.
 * The constructor creates the controls first, then loads values into them; the loaded server list
 * and proxy stay in members, because later selection changes are judged against them. A test runs
 * the matching check, gathers the current control values into a TServerInfo and passes it to
 * RunConnectionTest, which waits for the result and shows it. The checks change nothing: they
 * return the first failure with its message, page and control, and the caller decides how to show
 * it.
 */
#include "settings/f_NetConfignew.h"

#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "foundation/f_HttpTestThread.h"
#include "foundation/f_ModuleServices.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVSubApps.h"
#include "settings/f_ProxyConfig.h"
#include "uikit/f_OutsideText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// Text that is empty or not a whole number fails, because toInt clears ok. Surrounding spaces are
// ignored and both ends count as valid, so " 0 " passes and "80a" does not.
bool portInRange(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 0 && port <= MaxServerPort;
}

} // namespace

Tfrm_NetConfignew::Tfrm_NetConfignew(QWidget* owner, TRestartEnvironment restart)
    : QWidget(owner), m_restart(std::move(restart)),
      m_offersCooperativeClient(KVRuntime::IsCooperative())
{
    // The load steps write straight into the widgets, so the controls have to exist before either
    // of them runs.
    BuildControls();
    LoadUpgradeServers();
    LoadProxy();
    // The button appears when the parameter is exactly "1"; the default "0" keeps it hidden where
    // nothing is configured.
    btnRestoreData->setVisible(
        SubApps::GetSubAppIndividuationParam(QString(), QStringLiteral("ShowDataRestore"),
                                             QStringLiteral("0")) == u"1");
}

void Tfrm_NetConfignew::BuildControls()
{
    // Each page is placed by the page that hosts these settings.
    tsNetSet = new QWidget(this);
    auto* netForm = new QFormLayout(tsNetSet);
    UpdateServer = new QComboBox(tsNetSet);
    UpdatePort = new QLineEdit(tsNetSet);
    // The validator limits typing to digits but lets through values far above a real port, such as
    // 99999999. The upper limit is enforced by portInRange when CheckUpgradeServer runs.
    UpdatePort->setValidator(new QIntValidator(0, 99999999, UpdatePort));
    BtnTestUpdate = new QPushButton(QStringLiteral("测试连接"), tsNetSet);
    netForm->addRow(QStringLiteral("服务器地址："), UpdateServer);
    netForm->addRow(QStringLiteral("端口："), UpdatePort);
    netForm->addRow(QString(), BtnTestUpdate);

    tsProxySet = new QWidget(this);
    auto* proxyLayout = new QVBoxLayout(tsProxySet);
    // All proxy inputs sit inside n1, so BtnTestProxyClick can lock them together by disabling
    // this one widget.
    n1 = new QWidget(tsProxySet);
    proxyLayout->addWidget(n1);
    auto* proxyForm = new QFormLayout(n1);
    chkUseProxy = new QCheckBox(QStringLiteral("使用代理服务器"), n1);
    cbxProxySvrType = new QComboBox(n1);
    // The item order is the stored Mode value: 0 is HTTP, 1 is SOCKET4, 2 is SOCKET5.
    // ProxyFromControls saves the index as Mode and the handlers compare it with 1, so reordering
    // the items would change the meaning of stored settings.
    cbxProxySvrType->addItems(
        {QStringLiteral("HTTP代理"), QStringLiteral("SOCKET4代理"), QStringLiteral("SOCKET5代理")});
    edtProxySvrAddress = new QLineEdit(n1);
    edtProxySvrPort = new QLineEdit(QStringLiteral("80"), n1);
    cbx_proxyusetype = new QComboBox(n1);
    chkProxyUserValidate = new QCheckBox(QStringLiteral("需要用户验证"), n1);
    edtProxyUserName = new QLineEdit(n1);
    edtProxyUserPwd = new QLineEdit(n1);
    edtProxyUserPwd->setEchoMode(QLineEdit::Password);
    BtnTestProxy = new QPushButton(QStringLiteral("测试连接"), n1);
    proxyForm->addRow(chkUseProxy);
    proxyForm->addRow(QStringLiteral("代理类型："), cbxProxySvrType);
    proxyForm->addRow(QStringLiteral("代理地址："), edtProxySvrAddress);
    proxyForm->addRow(QStringLiteral("端口："), edtProxySvrPort);
    proxyForm->addRow(QStringLiteral("使用方式："), cbx_proxyusetype);
    proxyForm->addRow(chkProxyUserValidate);
    proxyForm->addRow(QStringLiteral("用户名："), edtProxyUserName);
    proxyForm->addRow(QStringLiteral("密码："), edtProxyUserPwd);
    proxyForm->addRow(QString(), BtnTestProxy);

    tsXZ = new QWidget(this);
    auto* xzForm = new QFormLayout(tsXZ);
    edtHostIP = new QLineEdit(tsXZ);
    btnXZCreate = new QPushButton(QStringLiteral("开始创建"), tsXZ);
    lblKHJMsg = OutsideText::NewLabel(tsXZ);
    xzForm->addRow(QStringLiteral("主机IP："), edtHostIP);
    xzForm->addRow(QString(), btnXZCreate);
    xzForm->addRow(lblKHJMsg);

    btnRestoreData = new QPushButton(QStringLiteral("数据恢复"), this);

    // The form's names: accessibility tools and tests find the controls by them.
    const std::pair<QWidget*, const char*> named[] = {
        {UpdateServer, "UpdateServer"},
        {UpdatePort, "UpdatePort"},
        {BtnTestUpdate, "BtnTestUpdate"},
        {chkUseProxy, "chkUseProxy"},
        {cbxProxySvrType, "cbxProxySvrType"},
        {edtProxySvrAddress, "edtProxySvrAddress"},
        {edtProxySvrPort, "edtProxySvrPort"},
        {cbx_proxyusetype, "cbx_proxyusetype"},
        {chkProxyUserValidate, "chkProxyUserValidate"},
        {edtProxyUserName, "edtProxyUserName"},
        {edtProxyUserPwd, "edtProxyUserPwd"},
        {BtnTestProxy, "BtnTestProxy"},
        {btnRestoreData, "btnRestoreData"},
        {edtHostIP, "edtHostIP"},
        {btnXZCreate, "btnXZCreate"},
    };
    for (const auto& [widget, name] : named)
        widget->setObjectName(QLatin1String(name));

    // currentIndexChanged also fires when code changes the selection, so this handler runs while
    // LoadUpgradeServers clears and fills the list and must cope with an index of -1.
    connect(UpdateServer, &QComboBox::currentIndexChanged, this, [this] { UpdateServerChange(); });
    connect(BtnTestUpdate, &QPushButton::clicked, this, [this] { BtnTestUpdateClick(); });
    connect(BtnTestProxy, &QPushButton::clicked, this, [this] { BtnTestProxyClick(); });
    // clicked, like activated on the next line, reports user actions and not setChecked or
    // setCurrentIndex. LoadProxy can therefore fill the controls without starting these handlers,
    // and has to call chkUseProxyClick itself.
    connect(chkUseProxy, &QCheckBox::clicked, this, [this] { chkUseProxyClick(); });
    connect(cbxProxySvrType, &QComboBox::activated, this, [this] { cbxProxySvrTypeChange(); });
    connect(chkProxyUserValidate, &QCheckBox::clicked, this, [this] { UpdateLoginControls(); });
    connect(btnXZCreate, &QPushButton::clicked, this, [this] { btnXZCreateClick(); });
    connect(btnRestoreData, &QPushButton::clicked, this, [this] { btnRestoreDataClick(); });
}

// Reads the upgrade servers from MainCommunication.ncc in the program folder and selects the last
// one. If no configuration comes back, the list stays empty and the edit state of the controls is
// left as it was.
void Tfrm_NetConfignew::LoadUpgradeServers()
{
    UpdateServer->clear();
    // The leading :: picks the free function; without it the name would resolve to this method.
    m_upgradeServers =
        ::LoadUpgradeServers(KVRuntime::GetAppPath() + QStringLiteral("MainCommunication.ncc"));
    if (!m_upgradeServers.auth)
        return;
    UpdateServer->setEditable(!m_upgradeServers.readOnly);
    UpdatePort->setEnabled(!m_upgradeServers.readOnly);
    // The item data holds the server's position in the configuration, which UpdateServerChange
    // uses to find the port and path behind the shown address.
    for (int i = 0; i < m_upgradeServers.auth->GetServerCount(); ++i)
        UpdateServer->addItem(m_upgradeServers.auth->GetServer(i)->ServerIP, i);
    UpdateServer->setCurrentIndex(UpdateServer->count() - 1);
    // Setting an index that is already current sends no signal. With an empty list, for example,
    // the index stays at -1, so this direct call brings the port and path in line with the new
    // configuration.
    UpdateServerChange();
}

// Copies the selected server's port to the edit and keeps its ServerAction for the connection
// test, as no control shows it. With no server selected, a read-only configuration clears both,
// while an editable one keeps them so that a typed port is not lost.
void Tfrm_NetConfignew::UpdateServerChange()
{
    const TCommuniServer* server =
        m_upgradeServers.auth && UpdateServer->currentIndex() >= 0
            ? m_upgradeServers.auth->GetServer(UpdateServer->currentData().toInt())
            : nullptr;
    if (server) {
        UpdatePort->setText(QString::number(server->Port));
        m_testPath = server->ServerAction;
    } else if (m_upgradeServers.readOnly) {
        UpdatePort->clear();
        m_testPath.clear();
    }
}

void Tfrm_NetConfignew::LoadProxy()
{
    const ProxyConfig::TProxyDisplay display = ProxyConfig::LoadProxyForDisplay(
        KVRuntime::GetUserConfigParam(QStringLiteral("SysCofig"), QStringLiteral("proxystr")));
    cbx_proxyusetype->addItems(display.useTypeItems);
    cbx_proxyusetype->setCurrentIndex(display.useTypeIndex);
    // Kept as the baseline for cbxProxySvrTypeChange, which resets address and port when the
    // chosen type differs from this one.
    m_shownProxy = display.proxy;
    chkUseProxy->setChecked(m_shownProxy.Enable);
    // A stored Mode without a list item falls back to HTTP: 2 selects SOCKET5, while 7 selects
    // item 0. m_shownProxy itself keeps the stored number.
    cbxProxySvrType->setCurrentIndex(m_shownProxy.Mode < 3 ? m_shownProxy.Mode : 0);
    edtProxySvrAddress->setText(m_shownProxy.Server);
    edtProxySvrPort->setText(QString::number(m_shownProxy.Port));
    chkProxyUserValidate->setChecked(m_shownProxy.Author);
    edtProxyUserName->setText(m_shownProxy.User);
    edtProxyUserPwd->setText(m_shownProxy.Password);
    chkUseProxyClick();
}

// Brings the enabled state of the proxy controls in line with the check box. Values stay in place
// when the proxy is switched off, so switching it on again brings them back.
void Tfrm_NetConfignew::chkUseProxyClick()
{
    const bool used = chkUseProxy->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(cbxProxySvrType), static_cast<QWidget*>(edtProxySvrAddress),
          static_cast<QWidget*>(edtProxySvrPort), static_cast<QWidget*>(BtnTestProxy),
          static_cast<QWidget*>(chkProxyUserValidate), static_cast<QWidget*>(cbx_proxyusetype)})
        control->setEnabled(used);
    // SOCKS4 has no password login, so the option is cleared and locked. This has to follow the
    // loop, which has just enabled the check box along with the others.
    if (used && cbxProxySvrType->currentIndex() == 1) {
        chkProxyUserValidate->setChecked(false);
        chkProxyUserValidate->setEnabled(false);
    }
    UpdateLoginControls();
}

void Tfrm_NetConfignew::cbxProxySvrTypeChange()
{
    const int mode = cbxProxySvrType->currentIndex();
    // The comparison is with the loaded type, not the previous selection. With HTTP loaded,
    // choosing SOCKET5 sets port 1080 and empties the address, since the old address belongs to
    // another kind of proxy; picking the loaded type leaves both edits as they are.
    if (mode != m_shownProxy.Mode) {
        edtProxySvrPort->setText(mode == 0 ? QStringLiteral("8080") : QStringLiteral("1080"));
        edtProxySvrAddress->clear();
    }
    if (mode == 1) {
        chkProxyUserValidate->setChecked(false);
        chkProxyUserValidate->setEnabled(false);
    } else {
        chkProxyUserValidate->setEnabled(chkUseProxy->isChecked());
    }
    UpdateLoginControls();
}

void Tfrm_NetConfignew::UpdateLoginControls()
{
    // A box that is checked but disabled counts as no login. That is the state after the proxy is
    // switched off with its login option still set, so callers must settle the check box before
    // calling this.
    const bool login = chkProxyUserValidate->isChecked() && chkProxyUserValidate->isEnabled();
    edtProxyUserName->setEnabled(login);
    edtProxyUserPwd->setEnabled(login);
}

// Takes the controls as they stand, without validating them; CheckProxy does that separately.
// Enabled states are not consulted, so the result is the same while n1 is locked for a test.
TProxyInfor Tfrm_NetConfignew::ProxyFromControls() const
{
    TProxyInfor proxy;
    proxy.Enable = chkUseProxy->isChecked();
    // An empty selection gives -1, which would become 255 in a quint8; max turns it into 0, HTTP.
    proxy.Mode = static_cast<quint8>(std::max(0, cbxProxySvrType->currentIndex()));
    proxy.Server = edtProxySvrAddress->text().trimmed();
    bool numeric = false;
    const int port = edtProxySvrPort->text().trimmed().toInt(&numeric);
    // Text that is not a number becomes 80, but a number is taken without a range check: "" gives
    // 80 and "70000" stays 70000.
    proxy.Port = numeric ? port : 80;
    proxy.Author = chkProxyUserValidate->isChecked();
    proxy.User = edtProxyUserName->text().trimmed();
    // Unlike the user name, the password is not trimmed, because spaces can be part of it.
    proxy.Password = edtProxyUserPwd->text();
    return proxy;
}

std::optional<TNetConfigCheckFailure> Tfrm_NetConfignew::CheckUpgradeServer() const
{
    if (UpdateServer->currentText().isEmpty())
        return TNetConfigCheckFailure{QStringLiteral("更新服务器地址不能为空！"), tsNetSet,
                                      UpdateServer};
    if (!portInRange(UpdatePort->text()))
        return TNetConfigCheckFailure{QStringLiteral("更新服务器端口号不能大于65535！"), tsNetSet,
                                      UpdatePort};
    return std::nullopt;
}

std::optional<TNetConfigCheckFailure> Tfrm_NetConfignew::CheckProxy() const
{
    // A proxy that is switched off passes whatever its fields hold, so leftover or half-filled
    // values don't block the user.
    if (!chkUseProxy->isChecked())
        return std::nullopt;
    if (edtProxySvrAddress->text().trimmed().isEmpty())
        return TNetConfigCheckFailure{QStringLiteral("代理服务器地址不能为空！"), tsProxySet,
                                      edtProxySvrAddress};
    if (!portInRange(edtProxySvrPort->text()))
        return TNetConfigCheckFailure{QStringLiteral("代理服务器端口号不能大于65535！"), tsProxySet,
                                      edtProxySvrPort};
    if (chkProxyUserValidate->isChecked()) {
        if (edtProxyUserName->text().trimmed().isEmpty())
            return TNetConfigCheckFailure{QStringLiteral("请选择用户名!"), tsProxySet,
                                          edtProxyUserName};
        if (edtProxyUserPwd->text().trimmed().isEmpty())
            return TNetConfigCheckFailure{QStringLiteral("密码不能为空!"), tsProxySet,
                                          edtProxyUserPwd};
    }
    return std::nullopt;
}

void Tfrm_NetConfignew::ShowFailure(const TNetConfigCheckFailure& failure)
{
    KVMessageBox::information(failure.message);
    // The failure's page is not needed here: both test buttons sit on the same page as the
    // controls their checks name.
    failure.control->setFocus();
}

void Tfrm_NetConfignew::BtnTestUpdateClick()
{
    if (const auto failure = CheckUpgradeServer()) {
        ShowFailure(*failure);
        return;
    }
    TServerInfo server;
    server.Host = UpdateServer->currentText();
    server.Port = UpdatePort->text();
    server.Path = m_testPath;
    server.Proxy = ProxyFromControls();
    // With this usage the proxy serves business traffic alone, so the upgrade server is tested
    // over a direct connection. The index is compared with the ProxyConfig constant, so the list
    // items must keep that order.
    if (cbx_proxyusetype->currentIndex() == ProxyConfig::BusinessOnly)
        server.Proxy.Enable = false;
    RunConnectionTest(BtnTestUpdate, server, TestKind::Update);
}

void Tfrm_NetConfignew::BtnTestProxyClick()
{
    if (const auto failure = CheckProxy()) {
        ShowFailure(*failure);
        return;
    }
    // Locks the proxy inputs until the test is over. Qt remembers which children were disabled
    // individually, so login edits that were off before are still off once n1 is enabled again.
    n1->setEnabled(false);
    const QString common = KVRuntime::GetSysConfigFile();
    TServerInfo server;
    // The installation names the site that shows whether the proxy lets traffic through.
    server.Host =
        KVRuntime::ReadIniValueStr(common, QStringLiteral("SysCofig"), QStringLiteral("NetTestUrl"),
                                   QStringLiteral("www.example.com"));
    server.Port = KVRuntime::ReadIniValueStr(common, QStringLiteral("SysCofig"),
                                             QStringLiteral("NetTestPort"), QStringLiteral("80"));
    server.Proxy = ProxyFromControls();
    RunConnectionTest(BtnTestProxy, server, TestKind::Proxy);
    n1->setEnabled(true);
}

// Shared by both tests. BtnTestUpdate is disabled whichever button was pressed, as it lies outside
// n1 and would otherwise stay clickable during a proxy test. Both buttons are released before the
// result is shown.
void Tfrm_NetConfignew::RunConnectionTest(QPushButton* pressed, const TServerInfo& server,
                                          TestKind kind)
{
    pressed->setEnabled(false);
    BtnTestUpdate->setEnabled(false);
    QString status;
    const bool ok = TestServerConnect(server, status, ServerTestWaitMs);
    pressed->setEnabled(true);
    BtnTestUpdate->setEnabled(true);
    KVMessageBox::information(ConnectionTestMessage(
        kind == TestKind::Update ? QStringLiteral("升级服务器") : QStringLiteral("代理服务器"), ok,
        status));
}

QString ConnectionTestMessage(const QString& server, bool ok, const QString& status)
{
    if (ok)
        return server + QStringLiteral("通讯测试成功！");
    // A blank status adds no reason line; " timeout " would add a second line ending in "timeout".
    const QString reason = status.trimmed();
    return server + QStringLiteral("通讯测试失败！") +
           (reason.isEmpty() ? QString() : QStringLiteral("\n原因：") + reason);
}

void Tfrm_NetConfignew::ShowStatus(Status status, const QString& text)
{
    // Indexed by the numeric value of Status, so the colours must follow the order of its
    // enumerators. A new status needs its own entry here, or the lookup reads past the end of the
    // array.
    static const char* const colours[] = {"rgb(36,162,78)", "rgb(225,126,126)", "rgb(204,204,204)"};
    lblKHJMsg->setStyleSheet(
        QStringLiteral("color: %1").arg(QLatin1String(colours[static_cast<int>(status)])));
    lblKHJMsg->setText(text);
    // Lets the label repaint before the calling handler goes on. Other waiting events are handled
    // too, so another slot may run inside this call.
    QCoreApplication::processEvents();
}

void Tfrm_NetConfignew::btnXZCreateClick()
{
    ShowStatus(Status::Progress, QStringLiteral("正在创建协作客户机..."));
    // A blank host IP ends the handler before m_cooperativeClient is set.
    if (edtHostIP->text().trimmed().isEmpty()) {
        ShowStatus(Status::Error, QStringLiteral("主机IP不能为空！"));
        return;
    }
    ShowStatus(Status::Success, QStringLiteral("创建成功。"));
    m_cooperativeClient = true;
}

// Tells the user first, then starts the program through the environment given to the constructor.
// If that start fails, a second message asks for a manual restart.
void Tfrm_NetConfignew::RestartForCooperativeClient()
{
    KVMessageBox::information(QStringLiteral("您设置了协作客户机，需要重新启动系统。"));
    // The user logs in again in the new process: its command line takes no credentials.
    if (!StartProgramAgain(m_restart, WithoutCredentialArguments(m_restart.arguments)))
        KVMessageBox::information(QStringLiteral("系统无法重新启动，请手动重新启动系统。"));
}

void Tfrm_NetConfignew::btnRestoreDataClick()
{
    QString result;
    // On failure, result carries a parameter string from which ResultMsg is read; without that
    // text nothing is shown. Success adds no message here.
    if (!KVDataBackup(0, result)) {
        const QString message = GetFuncParamsValue(result, QStringLiteral("ResultMsg"));
        if (!message.isEmpty())
            KVMessageBox::information(message);
    }
}
