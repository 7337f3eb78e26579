/*
 * Asks users whose number is on an encrypted list to confirm or change it. RunPhoneVerifyCheck
 * loads the list, advances the stored state and shows the dialog when it is due; the dialog adds
 * to the stored count on closing, so the two work together through section "sjyz" of the user
 * configuration. Inside the dialog tmrValidate drives the visible countdown and the time a code is
 * accepted, while tmrClick limits how often one may be requested. Saving goes through a
 * replaceable call, by default the company service.
 */
#include "f_PhoneVerify.h"

#include "f_CommonUnit.h"
#include "f_CompanyMgrService.h"
#include "f_KvAccountInterface.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/CipherSettings.h"
#include "foundation/GbkXml.h"
#include "foundation/f_VundDESCryptFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kSection = QStringLiteral("sjyz");
const QString kPhonePlaceholder = QStringLiteral("请输入手机号码");
constexpr unsigned kPlaceholderColor = 13421772;
constexpr unsigned kCountingColor = 8882055;
constexpr unsigned kReadyColor = 2008308;
// Sets the visible countdown, the pause between requests and the time btnSaveClick accepts a code,
// so the three stay equal.
constexpr int kCodeSeconds = 60;

// The company service stores the number; the account service behind it checks the SMS code.
int serviceModifyBsyUser(const QString& userId, const QString& mobile, QString& result,
                         const QString& address, const QString& operatorCode, const QString& name,
                         const QString& smsCode)
{
    result.clear();
    // The service takes code, name, operator code and address in another order than this function.
    // All are strings here, so a swap would compile unnoticed.
    return NewCompanyService()->ModifyBsyUser(userId, mobile, smsCode, name, operatorCode, address,
                                              result);
}

// The local static starts with the service's call at first use; returning a reference lets
// SetModifyBsyUser replace it.
TModifyBsyUser& modifyBsyUser()
{
    static TModifyBsyUser call = serviceModifyBsyUser;
    return call;
}

QDate phoneCheckToday()
{
    return KVRuntime::ChinaNow().date();
}

void setButtonColor(QPushButton* button, unsigned color)
{
    button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;}").arg(FromTColor(color).name()));
}

} // namespace

// Updates the state first, then decides: due from the 18th on while fewer than three closings are
// counted. With a count of "3" left from last month, a call on the 18th resets it to "0" and
// answers true; on the 17th it resets as well but answers false.
bool AdvancePhoneCheck(TPhoneCheckState& state, const QDate& now)
{
    QString last = state.sjyzTime;
    const QString day = now.toString(QStringLiteral("yyyy-MM-dd"));
    if (day != last) {
        state.sjyzTime = day;
        // The first seven characters are year and month, so the same month of another year resets
        // the count too, as does an empty stored date.
        if (last.left(7) != now.toString(QStringLiteral("yyyy-MM")))
            state.sjyzNumber = QStringLiteral("0");
        last = state.sjyzTime;
    }
    // Here last is today's date in either case, with the day at characters 8 and 9. A count that
    // is not a number reads as 0.
    return last.mid(8, 2).toInt() > 17 && state.sjyzNumber.toInt() < 3;
}

// A missing file, a failed decryption or a standard exception gives an empty list, so nobody is
// asked. The last two are logged; a file that cannot be opened is not.
QStringList LoadPhoneList()
{
    const QString path = KVRuntime::GetAppPath() + QStringLiteral("Configs/Phone.app");
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray text;
        const int code = f_VundDESCryptFile::GetDecryptCfgMemToMem(
            file.readAll(), CipherSettings::ConfigFileKey(), text);
        if (code != 0) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("解密文件失败 File:%1,err:%2")
                    .arg(path, f_VundDESCryptFile::GetEncryptDecryptRetMsg(code)));
            return {};
        }
        // "\r\n" stands first in the pattern so that a Windows line end splits once and leaves no
        // empty entry behind.
        return DecodeXmlBytes(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("解密文件失败 LoadEncryptConfig Err: ") +
                                 QString::fromUtf8(e.what()));
        return {};
    }
}

