// The login window's controls and looks: the controls it builds, the skin applied to the frame
// and to each login mode, the mode buttons, the host's skin, the web panel and the painted
// background.
#include "f_LoginForm.h"

#include "desktop/KVWindowsFonts.h"
#include "foundation/f_ModuleServices.h"
#include "login/f_LoginFormParts.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_StartupHelpers.h"
#include "uikit/f_ModuleSkin.h"
#include "uikit/f_UikitAccessible.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>

namespace {

// makeEdit uses a prompt both as placeholder and as accessible name, so a change here alters what
// is shown and what a screen reader says, for edtOperatorID and for edtLocalOperatorID alike.
const QString kUserPrompt = QStringLiteral("用户名");
// Limit on operator ID and password whenever the mode is not Online in a window with one login
// mode, and in Local mode when several are offered. applyModeLayout sets it on the box, and
// QLineEdit then cuts longer text already typed.
constexpr int kLocalMaxLength = 20;
// Height of the coloured band of the window's own look, under the link and window buttons.
constexpr int kTopBand = 36;

// The largest corner radius of a rounded window of `size` that leaves each of `controls` whole.
// A control's corner `a` and `b` pixels from the two edges of a window corner stays inside
// that corner's arc while the radius is at most a + b + sqrt(2ab); one pixel is kept for the
// arc's polygon, which lies inside the true arc.
int cornerRadiusKeeping(const QSize& size, const QList<QRect>& controls)
{
    // Half the shorter side is the largest radius at which two arcs still fit along that side.
    // With no controls to keep, this alone is the answer.
    double limit = std::min(size.width(), size.height()) / 2.0;
    for (const QRect& control : controls) {
        const double left = control.left(), top = control.top();
        // Computed from x plus width because QRect::right() is one pixel less than the true edge.
        // For a 600 wide window and a control at x 564, 32 wide, the gap is 600 - 596 = 4.
        const double right = size.width() - (control.x() + control.width());
        const double bottom = size.height() - (control.y() + control.height());
        // Each control is tested against all four window corners, so the caller need not say which
        // one it is near; the far corners give large values and do not lower the limit. The clamp
        // to zero keeps the square root defined when a control sticks out past one edge and a * b
        // turns negative.
        for (const auto& [a, b] : {std::pair(left, top), std::pair(right, top),
                                   std::pair(left, bottom), std::pair(right, bottom)})
            limit = std::min(limit, a + b + std::sqrt(2.0 * std::max(0.0, a * b)) - 1.0);
    }
    // The cast rounds down, towards the smaller radius that still keeps the controls. A control
    // reaching outside the window can make the limit negative, which becomes 0, a square corner.
    return std::max(0, int(limit));
}

// Runs `paint` once for each band of rows of `area`, clipped to it. Qt's raster engine hands a
// blend of a hundred rows or more to its pool of painting threads and waits for them: on the
// window's first paint those threads are yet to be started, and while the portal starts, a
// thread's start waits for any library another thread is loading. Bands too short for the pool
// paint the same pixels on this thread, in a fraction of that time.
void paintInRowBands(QPainter& painter, const QRect& area, const std::function<void()>& paint)
{
    // Bands are counted in device rows: at ratio 1 a band is 64 logical rows, at ratio 2 it is 32,
    // at 1.5 it is 42. Ratios below 1 count as 1, so a band never grows past 64, and the outer
    // minimum of 1 keeps the loop advancing.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int rows = std::max(1, int(64 / std::max(1.0, ratio)));
    // A 300 row area gives bands starting at 0, 64, 128, 192 and 256. The last one reaches below
    // the area, which does no harm for a window's own rect because the device ends there.
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        // Save and restore drop each band's clip again. Without them the next band would be
        // intersected with the previous one and come out empty.
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), rows), Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

// The skin names Windows fonts; named by their installed stand-ins, they are found without a
// fontconfig search for the missing family on the way to the login window.
QFont skinFont(const QString& family, int pointSize)
{
    return QFont(KVWindowsFonts::InstalledFamily(family), pointSize);
}

// Builds the style sheet for the four states of a button. The normal picture decides: without it
// the plain blue look is used and the other pictures are not looked at. With it, a state whose own
// picture is missing shows the normal one, so a skin with a single picture still gives a complete
// button.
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
    // The four values go into one arg() call, which replaces all markers at once; chained calls
    // could take a "%1" inside an image path for a marker. A button with no disabled picture named
    // uses its pressed one, and failing that the normal one.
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
    // The prompt is the field's only caption: a screen reader names the field by it.
    edit->setAccessibleName(prompt);
    // The border comes from the picture label behind the box where there is one, so the box draws
    // none of its own.
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit{background:white;color:#333333}"));
    return edit;
}

