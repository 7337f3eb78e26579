#include "f_LoginForm.h"

#include "company/f_CommonSettings.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_FunNavigation.h"
#include "foundation/f_ModuleServices.h"
#include "login/f_KeyboardLocks.h"
#include "login/f_LoginFlow.h"
#include "login/f_PasswordChange.h"
#include "login/f_PrivilegeMgr.h"
#include "login/f_RegisteredUnit.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/TickCount.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSkin.h"
#include "startup/f_AppUniqInitStatus.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_StartupHelpers.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_ModuleSkin.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <exception>

namespace {

const QString kLoginInfo = QStringLiteral("LoginInfo");
const QString kPasswordPrompt = QStringLiteral("密码");
const QString kUserPrompt = QStringLiteral("用户名");
// The portal function of the network settings page, with the size the login window asks for.
const QString kNetworkSettingsFunc = QStringLiteral("01010-01-04-04-00");
constexpr int kLocalMaxLength = 20;
// Height of the coloured band of the window's own look, under the link and window buttons.
constexpr int kTopBand = 36;

QString individuation(const char* key, const QString& fallback = QString())
{
    return KVRuntime::GetIndividuationValue(QLatin1String(key), fallback);
}

int individuationNumber(const char* key, int fallback)
{
    bool ok = false;
    const int value = individuation(key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Date-time values of the bags: China wall time as days since 1899-12-30.
double toBagDateTime(const QDateTime& utc)
{
    const QDateTime china = KVRuntime::ChinaTime(utc.toUTC());
    const QDateTime wall(china.date(), china.time(), Qt::UTC);
    return double(wall.toMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

QDateTime fromBagDateTime(double days)
{
    const QDateTime wall =
        QDateTime::fromMSecsSinceEpoch(qint64((days - 25569.0) * 86400000.0), Qt::UTC);
    return wall.addSecs(-8 * 3600);
}

TDataVO* mainFrameBag()
{
    return KVRuntime::GetMainFrameDataVO();
}

void setLoginInfo(const QString& key, const QString& value)
{
    if (!KVRuntime::SetUserConfigParam(kLoginInfo, key, value))
        KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] [LoginInfo] %1 not written").arg(key));
}

QFont skinFont(const QString& family, int pointSize)
{
    QFont font;
    // The skin names Windows fonts; the installed CJK font stands in where they are missing.
    font.setFamilies({family, QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    return font;
}

QString buttonStyle(const TLoginSkin& skin, const TLoginButtonSkin& button,
                    const QString& disabled = QString())
{
    const QString normal = ExistingImagePath(skin.imageFolder, button.image);
    if (normal.isEmpty())
        return QStringLiteral(
            "QPushButton{background:#1f7ae0;color:white;border:none;border-radius:4px}"
            "QPushButton:hover{background:#3a8ef0}QPushButton:pressed{background:#1763b8}"
            "QPushButton:disabled{background:#8fb8ea}");
    const auto image = [&](const QString& value) {
        const QString path = ExistingImagePath(skin.imageFolder, value);
        return QStringLiteral("border-image:url(%1) 0 0 0 0 stretch stretch;")
            .arg(path.isEmpty() ? normal : path);
    };
    return QStringLiteral("QPushButton{%1border:none;color:white}QPushButton:hover{%2}"
                          "QPushButton:pressed{%3}QPushButton:disabled{%4}")
        .arg(image(button.image), image(button.focusImage), image(button.downImage),
             image(disabled.isEmpty() ? button.downImage : disabled));
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& prompt)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(prompt);
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:white;color:#333333}"));
    return edit;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

void LinkRememberBoxes(QCheckBox* remember, QCheckBox* autoLogin)
{
    QObject::connect(autoLogin, &QCheckBox::clicked, remember, [remember](bool on) {
        if (on)
            remember->setChecked(true);
    });
    QObject::connect(remember, &QCheckBox::clicked, autoLogin, [autoLogin](bool on) {
        if (!on)
            autoLogin->setChecked(false);
    });
}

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
    options.haveGuide = NeedNewCompanyGuide();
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
    const double now = mainFrameBag()->getDateTimeParameter(QStringLiteral("Now"));
    if (now <= 0)
        return std::nullopt;
    const quint32 begin = mainFrameBag()->getHandleParameter(QStringLiteral("BeginTick"));
    return fromBagDateTime(now).addMSecs(qint64(quint32(GetTickCount() - begin)));
}

TLoginAccounts TLoginAccounts::Load()
{
    TLoginAccounts accounts;
    QString answer;
    QString params;
    if (GetKVAccountImp()->GetAccountList(answer, params) != 0)
        return accounts;
    for (const QJsonValue& value : QJsonDocument::fromJson(answer.toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        TOperatorBaseInfo entry;
        entry.CZY_DM = o.value(u"account").toString().left(40);
        entry.PWD = o.value(u"password").toString().left(60);
        entry.ISSysUser = o.value(u"accountType").toString() == u"0";
        entry.Status = o.value(u"status").toString() == u"1";
        accounts.entries.append(entry);
    }
    return accounts;
}

const TOperatorBaseInfo* TLoginAccounts::find(const QString& code) const
{
    for (const TOperatorBaseInfo& entry : entries)
        if (entry.CZY_DM.compare(code, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

const TOperatorBaseInfo* TLoginAccounts::firstSystemAccount() const
{
    for (const TOperatorBaseInfo& entry : entries)
        if (entry.ISSysUser)
            return &entry;
    return nullptr;
}

Tfrm_Login::Tfrm_Login(TLoginFormOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("frm_Login"));
    // The start-up splash stays on top of every window: it goes when the login window comes.
    SendCloseToInitRelay();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QApplication::applicationDisplayName());
    mainFrameBag()->setHandleParameter(QStringLiteral("LoginTime"), GetTickCount());
    if (m_options.imageFolder.isEmpty())
        m_options.imageFolder = KVRuntime::GetAppPath();
    m_skin = ReadLoginSkin(m_options.skinFile, m_options.imageFolder, m_options.mulLoginMode);
    m_loginTime = KVRuntime::Services::Clock().nowUtc();
    m_loginMode = LoginMode(qBound(0, individuationNumber("LoginMode", 0), 2));
    m_defaultPwdTip = GetDefaultLoginPwdTips();

    buildControls();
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
    m_accounts = TLoginAccounts::Load();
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

void Tfrm_Login::buildControls()
{
    m_userPicture = new QLabel(this);
    m_pwdPicture = new QLabel(this);
    m_yzmPicture = new QLabel(this);
    for (QLabel* picture : {m_userPicture, m_pwdPicture, m_yzmPicture})
        picture->setScaledContents(true);
    edtOperatorID = makeEdit(this, "edtOperatorID", kUserPrompt);
    edtOperatorPwd = makeEdit(this, "edtOperatorPwd", kPasswordPrompt);
    edtOperatorPwd->setEchoMode(QLineEdit::Password);
    edtYZM = makeEdit(this, "edtYZM", QStringLiteral("手机验证码"));
    // Operator and code boxes take Latin letters, digits, blank, "#", "$" and ".".
    const auto* keys = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9 #$.]*")), this);
    edtOperatorID->setValidator(keys);
    edtYZM->setValidator(keys);

    imgbtn_login = makeButton(this, "imgbtn_login", QStringLiteral("登  录"));
    imgbtn_login->setEnabled(false);
    btn_close = makeButton(this, "btn_close", QStringLiteral("×"));
    btn_min = makeButton(this, "btn_min", QStringLiteral("－"));
    for (QPushButton* b : {btn_close, btn_min})
        b->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;color:white;border:none;"
                           "font-size:16px}QPushButton:hover{background:rgba(255,255,255,60)}"));
    btn_close->setGeometry(m_skin.formSize.width() - 36, 4, 32, 26);
    btn_min->setGeometry(m_skin.formSize.width() - 70, 4, 32, 26);
    chkRemember = new QCheckBox(QStringLiteral("记住密码"), this);
    chkRemember->setObjectName(QStringLiteral("chkRemember"));
    chkAutoLogin = new QCheckBox(QStringLiteral("自动登录"), this);
    chkAutoLogin->setObjectName(QStringLiteral("chkAutoLogin"));
    lblCaps = new QLabel(this);
    lblCaps->setObjectName(QStringLiteral("lblCaps"));
    lblCaps->hide();
    lbl_config = new QLabel(QStringLiteral("网络设置"), this);
    lbl_config->setObjectName(QStringLiteral("lbl_config"));
    lbl_config->setCursor(Qt::PointingHandCursor);
    lbl_config->installEventFilter(this);
    btn_cfg_sys = makeButton(this, "btn_cfg_sys", QStringLiteral("⚙"));
    lblQdk = new QLabel(QStringLiteral("岚芯匣"), this);
    lblQdk->setObjectName(QStringLiteral("lblQdk"));
    lblQdk->setCursor(Qt::PointingHandCursor);
    lblQdk->installEventFilter(this);
    lblQdk->hide();
    lbl_jz = new QLabel(this);
    lbl_kfs = new QLabel(this);
    btnRealNameAuth = makeButton(this, "btnRealNameAuth", QStringLiteral("实名登录"));
    btnLocalLogin = makeButton(this, "btnLocalLogin", QStringLiteral("本地登录"));
    btnCALogin = makeButton(this, "btnCALogin", QStringLiteral("CA登录"));
    btnGetYZM = makeButton(this, "btnGetYZM", QStringLiteral("获取验证码"));
    btnAuthNameReg = makeButton(this, "btnAuthNameReg", QStringLiteral("在线注册"));
    tmrGetYZM = new QTimer(this);
    tmrGetYZM->setInterval(1000);
    pnl_web = new QWidget(this);
    pnl_web->setObjectName(QStringLiteral("pnl_web"));
    pnl_web->hide();

    // Second layout.
    LoginControlPage = new QStackedWidget(this);
    LoginControlPage->setObjectName(QStringLiteral("LoginControlPage"));
    tsLocalLogin = new QWidget(LoginControlPage);
    edtLocalOperatorID = makeEdit(tsLocalLogin, "edtLocalOperatorID", kUserPrompt);
    edtLocalOperatorID->setValidator(keys);
    edtLocalOperatorPwd = makeEdit(tsLocalLogin, "edtLocalOperatorPwd", kPasswordPrompt);
    edtLocalOperatorPwd->setEchoMode(QLineEdit::Password);
    btnLogin = makeButton(tsLocalLogin, "btnLogin", QStringLiteral("登  录"));
    chkLocaRemember = new QCheckBox(QStringLiteral("记住密码"), tsLocalLogin);
    chkLocaRemember->setObjectName(QStringLiteral("chkLocaRemember"));
    lblCapsLocal = new QLabel(tsLocalLogin);
    lblCapsLocal->setObjectName(QStringLiteral("lblCapsLocal"));
    lblCapsLocal->hide();
    const int pageWidth = m_skin.loginControlPage.width();
    edtLocalOperatorID->setGeometry(20, 20, pageWidth - 40, 32);
    edtLocalOperatorPwd->setGeometry(20, 64, pageWidth - 40, 32);
    lblCapsLocal->setGeometry(20, 98, pageWidth - 40, 20);
    chkLocaRemember->setGeometry(20, 120, 120, 20);
    btnLogin->setGeometry(20, 150, pageWidth - 40, 36);
    LoginControlPage->addWidget(tsLocalLogin);

    tsAuthLogin = new QWidget(LoginControlPage);
    rbUser = new QRadioButton(QStringLiteral("个人用户"), tsAuthLogin);
    rbUser->setObjectName(QStringLiteral("rbUser"));
    rbCertificate = new QRadioButton(QStringLiteral("单位用户"), tsAuthLogin);
    rbCertificate->setObjectName(QStringLiteral("rbCertificate"));
    rbUser->setGeometry(20, 0, 100, 24);
    rbCertificate->setGeometry(130, 0, 100, 24);
    RealNameControlPage = new QStackedWidget(tsAuthLogin);
    RealNameControlPage->setGeometry(0, 26, pageWidth, m_skin.loginControlPage.height() - 26);

    auto* tsUser = new QWidget(RealNameControlPage);
    tsUser->setObjectName(QStringLiteral("tsUser"));
    edtName_GRYH = makeEdit(tsUser, "edtName_GRYH", QStringLiteral("用户名\\手机\\邮箱"));
    edtPwd_GRYH = makeEdit(tsUser, "edtPwd_GRYH", QStringLiteral("请输入您的密码"));
    edtPwd_GRYH->setEchoMode(QLineEdit::Password);
    edtPersonYZM = makeEdit(tsUser, "edtPersonYZM", QStringLiteral("请输入验证码"));
    edtPersonYZM->setValidator(keys);
    pnlPictureCode = new QWidget(tsUser);
    pnlPictureCode->setObjectName(QStringLiteral("pnlPictureCode"));
    for (int i = 0; i < 4; ++i) {
        auto* digit = new QLabel(pnlPictureCode);
        digit->setGeometry(i * 22, 0, 20, 30);
        digit->setAlignment(Qt::AlignCenter);
        digit->setCursor(Qt::PointingHandCursor);
        digit->installEventFilter(this);
        m_digitPictures.append(digit);
    }
    btnPersonYZM = makeButton(tsUser, "btnPersonYZM", QStringLiteral("获取验证码"));
    btnPersonYZM->hide();
    btnLogin_GRYH = makeButton(tsUser, "btnLogin_GRYH", QStringLiteral("登  录"));
    edtName_GRYH->setGeometry(20, 6, pageWidth - 40, 30);
    edtPwd_GRYH->setGeometry(20, 44, pageWidth - 40, 30);
    edtPersonYZM->setGeometry(20, 82, pageWidth - 140, 30);
    pnlPictureCode->setGeometry(pageWidth - 110, 82, 90, 30);
    btnPersonYZM->setGeometry(pageWidth - 110, 82, 90, 30);
    btnLogin_GRYH->setGeometry(20, 124, pageWidth - 40, 36);
    lblUnlocker =
        makeLink(tsUser, "lblUnlocker", QStringLiteral("用户解锁"), &Tfrm_Login::lblUnlockerClick);
    lblGetPWD =
        makeLink(tsUser, "lblGetPWD", QStringLiteral("忘记密码?"), &Tfrm_Login::lblGetPWDClick);
    btnReg = makeLink(tsUser, "btnReg", QStringLiteral("注册"), &Tfrm_Login::btnRegClick);
    const int linkWidth = (pageWidth - 40) / 3;
    lblUnlocker->setGeometry(20, 168, linkWidth, 20);
    lblGetPWD->setGeometry(20 + linkWidth, 168, linkWidth, 20);
    lblGetPWD->setAlignment(Qt::AlignCenter);
    btnReg->setGeometry(20 + 2 * linkWidth, 168, linkWidth, 20);
    btnReg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RealNameControlPage->addWidget(tsUser);

    auto* tsCertificate = new QWidget(RealNameControlPage);
    tsCertificate->setObjectName(QStringLiteral("tsCertificate"));
    edtName_DWYH = makeEdit(tsCertificate, "edtName_DWYH", QStringLiteral("纳税人名称"));
    edtName_DWYH->setReadOnly(true);
    edtPwd_DWYH = makeEdit(tsCertificate, "edtPwd_DWYH", QStringLiteral("请输入您的密码"));
    edtPwd_DWYH->setEchoMode(QLineEdit::Password);
    lblCATip = makeLink(tsCertificate, "lblCATip", QStringLiteral("请插入CA证书或安装证书文件"),
                        &Tfrm_Login::lblCAClick);
    lblResetCAPsw = makeLink(tsCertificate, "lblResetCAPsw", QStringLiteral("证书密码重置"),
                             &Tfrm_Login::lblResetCAPswClick);
    lblLoadCAHelp = makeLink(tsCertificate, "lblLoadCAHelp", QStringLiteral("证书操作手册下载"),
                             &Tfrm_Login::lblLoadCAHelpClick);
    btnLogin_DWYH = makeButton(tsCertificate, "btnLogin_DWYH", QStringLiteral("登  录"));
    edtName_DWYH->setGeometry(20, 6, pageWidth - 40, 30);
    edtPwd_DWYH->setGeometry(20, 44, pageWidth - 40, 30);
    lblCATip->setGeometry(20, 80, pageWidth - 130, 20);
    lblResetCAPsw->setGeometry(pageWidth - 110, 80, 90, 20);
    lblResetCAPsw->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnLogin_DWYH->setGeometry(20, 124, pageWidth - 40, 36);
    lblLoadCAHelp->setGeometry(20, 168, pageWidth - 40, 20);
    lblLoadCAHelp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RealNameControlPage->addWidget(tsCertificate);
    LoginControlPage->addWidget(tsAuthLogin);
    for (QPushButton* b : {btnLogin, btnLogin_GRYH, btnLogin_DWYH, btnPersonYZM})
        b->setStyleSheet(buttonStyle(m_skin, TLoginButtonSkin{}));

    // Every box: the filter sees the key releases they keep.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->installEventFilter(this);
    connect(imgbtn_login, &QPushButton::clicked, this, &Tfrm_Login::sBtnLoginClick);
    connect(btnLogin, &QPushButton::clicked, this, &Tfrm_Login::btnLoginClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_min, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(btn_cfg_sys, &QPushButton::clicked, this, &Tfrm_Login::btn_cfg_sysClick);
    connect(btnLocalLogin, &QPushButton::clicked, this, &Tfrm_Login::btnLocalLoginClick);
    connect(btnRealNameAuth, &QPushButton::clicked, this, &Tfrm_Login::btnRealNameAuthClick);
    connect(btnCALogin, &QPushButton::clicked, this, &Tfrm_Login::btnCALoginClick);
    connect(btnGetYZM, &QPushButton::clicked, this, &Tfrm_Login::btnGetYZMClick);
    connect(btnAuthNameReg, &QPushButton::clicked, this, &Tfrm_Login::btnAuthNameRegClick);
    connect(tmrGetYZM, &QTimer::timeout, this, &Tfrm_Login::tmrGetYZMTimer);
    connect(rbUser, &QRadioButton::clicked, this, &Tfrm_Login::rbUserClick);
    connect(rbCertificate, &QRadioButton::clicked, this, &Tfrm_Login::rbCertificateClick);
    connect(btnPersonYZM, &QPushButton::clicked, this, &Tfrm_Login::btnPersonYZMClick);
    connect(btnLogin_GRYH, &QPushButton::clicked, this, &Tfrm_Login::btnLogin_GRYHClick);
    connect(btnLogin_DWYH, &QPushButton::clicked, this, &Tfrm_Login::btnLogin_DWYHClick);
    connect(edtOperatorPwd, &QLineEdit::returnPressed, this, [this] {
        if (imgbtn_login->isEnabled())
            sBtnLoginClick();
    });
    connect(edtLocalOperatorPwd, &QLineEdit::returnPressed, this, [this] {
        if (btnLogin->isEnabled())
            btnLoginClick();
    });
    connect(edtOperatorID, &QLineEdit::textChanged, this, &Tfrm_Login::refreshPasswordTip);
    connect(edtOperatorPwd, &QLineEdit::textChanged, this, &Tfrm_Login::refreshPasswordTip);
    LinkRememberBoxes(chkRemember, chkAutoLogin);
    setTabOrder(edtOperatorID, edtOperatorPwd);
    setTabOrder(edtOperatorPwd, edtYZM);
}

void Tfrm_Login::setBoxPicture(QLabel* picture, QLineEdit* box, const TLoginBoxSkin& boxSkin,
                               int topInset, int heightLess)
{
    const QString image = ExistingImagePath(m_skin.imageFolder, boxSkin.image);
    picture->setPixmap(image.isEmpty() ? QPixmap() : QPixmap(image));
    picture->setStyleSheet(image.isEmpty() ? QStringLiteral("background:white;"
                                                            "border:1px solid #c8c8c8;"
                                                            "border-radius:3px")
                                           : QString());
    picture->setGeometry(boxSkin.bounds);
    box->setGeometry(boxSkin.editRect(topInset, heightLess));
}

void Tfrm_Login::applyFrameSkin()
{
    setFixedSize(m_skin.formSize);
    m_background =
        LoginBackgroundImage(m_skin, KVRuntime::gsAppVerTypeCode(), individuation("loginImg"));
    const QString footerStyle = QStringLiteral("color:%1").arg(m_skin.captionFontColor.name());
    for (QLabel* footer : {lbl_jz, lbl_kfs}) {
        footer->setFont(skinFont(QStringLiteral("微软雅黑"), m_skin.captionFontSize));
        footer->setStyleSheet(footerStyle);
    }
    lbl_jz->setText(m_skin.captionProducer);
    lbl_kfs->setText(m_skin.captionDeveloper);
    lbl_jz->setGeometry(10, height() - 28, width() / 2 - 10, 22);
    lbl_kfs->setGeometry(width() / 2, height() - 28, width() / 2 - 10, 22);
    lbl_kfs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_config->setStyleSheet(QStringLiteral("color:%1").arg(m_skin.configFontColor.name()));
    lbl_config->setGeometry(width() - 150, 8, 70, 20);
    btn_cfg_sys->setToolTip(m_skin.configFormTitle);
    btn_cfg_sys->setGeometry(width() - 104, 4, 32, 26);
    btn_cfg_sys->setStyleSheet(btn_close->styleSheet());
    lblCaps->setStyleSheet(QStringLiteral("color:%1").arg(m_skin.hintFontColor.name()));
    lblCapsLocal->setStyleSheet(lblCaps->styleSheet());

    setBoxPicture(m_userPicture, edtOperatorID, m_skin.user, 2, 4);
    setBoxPicture(m_pwdPicture, edtOperatorPwd, m_skin.pwd, 2, 4);
    imgbtn_login->setGeometry(m_skin.login.bounds);
    imgbtn_login->setStyleSheet(buttonStyle(m_skin, m_skin.login));
    btnLogin->setStyleSheet(buttonStyle(m_skin, m_skin.login));
    lblCaps->setGeometry(imgbtn_login->x() + 4, imgbtn_login->y() - 20 - 4, 260, 20);

    chkRemember->adjustSize();
    chkAutoLogin->adjustSize();
    chkRemember->move(m_skin.rememberPlace(chkRemember->height()));
    chkAutoLogin->move(m_skin.autoLoginPlace(chkAutoLogin->height(), chkRemember->width()));
    chkRemember->setVisible(m_skin.showRemember && !m_options.mulLoginMode);
    chkAutoLogin->setVisible(m_skin.showAutoLogin && !m_options.mulLoginMode);

    LoginControlPage->setVisible(m_skin.loginControlPageVisible);
    LoginControlPage->setGeometry(m_skin.loginControlPage);
    chkLocaRemember->setVisible(m_skin.showRemember);

    lbl_config->setVisible(m_skin.showNetwork && !m_skin.showAdvConfigBtn);
    btn_cfg_sys->setVisible(m_skin.showNetwork && m_skin.showAdvConfigBtn);

    if (m_skin.circleSize > 0) {
        QPainterPath path;
        path.addRoundedRect(rect(), m_skin.circleSize, m_skin.circleSize);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    if (!m_defaultPwdTip.isEmpty())
        edtOperatorPwd->setPlaceholderText(m_defaultPwdTip);
    pnl_web->setGeometry(m_skin.webPanel);
    pnl_web->setVisible(!m_skin.linkUrl.isEmpty());
}

void Tfrm_Login::loadWebPanel()
{
    if (m_webPanelLoaded || pnl_web->isHidden())
        return;
    m_webPanelLoaded = true;
    const QString file = ExistingImagePath(m_skin.imageFolder, m_skin.linkUrl);
    const QString page = file.isEmpty() ? m_skin.linkUrl : QUrl::fromLocalFile(file).toString();
    try {
        if (!ShowWebPageInHost(pnl_web, page))
            KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] no web show for ") + page);
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] web panel: ") +
                                 QString::fromLocal8Bit(e.what()));
    }
}

void Tfrm_Login::applyButtonRecord(QPushButton* button, const QString& prefix)
{
    const TLoginButtonRecord record = m_skin.buttons.value(prefix);
    button->setVisible(record.visible);
    button->setGeometry(record.button.bounds);
    if (!record.caption.isEmpty())
        button->setText(record.caption);
    button->setFont(skinFont(record.fontName, record.button.fontSize));
    button->setStyleSheet(buttonStyle(m_skin, record.button, record.disabledImage) +
                          QStringLiteral("QPushButton{color:%1}").arg(record.fontColor.name()));
}

void Tfrm_Login::applyModeLayout()
{
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    const auto hideOnline = [this] {
        for (QWidget* w : {static_cast<QWidget*>(edtYZM), static_cast<QWidget*>(m_yzmPicture),
                           static_cast<QWidget*>(btnGetYZM), static_cast<QWidget*>(btnAuthNameReg)})
            w->hide();
    };
    if (!m_options.mulLoginMode) {
        chkRemember->setVisible(m_skin.showRemember);
        chkAutoLogin->setVisible(m_skin.showAutoLogin);
        for (QPushButton* b : {btnRealNameAuth, btnLocalLogin, btnCALogin})
            b->hide();
        hideOnline();
        edtYZM->setEnabled(false);
        const int limit = m_loginMode == Online ? 32767 : kLocalMaxLength;
        edtOperatorID->setMaxLength(limit);
        edtOperatorPwd->setMaxLength(limit);
        refreshPasswordTip();
        preselectPreviousOperator();
        return;
    }
    applyButtonRecord(btnRealNameAuth, QStringLiteral("btnRealNameAuth"));
    applyButtonRecord(btnLocalLogin, QStringLiteral("btnLocalLogin"));
    applyButtonRecord(btnCALogin, QStringLiteral("btnCALogin"));
    if (m_loginMode == Local) {
        edtOperatorID->setMaxLength(kLocalMaxLength);
        edtOperatorPwd->setMaxLength(kLocalMaxLength);
        chkRemember->hide();
        chkAutoLogin->hide();
        hideOnline();
        imgbtn_login->setGeometry(m_skin.login.bounds);
        imgbtn_login->setFont(skinFont(QStringLiteral("微软雅黑"), m_skin.login.fontSize));
        imgbtn_login->setStyleSheet(buttonStyle(m_skin, m_skin.login));
        setBoxPicture(m_userPicture, edtOperatorID, m_skin.user, 2, 4);
        setBoxPicture(m_pwdPicture, edtOperatorPwd, m_skin.pwd, 2, 4);
    } else if (m_loginMode == Online) {
        edtOperatorID->setMaxLength(32767);
        edtOperatorPwd->setMaxLength(32767);
        applyButtonRecord(btnGetYZM, QStringLiteral("btnGetYZM"));
        applyButtonRecord(btnAuthNameReg, QStringLiteral("btnAuthNameReg"));
        if (m_skin.yzmVisible) {
            setBoxPicture(m_yzmPicture, edtYZM, m_skin.yzm, 4, 6);
            m_yzmPicture->show();
            edtYZM->show();
            edtYZM->setEnabled(true);
        } else {
            m_yzmPicture->hide();
            edtYZM->hide();
            edtYZM->setEnabled(false);
        }
        imgbtn_login->setGeometry(m_skin.realNameLogin.bounds);
        imgbtn_login->setFont(skinFont(QStringLiteral("微软雅黑"), m_skin.realNameLogin.fontSize));
        imgbtn_login->setStyleSheet(buttonStyle(m_skin, m_skin.realNameLogin));
        chkRemember->hide();
        chkAutoLogin->hide();
        setBoxPicture(m_userPicture, edtOperatorID, m_skin.userNormal, 2, 4);
        setBoxPicture(m_pwdPicture, edtOperatorPwd, m_skin.pwdNormal, 2, 4);
    }
    edtOperatorID->setEnabled(true);
    edtOperatorPwd->setEnabled(true);
    refreshPasswordTip();
    preselectPreviousOperator();
}

void Tfrm_Login::preselectPreviousOperator()
{
    m_passwordRemembered = false;
    if (m_loginMode == Local) {
        edtOperatorID->clear();
        edtLocalOperatorID->clear();
        const QString previous = GetPrevOperatorID(QStringLiteral("admin"));
        const TOperatorBaseInfo* entry = m_accounts.find(previous);
        const QString code = entry                        ? entry->CZY_DM
                             : m_accounts.entries.empty() ? QString()
                                                          : m_accounts.entries.first().CZY_DM;
        if (!code.isEmpty()) {
            edtOperatorID->setText(code);
            edtLocalOperatorID->setText(code);
            edtOperatorPwd->clear();
        }
    } else if (m_loginMode == Online) {
        edtOperatorID->clear();
        const QString previous = GetOnlinePrevOperatorID();
        if (!previous.isEmpty() && previous.compare(u"admin", Qt::CaseInsensitive) != 0 &&
            previous.compare(u"001", Qt::CaseInsensitive) != 0)
            edtOperatorID->setText(previous);
    }
    focusOperatorBox();
}

void Tfrm_Login::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (m_options.mulLoginMode) {
        bool ok = false;
        int selected = KVRuntime::GetUserConfigParam(kLoginInfo, QStringLiteral("SelLoginMode"),
                                                     QStringLiteral("1"))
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
    if (m_loginMode == Local && !LoginControlPage->isHidden())
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgFocusLocalPage)));
}

void Tfrm_Login::focusOperatorBox()
{
    // The operator comes first, selected so that typing replaces the preselected one; Tab goes
    // on to the password. A remembered password, or an online account already filled in, waits
    // in the password box instead.
    const bool passwordFirst =
        m_passwordRemembered || (m_loginMode == Online && !edtOperatorID->text().isEmpty());
    QLineEdit* box = passwordFirst ? edtOperatorPwd : edtOperatorID;
    if (!box->isEnabled() || box->isHidden())
        return;
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

void Tfrm_Login::fillRememberedLogin()
{
    const TRememberedLogin remembered = GetRememberLoginInfo();
    if (!chkRemember->isHidden()) {
        chkRemember->setChecked(remembered.remember);
        chkAutoLogin->setChecked(remembered.autoLogin);
        const bool autoLogin =
            !chkAutoLogin->isHidden() && chkAutoLogin->isChecked() && m_autoLoginAllowed;
        if ((autoLogin || chkRemember->isChecked()) && !remembered.code.isEmpty()) {
            edtOperatorID->setText(remembered.code);
            edtOperatorPwd->setText(remembered.password);
            m_passwordRemembered = !remembered.password.isEmpty();
            if (autoLogin)
                QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgAutoLogin)));
            else
                edtOperatorPwd->selectAll();
        }
    }
    if (!chkLocaRemember->isHidden()) {
        chkLocaRemember->setChecked(remembered.remember);
        if (remembered.remember && !remembered.code.isEmpty()) {
            edtLocalOperatorID->setText(remembered.code);
            edtLocalOperatorPwd->setText(remembered.password);
            edtLocalOperatorPwd->selectAll();
        }
    }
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
        if (edtLocalOperatorPwd->text().isEmpty())
            edtLocalOperatorPwd->setFocus();
        return true;
    default:
        return QDialog::event(event);
    }
}