// An empty call puts the service's call back.
void SetModifyBsyUser(TModifyBsyUser call)
{
    modifyBsyUser() = call ? std::move(call) : TModifyBsyUser(serviceModifyBsyUser);
}

// ---- The dialog ----

Tfrm_ConfirmPhone::Tfrm_ConfirmPhone(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    setObjectName(QStringLiteral("frm_ConfirmPhone"));
    SetTitle(QStringLiteral("数据安全设置——确认手机号"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(pnl_client);
    auto* text = new QLabel(QStringLiteral("下方为注册预留的手机号，为了您的办税数据安全，"
                                           "请确认或修改为您真实手机号。"),
                            pnl_client);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(new QLabel(QStringLiteral("手机号："), pnl_client));
    edtPhone = new QLineEdit(pnl_client);
    edtPhone->installEventFilter(this);
    phoneRow->addWidget(edtPhone);
    btnGetValidCode = new QPushButton(QStringLiteral("获取验证码"), pnl_client);
    setButtonColor(btnGetValidCode, kReadyColor);
    phoneRow->addWidget(btnGetValidCode);
    layout->addLayout(phoneRow);
    auto* codeRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("验证码："), pnl_client);
    codeRow->addWidget(Label1);
    edtValidCode = new QLineEdit(pnl_client);
    codeRow->addWidget(edtValidCode);
    codeRow->addStretch();
    layout->addLayout(codeRow);

    btnSave = new TModalSpeedButton(QStringLiteral("保存"), pnl_bottom, FromTColor(0xC07000));
    btnSave->setFixedSize(80, 28);
    btnCancel = new QPushButton(QStringLiteral("稍后再修改"), pnl_bottom);
    btnCancel->setFixedHeight(28);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch();
    bottom->addWidget(btnSave);
    bottom->addWidget(btnCancel);

    tmrValidate = new QTimer(this);
    tmrValidate->setInterval(1000);
    tmrValidate->start();
    tmrClick = new QTimer(this);
    tmrClick->setInterval(kCodeSeconds * 1000);

    connect(btnGetValidCode, &QPushButton::clicked, this, &Tfrm_ConfirmPhone::btnGetValidCodeClick);
    connect(btnSave, &QPushButton::clicked, this, &Tfrm_ConfirmPhone::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtPhone, &QLineEdit::textChanged, this, &Tfrm_ConfirmPhone::edtPhoneChange);
    connect(tmrValidate, &QTimer::timeout, this, &Tfrm_ConfirmPhone::tmrValidateTimer);
    connect(tmrClick, &QTimer::timeout, this, &Tfrm_ConfirmPhone::tmrClickTimer);

    LoadBsyInfo();
    m_codeRequested = false;
    showCodeControls(false);
    SetClientSize(420, 130);
}

void Tfrm_ConfirmPhone::LoadBsyInfo()
{
    const TDataVO* user = KVRuntime::GetUserInfoVO();
    m_mobile = user->getStringParameter(QStringLiteral("DHHM"));
    m_name = user->getStringParameter(QStringLiteral("XM"));
    m_userId = user->getStringParameter(QStringLiteral("USERID"));
    m_operatorCode = user->getStringParameter(QStringLiteral("CZY_DM"));
    // m_mobile must be set by now: a changed text fires edtPhoneChange, which compares the field
    // with it.
    edtPhone->setText(m_mobile);
    edtPhone->selectAll();
}

void Tfrm_ConfirmPhone::showCodeControls(bool show)
{
    btnGetValidCode->setVisible(show);
    Label1->setVisible(show);
    edtValidCode->setVisible(show);
}

void Tfrm_ConfirmPhone::edtPhoneChange()
{
    // A code is needed only for a number other than the stored one; typing the stored number again
    // hides the controls.
    showCodeControls(!m_placeholder && edtPhone->text().trimmed() != m_mobile);
}

void Tfrm_ConfirmPhone::setPlaceholder(bool on)
{
    // The flag changes before the text, because setText fires edtPhoneChange, which reads it.
    m_placeholder = on;
    QPalette palette = edtPhone->palette();
    palette.setColor(QPalette::Text,
                     on ? FromTColor(kPlaceholderColor) : this->palette().color(QPalette::Text));
    edtPhone->setPalette(palette);
    // The hint is real text in the field, so whoever reads the number must test m_placeholder
    // first.
    edtPhone->setText(on ? kPhonePlaceholder : QString());
}

bool Tfrm_ConfirmPhone::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPhone) {
        if (event->type() == QEvent::FocusIn && m_placeholder) {
            setPlaceholder(false);
        } else if (event->type() == QEvent::FocusOut && edtPhone->text().isEmpty() &&
                   !m_placeholder) {
            setPlaceholder(true);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // If the hint still stands when a key arrives, it goes first; otherwise the digit
            // would be added to the hint text.
            if (m_placeholder)
                setPlaceholder(false);
            const QString text = key->text();
            // Returning true swallows the key, so typed letters and signs do not reach the field.
            // Backspace and the arrow keys carry no printable text and pass.
            if (!text.isEmpty() && text[0].isPrint() && !text[0].isDigit())
                return true;
        }
    }
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

