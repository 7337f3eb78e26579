/*
 * Draws one window for cloud backup login, registration, password recovery, security mobile and
 * security settings, and checks what is typed there. setMode picks a page of a stack and its
 * texts; the account row above the stack is shared by the pages. The confirm button runs enter(),
 * which copies the account, calls the current page's check and closes the window if that returns
 * true; the caller then reads account(), password() and mobile(). Codes and account changes go
 * through the callbacks in m_operations, remembered logins through m_remembered. Call setMode
 * before setAccount, setMobile or setHint, as it decides where they show.
 */
#include "CloudValidateDialog.h"

#include "CloudSvrConfigDialog.h"
#include "platform/KVMessageBox.h"
#include "uikit/f_OutsideText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace Cloud {

namespace {

// Serves both as the placeholder of the mobile edits and as the text MobileText treats as no
// number, so the two uses have to stay the same string.
const QString kMobilePlaceholder = QStringLiteral("用于找回密码");
const QString kNormalHintColour = QStringLiteral("#4186cf");
const QString kRegisterHintColour = QStringLiteral("#952063");
const QString kChosenTabColour = QStringLiteral("#e95800");
const QString kOtherTabColour = QStringLiteral("#3e3e3e");

// A row's label; one width for all, so that the rows of every page line up with the company's.
QLabel* RowLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedWidth(90);
    return label;
}

// The rows of a page, in line with the company rows above the pages.
QFormLayout* PageForm(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setContentsMargins(0, 8, 0, 0);
    form->setLabelAlignment(Qt::AlignLeft);
    return form;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLineEdit* MobileEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(kMobilePlaceholder);
    return edit;
}

QLineEdit* PlainEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QPushButton* CodeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(QStringLiteral("获取验证码"), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The trimmed number; empty for the placeholder.
QString MobileText(const QLineEdit* edit)
{
    // Trimmed before the comparison, so a placeholder text with blanks around it also counts as
    // empty and gets the message for a missing number.
    const QString text = edit->text().trimmed();
    return text == kMobilePlaceholder ? QString() : text;
}

} // namespace

// Restarts the count at kSeconds and returns the first button text; the timer itself belongs to
// the dialog, which calls tick() once per timeout.
QString CodeCountdown::start()
{
    m_count = kSeconds;
    return QString::number(m_count) + QStringLiteral("秒");
}

// Takes one second off and returns the next button text. From 2 the first call gives "1秒" with
// finished false, the second gives "重新获取" with finished true. The count stops at 0, so a further
// call reports finished again instead of going negative.
QString CodeCountdown::tick(bool& finished)
{
    m_count = std::max(0, m_count - 1);
    finished = m_count == 0;
    return finished ? QStringLiteral("重新获取") : QString::number(m_count) + QStringLiteral("秒");
}

// Keeps the first three and last four characters: 13800001234 becomes 138****1234. An empty number
// becomes "无". The start of the tail is held at 0 or more, because a number under four characters
// would otherwise give mid() a negative position.
QString MaskedMobile(const QString& mobile)
{
    if (mobile.isEmpty())
        return QStringLiteral("无");
    return mobile.left(3) + QStringLiteral("****") +
           mobile.mid(std::max(0, int(mobile.size()) - 4));
}