void Tfrm_Login::applyHostSkin()
{
    ApplySkinFontAndColours(this);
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

void Tfrm_Login::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPixmap background(m_background);
    if (!background.isNull()) {
        painter.drawPixmap(rect(), background);
        return;
    }
    // Without a picture: a two-tone panel with the application's name on the left.
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(0x1f, 0x5f, 0xbf));
    gradient.setColorAt(1, QColor(0x3a, 0x9b, 0xe8));
    painter.fillRect(rect(), gradient);
    // The band along the top carries the white network link and window buttons.
    painter.fillRect(QRect(270, kTopBand, width() - 270, height() - kTopBand),
                     QColor(255, 255, 255, 235));
    painter.setPen(Qt::white);
    painter.setFont(skinFont(QStringLiteral("微软雅黑"), 18));
    painter.drawText(QRect(20, 0, 240, height()), Qt::AlignCenter | Qt::TextWordWrap,
                     windowTitle().isEmpty() ? QStringLiteral("用户登录") : windowTitle());
}

void Tfrm_Login::showBoxPicture(QObject* box, bool focused)
{
    const bool user = box == edtOperatorID;
    const bool code = box == edtYZM;
    const TLoginBoxSkin& skin = user ? m_skin.user : code ? m_skin.yzm : m_skin.pwd;
    QLabel* picture = user ? m_userPicture : code ? m_yzmPicture : m_pwdPicture;
    const QString image =
        ExistingImagePath(m_skin.imageFolder, focused ? skin.focusImage : skin.image);
    if (!image.isEmpty())
        picture->setPixmap(QPixmap(image));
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

bool Tfrm_Login::linkEvent(QLabel* link, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave: {
        QFont font = link->font();
        font.setBold(event->type() == QEvent::Enter);
        font.setUnderline(event->type() == QEvent::Enter);
        link->setFont(font);
        return false;
    }
    case QEvent::MouseButtonPress:
        // A press on the link is a click, not the start of a window drag.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (link->rect().contains(mouse->position().toPoint())) {
            if (link == lbl_config)
                btn_cfg_sysClick();
            else
                lblQdkClick();
        }
        return true;
    }
    default:
        return false;
    }
}