void Tfrm_ConfirmPhone::btnGetValidCodeClick()
{
    const QString phone = m_placeholder ? QString() : edtPhone->text().trimmed();
    if (phone.isEmpty() || !CheckMobileNo(phone)) {
        KVRuntime::InfoMsgBox(phone.isEmpty() ? QStringLiteral("手机号码不能为空。")
                                              : QStringLiteral("手机号码输入不正确，请重新输入。"));
        edtPhone->setFocus();
        return;
    }
    // The flag is set only after a successful request, so a failed one can be repeated at once.
    if (m_codeRequested) {
        KVRuntime::InfoMsgBox(QStringLiteral("60秒内只能获取一次验证码。"));
        return;
    }
    // Started before the request, so the pause runs from the click and not from the answer; a
    // repeated start begins the full time again.
    tmrClick->start();
    ShowSplashStatus(QStringLiteral("正在获取验证码，请稍候..."));
    QString params =
        SetFuncParamsValue(SetFuncParamsValue(QString(), QStringLiteral("mobile"), phone),
                           QStringLiteral("YZMType"), QStringLiteral("0"));
    const int result = GetKVAccountImp()->GetMobileYZM(params);
    CloseSplashStatus();
    if (result == 0) {
        m_remaining = kCodeSeconds;
        m_codeRequested = true;
        tmrValidate->start();
        setButtonColor(btnGetValidCode, kCountingColor);
        btnGetValidCode->setText(QStringLiteral("剩余%1秒").arg(m_remaining));
    } else if (result == GatewayUnavailable) {
        // Without the gateway no code can be had, so the dialog closes, and done counts this
        // closing like any other.
        KVRuntime::InfoMsgBox(QStringLiteral("获取验证码错误，请下次获取。"));
        reject();
    } else {
        m_remaining = 0;
        KVRuntime::ErrorMsgBox(QStringLiteral("验证码获取失败，请稍后重试。"));
    }
}

// After a code is sent, 60 ticks bring the count to 0: the first 59 show the seconds left, and the
// last stops the timer, which also makes btnSaveClick treat the code as expired.
void Tfrm_ConfirmPhone::tmrValidateTimer()
{
    --m_remaining;
    if (m_remaining > 0) {
        btnGetValidCode->setText(QStringLiteral("剩余%1秒").arg(m_remaining));
        return;
    }
    tmrValidate->stop();
    btnGetValidCode->setEnabled(true);
    setButtonColor(btnGetValidCode, kReadyColor);
    btnGetValidCode->setText(QStringLiteral("获取验证码"));
}

