// The login window's online, real-name and CA logins: the tax bureau checks the account through
// an online provider; the session then runs under the first local system account. The main
// layout's login button leads here or, outside the online mode, to the local login.
#include "f_LoginForm.h"

#include "company/f_CommonSettings.h"
#include "core/f_DataVO.h"
#include "login/f_CALogin.h"
#include "login/f_OperatorMgr.h"
#include "login/f_PrivilegeMgr.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>

#include <exception>

namespace {

const QString kNoCompanies = QStringLiteral("当前账号未绑定企业信息，请先绑定企业，再重新登录。");
const QString kChecking = QStringLiteral("正在进行服务端登录校验，请稍候。");
const QString kAskingCode = QStringLiteral("正在获取手机验证码，请稍候。");
const QString kCodeSent = QStringLiteral("手机验证码获取成功！");
const QString kCodeFailed = QStringLiteral("手机验证码获取失败！");
const QString kNameAndPassword = QStringLiteral("请输入用户名和密码。");
const QString kNoDriver = QStringLiteral("请先安装CA证书驱动程序。");
// An online login still needs a local operator to run the session under.
const QString kNoSystemAccount =
    QStringLiteral("本机没有可用的系统管理员账号，无法完成登录，请先在本机创建系统账号。");

void inform(const QString& text)
{
    KVRuntime::InfoMsgBox(text);
}

} // namespace

void Tfrm_Login::sBtnLoginClick()
{
    // The mode decides at the moment of the click; any mode other than Online goes to the local
    // login with the main layout's boxes.
    if (m_loginMode == Online)
        onlineLogin();
    else
        localLogin({edtOperatorID, edtOperatorPwd, lblCaps, true});
}

// Collects the account and, if the skin asks for it, the phone code, then lets runOnlineLogin do
// the check. What the session needs is stored only after that has succeeded, and accept comes last
// because it closes the dialog.
void Tfrm_Login::onlineLogin()
{
    imgbtn_login->setEnabled(false);
    GetBalloonPopup().Close();
    // Each early return below leaves the window open, so the button has to come back on all of
    // them.
    const auto reenable = qScopeGuard([this] { imgbtn_login->setEnabled(true); });
    if (edtOperatorID->text().trimmed().isEmpty()) {
        showHint(lblCaps, HintNoOperator, true);
        edtOperatorID->setFocus();
        return;
    }
    m_loginMode = Online;
    writeLoginMode();
    const IOnlineLoginPtr provider = m_options.providers.getDefault();
    if (!provider) {
        inform(NoOnlineLoginText());
        return;
    }
    // The phone code is asked for only where the skin shows its box. It must have been requested
    // from the provider first, and it is handed over before Login runs.
    if (m_skin.yzmVisible) {
        if (!provider->IsYZMSent()) {
            inform(QStringLiteral("请您先获取手机验证码！"));
            edtYZM->setFocus();
            return;
        }
        if (edtYZM->text().trimmed().isEmpty()) {
            inform(QStringLiteral("手机验证码不允许为空！"));
            edtYZM->setFocus();
            return;
        }
        provider->SetYZM(edtYZM->text().trimmed());
    }
    if (!runOnlineLogin(*provider, edtOperatorID->text(), edtOperatorPwd->text(), true))
        return;
    // A value that cannot be stored is logged and does not stop a login that has already
    // succeeded.
    if (!SetOnlinePrevOperatorID(edtOperatorID->text()))
        KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] OnlinePrevOperatorID not written"));
    // Reads from the provider, so it has to come before the providers are released.
    PublishOnlineCompanyList(*provider);
    m_options.providers.release();
    // Emptied here, as is AuthLoginCZY below, so that the values finishOnlineLogin wrote for an
    // earlier real-name or CA login do not carry over to this one.
    if (!KVRuntime::SetUserConfigParam(QStringLiteral("LoginInfo"), QStringLiteral("AuthMode"),
                                       QString()))
        KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] [LoginInfo] AuthMode not written"));
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("AuthLoginCZY"), QString());
    accept();
}