void Tfrm_Login::btn_cfg_sysClick()
{
    QString params = WriteParamValue(QString(), QStringLiteral("Width"), QStringLiteral("485"));
    params = WriteParamValue(params, QStringLiteral("Height"), QStringLiteral("308"));
    params = WriteParamValue(params, QStringLiteral("canResize"), QStringLiteral("0"));
    if (!ExecuteFuncWithBuffer(nullptr, kNetworkSettingsFunc, params))
        KVRuntime::InfoMsgBox(QStringLiteral("无法打开网络设置：%1")
                                  .arg(ReadParamValue(params, QStringLiteral("ExecuteMsg"))));
}

void Tfrm_Login::setUpDeviceItems()
{
    m_deviceItemsShown = DevicePanelSwitchValue(QStringLiteral("1")) == u"1" && IsQdkExecDevice() &&
                         KVRuntime::gsFrameAppCode() == u"A01";
    lblQdk->setVisible(m_deviceItemsShown);
    if (m_deviceItemsShown) {
        // Left of the network link, or of the settings button standing in for it.
        const QWidget* anchor = !lbl_config->isHidden()    ? static_cast<QWidget*>(lbl_config)
                                : !btn_cfg_sys->isHidden() ? static_cast<QWidget*>(btn_cfg_sys)
                                                           : nullptr;
        QFont font = lblQdk->font();
        font.setPointSize(lbl_config->font().pointSize());
        lblQdk->setFont(font);
        lblQdk->setStyleSheet(lbl_config->styleSheet());
        lblQdk->adjustSize();
        lblQdk->move(anchor ? anchor->x() - 45 : lbl_config->x(), lbl_config->y());
    }
    // Without the device the program cannot go on: it ends when the device is pulled out.
    if (m_deviceMonitorRegistered || !IsRunningFromDevice())
        return;
    m_deviceMonitorRegistered = true;
    QByteArray reply(1024, '\0');
    (void)WNBUDiskMonit(reinterpret_cast<void*>(KVRuntime::GetAppHandle()), &EndOnDeviceUnplugged,
                        reply);
}

