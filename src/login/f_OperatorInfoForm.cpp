/*
 * Shows the logged-in operator's own details and saves changes to name, identity number, region,
 * address and phone. The constructor loads the record, showEvent copies it into the fields, and
 * tbtnSaveClick writes an edited copy through the guarded store before making it the current
 * record. A changed phone number may need a code sent to the phone; phoneChanged,
 * btn_verifyphoneClick and the one-second timer drive that part. They share the last saved number,
 * the changed flag and the gateway-down flag, which a successful save resets together.
 */
#include "f_OperatorInfoForm.h"

#include "company/f_KvAccountInterface.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_OperatorAuthority.h"
#include "f_PrivilegeMgr.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "uikit/f_LongDropDown.h"
#include "uikit/f_OutsideText.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kGetCode = QStringLiteral("获取验证码");
const QString kChangePasswordFunc = QStringLiteral("01003-01-02-00-00");

QString individuation(const char* key)
{
    return KVRuntime::GetIndividuationValue(QLatin1String(key), QStringLiteral("1"));
}

QDateTime now()
{
    return KVRuntime::Services::Clock().nowUtc();
}

QLineEdit* newInfoEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// A file that cannot be opened gives an empty list. Blank lines are dropped only at the end; those
// in between stay as entries.
QStringList LoadRegionLines(const QString& file, const QString& areaCode)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = Gbk::decode(in.readAll()).split(u'\n');
    // Trimming also removes the carriage return that splitting at the line feed leaves on CRLF
    // files.
    for (QString& line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!areaCode.isEmpty()) {
        // Runs backwards so that a removal does not shift lines still to be checked, and stops at
        // 1 so the first line stays whatever the area code. With area code 44, a line starting
        // 4401 stays and one starting 1100 goes.
        for (qsizetype i = lines.size() - 1; i >= 1; --i) {
            if (!lines[i].startsWith(areaCode))
                lines.removeAt(i);
        }
    }
    return lines;
}

// The code is the first four characters, so "4403 X" gives 4403. An empty line or one starting
// with the full-width dash stands for no region and gives an empty code.
QString RegionCodeOfLine(const QString& line)
{
    return line.isEmpty() || line.startsWith(u'－') ? QString() : line.left(4);
}