// The common core of the online, real-name and CA logins: the provider's check, then the company
// list if required, then the local operator. True means that m_record and m_operatorCode are
// filled in; on false the user has already been told why, so callers just return.
bool Tfrm_Login::runOnlineLogin(IOnlineLogin& provider, const QString& user,
                                const QString& password, bool companiesRequired)
{
    ShowSplashStatus(kChecking);
    const int code = provider.Login(user, password);
    // The status is taken down before any message box can open.
    CloseSplashStatus();
    // Zero is success. For other codes the provider's own text is shown, or a general sentence
    // when it has none.
    if (code != 0) {
        const QString error = provider.GetLastErrMsg();
        KVRuntime::WriteDebugLog(
            QStringLiteral("OnlineLogin.Login Errcode:%1;LastErr:%2").arg(code).arg(error));
        inform(error.isEmpty() ? QStringLiteral("服务端登录校验失败。") : error);
        (void)DoCallUpgradeControl();
        return false;
    }
    if (companiesRequired && provider.GetCompanyList().empty()) {
        inform(kNoCompanies);
        (void)DoCallUpgradeControl();
        return false;
    }
    QString message;
    if (!takeLocalSystemOperator(message)) {
        inform(message);
        return false;
    }
    return true;
}

// Fills m_record and m_operatorCode with the first system account. The message is set only on
// failure, and then both members are empty.
bool Tfrm_Login::takeLocalSystemOperator(QString& message)
{
    // Emptied first, so a failure cannot leave the operator of an earlier attempt in place.
    m_record = TOperatorInfo();
    m_operatorCode.clear();
    const TOperatorBaseInfo* entry = m_accounts.firstSystemAccount();
    if (!entry) {
        message = kNoSystemAccount;
        return false;
    }
    TOperatorMgr operators;
    // Loaded into a local record and copied over only on success, so a partly filled one never
    // reaches m_record.
    TOperatorInfo rec;
    if (!LoadOperatorInfo(operators, entry->CZY_DM, rec)) {
        message = kNoSystemAccount;
        return false;
    }
    m_record = rec;
    m_operatorCode = rec.CZY_DM;
    return true;
}

// The closing steps shared by the real-name and the CA login. Unlike onlineLogin, which empties
// both values, this one records how the user logged in: "GRYH" with the name from the provider, or
// "DWYH" with an empty name.
void Tfrm_Login::finishOnlineLogin(const IOnlineLogin& provider, const QString& authMode,
                                   const QString& authUser)
{
    PublishOnlineCompanyList(provider);
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("AuthLoginCZY"), authUser);
    writeLoginMode();
    if (!KVRuntime::SetUserConfigParam(QStringLiteral("LoginInfo"), QStringLiteral("AuthMode"),
                                       authMode))
        KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] [LoginInfo] AuthMode not written"));
    accept();
}

void Tfrm_Login::btnGetYZMClick()
{
    if (edtOperatorID->text().trimmed().isEmpty()) {
        showHint(lblCaps, HintNoOperator, true);
        edtOperatorID->setFocus();
        return;
    }
    // Disabled while the request runs. It is enabled again for the failure paths; after a success
    // startCountdown disables it once more.
    btnGetYZM->setEnabled(false);
    ShowSplashStatus(kAskingCode);
    // Each request drops the held providers and takes the default one again. onlineLogin does not
    // release before its check, since it asks the provider whether a code was sent.
    m_options.providers.release();
    const IOnlineLoginPtr provider = m_options.providers.getDefault();
    // Without a provider this is false too, which is why the missing provider is tested first
    // below and gets its own message.
    const bool sent = provider && provider->GetYZM(edtOperatorID->text().trimmed(),
                                                   edtOperatorPwd->text().trimmed());
    CloseSplashStatus();
    btnGetYZM->setEnabled(true);
    if (!provider) {
        inform(NoOnlineLoginText());
        return;
    }
    if (!sent) {
        const QString error = provider->GetLastErrMsg();
        inform(error.isEmpty() ? kCodeFailed : error);
        return;
    }
    inform(kCodeSent);
    bool ok = false;
    int seconds = KVRuntime::GetIndividuationValue(QStringLiteral("YZMWaitTime")).toInt(&ok);
    // The configured wait is capped at 60 seconds and an unreadable value gives 60: 30 stays 30,
    // 90 becomes 60. Zero or less frees the button at the first tick.
    startCountdown(btnGetYZM, ok ? qMin(60, seconds) : 60);
}