void Tfrm_Login::lblQdkClick()
{
    (void)ShowDeviceDataTool(true);
}

void Tfrm_Login::showDeviceGuide()
{
    if (!m_deviceItemsShown)
        return;
    try {
        if (!m_deviceGuide && m_options.newTour)
            m_deviceGuide = m_options.newTour();
        if (!m_deviceGuide || m_deviceGuide->IsRunning())
            return;
        m_deviceGuide->SetTarget(this);
        if (m_deviceGuide->parseConfig(KVRuntime::GetAppPath(),
                                       QStringLiteral("Guide/QDKLoginGuid.xml")))
            m_deviceGuide->StartOn(this);
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] device guide: ") +
                                 QString::fromLocal8Bit(e.what()));
    }
}

void Tfrm_Login::btnLocalLoginClick()
{
    m_loginMode = Local;
    if (!LoginControlPage->isHidden())
        LoginControlPage->setCurrentWidget(tsLocalLogin);
    applyModeLayout();
    edtOperatorPwd->setPlaceholderText(kPasswordPrompt);
    edtOperatorPwd->clear();
    if (!LoginControlPage->isHidden())
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgFocusLocalPage)));
}

void Tfrm_Login::btnRealNameAuthClick()
{
    m_loginMode = Online;
    applyModeLayout();
    edtOperatorPwd->setPlaceholderText(kPasswordPrompt);
    edtYZM->clear();
    if (!LoginControlPage->isHidden()) {
        LoginControlPage->setCurrentWidget(tsAuthLogin);
        RealNameControlPageChange();
    }
}