Tfrm_OperatorInfo::Tfrm_OperatorInfo(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_OperatorInfo"));
    setWindowTitle(QStringLiteral("基本信息"));
    const QString edition = KVRuntime::gsAppVerTypeCode();
    // Edition 50 overrides both settings: it always verifies a changed phone and never accepts an
    // empty one.
    m_verifyPhone = individuation("VerifyPhone") == u"1" || edition == u"50";
    m_allowEmptyPhone = individuation("AllowEmptyPhone") == u"1" && edition != u"50";
    m_verifyType = KVRuntime::GetIndividuationValue(QStringLiteral("PhoneVerifyType")).toInt();
    // Must come before the region list is filled, because it creates the combo box.
    buildLayout();
    cbxCantonCode->addItems(
        LoadRegionLines(KVRuntime::GetAppPath() + QStringLiteral("AppComs/Dmzd/CantonCode.dat"),
                        KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"))));
    cbxCantonCode->setCurrentIndex(0);
    TOperatorMgr store;
    (void)LoadOperatorInfo(
        store, KVRuntime::UserInfoValue("CZY_DM"), m_record,
        KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYID")));
}

void Tfrm_OperatorInfo::buildLayout()
{
    tbtnSave = new QPushButton(QStringLiteral("保存"), ModuleToolbar);
    ModuleToolbar->addWidget(tbtnSave);
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    lbl_user = OutsideText::NewLabel(body, KVRuntime::UserInfoValue("CZY_DM"));
    lbl_js = OutsideText::NewLabel(body);
    const bool merged = individuation("MergePost") == u"1";
    form->addRow(QStringLiteral("用户代码："), lbl_user);
    form->addRow(merged ? QStringLiteral("岗位：") : QStringLiteral("角色："), lbl_js);
    edtBsymc = newInfoEdit("edtBsymc", body);
    edtBsymc->setMaxLength(50);
    edtSfzh = newInfoEdit("edtSfzh", body);
    edtSfzh->setMaxLength(32);
    // The class accepts a hyphen, digits, Latin letters and the @ sign, since the range @-Z begins
    // one character before A.
    edtSfzh->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-0-9@-Za-z]*")), edtSfzh));
    cbxCantonCode = new QComboBox(body);
    KVLongDropDown::Make(cbxCantonCode);
    edtBsyBGDZ = newInfoEdit("edtBsyBGDZ", body);
    edtBsyBGDZ->setMaxLength(200);
    edt_Phone = newInfoEdit("edt_Phone", body);
    edt_Phone->setMaxLength(32);
    edt_Phone->setPlaceholderText(QStringLiteral("请输入手机号"));
    edt_Phone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-,0-9]*")), edt_Phone));
    btn_verifyphone = new QPushButton(kGetCode, body);
    auto* phoneRow = new QHBoxLayout;
    phoneRow->addWidget(edt_Phone);
    phoneRow->addWidget(btn_verifyphone);
    edt_yzm = newInfoEdit("edt_yzm", body);
    lbl_yzm = new QLabel(QStringLiteral("验证码： "), body);
    lblGatewayTip = new QLabel(QStringLiteral("无法获取验证码，请继续进行下面的操作，\n"
                                              "系统将正常完成处理！"),
                               body);
    lblGatewayTip->hide();
    Label7 = new QLabel(QStringLiteral("<a href=\"#\">修改用户登录密码</a>"), body);
    form->addRow(QStringLiteral("姓名： "), edtBsymc);
    form->addRow(QStringLiteral("身份证号： "), edtSfzh);
    form->addRow(QStringLiteral("所在地： "), cbxCantonCode);
    form->addRow(QStringLiteral("地址： "), edtBsyBGDZ);
    form->addRow(QStringLiteral("手机： "), phoneRow);
    form->addRow(lbl_yzm, edt_yzm);
    lbl_yzm->setBuddy(edt_yzm);
    form->addRow(lblGatewayTip);
    form->addRow(Label7);
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // The base page's last layout item is taken out so that the form can fill the space. takeAt
    // hands over ownership, hence the delete. The cast relies on the base page using a
    // QVBoxLayout.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(body, 1);

    tmr1 = new QTimer(this);
    tmr1->setInterval(1000);
    connect(tmr1, &QTimer::timeout, this, &Tfrm_OperatorInfo::tmr1Timer);
    connect(tbtnSave, &QPushButton::clicked, this, &Tfrm_OperatorInfo::tbtnSaveClick);
    connect(btn_verifyphone, &QPushButton::clicked, this, &Tfrm_OperatorInfo::btn_verifyphoneClick);
    connect(edt_Phone, &QLineEdit::textChanged, this, [this] { phoneChanged(); });
    connect(Label7, &QLabel::linkActivated, this, [this] {
        QString params;
        (void)ExecuteFuncWithBuffer(this, kChangePasswordFunc, params);
    });
}

// Refills the fields from m_record at each show event, so edits that were not saved are replaced.
void Tfrm_OperatorInfo::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    lbl_js->setText(m_record.JS_MC);
    edtBsymc->setText(m_record.XM.isEmpty() ? m_record.CZY_MC : m_record.XM);
    edtSfzh->setText(m_record.SFZHM);
    // Entry 0 is the fallback when the record has no region code or no line contains it. Otherwise
    // the first line containing the code wins.
    int region = 0;
    if (!m_record.XZQHDM.isEmpty()) {
        for (int i = 0; i < cbxCantonCode->count(); ++i) {
            if (cbxCantonCode->itemText(i).contains(m_record.XZQHDM)) {
                region = i;
                break;
            }
        }
    }
    cbxCantonCode->setCurrentIndex(region);
    edtBsyBGDZ->setText(m_record.ZZ);
    m_savedPhone = m_record.DHHM;
    {
        // Keeps phoneChanged from running while the stored number is put in; the changed flag and
        // the verification widgets are set directly below.
        const QSignalBlocker quiet(edt_Phone);
        edt_Phone->setText(m_record.DHHM);
    }
    m_phoneChanged = false;
    showVerification(false);
}

QString Tfrm_OperatorInfo::phone() const
{
    return edt_Phone->text().trimmed();
}

bool Tfrm_OperatorInfo::VerificationShown() const
{
    // isHidden reports the button's own state, so the answer holds even while the page itself is
    // not on screen.
    return !btn_verifyphone->isHidden();
}

// Where an empty phone is allowed, clearing the number asks for no code. With the gateway down the
// button can still show, but the code label and field stay hidden.
void Tfrm_OperatorInfo::showVerification(bool shown)
{
    if (shown && m_allowEmptyPhone && phone().isEmpty())
        shown = false;
    btn_verifyphone->setVisible(shown);
    lbl_yzm->setVisible(shown && !m_gatewayDown);
    edt_yzm->setVisible(shown && !m_gatewayDown);
}

void Tfrm_OperatorInfo::phoneChanged()
{
    // The comparison is with the last saved number, not the previous text, so typing the old
    // number back withdraws the request for a code.
    m_phoneChanged = phone() != m_savedPhone;
    // A new number is a new question for the SMS gateway.
    m_gatewayDown = false;
    lblGatewayTip->hide();
    showVerification(m_verifyPhone && m_phoneChanged);
}

bool Tfrm_OperatorInfo::phoneValid() const
{
    // Judges the trimmed length only: 11 characters, or none where an empty phone is allowed.
    return phone().isEmpty() ? m_allowEmptyPhone : phone().size() == 11;
}