void Tfrm_ConfirmPhone::tmrClickTimer()
{
    // QTimer repeats by default, so it is stopped by hand; the next request starts it again.
    tmrClick->stop();
    m_codeRequested = false;
}

void Tfrm_ConfirmPhone::btnSaveClick()
{
    // A hidden code field means that the number is unchanged, so there is nothing to save.
    if (edtValidCode->isHidden()) {
        KVRuntime::InfoMsgBox(QStringLiteral("请确认或修改为您的真实手机号。"));
        return;
    }
    const QString phone = m_placeholder ? QString() : edtPhone->text().trimmed();
    const QString code = edtValidCode->text().trimmed();
    QString problem;
    // Only the first problem in this order is shown. A stopped tmrValidate means that the
    // countdown has ended.
    if (phone.isEmpty())
        problem = QStringLiteral("手机号码不能为空。");
    else if (!CheckMobileNo(phone))
        problem = QStringLiteral("手机号码输入不正确，请重新输入。");
    else if (code.isEmpty())
        problem = QStringLiteral("请输入验证码。");
    else if (!tmrValidate->isActive())
        problem = QStringLiteral("验证码已经过期，请重新获取。");
    if (!problem.isEmpty()) {
        KVRuntime::InfoMsgBox(problem);
        return;
    }
    QString result;
    const int code_ =
        modifyBsyUser()(m_userId, phone, result, QString(), m_operatorCode, m_name, code);
    // Only 0 closes the dialog; any other result is logged and leaves it open for another try.
    if (code_ == 0) {
        KVRuntime::InfoMsgBox(QStringLiteral("手机号码认证成功。"));
        accept();
        return;
    }
    KVRuntime::ErrorMsgBox(QStringLiteral("手机号码认证失败。"));
    KVRuntime::WriteDebugLog(
        QStringLiteral("ModifyBsyUser Err iRet:%1,Param:%2").arg(code_).arg(result));
}

// accept and reject both end in QDialog::done, so saving counts as well as postponing. After three
// counted closings AdvancePhoneCheck answers false until the month changes.
void Tfrm_ConfirmPhone::done(int result)
{
    // Every way of closing counts.
    const int closings =
        KVRuntime::GetUserConfigParam(kSection, QStringLiteral("sjyzNumber"), QStringLiteral("0"))
            .toInt();
    if (!KVRuntime::SetUserConfigParam(kSection, QStringLiteral("sjyzNumber"),
                                       QString::number(closings + 1)))
        KVRuntime::WriteDebugLog(QStringLiteral("[PhoneVerifyProcess]sjyzNumber not written"));
    Tfrm_CustomDlgNew::done(result);
}

void RunPhoneVerifyCheck()
{
    const QString mobile = KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("DHHM"));
    if (!LoadPhoneList().contains(mobile, Qt::CaseInsensitive))
        return;
    TPhoneCheckState state;
    state.sjyzTime =
        KVRuntime::GetUserConfigParam(kSection, QStringLiteral("sjyzTime"), state.sjyzTime);
    state.sjyzNumber =
        KVRuntime::GetUserConfigParam(kSection, QStringLiteral("sjyzNumber"), state.sjyzNumber);
    const bool due = AdvancePhoneCheck(state, phoneCheckToday());
    // Stored before the dialog opens, because done reads sjyzNumber back from the configuration;
    // otherwise the first closing of a new month would add to the old month's count. It is stored
    // even when the dialog is not due.
    if (!KVRuntime::SetUserConfigParam(kSection, QStringLiteral("sjyzTime"), state.sjyzTime) ||
        !KVRuntime::SetUserConfigParam(kSection, QStringLiteral("sjyzNumber"), state.sjyzNumber))
        KVRuntime::WriteDebugLog(QStringLiteral("[PhoneVerifyProcess]state not written"));
    if (!due)
        return;
    Tfrm_ConfirmPhone dialog;
    dialog.ShowModal();
}