// Builds the five pages up front and keeps them for the life of the window, so changing the mode
// later switches pages without losing typed text. The account starts as "001" until showEvent
// finds a remembered one or the user types another. The callbacks for account operations are not
// needed yet: the handlers look them up when they run.
CloudValidateDialog::CloudValidateDialog(const QString& nsrsbh, const QString& companyName,
                                         RememberedPasswordAccess remembered, QWidget* owner)
    : CloudDialog(owner), m_remembered(std::move(remembered)), m_timer(new QTimer(this)),
      m_hint(OutsideText::NewLabel(pnl_client)), m_error(OutsideText::NewLabel(pnl_client)),
      m_account(new QLineEdit(QStringLiteral("001"), pnl_client)),
      m_pages(new QStackedWidget(pnl_client))
{
    setObjectName(QStringLiteral("frmValidateCloud"));
    setCaptionNote(companyName, 15);
    SetClientSize(460, 300);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    // One timeout a second, matching the one second that CodeCountdown takes off per tick.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CloudValidateDialog::countdownTick);
    m_hint->setObjectName(QStringLiteral("lblHint"));
    m_hint->setWordWrap(true);
    m_error->setObjectName(QStringLiteral("ImgError"));
    m_error->setText(QStringLiteral("✖"));
    m_error->setStyleSheet(QStringLiteral("color:red;"));
    m_error->hide();
    m_account->setObjectName(QStringLiteral("edtAccount"));

    // The pages are made with the dialog as parent; addWidget below moves them into the stack,
    // which owns them from then on.
    m_passwordPage = buildPasswordPage();
    m_registerPage = buildRegisterPage();
    m_findPasswordPage = buildFindPasswordPage();
    m_mobilePage = buildMobilePage();
    m_securityPage = buildSecurityPage();
    for (QWidget* page :
         {m_passwordPage, m_registerPage, m_findPasswordPage, m_mobilePage, m_securityPage})
        m_pages->addWidget(page);

    m_enter = addBottomButton(QStringLiteral("确定"), "btnEnter");
    m_enter->setDefault(true);
    m_cancel = addBottomButton(QStringLiteral("取消"), "btnCancel", FromTColor(11974319),
                               FromTColor(16579836));
    connect(m_enter, &QPushButton::clicked, this, [this] { enter(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* header = new QHBoxLayout;
    header->addWidget(m_error);
    header->addWidget(m_hint, 1);
    auto* nsrsbhLabel = new QLabel(nsrsbh, pnl_client);
    nsrsbhLabel->setObjectName(QStringLiteral("lblNsrsbh"));
    auto* company = new QFormLayout;
    company->addRow(RowLabel(QStringLiteral("纳税人识别号：")), nsrsbhLabel);
    company->addRow(RowLabel(QStringLiteral("云备份账号：")), m_account);
    auto* layout = new QVBoxLayout(pnl_client);
    layout->setContentsMargins(30, 10, 30, 6);
    layout->addLayout(header);
    layout->addLayout(company);
    layout->addWidget(m_pages, 1);
    // Has to come last: setMode writes to the hint, the error mark, both bottom buttons and
    // widgets made by the page builders.
    setMode(Password);
}

// Makes a new link per call, since a widget can sit in one layout at a time and three forms need
// one. A click passes on the account as typed at that moment, before enter() has copied it. The
// link does not change the mode itself; without a findPassword callback it does nothing.
QLabel* CloudValidateDialog::findPasswordLink(QWidget* parent)
{
    // The target "#" is a dummy: QLabel emits linkActivated for an anchor, and the handler ignores
    // the address.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">找回备份密码</a>"), parent);
    link->setObjectName(QStringLiteral("Label2"));
    connect(link, &QLabel::linkActivated, this, [this] {
        if (m_operations.findPassword)
            m_operations.findPassword(m_account->text().trimmed());
    });
    return link;
}

QWidget* CloudValidateDialog::buildPasswordPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabInputPwd"));
    m_password = PasswordEdit(page, "edtPassword");
    m_remember = new QCheckBox(QStringLiteral("记住密码"), page);
    m_remember->setObjectName(QStringLiteral("chkRemember"));
    m_importantTip = new QLabel(
        QStringLiteral("重要提示：为了确保业务数据的一致性，请先从云端恢复数据后再填写报表。"),
        page);
    m_importantTip->setObjectName(QStringLiteral("lblImportantTip"));
    m_importantTip->setWordWrap(true);
    m_importantTip->setStyleSheet(QStringLiteral("color:red;"));
    // Hidden until setMode shows it for RestorePassword.
    m_importantTip->hide();
    auto* form = PageForm(page);
    form->addRow(RowLabel(QStringLiteral("云备份密码：")), m_password);
    auto* row = new QHBoxLayout;
    row->addWidget(m_remember);
    row->addStretch();
    row->addWidget(findPasswordLink(page));
    form->addRow(QString(), row);
    form->addRow(m_importantTip);
    connect(m_password, &QLineEdit::returnPressed, this, [this] { enter(); });
    return page;
}

// The first password edit has no handler for Return here, while the confirmation and the mobile
// number, the later fields, submit the page through enter().
QWidget* CloudValidateDialog::buildRegisterPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabRegNewUser"));
    m_password2 = PasswordEdit(page, "edtPassword2");
    m_password22 = PasswordEdit(page, "edtPassword22");
    m_mobile = MobileEdit(page, "edtMobile");
    auto* form = PageForm(page);
    form->addRow(RowLabel(QStringLiteral("设置密码：")), m_password2);
    form->addRow(RowLabel(QStringLiteral("确认密码：")), m_password22);
    form->addRow(RowLabel(QStringLiteral("手机号码：")), m_mobile);
    for (QLineEdit* edit : {m_password22, m_mobile})
        connect(edit, &QLineEdit::returnPressed, this, [this] { enter(); });
    return page;
}

// The number is a label, not an edit: the code goes to the registered mobile, which setMobile
// shows masked. The code button and the confirm button are separate steps, requestCode() first and
// then enter() with the received code and the new password.
QWidget* CloudValidateDialog::buildFindPasswordPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabFindPwd"));
    m_telphone = new QLabel(page);
    m_telphone->setObjectName(QStringLiteral("lblTelphone"));
    m_theVCode = PlainEdit(page, "edtTheVCode");
    m_getVCode = CodeButton(page, "btnGetVCode");
    m_password3 = PasswordEdit(page, "edtPassword3");
    m_password33 = PasswordEdit(page, "edtPassword33");
    auto* code = new QHBoxLayout;
    code->addWidget(m_theVCode);
    code->addWidget(m_getVCode);
    auto* form = PageForm(page);
    form->addRow(RowLabel(QStringLiteral("手机号码：")), m_telphone);
    form->addRow(RowLabel(QStringLiteral("验证码：")), code);
    form->addRow(RowLabel(QStringLiteral("新密码：")), m_password3);
    form->addRow(RowLabel(QStringLiteral("确认密码：")), m_password33);
    connect(m_getVCode, &QPushButton::clicked, this, [this] { requestCode(); });
    connect(m_password33, &QLineEdit::returnPressed, this, [this] { enter(); });
    return page;
}