void Tfrm_OperatorInfo::btn_verifyphoneClick()
{
    if (!phoneValid()) {
        KVRuntime::InfoMsgBox(QStringLiteral("请填入正确的手机号码"));
        edt_Phone->setFocus();
        return;
    }
    // params works both ways: it carries the number and code type to the account service, and the
    // wait time or error text is read back from it.
    QString params = SetFuncParamsValue(QString(), QStringLiteral("mobile"), phone());
    params = SetFuncParamsValue(params, QStringLiteral("YZMType"), QString::number(m_verifyType));
    const int result = GetKVAccountImp()->GetMobileYZM(params);
    if (result == 0) {
        bool number = false;
        const int offered = GetFuncParamsValue(params, QStringLiteral("YZMYHQ")).toInt(&number);
        // The service's offer is capped at MaxWaitSeconds, which also applies when the offer is
        // not a number.
        m_waitSeconds = number ? std::min(MaxWaitSeconds, offered) : MaxWaitSeconds;
        m_sendTime = now();
        btn_verifyphone->setEnabled(false);
        tmr1->start();
        // Called once directly so the remaining time appears at once, not after the first
        // interval. An offer of 0 ends the countdown here and enables the button again.
        tmr1Timer();
        return;
    }
    if (result == SmsGatewayUnavailable) {
        // No code can reach the phone: none is asked for, and the account service decides
        // whether the number may change without one.
        m_gatewayDown = true;
        edt_yzm->clear();
        lbl_yzm->hide();
        edt_yzm->hide();
        lblGatewayTip->show();
        return;
    }
    KVRuntime::InfoMsgBox(GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")));
}

void Tfrm_OperatorInfo::tmr1Timer()
{
    // The time left comes from the clock, not from counting ticks, so late ticks do not lengthen
    // the wait. With a wait of 60 and 15 seconds gone, the button shows 45.
    const qint64 left = m_waitSeconds - m_sendTime.secsTo(now());
    if (left > 0) {
        btn_verifyphone->setText(QStringLiteral("剩余%1秒").arg(left));
        return;
    }
    stopCountdown();
}

void Tfrm_OperatorInfo::stopCountdown()
{
    tmr1->stop();
    btn_verifyphone->setText(kGetCode);
    btn_verifyphone->setEnabled(true);
}

void Tfrm_OperatorInfo::tbtnSaveClick()
{
    if (edtBsymc->text().trimmed().isEmpty()) {
        KVRuntime::InfoMsgBox(QStringLiteral("姓名不能为空！"));
        edtBsymc->setFocus();
        return;
    }
    // The phone and code checks apply only to a changed number where verification is on; otherwise
    // the phone is saved without a length check.
    const bool verifying = m_verifyPhone && m_phoneChanged;
    const bool allowedEmpty = phone().isEmpty() && m_allowEmptyPhone;
    if (verifying) {
        if (!phoneValid()) {
            KVRuntime::InfoMsgBox(QStringLiteral("请填写正确的手机号码！"));
            edt_Phone->setFocus();
            return;
        }
        // No code is demanded for an allowed empty phone or while the gateway is down. Here the
        // code need only be present; it is passed on with the save.
        if (!allowedEmpty && !m_gatewayDown && edt_yzm->text().isEmpty()) {
            KVRuntime::InfoMsgBox(QStringLiteral("请输入6位验证码！"));
            edt_yzm->setFocus();
            return;
        }
    }
    // Edits go into a copy, so a failed save leaves m_record as it was, and fields not on this
    // page keep their loaded values.
    TOperatorInfo rec = m_record;
    const QString name = edtBsymc->text().trimmed();
    // Account name and personal name both take the same text.
    rec.CZY_MC = name;
    rec.XM = name;
    rec.SFZHM = edtSfzh->text().trimmed();
    rec.XZQHDM = RegionCodeOfLine(cbxCantonCode->currentText());
    rec.ZZ = edtBsyBGDZ->text().trimmed();
    rec.DHHM = phone();
    // Carries the code into UpdateOperator when one was required, and brings the error text back
    // on failure.
    QString message;
    if (verifying && !allowedEmpty && !m_gatewayDown)
        message = SetFuncParamsValue(message, QStringLiteral("PhoneYZM"), edt_yzm->text());
    TOperatorMgr store;
    if (!TGuardedOperatorMgr(store).UpdateOperator(rec, QString(), message, false)) {
        KVRuntime::InfoMsgBox(
            QStringLiteral("个人基础信息设置失败，详细错误为：%1")
                .arg(GetFuncParamsValue(message, QStringLiteral("ResultMsgStr"))));
        return;
    }
    // Only after the store accepts the change do the page and the session's user information take
    // the new values.
    m_record = rec;
    (void)TPrivilegeMgr().SetGlobalUserInfo(m_record, false);
    KVRuntime::InfoMsgBox(QStringLiteral("个人基础信息设置成功！"));
    // Ends any running wait so the button is ready for the next change. The number just saved
    // becomes the one later edits are compared with.
    stopCountdown();
    edt_yzm->clear();
    m_savedPhone = m_record.DHHM;
    m_phoneChanged = false;
    m_gatewayDown = false;
    lblGatewayTip->hide();
    showVerification(false);
}
