// The login window: a borderless, skinned dialog that logs an operator in locally (an account of
// the account service with its password) or, through the online login providers, with a tax
// bureau's account, a personal real-name account or a unit's CA key. On OK it holds the
// operator record of the login and has written what the portal needs to know about it.
#pragma once

#include "login/f_LoginAccounts.h"
#include "login/f_LoginSkin.h"
#include "login/f_LoginWindowSeam.h"
#include "login/f_OnlineLogin.h"
#include "login/f_OperatorInfo.h"
#include "platform/WinTypes.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class IFunctionNavInterface;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

// Where the window finds its online providers; tests put scripted ones in place.
struct TLoginProviders
{
    // The process-wide default provider of the main layout (none when no type is configured).
    std::function<IOnlineLoginPtr()> defaultLogin;
    std::function<void()> releaseDefault;
    // The cached provider of a login type: 2 personal real-name, 3 CA key.
    std::function<IOnlineLoginPtr(quint8 loginType)> byType;

    // The providers of f_OnlineLogin.
    static TLoginProviders Standard();

    // Each nothing when not given.
    IOnlineLoginPtr getDefault() const { return defaultLogin ? defaultLogin() : nullptr; }
    void release() const
    {
        if (releaseDefault)
            releaseDefault();
    }
    IOnlineLoginPtr ofType(quint8 loginType) const { return byType ? byType(loginType) : nullptr; }
};

// What the window takes from outside the skin file.
struct TLoginFormOptions
{
    QString skinFile;    // SysSkin.ini; empty: every skin key at its default
    QString imageFolder; // where the skin's pictures are found; the application folder if empty
    bool mulLoginMode = false; // offer local, real-name and CA login
    // Whether the new-company guide is still pending; asked as the window first shows.
    std::function<bool()> guidePending;
    TLoginProviders providers = TLoginProviders::Standard();
    // The server's time now; nothing when none is known (the local time then stands).
    std::function<std::optional<QDateTime>()> serverTime;
    // A new guided tour for the device guide; nothing without one.
    std::function<std::unique_ptr<IFunctionNavInterface>()> newTour;

    // The skin of the portal or micro portal, its pictures and the main-frame server time.
    static TLoginFormOptions Standard();
};

// The server time the time service left in the main-frame bag ("Now" and "BeginTick"),
// advanced by the ticks since; nothing before the service has answered.
std::optional<QDateTime> MainFrameServerTime();

// Automatic login implies remembering; forgetting ends automatic login.
void LinkRememberBoxes(QCheckBox* remember, QCheckBox* autoLogin);

class Tfrm_Login : public QDialog
{
    Q_OBJECT
public:
    enum LoginMode : quint8 { Local = 0, Online = 1, CA = 2 };
    // Kinds of the hint label.
    enum HintKind : quint8 {
        HintNoUsableAccount = 0,
        HintWrongPassword = 1,
        HintOtherFailure = 2,
        HintUnknownOperator = 3,
        HintNoOperator = 4,
        HintPasswordTip = 5,
    };
    // Private messages the window posts to itself.
    enum Message : int {
        MsgAutoLogin = 2033,
        MsgDeviceGuide = 2034,
        MsgFocusLocalPage = 2035,
        MsgLocalPasswordFocused = 2036,
    };

    explicit Tfrm_Login(TLoginFormOptions options = TLoginFormOptions::Standard(),
                        QWidget* parent = nullptr);
    ~Tfrm_Login() override;