QWidget* CloudValidateDialog::buildMobilePage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabInputPhone"));
    m_mobile2 = MobileEdit(page, "edtMobile2");
    auto* form = PageForm(page);
    form->addRow(RowLabel(QStringLiteral("密保手机：")), m_mobile2);
    connect(m_mobile2, &QLineEdit::returnPressed, this, [this] { enter(); });
    return page;
}

// Holds a second stack inside the page, one tab for the password and one for the mobile number.
// The two flat buttons act as tab headers, and enter() saves just the tab that is in front.
QWidget* CloudValidateDialog::buildSecurityPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabStyle2"));
    m_modiPwd = new QPushButton(QStringLiteral("修改密码"), page);
    m_modiPwd->setObjectName(QStringLiteral("lblModiPwd"));
    m_modiMobile = new QPushButton(QStringLiteral("修改手机"), page);
    m_modiMobile->setObjectName(QStringLiteral("LblModiMobile"));
    for (QPushButton* tab : {m_modiPwd, m_modiMobile})
        tab->setFlat(true);
    m_modify = new QStackedWidget(page);

    m_changePwdTab = new QWidget(page);
    m_changePwdTab->setObjectName(QStringLiteral("TabChangePwd"));
    m_oldPwd = PasswordEdit(m_changePwdTab, "edtOldPwd");
    m_pwd1 = PasswordEdit(m_changePwdTab, "edtPwd1");
    m_pwd2 = PasswordEdit(m_changePwdTab, "edtPwd2");
    m_remb2 = new QCheckBox(QStringLiteral("记住密码"), m_changePwdTab);
    m_remb2->setObjectName(QStringLiteral("chkRemb2"));
    auto* pwdForm = PageForm(m_changePwdTab);
    pwdForm->addRow(RowLabel(QStringLiteral("原密码：")), m_oldPwd);
    pwdForm->addRow(RowLabel(QStringLiteral("新密码：")), m_pwd1);
    pwdForm->addRow(RowLabel(QStringLiteral("确认密码：")), m_pwd2);
    auto* rememberRow = new QHBoxLayout;
    rememberRow->addWidget(m_remb2);
    rememberRow->addStretch();
    rememberRow->addWidget(findPasswordLink(m_changePwdTab));
    pwdForm->addRow(QString(), rememberRow);

    auto* mobileTab = new QWidget(page);
    mobileTab->setObjectName(QStringLiteral("tabChangeMobile"));
    m_oldMobile = new QLabel(mobileTab);
    m_oldMobile->setObjectName(QStringLiteral("lblOldMobile"));
    m_oldPwd2 = PasswordEdit(mobileTab, "edtOldPwd2");
    m_newMobile = PlainEdit(mobileTab, "edtNewMobile");
    m_newPhoneVCode = PlainEdit(mobileTab, "edtNewPhoneVCode");
    m_getVCode2 = CodeButton(mobileTab, "btnGetVCode2");
    auto* code = new QHBoxLayout;
    code->addWidget(m_newPhoneVCode);
    code->addWidget(m_getVCode2);
    auto* mobileForm = PageForm(mobileTab);
    mobileForm->addRow(RowLabel(QStringLiteral("原手机号码：")), m_oldMobile);
    mobileForm->addRow(RowLabel(QStringLiteral("云备份密码：")), m_oldPwd2);
    mobileForm->addRow(RowLabel(QStringLiteral("新手机号码：")), m_newMobile);
    mobileForm->addRow(RowLabel(QStringLiteral("验证码：")), code);
    mobileForm->addRow(QString(), findPasswordLink(mobileTab));
    // The order matters: showModifyTab selects the password tab as index 0 and the mobile tab as
    // index 1.
    m_modify->addWidget(m_changePwdTab);
    m_modify->addWidget(mobileTab);

    auto* tabs = new QHBoxLayout;
    tabs->addWidget(m_modiPwd);
    tabs->addWidget(m_modiMobile);
    tabs->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tabs);
    layout->addWidget(m_modify);
    connect(m_modiPwd, &QPushButton::clicked, this, [this] { showModifyTab(false); });
    connect(m_modiMobile, &QPushButton::clicked, this, [this] { showModifyTab(true); });
    connect(m_getVCode2, &QPushButton::clicked, this, [this] { requestCode(); });
    return page;
}

