// The login window's life: its options, creation and showing, its own messages, keys and mouse.
// It stands above its parts: the layout (controls, looks, mode buttons), the online logins
// below that, the local login below those, and the device links; none of them calls back up.
#include "f_LoginForm.h"

#include "company/f_CommonSettings.h"
#include "core/f_DataVO.h"
#include "foundation/f_FunNavigation.h"
#include "foundation/f_ModuleServices.h"
#include "login/f_KeyboardLocks.h"
#include "login/f_LoginFlow.h"
#include "login/f_LoginFormParts.h"
#include "login/f_OnlineLoginProviders.h"
#include "login/f_RegisteredUnit.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/TickCount.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_AppUniqInitStatus.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>

TLoginProviders TLoginProviders::Standard()
{
    TLoginProviders providers;
    providers.defaultLogin = [] { return GetOnlineLogin(); };
    providers.releaseDefault = [] { ReleaseOnlineLogin(); };
    providers.byType = [](quint8 type) { return LoginSingletonFactory().GetLogin(type); };
    return providers;
}

TLoginFormOptions TLoginFormOptions::Standard()
{
    TLoginFormOptions options;
    options.skinFile = GetSkinConfigFile();
    options.imageFolder = options.skinFile.isEmpty() ? KVRuntime::GetAppPath()
                                                     : LoginSkinImageFolder(options.skinFile);
    options.guidePending = NeedNewCompanyGuide;
    options.mulLoginMode = IsMulLoginMode();
    options.serverTime = MainFrameServerTime;
    // The portal makes tours; the caller owns a new one.
    options.newTour = [] {
        return std::unique_ptr<IFunctionNavInterface>(GetHostFunNavigation(nullptr, nullptr, true));
    };
    return options;
}

std::optional<QDateTime> MainFrameServerTime()
{
    const double now = LoginUi::mainFrameBag()->getDateTimeParameter(QStringLiteral("Now"));
    if (now <= 0)
        return std::nullopt;
    const quint32 begin = LoginUi::mainFrameBag()->getHandleParameter(QStringLiteral("BeginTick"));
    return LoginUi::fromBagDateTime(now).addMSecs(qint64(quint32(GetTickCount() - begin)));
}

Tfrm_Login::Tfrm_Login(TLoginFormOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("frm_Login"));
    // The start-up splash stays on top of every window: it goes when the login window comes.
    SendCloseToInitRelay();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QApplication::applicationDisplayName());
    LoginUi::mainFrameBag()->setHandleParameter(QStringLiteral("LoginTime"), GetTickCount());
    if (m_options.imageFolder.isEmpty())
        m_options.imageFolder = KVRuntime::GetAppPath();
    m_skin = ReadLoginSkin(m_options.skinFile, m_options.imageFolder, m_options.mulLoginMode);
    m_loginTime = KVRuntime::Services::Clock().nowUtc();
    m_loginMode = LoginMode(qBound(0, LoginUi::individuationNumber("LoginMode", 0), 2));
    m_defaultPwdTip = GetDefaultLoginPwdTips();

    buildControls();
    if (m_skin.loginControlPageVisible)
        buildControlPage();
    m_handle = KVWin::registerWindow(this, QStringLiteral("Tfrm_Login"), windowTitle(),
                                     [this](UINT message, WPARAM, LPARAM) -> LRESULT {
                                         if (message == KVMsg::SkinChanged)
                                             applyHostSkin();
                                         return 0;
                                     });
    applyFrameSkin();
    setUpDeviceItems();
    // In the middle of the screen, placed by the program: a window manager left to place it
    // puts it beside the start-up splash that is still showing.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    applyModeLayout();
    if (m_skin.loginControlPageVisible) {
        rbUser->setChecked(true);
        GenerateJTYZM();
        LoginControlPage->setCurrentWidget(m_loginMode == Online ? tsAuthLogin : tsLocalLogin);
        RealNameControlPageChange();
    }
}

Tfrm_Login::~Tfrm_Login()
{
    GetBalloonPopup().Close();
}

void Tfrm_Login::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_storeRead)
        readAccountStore();
    if (m_options.mulLoginMode) {
        bool ok = false;
        int selected = KVRuntime::GetUserConfigParam(
                           LoginUi::kLoginInfo, QStringLiteral("SelLoginMode"), QStringLiteral("1"))
                           .toInt(&ok);
        if (!ok)
            selected = 1;
        if (selected == 0)
            btnLocalLoginClick();
        else if (selected == 1)
            btnRealNameAuthClick();
        else if (selected == 2)
            btnCALoginClick();
    }
    // The login button waits until the window is on screen.
    QTimer::singleShot(1, this, [this] {
        imgbtn_login->setEnabled(true);
        focusOperatorBox();
    });
    fillRememberedLogin();
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgDeviceGuide)));
    loadWebPanel();
    // The lock state as the window comes, once it is on screen.
    QTimer::singleShot(10, this, &Tfrm_Login::checkCapsLock);
    focusOperatorBox();
    if (m_loginMode == Local && LoginControlPage)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgFocusLocalPage)));
}

