// The modal network settings dialog: the portal's upgrade server, the proxy (stored by use
// type) and, on a cooperative installation, a cooperative client, after which the program
// starts again. Nothing is stored before the user saves; the connection tests use the values as
// typed.
#pragma once

#include "foundation/f_HttpTestThread.h"
#include "settings/f_CommuniConfig.h"
#include "startup/f_AutoLogin.h"
#include "uikit/f_CustomDlgNew.h"

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

// A failed input check: its message and where the user is taken.
struct TNetConfigCheckFailure
{
    QString message;
    QWidget* page = nullptr;
    QWidget* control = nullptr;
};

class Tfrm_NetConfignew : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    // storeUpgradeServer(address, port text) keeps the upgrade server where the portal reads it.
    using TStoreUpgradeServer = std::function<bool(const QString& ip, const QString& port)>;
    // `restart` starts the program again after a cooperative client was made.
    explicit Tfrm_NetConfignew(QWidget* owner = nullptr, TStoreUpgradeServer store = {},
                               TRestartEnvironment restart = DefaultRestartEnvironment());

    // The record the proxy controls describe (trimmed address and user, port 80 when the text
    // is no number).
    TProxyInfor ProxyFromControls() const;
    std::optional<TNetConfigCheckFailure> CheckUpgradeServer() const;
    std::optional<TNetConfigCheckFailure> CheckProxy() const;

    QTabWidget* pc = nullptr;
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
    QPushButton* BtnSave = nullptr;
    QPushButton* btnRestoreData = nullptr;

    void BtnTestUpdateClick();
    void BtnTestProxyClick();
    void BtnSaveClick();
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

    TStoreUpgradeServer m_storeUpgradeServer;
    TRestartEnvironment m_restart;
    TUpgradeServers m_upgradeServers;
    QString m_testPath;
    TProxyInfor m_shownProxy;
    bool m_cooperativeClient = false;
};