// Sets the defaults of the password page first and lets the switch override what differs, so a
// mode has to name just its own page, texts and colour. Can be called repeatedly on the same
// window, for example with WrongPassword after a failed login; the edits keep their contents.
void CloudValidateDialog::setMode(Mode mode)
{
    m_mode = mode;
    QString title = QStringLiteral("备份密码");
    QString caption = QStringLiteral("云备份安全认证");
    // Undoes what an earlier mode may have left: the tip of RestorePassword, the error mark of
    // WrongPassword and the button texts of the security settings.
    m_importantTip->hide();
    m_error->hide();
    m_enter->setText(QStringLiteral("确定"));
    m_cancel->setText(QStringLiteral("取消"));
    QWidget* page = m_passwordPage;
    QString hint;
    QString colour = kNormalHintColour;
    switch (mode) {
    case Password:
        hint = QStringLiteral("为确保云数据安全，请输入云备份密码，验证身份。");
        break;
    case RestorePassword:
        title = QStringLiteral("数据恢复");
        caption = QStringLiteral("从云端恢复数据");
        hint = QStringLiteral(
            "您已开通云备份，请完成身份验证后，从云端检测是否有最新的数据需要恢复。");
        m_importantTip->show();
        break;
    case WrongPassword:
        hint = QStringLiteral("您的云备份密码错误，请重新输入！");
        colour = QStringLiteral("red");
        m_error->show();
        break;
    // Both modes look the same here; the value kept in m_mode is what tells them apart. The same
    // holds for the two security settings modes below.
    case Register:
    case RegisterAgain:
        page = m_registerPage;
        title = QStringLiteral("注册");
        caption = QStringLiteral("云备份注册");
        hint = QStringLiteral("提醒：为保证您的数据安全，建议设置密码时请包含字母、数字、符号等!");
        colour = kRegisterHintColour;
        break;
    case FindPassword:
        page = m_findPasswordPage;
        title = QStringLiteral("找回密码");
        caption = QStringLiteral("云备份密码找回");
        hint = QStringLiteral("找回密码功能需要向您注册的手机号码发送验证码，请注意查收！");
        break;
    case SecurityMobile:
        page = m_mobilePage;
        title = QStringLiteral("注意");
        caption = QStringLiteral("密保手机设置");
        hint = QStringLiteral("请及时设置您的密保手机，在您忘记备份密码时可通过此手机重置！");
        break;
    case SecuritySettings:
    case SecuritySettingsAgain:
        page = m_securityPage;
        title = QStringLiteral("设置");
        caption = QStringLiteral("云备份安全设置");
        m_enter->setText(QStringLiteral("保存"));
        m_cancel->setText(QStringLiteral("关闭"));
        // The settings open on the password tab, even if the mobile tab was in front before.
        showModifyTab(false);
        break;
    }
    setCaption(caption);
    setWindowTitle(title);
    m_pages->setCurrentWidget(page);
    m_hint->setText(hint);
    m_hint->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
}