void Tfrm_Login::setAccounts(const QList<TOperatorBaseInfo>& accounts)
{
    m_accounts = TLoginAccounts::From(accounts);
    m_accountsGiven = true;
}

void Tfrm_Login::readAccountStore()
{
    m_storeRead = true;
    if (!m_accountsGiven)
        m_accounts = TLoginAccounts::Load();
    m_guidePending = m_options.guidePending && m_options.guidePending();
    // What the layout of the mode did without them.
    refreshPasswordTip();
    preselectPreviousOperator();
}

bool Tfrm_Login::event(QEvent* event)
{
    switch (int(event->type())) {
    case MsgAutoLogin:
        if (imgbtn_login->isEnabled())
            sBtnLoginClick();
        else
            // Wait for the button the form-init tick enables.
            QTimer::singleShot(5, this, [this] { sBtnLoginClick(); });
        return true;
    case MsgDeviceGuide:
        showDeviceGuide();
        return true;
    case MsgFocusLocalPage:
        if (edtLocalOperatorPwd && edtLocalOperatorPwd->text().isEmpty())
            edtLocalOperatorPwd->setFocus();
        return true;
    default:
        return QDialog::event(event);
    }
}

void Tfrm_Login::checkCapsLock()
{
    TBalloonPopup& balloon = GetBalloonPopup();
    if (!IsCapsLockOn()) {
        balloon.Close();
        return;
    }
    balloon.kind = TBalloonPopup::Warning;
    balloon.offsetX = -20;
    balloon.offsetY = -5;
    balloon.ShowAtWindow(QStringLiteral("大写锁定打开"), QString(), 0, edtOperatorPwd);
}

void Tfrm_Login::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_CapsLock)
        checkCapsLock();
    QDialog::keyPressEvent(event);
}

void Tfrm_Login::keyReleaseEvent(QKeyEvent* event)
{
    // X turns Caps Lock on as the key goes down and off as it comes up. Releases in the boxes
    // do not come here: the event filter sees them.
    if (event->key() == Qt::Key_CapsLock)
        checkCapsLock();
    QDialog::keyReleaseEvent(event);
}

void Tfrm_Login::mousePressEvent(QMouseEvent* event)
{
    // The whole window drags it.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) &&
        !isMinimized() && !isMaximized() && windowHandle()) {
        GetBalloonPopup().Close();
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool Tfrm_Login::eventFilter(QObject* watched, QEvent* event)
{
    // A box keeps the key releases it gets; Caps Lock goes off as its key comes up.
    if (event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock)
        checkCapsLock();
    const bool mainBox = watched == edtOperatorID || watched == edtOperatorPwd || watched == edtYZM;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        if (mainBox)
            showBoxPicture(watched, in);
        else if (in && watched == edtPwd_GRYH)
            edtPwd_GRYHEnter();
    } else if ((watched == lbl_config || watched == lblQdk) &&
               linkEvent(static_cast<QLabel*>(watched), event)) {
        return true;
    } else if (event->type() == QEvent::MouseButtonPress && m_links.contains(watched)) {
        // A press on a link is a click, not the start of a window drag.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (m_digitPictures.contains(static_cast<QLabel*>(watched)))
            GenerateJTYZM();
        else if (const auto link = m_links.constFind(watched); link != m_links.cend())
            (this->*link.value())();
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The login window as the login flow's seam sees it.
class LoginWindow final : public ILoginWindow
{
public:
    void SetAutoLoginAllowed(bool allowed) override { m_form.setAutoLoginPermission(allowed); }
    void SetAccounts(const QList<TOperatorBaseInfo>& accounts) override
    {
        m_form.setAccounts(accounts);
    }
    bool ExecLogin(TOperatorInfo& rec) override
    {
        if (m_form.exec() != QDialog::Accepted)
            return false;
        rec = m_form.operatorRecord();
        return true;
    }

private:
    Tfrm_Login m_form;
};

} // namespace

TLoginWindowFactory LoginWindowFactory()
{
    return [] { return std::make_unique<LoginWindow>(); };
}