    void setAutoLoginPermission(bool allowed) { m_autoLoginAllowed = allowed; }
    // Accounts read just before the window shows: it then does not read them again.
    void setAccounts(const QList<TOperatorBaseInfo>& accounts);
    const TOperatorInfo& operatorRecord() const { return m_record; }
    QString operatorCode() const { return m_operatorCode; }
    LoginMode loginMode() const { return m_loginMode; }
    const TLoginSkin& skin() const { return m_skin; }
    int failureCount() const { return m_failures; }
    QString pictureCode() const { return m_pictureCode; }
    IOnlineLoginPtr currentProvider() const { return m_provider; }
    // The window's handle: the host sends it 1303 when the skin changes.
    HWND Handle() const { return m_handle; }

public slots:
    // Login of the main layout: local in mode 0, online in mode 1.
    void sBtnLoginClick();
    // Login of the local page.
    void btnLoginClick();
    void btnLocalLoginClick();
    void btnRealNameAuthClick();
    void btnCALoginClick();
    void btnGetYZMClick();
    void tmrGetYZMTimer();
    void btnAuthNameRegClick();
    void GenerateJTYZM();
    void rbUserClick();
    void rbCertificateClick();
    void btnPersonYZMClick();
    void btnLogin_GRYHClick();
    void btnLogin_DWYHClick();
    void lblResetCAPswClick();
    // Links of the personal page: the bureau's unlock, forgotten-password and registration pages.
    void lblUnlockerClick();
    void lblGetPWDClick();
    void btnRegClick();
    // Links of the unit page: the key's driver check (the tip) and the CA manual download.
    void lblCAClick();
    void lblLoadCAHelpClick();
    void GetCAInEvent();
    void GetCAOutEvent();
    // Entering the personal password box: asks whether the account gets SMS codes.
    void edtPwd_GRYHEnter();
    // "网络设置" and the settings button: the network settings page.
    void btn_cfg_sysClick();
    // Warns under the password box while Caps Lock is on.
    void checkCapsLock();
    // "岚芯匣": the data manager tool through the portable device.
    void lblQdkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Which local login: the main layout or the local page, each with its own boxes and hint.
    struct LocalBoxes
    {
        QLineEdit* user;
        QLineEdit* pwd;
        QLabel* hint;
        bool mainLayout;
    };

    void buildControls();
    // The local and real-name pages beside the main layout, made only for a skin that shows
    // them: the members of the second layout stay null otherwise.
    void buildControlPage();
    // The host's system font, its colour and the module background.
    void applyHostSkin();
    void applyFrameSkin();
    void applyModeLayout();
    void applyButtonRecord(QPushButton* button, const QString& prefix);
    void enterGoesToPassword(QLineEdit* user, QLineEdit* password);
    void setBoxPicture(QLabel* picture, QLineEdit* box, const TLoginBoxSkin& box_skin, int topInset,
                       int heightLess);
    // The normal or focused picture behind a box of the main layout.
    void showBoxPicture(QObject* box, bool focused);
    void preselectPreviousOperator();
    // What the window takes from the account store, read as it first shows unless given: a
    // start makes the window while the store may still be opening on a thread of its own.
    void readAccountStore();
    // The skin's page in the web panel, asked of the host the first time the window shows.
    void loadWebPanel();
    void fillRememberedLogin();
    void focusOperatorBox();
    // Hover look and click of the network link and the device label; true when the event is
    // used up.
    bool linkEvent(QLabel* link, QEvent* event);
    // The device label, its guide and the watch for the device being pulled out.
    void setUpDeviceItems();
    void showDeviceGuide();

    void localLogin(const LocalBoxes& boxes);
    // After a failed login: the password box emptied, with the keys.
    void typePasswordAgain(const LocalBoxes& boxes);
    void showHint(QLabel* label, HintKind kind, bool mainLayout);
    void refreshPasswordTip();
    [[nodiscard]] bool checkServerTime();
    void saveRememberedLogin(const LocalBoxes& boxes, const QString& code);
    void writeLoginMode();

    void onlineLogin();
    void startCountdown(QPushButton* button, int seconds);
    // The provider's login, its company list when required, and the local operator; false
    // after telling the user why.
    [[nodiscard]] bool runOnlineLogin(IOnlineLogin& provider, const QString& user,
                                      const QString& password, bool companiesRequired);
    [[nodiscard]] bool takeLocalSystemOperator(QString& message);
    void finishOnlineLogin(const IOnlineLogin& provider, const QString& authMode,
                           const QString& authUser);
    void RealNameControlPageChange();
    void setCATipVisible(bool visible);
    // A label of a page that runs `click` when clicked.
    QLabel* makeLink(QWidget* page, const char* name, const QString& caption,
                     void (Tfrm_Login::*click)());
    // Runs a link's call on the current provider with its begin, end and error log lines.
    void runProviderLink(const char* handler, const std::function<void(IOnlineLogin&)>& call);