// Serves both code buttons with one timer and one set of members, so it tracks one button at a
// time. The time, the length and the button must be set before the first tick, which is called
// directly so that the caption changes without waiting for the timer.
void Tfrm_Login::startCountdown(QPushButton* button, int seconds)
{
    m_yzmSendTime = KVRuntime::Services::Clock().nowUtc();
    m_waitSeconds = seconds;
    m_countdownButton = button;
    button->setEnabled(false);
    tmrGetYZM->start();
    tmrGetYZMTimer();
}

void Tfrm_Login::tmrGetYZMTimer()
{
    QPushButton* button = m_countdownButton;
    if (!button) {
        tmrGetYZM->stop();
        return;
    }
    // The rest is worked out from the clock, not by counting ticks, so late or lost timer events
    // do not lengthen the wait. With 60 seconds and 12 elapsed the button shows 48.
    const qint64 elapsed = m_yzmSendTime.secsTo(KVRuntime::Services::Clock().nowUtc());
    if (elapsed >= m_waitSeconds) {
        tmrGetYZM->stop();
        const QString skinCaption = m_skin.buttons.value(QStringLiteral("btnGetYZM")).caption;
        // The skin's caption belongs to btnGetYZM alone; the other button, or a skin without a
        // caption, gets the fixed text.
        button->setText(button == btnGetYZM && !skinCaption.isEmpty()
                            ? skinCaption
                            : QStringLiteral("获取验证码"));
        button->setEnabled(true);
        return;
    }
    button->setText(QStringLiteral("剩余%1秒").arg(m_waitSeconds - elapsed));
}

void Tfrm_Login::btnAuthNameRegClick()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Tfrm_Login.btnAuthNameRegClick "));
    if (const IOnlineLoginPtr provider = m_options.providers.getDefault())
        provider->OpenRegisterPage();
    KVRuntime::WriteDebugLog(QStringLiteral("end Tfrm_Login.btnAuthNameRegClick"));
}

// Draws a new picture code. The digits are appended in the order of m_digitPictures, so
// m_pictureCode reads as the pictures do, and btnLogin_GRYHClick compares the typed code with it.
void Tfrm_Login::GenerateJTYZM()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Tfrm_Login.GenerateJTYZM "));
    m_pictureCode.clear();
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    // The digit pictures are looked for in the micro portal's folder, or in the program's own when
    // there is no portal.
    const QString folder = portal ? SubApps::GetSubAppPath(portal->code) : KVRuntime::GetAppPath();
    for (QLabel* picture : m_digitPictures) {
        // The upper bound is exclusive, so the digits run from 0 to 8.
        const int digit = int(QRandomGenerator::global()->bounded(9));
        m_pictureCode += QString::number(digit);
        const QString image =
            ExistingImagePath(folder, QStringLiteral("Image\\jtyzm_%1.jpg").arg(digit));
        if (!image.isEmpty()) {
            picture->setPixmap(QPixmap(image).scaled(picture->size() * devicePixelRatioF(),
                                                     Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation));
        } else {
            // Without the installation's digit pictures the digit is drawn as text.
            picture->setText(QString::number(digit));
            picture->setStyleSheet(QStringLiteral("background:#eef3fa;color:#1f5fbf;"
                                                  "font:bold 16px;border:1px solid #c8c8c8"));
        }
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end Tfrm_Login.GenerateJTYZM"));
}

void Tfrm_Login::rbUserClick()
{
    rbUser->setChecked(true);
    RealNameControlPage->setCurrentIndex(0);
    // Called directly because QStackedWidget signals only a changed index: with page 0 already
    // current, the provider would otherwise not be chosen.
    RealNameControlPageChange();
}

void Tfrm_Login::rbCertificateClick()
{
    rbCertificate->setChecked(true);
    RealNameControlPage->setCurrentIndex(1);
    RealNameControlPageChange();
}

void Tfrm_Login::setCATipVisible(bool visible)
{
    lblCATip->setVisible(visible);
}