void Tfrm_Login::btnCALoginClick()
{
    m_loginMode = CA;
    applyModeLayout();
}

void Tfrm_Login::writeLoginMode()
{
    const QString mode = QString::number(int(m_loginMode));
    mainFrameBag()->setStringParameter(QStringLiteral("LoginMode"), mode);
    setLoginInfo(QStringLiteral("SelLoginMode"), mode);
}

void Tfrm_Login::sBtnLoginClick()
{
    if (m_loginMode == Online)
        onlineLogin();
    else
        localLogin({edtOperatorID, edtOperatorPwd, lblCaps, true});
}

void Tfrm_Login::btnLoginClick()
{
    localLogin({edtLocalOperatorID, edtLocalOperatorPwd, lblCapsLocal, false});
}

void Tfrm_Login::localLogin(const LocalBoxes& boxes)
{
    if (boxes.mainLayout) {
        imgbtn_login->setEnabled(false);
        GetBalloonPopup().Close();
    }
    const auto reenable = qScopeGuard([&] {
        if (boxes.mainLayout)
            imgbtn_login->setEnabled(true);
    });
    const QString code = boxes.user->text().trimmed();
    if (code.isEmpty()) {
        showHint(boxes.hint, HintNoOperator, boxes.mainLayout);
        boxes.user->setFocus();
        return;
    }
    writeLoginMode();
    const TOperatorBaseInfo* entry = m_accounts.find(code);
    if (!entry) {
        showHint(boxes.hint, HintUnknownOperator, boxes.mainLayout);
        boxes.user->setFocus();
        return;
    }
    TOperatorInfo rec;
    static_cast<TOperatorBaseInfo&>(rec) = *entry;
    // The default-password tip typed back counts as no password.
    const QString typed = boxes.pwd->text();
    const bool isTip = !m_defaultPwdTip.isEmpty() &&
                       typed.trimmed().compare(m_defaultPwdTip, Qt::CaseInsensitive) == 0;
    const QString password = isTip ? QString() : typed;
    rec.PWD = GetMD5Str(password);

    TPrivilegeMgr privileges;
    unsigned char state = lsFailed;
    if (privileges.VerifyOperatorPwd(rec, state)) {
        saveRememberedLogin(boxes, rec.CZY_DM);
        m_record = rec;
        m_operatorCode = rec.CZY_DM;
        const bool timeOk = checkServerTime();
        // The password stays here: only the outcome of its strength check is published.
        const bool strong = IsStrongPassword(password);
        TDataVO* user = KVRuntime::GetUserInfoVO();
        user->setStringParameter(QStringLiteral("ORG_Pwd"), QString());
        user->setStringParameter(QStringLiteral("ORG_PwdStrong"),
                                 strong ? QStringLiteral("1") : QStringLiteral("0"));
        user->setStringParameter(QStringLiteral("Need_chkPwd"), QStringLiteral("1"));
        mainFrameBag()->setDateTimeParameter(QStringLiteral("LoginDateTime"),
                                             toBagDateTime(m_loginTime));
        KVRuntime::WriteDebugLog(QStringLiteral("===LoginServTime===> 当前登录的时间为:%1")
                                     .arg(KVRuntime::ChinaTime(m_loginTime)
                                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        if (timeOk) {
            if (!SetPrevOperatorID(rec.CZY_DM))
                KVRuntime::WriteLog(QStringLiteral("[Tfrm_Login] PrevOperatorID not written"));
            setLoginInfo(QStringLiteral("AuthMode"), QString());
            mainFrameBag()->setStringParameter(QStringLiteral("AuthLoginCZY"), QString());
            accept();
        }
        return;
    }
    ++m_failures;
    if (m_failures > 2) {
        ModuleInforMsg(QStringLiteral("104005"), QString(),
                       KVRuntime::MB_OK | KVRuntime::MB_ICONWARNING);
        reject();
        return;
    }
    switch (state) {
    case lsNoUsableAccount:
        boxes.pwd->clear();
        if (boxes.pwd->isEnabled())
            boxes.pwd->setFocus();
        showHint(boxes.hint, HintNoUsableAccount, boxes.mainLayout);
        break;
    case lsWrongPassword:
        showHint(boxes.hint, HintWrongPassword, boxes.mainLayout);
        break;
    case lsFailed:
        boxes.pwd->clear();
        boxes.pwd->setFocus();
        showHint(boxes.hint, HintOtherFailure, boxes.mainLayout);
        break;
    default:
        break;
    }
}

void Tfrm_Login::showHint(QLabel* label, HintKind kind, bool mainLayout)
{
    static const char* const mainCodes[] = {"104003", "104007", "110014", "104002", "104001"};
    static const char* const localCodes[] = {"104003", "104007", "104003", "104002", "104001"};
    QString text;
    if (kind == HintPasswordTip) {
        text = individuation("defaultLoginPwdTips");
        if (m_loginMode == Online)
            text = individuation("defaultOnLineLoginPwdTips", text);
    } else {
        text =
            ModuleGetMsg(QLatin1String(mainLayout ? mainCodes[kind] : localCodes[kind]), QString());
    }
    if (text.isEmpty()) {
        label->hide();
        return;
    }
    label->setText(text);
    const QColor colour = kind != HintPasswordTip                   ? m_skin.hintFontColor
                          : individuation("PwdTipRedColor") == u"1" ? QColor(Qt::red)
                                                                    : QColor(Qt::black);
    label->setStyleSheet(QStringLiteral("color:%1").arg(colour.name()));
    if (mainLayout) {
        label->adjustSize();
        const QPoint place(m_skin.capsPos.x() < 0 ? edtOperatorPwd->x() - 8 : m_skin.capsPos.x(),
                           m_skin.capsPos.y() < 0 ? edtOperatorPwd->geometry().bottom() + 2
                                                  : m_skin.capsPos.y());
        label->move(place);
    }
    label->show();
    label->raise();
}

void Tfrm_Login::refreshPasswordTip()
{
    const bool show =
        m_loginMode == Online
            ? individuation("showPwdOnLineTips") == u"1" || individuation("showPwdTips") == u"1"
            : individuation("showPwdTips", QStringLiteral("0")) == u"1" && !m_options.haveGuide;
    if (show)
        showHint(lblCaps, HintPasswordTip, true);
    else
        lblCaps->hide();
}

bool Tfrm_Login::checkServerTime()
{
    if (individuation("checkServerTime", QStringLiteral("1")) != u"1")
        return true;
    const std::optional<QDateTime> server =
        m_options.serverTime ? m_options.serverTime() : std::nullopt;
    if (!server) {
        KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] no server time known yet"));
        return true;
    }
    const QDateTime nowUtc = KVRuntime::Services::Clock().nowUtc();
    if (!ServerDateDiffers(*server, nowUtc)) {
        m_loginTime = server->toUTC();
        return true;
    }
    const QString format = QStringLiteral("yyyy年MM月dd日");
    KVRuntime::InfoMsgBox(QStringLiteral("当前服务器时间为%1，")
                              .arg(KVRuntime::ChinaTime(server->toUTC()).toString(format)) +
                          QStringLiteral("\r\n") +
                          QStringLiteral("本机时间为%1，请修改本机时间。")
                              .arg(KVRuntime::ChinaTime(nowUtc).toString(format)));
    return false;
}

void Tfrm_Login::saveRememberedLogin(const LocalBoxes& boxes, const QString& code)
{
    if (m_loginMode != Local)
        return;
    if (boxes.mainLayout) {
        if (chkRemember->isHidden())
            return;
        const bool autoLogin = !chkAutoLogin->isHidden() && chkAutoLogin->isChecked();
        const bool remember = autoLogin || chkRemember->isChecked();
        SaveRememberLoginInfo(chkRemember->isChecked(), chkAutoLogin->isChecked(), remember, code,
                              boxes.pwd->text());
    } else if (!chkLocaRemember->isHidden()) {
        SaveRememberLoginInfo(chkLocaRemember->isChecked(), false, true, code, boxes.pwd->text());
    }
}

namespace {

// The login window as the login flow's seam sees it.
class LoginWindow final : public ILoginWindow
{
public:
    void SetAutoLoginAllowed(bool allowed) override { m_form.setAutoLoginPermission(allowed); }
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