// Operator and code boxes take Latin letters, digits, blank, "#", "$" and ".".
const QValidator* boxKeys(QObject* owner)
{
    // The star also accepts the empty text. That matters because QLineEdit emits returnPressed
    // only while its validator accepts the content, and Enter in an empty operator box has to
    // reach enterGoesToPassword.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9 #$.]*")),
                                           owner);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    // Tab can reach the button but a mouse click does not move the focus to it, so the caret stays
    // in the box being typed in.
    button->setFocusPolicy(Qt::TabFocus);
    // Enter belongs to the boxes (the operator box goes on, the password box logs in); a focused
    // button is pressed with Space.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Keeps the rule that automatic login implies a remembered password: ticking autoLogin ticks
// remember, clearing remember clears autoLogin. The clicked signal comes from the user and not
// from setChecked, so the two handlers cannot set each other off. For the same reason, code that
// sets the boxes itself has to keep the rule on its own.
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

// Creates the controls that exist in every login mode and connects them; apart from the window
// buttons, their places and looks come later from applyFrameSkin and applyModeLayout. m_skin must
// be loaded before, since formSize places the close and minimise buttons, and this must run before
// applyFrameSkin, which uses the controls without checking them.
void Tfrm_Login::buildControls()
{
    // Sibling widgets stack in order of creation, so the picture labels are made before the boxes
    // that lie on top of them. Created later, they would cover the boxes.
    m_userPicture = new QLabel(this);
    m_pwdPicture = new QLabel(this);
    m_yzmPicture = new QLabel(this);
    for (QLabel* picture : {m_userPicture, m_pwdPicture, m_yzmPicture})
        picture->setScaledContents(true);
    edtOperatorID = makeEdit(this, "edtOperatorID", kUserPrompt);
    edtOperatorPwd = makeEdit(this, "edtOperatorPwd", LoginUi::kPasswordPrompt);
    edtOperatorPwd->setEchoMode(QLineEdit::Password);
    edtYZM = makeEdit(this, "edtYZM", QStringLiteral("手机验证码"));
    const QValidator* keys = boxKeys(this);
    edtOperatorID->setValidator(keys);
    edtYZM->setValidator(keys);

    imgbtn_login = makeButton(this, "imgbtn_login", QStringLiteral("登  录"));
    // Starts disabled. The Enter handler of the password box below checks this state itself,
    // because a disabled button does not stop the box from sending returnPressed.
    imgbtn_login->setEnabled(false);
    btn_close = makeButton(this, "btn_close", QStringLiteral("×"));
    btn_min = makeButton(this, "btn_min", QStringLiteral("－"));
    btn_close->setAccessibleName(QStringLiteral("关闭"));
    btn_min->setAccessibleName(QStringLiteral("最小化"));
    for (QPushButton* b : {btn_close, btn_min})
        b->setStyleSheet(
            QStringLiteral("QPushButton{background:transparent;color:white;border:none;"
                           "font-size:16px}QPushButton:hover{background:rgba(255,255,255,60)}"));
    // These offsets are tied to others: the close button ends 4 pixels from the right and top
    // edges, which limits the corner radius in applyFrameSkin, and the minimise button starts 70
    // from the right, just beyond the network link and settings button placed there.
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
    // A QLabel has no click signal. The filter supplies the mouse events from which linkEvent
    // makes a click, here and for lblQdk below.
    lbl_config->installEventFilter(this);
    KVUikitAccessible::FollowedByKeys(lbl_config);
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
    // Only the one second interval is set; the timer is not started while the controls are built.
    tmrGetYZM->setInterval(1000);
    pnl_web = new QWidget(this);
    pnl_web->setObjectName(QStringLiteral("pnl_web"));
    pnl_web->hide();

    // Every box: the filter sees the key releases they keep.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->installEventFilter(this);
    connect(imgbtn_login, &QPushButton::clicked, this, &Tfrm_Login::sBtnLoginClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_min, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(btn_cfg_sys, &QPushButton::clicked, this, &Tfrm_Login::btn_cfg_sysClick);
    connect(btnLocalLogin, &QPushButton::clicked, this, &Tfrm_Login::btnLocalLoginClick);
    connect(btnRealNameAuth, &QPushButton::clicked, this, &Tfrm_Login::btnRealNameAuthClick);
    connect(btnCALogin, &QPushButton::clicked, this, &Tfrm_Login::btnCALoginClick);
    connect(btnGetYZM, &QPushButton::clicked, this, &Tfrm_Login::btnGetYZMClick);
    connect(btnAuthNameReg, &QPushButton::clicked, this, &Tfrm_Login::btnAuthNameRegClick);
    connect(tmrGetYZM, &QTimer::timeout, this, &Tfrm_Login::tmrGetYZMTimer);
    connect(edtOperatorPwd, &QLineEdit::returnPressed, this, [this] {
        if (imgbtn_login->isEnabled())
            sBtnLoginClick();
    });
    // With a password present, Enter in the operator box emits the password box's returnPressed
    // and so passes through the handler above, including its check that the login button is
    // enabled.
    enterGoesToPassword(edtOperatorID, edtOperatorPwd);
    connect(edtOperatorID, &QLineEdit::textChanged, this, &Tfrm_Login::refreshPasswordTip);
    connect(edtOperatorPwd, &QLineEdit::textChanged, this, &Tfrm_Login::refreshPasswordTip);
    LinkRememberBoxes(chkRemember, chkAutoLogin);
    // The tab order is a chain, so the calls follow it from front to back: operator, password,
    // then code.
    setTabOrder(edtOperatorID, edtOperatorPwd);
    setTabOrder(edtOperatorPwd, edtYZM);
}

// Builds the stacked login panel: one page for local login, and one for online login that holds a
// second stack for personal and company users. Other methods take a null LoginControlPage to mean
// the window works without this panel. Its measures come from m_skin.loginControlPage, so the skin
// has to be loaded first.
void Tfrm_Login::buildControlPage()
{
    LoginControlPage = new QStackedWidget(this);
    LoginControlPage->setObjectName(QStringLiteral("LoginControlPage"));
    tsLocalLogin = new QWidget(LoginControlPage);
    edtLocalOperatorID = makeEdit(tsLocalLogin, "edtLocalOperatorID", kUserPrompt);
    const QValidator* keys = boxKeys(this);
    edtLocalOperatorID->setValidator(keys);
    edtLocalOperatorPwd = makeEdit(tsLocalLogin, "edtLocalOperatorPwd", LoginUi::kPasswordPrompt);
    edtLocalOperatorPwd->setEchoMode(QLineEdit::Password);
    btnLogin = makeButton(tsLocalLogin, "btnLogin", QStringLiteral("登  录"));
    chkLocaRemember = new QCheckBox(QStringLiteral("记住密码"), tsLocalLogin);
    chkLocaRemember->setObjectName(QStringLiteral("chkLocaRemember"));
    lblCapsLocal = new QLabel(tsLocalLogin);
    lblCapsLocal->setObjectName(QStringLiteral("lblCapsLocal"));
    lblCapsLocal->hide();
    // Boxes keep a margin of 20 on both sides: a page 300 wide gives them 260. The rows below are
    // fixed and end at 150 + 36 = 186, so a lower page would cut off the login button.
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
    // The inner stack gets what the row of radio buttons leaves. Its lowest links end at 168 + 20
    // = 188, so the whole panel needs a height of 26 + 188 = 214 to show them.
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
    // Four labels at 0, 22, 44 and 66, the last ending at 86 within the 90 wide panel. They are
    // appended from left to right, so the index in m_digitPictures is the position of the digit.
    // The event filter is needed for clicks on them, as for the other labels.
    for (int i = 0; i < 4; ++i) {
        auto* digit = new QLabel(pnlPictureCode);
        digit->setGeometry(i * 22, 0, 20, 30);
        digit->setAlignment(Qt::AlignCenter);
        digit->setCursor(Qt::PointingHandCursor);
        digit->installEventFilter(this);
        m_digitPictures.append(digit);
    }
    btnPersonYZM = makeButton(tsUser, "btnPersonYZM", QStringLiteral("获取验证码"));
    // This button and pnlPictureCode get the same rectangle further down, so they are
    // alternatives; whoever shows one has to hide the other.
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
    // Integer division: at a width of 300 each link gets 260 / 3 = 86, and the 2 pixels left over
    // stay free at the right edge.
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
    // The user cannot type here, yet setText still works, so the name has to be filled in by code.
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
    // Ends at pageWidth - 110, exactly where the reset link beside it begins; change both
    // together.
    lblCATip->setGeometry(20, 80, pageWidth - 130, 20);
    lblResetCAPsw->setGeometry(pageWidth - 110, 80, 90, 20);
    lblResetCAPsw->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnLogin_DWYH->setGeometry(20, 124, pageWidth - 40, 36);
    lblLoadCAHelp->setGeometry(20, 168, pageWidth - 40, 20);
    lblLoadCAHelp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    RealNameControlPage->addWidget(tsCertificate);
    LoginControlPage->addWidget(tsAuthLogin);
    // For btnLogin this look is provisional: applyFrameSkin gives it the skin's login pictures
    // once the panel exists. It does not restyle the other three.
    for (QPushButton* b : {btnLogin, btnLogin_GRYH, btnLogin_DWYH, btnPersonYZM})
        b->setStyleSheet(buttonStyle(m_skin, TLoginButtonSkin{}));
    // The loop in buildControls reaches only boxes that exist when it runs, so this panel installs
    // the filter for its own. findChildren searches all depths and finds those in the inner stack
    // too.
    for (QLineEdit* box : LoginControlPage->findChildren<QLineEdit*>())
        box->installEventFilter(this);
    connect(btnLogin, &QPushButton::clicked, this, &Tfrm_Login::btnLoginClick);
    connect(rbUser, &QRadioButton::clicked, this, &Tfrm_Login::rbUserClick);
    connect(rbCertificate, &QRadioButton::clicked, this, &Tfrm_Login::rbCertificateClick);
    connect(btnPersonYZM, &QPushButton::clicked, this, &Tfrm_Login::btnPersonYZMClick);
    connect(btnLogin_GRYH, &QPushButton::clicked, this, &Tfrm_Login::btnLogin_GRYHClick);
    connect(btnLogin_DWYH, &QPushButton::clicked, this, &Tfrm_Login::btnLogin_DWYHClick);
    connect(edtLocalOperatorPwd, &QLineEdit::returnPressed, this, [this] {
        if (btnLogin->isEnabled())
            btnLoginClick();
    });
    LoginControlPage->setGeometry(m_skin.loginControlPage);
}

void Tfrm_Login::enterGoesToPassword(QLineEdit* user, QLineEdit* password)
{
    // Enter in a user box goes on to its password while that is empty; with a password typed it
    // does what Enter in the password box does.
    connect(user, &QLineEdit::returnPressed, this, [password] {
        // Emitting the signal rather than calling a login method keeps this helper independent of
        // the button: whatever is connected to that password box runs, with its own checks.
        if (password->text().isEmpty())
            password->setFocus(Qt::TabFocusReason);
        else
            emit password->returnPressed();
    });
}

// Places a box and the picture behind it. Both the pixmap and the style sheet are set either way,
// so a change of mode leaves nothing of the previous look: without an image the label becomes a
// white bordered field. The box's own place comes from editRect with the two insets, which differ
// between the code box and the other two.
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

// Applies the parts of the skin that do not depend on the login mode. It needs the controls from
// buildControls, and the panel from buildControlPage if there is to be one. It comes before
// loadWebPanel, since the visibility of pnl_web set at the end decides whether a page is loaded.
void Tfrm_Login::applyFrameSkin()
{
    // Has to come first: the width, height and rect used below are those of the new size.
    setFixedSize(m_skin.formSize);
    m_background = QPixmap(LoginBackgroundImage(m_skin, KVRuntime::gsAppVerTypeCode(),
                                                LoginUi::individuation("loginImg")));
    // The picture, or else the gradient, covers every pixel: filling the window's background
    // first would only be painted over. A picture with transparent parts needs it.
    setAttribute(Qt::WA_OpaquePaintEvent, m_background.isNull() || !m_background.hasAlphaChannel());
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
    // Covers width - 150 to width - 80 and so overlaps the settings button, which starts at width
    // - 104. That works because at most one of them is shown.
    lbl_config->setGeometry(width() - 150, 8, 70, 20);
    btn_cfg_sys->setToolTip(m_skin.configFormTitle);
    btn_cfg_sys->setAccessibleName(m_skin.configFormTitle);
    btn_cfg_sys->setGeometry(width() - 104, 4, 32, 26);
    btn_cfg_sys->setStyleSheet(btn_close->styleSheet());
    lblCaps->setStyleSheet(QStringLiteral("color:%1").arg(m_skin.hintFontColor.name()));

    setBoxPicture(m_userPicture, edtOperatorID, m_skin.user, 2, 4);
    setBoxPicture(m_pwdPicture, edtOperatorPwd, m_skin.pwd, 2, 4);
    imgbtn_login->setGeometry(m_skin.login.bounds);
    imgbtn_login->setStyleSheet(buttonStyle(m_skin, m_skin.login));
    // Taken from the login button's position, so that must be set before. With the button at y 240
    // the hint covers 216 to 236 and leaves 4 pixels between them.
    lblCaps->setGeometry(imgbtn_login->x() + 4, imgbtn_login->y() - 20 - 4, 260, 20);

    // Both boxes take their natural size before they are placed, because the skin's places are
    // worked out from their heights and the second also from the width of the first.
    chkRemember->adjustSize();
    chkAutoLogin->adjustSize();
    chkRemember->move(m_skin.rememberPlace(chkRemember->height()));
    chkAutoLogin->move(m_skin.autoLoginPlace(chkAutoLogin->height(), chkRemember->width()));
    chkRemember->setVisible(m_skin.showRemember && !m_options.mulLoginMode);
    chkAutoLogin->setVisible(m_skin.showAutoLogin && !m_options.mulLoginMode);

    if (LoginControlPage) {
        lblCapsLocal->setStyleSheet(lblCaps->styleSheet());
        btnLogin->setStyleSheet(buttonStyle(m_skin, m_skin.login));
        chkLocaRemember->setVisible(m_skin.showRemember);
    }

    // Link and button exclude each other, and without showNetwork neither appears. This must
    // precede the rounding below, which considers only controls that are not hidden.
    lbl_config->setVisible(m_skin.showNetwork && !m_skin.showAdvConfigBtn);
    btn_cfg_sys->setVisible(m_skin.showNetwork && m_skin.showAdvConfigBtn);

    if (m_skin.circleSize > 0) {
        // Corners round no further than the window's own buttons and link allow.
        QList<QRect> corners;
        for (const QWidget* control :
             {static_cast<QWidget*>(btn_close), static_cast<QWidget*>(btn_min),
              static_cast<QWidget*>(lbl_config), static_cast<QWidget*>(btn_cfg_sys)})
            if (!control->isHidden())
                corners << control->geometry();
        // The close button lies 4 pixels from the top and right edges, giving 4 + 4 + sqrt(32) - 1
        // = 12.66. A skin asking for 20 therefore gets 12, while one asking for 8 keeps 8.
        const int radius = std::min(m_skin.circleSize, cornerRadiusKeeping(size(), corners));
        QPainterPath path;
        path.addRoundedRect(rect(), radius, radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    if (!m_defaultPwdTip.isEmpty())
        edtOperatorPwd->setPlaceholderText(m_defaultPwdTip);
    pnl_web->setGeometry(m_skin.webPanel);
    pnl_web->setVisible(!m_skin.linkUrl.isEmpty());
}

// Loads the skin's page once, and only if applyFrameSkin has shown the panel. isHidden reports an
// explicit hide, so the test also works before the window itself is on screen. A failure ends in
// the debug log and leaves the login usable.
void Tfrm_Login::loadWebPanel()
{
    if (m_webPanelLoaded || pnl_web->isHidden())
        return;
    // Set before the attempt, so a page that fails is not tried again on the next call.
    m_webPanelLoaded = true;
    const QString file = ExistingImagePath(m_skin.imageFolder, m_skin.linkUrl);
    // A file found in the skin's image folder wins and is turned into a file URL; anything else is
    // passed on as written.
    const QString page = file.isEmpty() ? m_skin.linkUrl : QUrl::fromLocalFile(file).toString();
    try {
        if (!ShowWebPageInHost(pnl_web, page))
            KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] no web show for ") + page);
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[Tfrm_Login] web panel: ") +
                                 QString::fromLocal8Bit(e.what()));
    }
}

// Dresses a button from the skin's record stored under its name. An empty caption keeps the text
// given in buildControls.
void Tfrm_Login::applyButtonRecord(QPushButton* button, const QString& prefix)
{
    const TLoginButtonRecord record = m_skin.buttons.value(prefix);
    button->setVisible(record.visible);
    button->setGeometry(record.button.bounds);
    if (!record.caption.isEmpty())
        button->setText(record.caption);
    button->setFont(skinFont(record.fontName, record.button.fontSize));
    // The colour rule is appended last because buttonStyle already sets white; of two equally
    // specific rules the later one wins.
    button->setStyleSheet(buttonStyle(m_skin, record.button, record.disabledImage) +
                          QStringLiteral("QPushButton{color:%1}").arg(record.fontColor.name()));
}

// Rearranges the window for m_loginMode, which the callers set beforehand. With a single login
// mode it hides the mode buttons and the online controls, sets the length limits and returns
// early. With several it applies the three button records and then the layout for Local or Online.
// CA matches neither branch, so boxes, limits and login button stay as the previous mode left
// them.
void Tfrm_Login::applyModeLayout()
{
    // Painting is held back so the half moved controls do not flicker. The scope guard switches it
    // on again on every way out, including the early return.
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
        // 32767 is QLineEdit's own default, in effect no limit. Setting it explicitly is needed to
        // lift an earlier limit of 20.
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
        // QLineEdit cuts text over the limit at once: 25 characters typed in Online mode become 20
        // here, and going back does not restore them.
        edtOperatorID->setMaxLength(kLocalMaxLength);
        edtOperatorPwd->setMaxLength(kLocalMaxLength);
        chkRemember->hide();
        chkAutoLogin->hide();
        hideOnline();
        // Online mode moves and restyles these same controls, so their Local places and pictures
        // have to be set again and not just once in applyFrameSkin.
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
            // Disabled as well as hidden, so the enabled state tells whether a code is asked for;
            // the other branch sets both back.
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

void Tfrm_Login::applyHostSkin()
{
    ApplySkinFontAndColours(this);
}

void Tfrm_Login::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is stretched to the window, and without this hint the scaling would look jagged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull()) {
        // The whole picture is drawn for each band and the clip picks the rows, so the scaling is
        // the same in all bands and no seams appear.
        paintInRowBands(painter, rect(), [&] { painter.drawPixmap(rect(), m_background); });
        return;
    }
    // Without a picture: a two-tone panel with the application's name on the left.
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(0x1f, 0x5f, 0xbf));
    gradient.setColorAt(1, QColor(0x3a, 0x9b, 0xe8));
    paintInRowBands(painter, rect(), [&] {
        // Filling twice is fine within a band, but the white panel is translucent: the clip must
        // let each row be painted in one band only, or it would be blended twice and come out
        // lighter.
        painter.fillRect(rect(), gradient);
        // The band along the top carries the white network link and window buttons.
        painter.fillRect(QRect(270, kTopBand, width() - 270, height() - kTopBand),
                         QColor(255, 255, 255, 235));
    });
    // Drawn once, after the bands. The text ends at x 260, 10 pixels before the white panel at
    // 270, so white letters stand on the blue.
    painter.setPen(Qt::white);
    painter.setFont(skinFont(QStringLiteral("微软雅黑"), 18));
    painter.drawText(QRect(20, 0, 240, height()), Qt::AlignCenter | Qt::TextWordWrap,
                     windowTitle().isEmpty() ? QStringLiteral("用户登录") : windowTitle());
}

