// The network settings of the portal, as pages the network settings page hosts: the upgrade
// server, the proxy (stored by use type) and, on a cooperative installation, a cooperative
// client, after which the program starts again; and the button that opens the data manager
// tool. Nothing is stored before the user saves; the connection tests use the values as typed.
#pragma once

#include "foundation/f_HttpTestThread.h"
#include "settings/f_CommuniConfig.h"
#include "startup/f_AutoLogin.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// A failed input check: its message and where the user is taken.
struct TNetConfigCheckFailure
{
    QString message;
    QWidget* page = nullptr;
    QWidget* control = nullptr;
};

// What a connection test tells the person: success, or failure with its reason (the status the
// test gave). `server` names what was tested, as "升级服务器".
QString ConnectionTestMessage(const QString& server, bool ok, const QString& status);

class Tfrm_NetConfignew : public QWidget
{
    Q_OBJECT
public:
    // `restart` starts the program again after a cooperative client was made.
    explicit Tfrm_NetConfignew(QWidget* owner = nullptr,
                               TRestartEnvironment restart = DefaultRestartEnvironment());

    // The record the proxy controls describe (trimmed address and user, port 80 when the text
    // is no number).
    TProxyInfor ProxyFromControls() const;
    std::optional<TNetConfigCheckFailure> CheckUpgradeServer() const;
    std::optional<TNetConfigCheckFailure> CheckProxy() const;
    // Whether the installation is a cooperative one, where the tsXZ page is offered.
    bool OffersCooperativeClient() const { return m_offersCooperativeClient; }
    // True once a cooperative client was made here; the program then starts again after saving.
    bool CooperativeClientMade() const { return m_cooperativeClient; }
    // Tells the user, starts the program again with its command line (without credentials)
    // and ends this one.
    void RestartForCooperativeClient();

    QWidget* tsNetSet = nullptr;
    QWidget* tsProxySet = nullptr;
    QWidget* tsXZ = nullptr;
    QComboBox* UpdateServer = nullptr;
    QLineEdit* UpdatePort = nullptr;
    QPushButton* BtnTestUpdate = nullptr;
    QWidget* n1 = nullptr;
    QCheckBox* chkUseProxy = nullptr;
    QComboBox* cbxProxySvrType = nullptr;
    QLineEdit* edtProxySvrAddress = nullptr;
    QLineEdit* edtProxySvrPort = nullptr;
    QComboBox* cbx_proxyusetype = nullptr;
    QCheckBox* chkProxyUserValidate = nullptr;
    QLineEdit* edtProxyUserName = nullptr;
    QLineEdit* edtProxyUserPwd = nullptr;
    QPushButton* BtnTestProxy = nullptr;
    QLineEdit* edtHostIP = nullptr;
    QPushButton* btnXZCreate = nullptr;
    QLabel* lblKHJMsg = nullptr;
    QPushButton* btnRestoreData = nullptr;

    void BtnTestUpdateClick();
    void BtnTestProxyClick();
    void btnXZCreateClick();
    // The data manager tool's window, where the user restores a backup.
    void btnRestoreDataClick();

private:
    enum class TestKind { Update, Proxy };
    enum class Status { Success = 0, Error = 1, Progress = 2 };

    void BuildControls();
    void LoadUpgradeServers();
    void LoadProxy();
    void UpdateServerChange();
    void chkUseProxyClick();
    void cbxProxySvrTypeChange();
    void UpdateLoginControls();
    void RunConnectionTest(QPushButton* pressed, const TServerInfo& server, TestKind kind);
    void ShowFailure(const TNetConfigCheckFailure& failure);
    void ShowStatus(Status status, const QString& text);

    TRestartEnvironment m_restart;
    TUpgradeServers m_upgradeServers;
    QString m_testPath;
    TProxyInfor m_shownProxy;
    bool m_offersCooperativeClient = false;
    bool m_cooperativeClient = false;
};