// Sets m_provider for the page in front: type 2 for the user page, type 3 for the certificate
// page. The handlers of both pages and the links work on this member, and it may be null, so they
// test it before use.
void Tfrm_Login::RealNameControlPageChange()
{
    if (RealNameControlPage->currentIndex() == 0) {
        m_provider = m_options.providers.ofType(2);
        return;
    }
    m_provider = m_options.providers.ofType(3);
    if (!m_provider)
        return;
    // When the start fails the tip stays visible and no listening begins.
    if (!m_provider->initLogin()) {
        setCATipVisible(true);
        return;
    }
    setCATipVisible(false);
    // Watching for the key is an optional interface; a provider without it still serves the page.
    if (auto* monitor = dynamic_cast<ICAKeyMonitor*>(m_provider.get())) {
        // The monitor keeps the callbacks and may call them after the window is gone. QPointer
        // turns null when the form is destroyed, so such a late call does nothing.
        QPointer<Tfrm_Login> self(this);
        monitor->StartListen(
            [self] {
                if (self)
                    self->GetCAInEvent();
            },
            [self] {
                if (self)
                    self->GetCAOutEvent();
            });
    }
}

void Tfrm_Login::GetCAInEvent()
{
    KVRuntime::WriteDebugLog(QStringLiteral("Tfrm_Login.GetCAInEvent"));
    // The login is started anew for the inserted key before the name is read from it; if that
    // fails, the tip and the name box stay as they are.
    if (m_provider && m_provider->initLogin()) {
        setCATipVisible(false);
        if (auto* monitor = dynamic_cast<ICAKeyMonitor*>(m_provider.get()))
            edtName_DWYH->setText(monitor->GetCANsrmc());
    }
    KVRuntime::WriteDebugLog(QStringLiteral("Tfrm_Login.GetCAInEvent"));
}

void Tfrm_Login::GetCAOutEvent()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Tfrm_Login.GetCAOutEvent "));
    setCATipVisible(true);
    edtName_DWYH->clear();
    KVRuntime::WriteDebugLog(QStringLiteral("end Tfrm_Login.GetCAOutEvent"));
}

// Entering the password box asks which kind of code this user needs, and the answer decides
// between the picture code and the button that sends one.
void Tfrm_Login::edtPwd_GRYHEnter()
{
    const QString name = edtName_GRYH->text().trimmed();
    if (!m_provider || name.isEmpty() || name == m_realNameUser)
        return;
    // Stored before the query, so returning to the box with the same name does not ask again, even
    // after a failed query. In that case the former choice of code also stays.
    m_realNameUser = name;
    ShowSplashStatus(QStringLiteral("正在获取用户信息，请稍后"));
    bool channel = false;
    if (m_provider->QueryYZMChannel(name, channel)) {
        m_smsChannel = channel;
        pnlPictureCode->setVisible(!channel);
        btnPersonYZM->setVisible(channel);
    } else {
        KVRuntime::WriteDebugLog(m_provider->GetLastErrMsg());
    }
    CloseSplashStatus();
}

void Tfrm_Login::btnPersonYZMClick()
{
    KVRuntime::WriteDebugLog(QStringLiteral("btnPersonYZMClick"));
    // Logs the end on each return, the early ones included.
    const auto logExit =
        qScopeGuard([] { KVRuntime::WriteDebugLog(QStringLiteral("btnPersonYZMClick")); });
    if (!m_provider)
        return;
    if (edtName_GRYH->text().trimmed().isEmpty() || edtPwd_GRYH->text().trimmed().isEmpty()) {
        inform(kNameAndPassword);
        return;
    }
    btnPersonYZM->setEnabled(false);
    ShowSplashStatus(kAskingCode);
    const bool sent =
        m_provider->GetYZM(edtName_GRYH->text().trimmed(), edtPwd_GRYH->text().trimmed());
    CloseSplashStatus();
    btnPersonYZM->setEnabled(true);
    if (!sent) {
        const QString error = m_provider->GetLastErrMsg();
        inform(error.isEmpty() ? kCodeFailed : error);
        return;
    }
    inform(kCodeSent);
    // The wait is fixed here; YZMWaitTime applies only to btnGetYZM.
    startCountdown(btnPersonYZM, 30);
}