// Shows the account just on the password recovery page, so call it after setMode(FindPassword).
// enter() later replaces the stored value with the trimmed text of the edit.
void CloudValidateDialog::setAccount(const QString& account)
{
    m_accountValue = account;
    if (m_pages->currentWidget() == m_findPasswordPage)
        m_account->setText(account);
}

// Stores the full number for mobile() and shows it masked on the pages that have a label for it,
// recovery and security settings. On the other pages nothing visible changes, so the mode has to
// be set first.
void CloudValidateDialog::setMobile(const QString& mobile)
{
    m_mobileValue = mobile;
    if (m_pages->currentWidget() == m_findPasswordPage)
        m_telphone->setText(MaskedMobile(mobile));
    else if (m_pages->currentWidget() == m_securityPage)
        m_oldMobile->setText(MaskedMobile(mobile));
}

// Replaces the text of the current mode but keeps its colour. The next setMode overwrites it.
void CloudValidateDialog::setHint(const QString& text)
{
    m_hint->setText(text);
}

void CloudValidateDialog::setAccountOperations(ValidateAccountOperations operations)
{
    m_operations = std::move(operations);
}

// Takes effect at the first show, where the remembered login is read and the check box shown or
// hidden; set it before then.
void CloudValidateDialog::setRememberedHandling(bool on)
{
    m_rememberedHandling = on;
}

QString CloudValidateDialog::account() const
{
    return m_accountValue;
}

// Holds the remembered password after showEvent has read one, and afterwards what the login,
// register or recovery page stored. A page check may store it before a later field fails, so read
// it after the dialog was accepted.
QString CloudValidateDialog::password() const
{
    return m_passwordValue;
}