// Changes the picture behind a box as it gains or loses the focus. Any box other than the operator
// and code boxes counts as the password box, so callers should pass only these three. If the
// wanted image does not exist, the present picture stays.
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

// Switches to local login. The mode is set first because applyModeLayout reads it.
void Tfrm_Login::btnLocalLoginClick()
{
    m_loginMode = Local;
    if (LoginControlPage)
        LoginControlPage->setCurrentWidget(tsLocalLogin);
    applyModeLayout();
    edtOperatorPwd->setPlaceholderText(LoginUi::kPasswordPrompt);
    // A password typed for another mode is not carried over. If there was text, clearing it emits
    // textChanged and so runs refreshPasswordTip once more.
    edtOperatorPwd->clear();
    // Posted, not sent, so the focus is moved after this click has been fully handled. The event
    // must be allocated with new, since Qt's queue takes ownership and deletes it.
    if (LoginControlPage)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgFocusLocalPage)));
}

// Switches to online login. Unlike the local switch it leaves the typed password in place and
// clears only the code.
void Tfrm_Login::btnRealNameAuthClick()
{
    m_loginMode = Online;
    applyModeLayout();
    edtOperatorPwd->setPlaceholderText(LoginUi::kPasswordPrompt);
    edtYZM->clear();
    if (LoginControlPage) {
        // The online page is brought to the front before RealNameControlPageChange runs for the
        // inner stack.
        LoginControlPage->setCurrentWidget(tsAuthLogin);
        RealNameControlPageChange();
    }
}

// Changes the mode and refreshes the mode buttons; the panel keeps its current page and the boxes
// keep their text.
void Tfrm_Login::btnCALoginClick()
{
    m_loginMode = CA;
    applyModeLayout();
}