void Tfrm_Login::btnLogin_GRYHClick()
{
    if (!m_provider)
        return;
    const QString name = edtName_GRYH->text().trimmed();
    const QString password = edtPwd_GRYH->text().trimmed();
    if (name.isEmpty() || password.isEmpty()) {
        inform(kNameAndPassword);
        return;
    }
    // A picture code is compared here, before the provider is contacted. With the other channel
    // the typed code is passed on unchecked, and the provider's login decides.
    if (!m_smsChannel && edtPersonYZM->text().trimmed() != m_pictureCode) {
        inform(QStringLiteral("验证码输入错误，请确认。"));
        return;
    }
    // Has to precede runOnlineLogin, which calls Login.
    m_provider->SetYZM(edtPersonYZM->text());
    if (!runOnlineLogin(*m_provider, name, password, true))
        return;
    finishOnlineLogin(*m_provider, QStringLiteral("GRYH"), m_provider->GetAuthUserName());
}

void Tfrm_Login::btnLogin_DWYHClick()
{
    if (!m_provider)
        return;
    const QString password = edtPwd_DWYH->text().trimmed();
    if (password.isEmpty()) {
        inform(QStringLiteral("请输入您的密码。"));
        return;
    }
    // Started again at each login, since the key or its driver may have changed after the page was
    // opened.
    if (!m_provider->initLogin()) {
        inform(kNoDriver);
        return;
    }
    // A unit may log in before its companies are bound.
    if (!runOnlineLogin(*m_provider, QString(), password, false))
        return;
    // The company list is published even if it is empty, as it was not required above.
    finishOnlineLogin(*m_provider, QStringLiteral("DWYH"), QString());
}

// Makes a label act as a link: the event filter brings its events to this form, and m_links holds
// the method that belongs to it. The page owns the label as its Qt parent.
QLabel* Tfrm_Login::makeLink(QWidget* page, const char* name, const QString& caption,
                             void (Tfrm_Login::*click)())
{
    auto* link = new QLabel(caption, page);
    link->setObjectName(QLatin1String(name));
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("color:#1f5fbf"));
    link->installEventFilter(this);
    m_links.insert(link, click);
    return link;
}

// Wraps the link actions with log lines and a null test. A standard exception from the provider is
// logged and ends here, so it does not travel on into Qt's event handling and the caller's next
// lines still run.
void Tfrm_Login::runProviderLink(const char* handler,
                                 const std::function<void(IOnlineLogin&)>& call)
{
    const QString name = QStringLiteral("Tfrm_Login.") + QLatin1String(handler);
    KVRuntime::WriteDebugLog(QStringLiteral("begin ") + name + u' ');
    try {
        if (m_provider)
            call(*m_provider);
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(name + QStringLiteral(" err :") +
                                 QString::fromLocal8Bit(e.what()));
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end ") + name);
}

void Tfrm_Login::lblUnlockerClick()
{
    runProviderLink("lblUnlockerClick", [](IOnlineLogin& p) { (void)p.OpenUnlockPage(); });
}

void Tfrm_Login::lblGetPWDClick()
{
    runProviderLink("lblGetPWDClick", [](IOnlineLogin& p) { (void)p.OpenGetPwdPage(); });
}

void Tfrm_Login::btnRegClick()
{
    runProviderLink("btnRegClick", [](IOnlineLogin& p) { (void)p.OpenRegisterPage(); });
}

void Tfrm_Login::lblCAClick()
{
    runProviderLink("lblCAClick", [](IOnlineLogin& p) { (void)p.doBeforeLogin(); });
}

void Tfrm_Login::lblLoadCAHelpClick()
{
    runProviderLink("lblLoadCAHelpClick", [](IOnlineLogin& p) { (void)p.OpenCAHelp(); });
}

void Tfrm_Login::lblResetCAPswClick()
{
    // Disabled while the reset runs. The line that enables it again relies on runProviderLink
    // catching the provider's standard exceptions.
    lblResetCAPsw->setEnabled(false);
    runProviderLink("lblResetCAPswClick", [](IOnlineLogin& p) {
        if (!p.initLogin())
            inform(kNoDriver);
        else if (!p.ResetCAPassword())
            inform(p.GetLastErrMsg());
    });
    lblResetCAPsw->setEnabled(true);
}