QString CloudValidateDialog::mobile() const
{
    return m_mobileValue;
}

QString CloudValidateDialog::hint() const
{
    return m_hint->text();
}

// The loading below runs at the first show only, so hiding and showing the window again does not
// overwrite what the user typed.
void CloudValidateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    m_remember->setVisible(m_rememberedHandling);
    if (m_rememberedHandling && m_remembered.read) {
        QString account, password;
        m_rememberedFlag = m_remembered.read(account, password);
        // The results are filled along with the edit, because the automatic accept at the end of
        // this method bypasses enter() and the caller still needs account() and password(). The
        // remembered copies are what enterPasswordPage compares against to see whether a save is
        // needed.
        if (m_rememberedFlag) {
            m_account->setText(account);
            m_accountValue = m_rememberedAccount = account;
            m_passwordValue = m_rememberedPassword = password;
        }
    }
    m_remember->setChecked(m_rememberedFlag);
    m_remb2->setChecked(m_rememberedFlag);
    if (m_remember->isChecked())
        m_password->setText(m_rememberedPassword);
    QWidget* current = m_pages->currentWidget();
    if (current == m_passwordPage)
        m_password->setFocus();
    else if (current == m_registerPage)
        m_password2->setFocus();
    else if (current == m_findPasswordPage)
        m_theVCode->setFocus();
    // A remembered password is taken without asking when only the password is wanted.
    if (m_mode == Password && m_rememberedFlag && !m_rememberedPassword.isEmpty())
        QTimer::singleShot(0, this, [this] { accept(); });
}

// Checks in turn for an empty password, a space in it and a differing confirmation, and stops at
// the first problem so that one message appears. Nothing is trimmed here: "ab " is refused for its
// space. The first two problems put the focus on the password, the last on the confirmation.
bool CloudValidateDialog::newPasswordOk(QLineEdit* edit, QLineEdit* confirmation)
{
    const QString password = edit->text();
    if (!InputAccepted(
            password.isEmpty() ? QStringLiteral("密码不能为空，请设置密码！") : QString(), edit) ||
        !InputAccepted(password.contains(u' ') ? QStringLiteral("密码不能包空格，请重新设置！")
                                               : QString(),
                       edit))
        return false;
    return InputAccepted(confirmation->text() != password
                             ? QStringLiteral("您两次输入的密码不一致，请重新输入！")
                             : QString(),
                         confirmation);
}

bool CloudValidateDialog::mobileOk(QLineEdit* edit)
{
    // Written back trimmed, so that the user sees and corrects the same text that is checked and
    // later read by MobileText.
    edit->setText(edit->text().trimmed());
    return InputAccepted(MobileNumberProblem(MobileText(edit)), edit);
}

// The account is copied before the page check runs, since the checks pass m_accountValue to the
// callbacks. A check that returns false keeps the window open, either after a problem or because a
// settings tab was saved in place. A page not listed here would be accepted without a check.
void CloudValidateDialog::enter()
{
    m_accountValue = m_account->text().trimmed();
    QWidget* current = m_pages->currentWidget();
    bool ok = true;
    if (current == m_passwordPage)
        ok = enterPasswordPage();
    else if (current == m_registerPage)
        ok = enterRegisterPage();
    else if (current == m_findPasswordPage)
        ok = enterFindPasswordPage();
    else if (current == m_mobilePage) {
        ok = mobileOk(m_mobile2);
        if (ok)
            m_mobileValue = MobileText(m_mobile2);
    } else if (current == m_securityPage)
        ok = m_modify->currentWidget() == m_changePwdTab ? enterChangePasswordTab()
                                                         : enterChangeMobileTab();
    if (ok)
        accept();
}