    TLoginFormOptions m_options;
    HWND m_handle = 0;
    TLoginSkin m_skin;
    LoginMode m_loginMode = Local;
    bool m_autoLoginAllowed = false;
    TOperatorInfo m_record;
    QString m_operatorCode;
    TLoginAccounts m_accounts;
    bool m_accountsGiven = false;
    bool m_guidePending = false;
    bool m_storeRead = false;
    int m_failures = 0;
    bool m_passwordRemembered = false; // a remembered password fills the password box
    QDateTime m_loginTime;             // UTC
    QString m_defaultPwdTip;
    QPixmap m_background; // the skin's picture, decoded once; null without one

    // Online and real-name state.
    QDateTime m_yzmSendTime; // UTC
    int m_waitSeconds = 60;
    QPointer<QPushButton> m_countdownButton;
    QString m_pictureCode;
    IOnlineLoginPtr m_provider;
    QString m_realNameUser;
    bool m_smsChannel = false;

    // Main layout.
    QLabel* m_userPicture = nullptr;
    QLabel* m_pwdPicture = nullptr;
    QLabel* m_yzmPicture = nullptr;
    QLineEdit* edtOperatorID = nullptr;
    QLineEdit* edtOperatorPwd = nullptr;
    QLineEdit* edtYZM = nullptr;
    QPushButton* imgbtn_login = nullptr;
    QPushButton* btn_close = nullptr;
    QPushButton* btn_min = nullptr;
    QCheckBox* chkRemember = nullptr;
    QCheckBox* chkAutoLogin = nullptr;
    QLabel* lblCaps = nullptr;
    QLabel* lbl_config = nullptr;
    QPushButton* btn_cfg_sys = nullptr;
    QLabel* lbl_jz = nullptr;
    QLabel* lbl_kfs = nullptr;
    QPushButton* btnRealNameAuth = nullptr;
    QPushButton* btnLocalLogin = nullptr;
    QPushButton* btnCALogin = nullptr;
    QPushButton* btnGetYZM = nullptr;
    QPushButton* btnAuthNameReg = nullptr;
    QTimer* tmrGetYZM = nullptr;
    QWidget* pnl_web = nullptr;
    bool m_webPanelLoaded = false;
    QLabel* lblQdk = nullptr;
    bool m_deviceItemsShown = false;
    bool m_deviceMonitorRegistered = false;
    std::unique_ptr<IFunctionNavInterface> m_deviceGuide;

    // Second layout: local page and real-name page; null unless the skin shows them.
    QStackedWidget* LoginControlPage = nullptr;
    QWidget* tsLocalLogin = nullptr;
    QWidget* tsAuthLogin = nullptr;
    QLineEdit* edtLocalOperatorID = nullptr;
    QLineEdit* edtLocalOperatorPwd = nullptr;
    QPushButton* btnLogin = nullptr;
    QCheckBox* chkLocaRemember = nullptr;
    QLabel* lblCapsLocal = nullptr;
    QRadioButton* rbUser = nullptr;
    QRadioButton* rbCertificate = nullptr;
    QStackedWidget* RealNameControlPage = nullptr;
    QLineEdit* edtName_GRYH = nullptr;
    QLineEdit* edtPwd_GRYH = nullptr;
    QLineEdit* edtPersonYZM = nullptr;
    QWidget* pnlPictureCode = nullptr;
    QList<QLabel*> m_digitPictures;
    QPushButton* btnPersonYZM = nullptr;
    QPushButton* btnLogin_GRYH = nullptr;
    QLineEdit* edtName_DWYH = nullptr;
    QLineEdit* edtPwd_DWYH = nullptr;
    QLabel* lblCATip = nullptr;
    QLabel* lblResetCAPsw = nullptr;
    QLabel* lblLoadCAHelp = nullptr;
    QLabel* lblUnlocker = nullptr;
    QLabel* lblGetPWD = nullptr;
    QLabel* btnReg = nullptr;
    QHash<QObject*, void (Tfrm_Login::*)()> m_links;
    QPushButton* btnLogin_DWYH = nullptr;
};

// The factory of the login window behind the login flow's seam.
TLoginWindowFactory LoginWindowFactory();