// Takes the password as typed and leaves judging it to the caller. With handling on, it saves if
// the password or the tick differs from what showEvent read: "abc" remembered and left alone
// writes nothing, while removing the tick saves once with remember false.
bool CloudValidateDialog::enterPasswordPage()
{
    m_passwordValue = m_password->text();
    const bool remember = m_remember->isChecked();
    if (m_rememberedHandling && m_remembered.save &&
        (m_passwordValue != m_rememberedPassword || remember != m_rememberedFlag))
        m_remembered.save(m_accountValue, m_passwordValue, remember);
    return true;
}

// The mobile number is checked after both passwords have passed, so its message does not hide
// theirs. Both values are for the caller, which does the registering; no callback runs here.
bool CloudValidateDialog::enterRegisterPage()
{
    if (!newPasswordOk(m_password2, m_password22))
        return false;
    m_passwordValue = m_password2->text();
    if (!mobileOk(m_mobile))
        return false;
    m_mobileValue = MobileText(m_mobile);
    return true;
}

// Asks for the code first, then checks the new password pair, and calls resetPassword once the
// fields are complete. If that fails, the code is selected for retyping and the window stays open.
// Without the callback the window closes.
bool CloudValidateDialog::enterFindPasswordPage()
{
    const QString code = m_theVCode->text().trimmed();
    if (!InputAccepted(code.isEmpty() ? QStringLiteral("请输入您手机收到的验证码！") : QString(),
                       m_theVCode) ||
        !newPasswordOk(m_password3, m_password33))
        return false;
    m_passwordValue = m_password3->text();
    if (m_operations.resetPassword &&
        !m_operations.resetPassword(m_accountValue, code, m_passwordValue)) {
        m_theVCode->selectAll();
        m_theVCode->setFocus();
        return false;
    }
    return true;
}

// Saving stays in the window: the settings are changed in place and the window stays open.
bool CloudValidateDialog::enterChangePasswordTab()
{
    // Trimmed first, unlike on the register page: " ab " is taken as "ab" here, while "a b" is
    // still refused by newPasswordOk.
    for (QLineEdit* edit : {m_oldPwd, m_pwd1, m_pwd2})
        edit->setText(edit->text().trimmed());
    // Three empty fields mean that just the remember tick is to be saved. The password goes along
    // from m_rememberedPassword, because the edits hold none, and changePassword is not called.
    if (m_oldPwd->text().isEmpty() && m_pwd1->text().isEmpty() && m_pwd2->text().isEmpty()) {
        if (m_remembered.save)
            m_remembered.save(m_accountValue, m_rememberedPassword, m_remb2->isChecked());
        m_rememberedFlag = m_remb2->isChecked();
        KVMessageBox::information(QStringLiteral("保存成功！"));
        return false;
    }
    if (!newPasswordOk(m_pwd1, m_pwd2))
        return false;
    const QString newPassword = m_pwd1->text();
    // A missing callback counts as a failed change. The new passwords stay in place and the old
    // one is selected, ready to be retyped.
    if (!m_operations.changePassword ||
        !m_operations.changePassword(m_accountValue, m_oldPwd->text(), newPassword)) {
        m_oldPwd->selectAll();
        m_oldPwd->setFocus();
        return false;
    }
    for (QLineEdit* edit : {m_oldPwd, m_pwd1, m_pwd2})
        edit->clear();
    // Kept even without the tick, so that a later save with empty fields writes the new password
    // and not the one read at the start.
    m_rememberedPassword = newPassword;
    m_rememberedFlag = m_remb2->isChecked();
    if (m_remembered.save)
        m_remembered.save(m_accountValue, newPassword, m_rememberedFlag);
    return false;
}

// Checks the password, the new number and the code in that order, then lets changeMobile decide.
// Returns false on success too, which keeps the settings open; the visible sign of success is the
// new masked number and the emptied fields.
bool CloudValidateDialog::enterChangeMobileTab()
{
    const QString password = m_oldPwd2->text();
    if (!InputAccepted(password.isEmpty() ? QStringLiteral("请输入云备份密码！") : QString(),
                       m_oldPwd2) ||
        !InputAccepted(password.contains(u' ') ? QStringLiteral("密码不能包空格，请重新输入！")
                                               : QString(),
                       m_oldPwd2) ||
        !mobileOk(m_newMobile))
        return false;
    const QString code = m_newPhoneVCode->text().trimmed();
    if (!InputAccepted(code.isEmpty() ? QStringLiteral("请输入您的新手机收到的验证码！")
                                      : QString(),
                       m_newPhoneVCode))
        return false;
    const QString mobile = MobileText(m_newMobile);
    if (m_operations.changeMobile &&
        m_operations.changeMobile(m_accountValue, password, mobile, code)) {
        // The security page is in front here, so this also refreshes the label of the old number.
        setMobile(mobile);
        for (QLineEdit* edit : {m_oldPwd2, m_newMobile, m_newPhoneVCode})
            edit->clear();
    }
    return false;
}

// Serves the code buttons of two pages and tells them apart by the page in front: recovery sends
// by account, the settings by account and new number. The account is read from the edit, as
// enter() may not have run yet.
void CloudValidateDialog::requestCode()
{
    const QString account = m_account->text().trimmed();
    QPushButton* button = nullptr;
    bool sent = false;
    if (m_pages->currentWidget() == m_findPasswordPage) {
        button = m_getVCode;
        sent = m_operations.requestCode && m_operations.requestCode(account);
    } else {
        button = m_getVCode2;
        m_newMobile->setText(m_newMobile->text().trimmed());
        // An empty number gets its own wording before mobileOk, whose message for that case is the
        // general one.
        if (!InputAccepted(m_newMobile->text().isEmpty() ? QStringLiteral("请先输入新手机号码！")
                                                         : QString(),
                           m_newMobile) ||
            !mobileOk(m_newMobile))
            return;
        sent = m_operations.sendMobileCode &&
               m_operations.sendMobileCode(account, MobileText(m_newMobile));
    }
    // The countdown starts after a successful request; on a failure or a missing callback the
    // button stays enabled for another try.
    if (!sent)
        return;
    // Remembers which button to update, since one timer and one countdown serve both pages.
    m_countingButton = button;
    button->setText(m_countdown.start());
    button->setEnabled(false);
    m_timer->start();
}

// Rewrites the text of the waiting button until tick() reports the end, then stops the timer and
// frees the button for a new request. Clearing m_countingButton makes a stray timeout return at
// once.
void CloudValidateDialog::countdownTick()
{
    if (!m_countingButton)
        return;
    bool finished = false;
    m_countingButton->setText(m_countdown.tick(finished));
    if (finished) {
        m_timer->stop();
        m_countingButton->setEnabled(true);
        m_countingButton = nullptr;
    }
}

// Switches the inner stack and repaints both headers, so the one left behind loses its highlight.
// Also called by setMode for the password tab.
void CloudValidateDialog::showModifyTab(bool mobileTab)
{
    m_modify->setCurrentIndex(mobileTab ? 1 : 0);
    // The chosen tab in its colour and underlined.
    const auto tabStyle = [](bool chosen) {
        return QStringLiteral("QPushButton{color:%1;border:none;border-bottom:2px solid %2;"
                              "padding:4px 10px;}")
            .arg(chosen ? kChosenTabColour : kOtherTabColour,
                 chosen ? kChosenTabColour : QStringLiteral("transparent"));
    };
    m_modiPwd->setStyleSheet(tabStyle(!mobileTab));
    m_modiMobile->setStyleSheet(tabStyle(mobileTab));
    // Looked up again at each switch to the mobile tab, with the account as typed now. The result
    // goes through setMobile, so mobile() returns it as well.
    if (mobileTab && m_operations.registeredMobile)
        setMobile(m_operations.registeredMobile(m_account->text().trimmed()));
}

} // namespace Cloud
