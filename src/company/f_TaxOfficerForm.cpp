/*
 * Shows and edits the tax officer's data, held by a manager object, and can ask for an SMS code
 * when the phone number changes. The constructor builds the controls, reads the verification
 * settings and fills the region list; the officer's data follow at the first show. Typing in the
 * phone edit compares the number with the stored one, which sets m_numberChanged and shows or
 * hides the code controls. Saving checks the input, writes through the manager and, on success,
 * makes the saved number the stored one. The grey hint in the phone edit is real text, so the
 * number must be read through PhoneText.
 */
#include "f_TaxOfficerForm.h"

#include "f_AgencyMgr.h"
#include "f_CompanyInfoShared.h"
#include "f_KvAccountInterface.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHost.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_LongDropDown.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kOfficerPhonePlaceholder = QStringLiteral("请输入手机号");
constexpr QChar kNoCodeMark = u'\uFF0D'; // "－"

} // namespace

Tfrm_Bsyxxsz::Tfrm_Bsyxxsz(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_Bsyxxsz"));
    setWindowTitle(QStringLiteral("办税员信息设置"));
    resize(600, 380);
    tbtnSave = new QToolButton(this);
    tbtnSave->setText(QStringLiteral("保存"));
    ModuleToolbar->addWidget(tbtnSave);
    connect(tbtnSave, &QToolButton::clicked, this, &Tfrm_Bsyxxsz::tbtnSaveClick);

    pgInfo = new QTabWidget(this);
    PlaceCompanyPageBody(this, pgInfo);
    tbBaseInfo = new QWidget;
    pgInfo->addTab(tbBaseInfo, QStringLiteral("  基本信息  "));
    auto* form = new QFormLayout(tbBaseInfo);
    edtBsymc = new QLineEdit(tbBaseInfo);
    edtBsymc->setMaxLength(30);
    form->addRow(QStringLiteral("* 办税员姓名： "), edtBsymc);
    edtSfzh = new QLineEdit(tbBaseInfo);
    edtSfzh->setMaxLength(18);
    edtSfzh->installEventFilter(this);
    form->addRow(QStringLiteral("* 身份证号： "), edtSfzh);
    cbxCantonCode = new QComboBox(tbBaseInfo);
    KVLongDropDown::Make(cbxCantonCode);
    form->addRow(QStringLiteral("* 所在地： "), cbxCantonCode);
    edtBsyBGDZ = new QLineEdit(tbBaseInfo);
    edtBsyBGDZ->setMaxLength(200);
    form->addRow(QStringLiteral("* 办公地址： "), edtBsyBGDZ);
    auto* phoneRow = new QHBoxLayout;
    edt_Phone = new QLineEdit(tbBaseInfo);
    edt_Phone->setMaxLength(11);
    edt_Phone->installEventFilter(this);
    phoneRow->addWidget(edt_Phone);
    btn_verifyphone = new QPushButton(QStringLiteral("获取验证码"), tbBaseInfo);
    phoneRow->addWidget(btn_verifyphone);
    form->addRow(QStringLiteral("* 手机： "), phoneRow);
    auto* codeRow = new QHBoxLayout;
    edt_yzm = new QLineEdit(tbBaseInfo);
    edt_yzm->setMaxLength(6);
    codeRow->addWidget(edt_yzm);
    Label20 = new QLabel(QStringLiteral("*"), tbBaseInfo);
    codeRow->addWidget(Label20);
    Label18 = new QLabel(QStringLiteral("验证码： "), tbBaseInfo);
    form->addRow(Label18, codeRow);
    edtCount = new QLineEdit(tbBaseInfo);
    edtCount->setEnabled(false);
    edtCount->setReadOnly(true);
    form->addRow(QStringLiteral("户数："), edtCount);
    ShowCodeControls(false);

    tmr1 = new QTimer(this);
    tmr1->setInterval(500);
    connect(tmr1, &QTimer::timeout, this, &Tfrm_Bsyxxsz::tmr1Timer);
    connect(btn_verifyphone, &QPushButton::clicked, this, &Tfrm_Bsyxxsz::btn_verifyphoneClick);
    connect(edt_Phone, &QLineEdit::textChanged, this, &Tfrm_Bsyxxsz::edt_PhoneChange);

    if (KVRuntime::gsAppVerTypeCode() == u"50")
        m_verify = KVRuntime::GetIndividuationValue(QStringLiteral("VerifyPhone_MULCOMP"),
                                                    QStringLiteral("1")) == u"1";
    m_codeType = SubApps::GetSubAppIndividuationParam(QString(), QStringLiteral("PhoneVerifyType"),
                                                      QStringLiteral("0"))
                     .toInt();
    // The list has to be filled before LoadTaxOfficer selects the officer's region in it.
    LoadRegionList();
    m_person = PublishedAgencyManager(QStringLiteral("GRDLXX"));
}

void Tfrm_Bsyxxsz::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    // Later shows skip the load, which would overwrite edits not yet saved.
    if (m_loaded)
        return;
    m_loaded = true;
    LoadTaxOfficer();
    pgInfo->setCurrentWidget(tbBaseInfo);
}

void Tfrm_Bsyxxsz::LoadRegionList()
{
    QFile file(KVRuntime::GetAppPath() + QStringLiteral("AppComs/Dmzd/CantonCode.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringList lines;
    for (const QString& line : Gbk::decode(file.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    const QString area = KVRuntime::GetKVStaticParam(QStringLiteral("Areacode"));
    // Going backwards keeps the indexes still to be visited valid after a removal. Entry 0 is
    // spared whatever its text; with area 4403 the others stay if they begin with 4403.
    if (!area.isEmpty())
        for (int i = int(lines.size()) - 1; i >= 1; --i)
            if (!lines[i].startsWith(area))
                lines.removeAt(i);
    cbxCantonCode->clear();
    cbxCantonCode->addItems(lines);
    cbxCantonCode->setCurrentIndex(lines.isEmpty() ? -1 : 0);
}

void Tfrm_Bsyxxsz::LoadTaxOfficer()
{
    if (!m_person)
        return;
    edtBsymc->setText(m_person->GetName());
    edtSfzh->setText(m_person->GetCode());
    SelectRegion(m_person->GetArea());
    edtBsyBGDZ->setText(m_person->GetAddress());
    // Must be set before the edit is filled: textChanged runs edt_PhoneChange, which compares
    // against it.
    m_storedMobile = m_person->GetPhone();
    edt_Phone->setText(m_storedMobile);
    // Called directly as well, since setting an empty number into an empty edit emits no
    // textChanged.
    edt_PhoneChange();
    edtCount->setText(QString::number(m_person->CompanyCount()));
    if (edt_Phone->text().isEmpty())
        setPlaceholder(true);
}

void Tfrm_Bsyxxsz::SelectRegion(const QString& code)
{
    // An empty code is kept out because a contains search for it would match the first entry.
    // Without a match the current choice stays.
    const int index = code.isEmpty() ? -1 : cbxCantonCode->findText(code, Qt::MatchContains);
    if (index >= 0)
        cbxCantonCode->setCurrentIndex(index);
}

QString Tfrm_Bsyxxsz::RegionCode() const
{
    const QString text = cbxCantonCode->currentText();
    return text.isEmpty() || text.startsWith(kNoCodeMark) ? QString() : text.left(4);
}

QString Tfrm_Bsyxxsz::PhoneText() const
{
    return m_placeholder ? QString() : edt_Phone->text().trimmed();
}

bool Tfrm_Bsyxxsz::IsValidPhone() const
{
    return PhoneText().size() == 11;
}

// Both directions replace the text: true puts the hint in, false empties the edit. Call it with
// false just while the hint is showing, or a typed number is lost.
void Tfrm_Bsyxxsz::setPlaceholder(bool on)
{
    m_placeholder = on;
    QPalette palette = edt_Phone->palette();
    palette.setColor(QPalette::Text, on ? QColor(Qt::gray) : this->palette().color(QPalette::Text));
    edt_Phone->setPalette(palette);
    // Without the blocker the hint would trigger edt_PhoneChange as if the user had typed it.
    const QSignalBlocker block(edt_Phone);
    edt_Phone->setText(on ? kOfficerPhonePlaceholder : QString());
}

bool Tfrm_Bsyxxsz::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const QChar c = text.isEmpty() ? QChar() : text[0];
        if (watched == edt_Phone && c.isPrint() && !c.isDigit() && c != u',' && c != u'-')
            return true;
        if (watched == edtSfzh && c.isPrint() && !c.isDigit() && c != u'-' &&
            !(c >= u'@' && c <= u'Z') && !(c >= u'a' && c <= u'z'))
            return true;
    }
    // The hint gives way on focus and returns when the edit is left empty. Focus events are not
    // swallowed; they go on to the base class.
    if (watched == edt_Phone) {
        if (event->type() == QEvent::FocusIn && m_placeholder)
            setPlaceholder(false);
        else if (event->type() == QEvent::FocusOut && edt_Phone->text().isEmpty())
            setPlaceholder(true);
    }
    return Tfrm_CustomEx::eventFilter(watched, event);
}

void Tfrm_Bsyxxsz::edt_PhoneChange()
{
    // An empty stored number counts as changed even against an empty edit, so a first number needs
    // a code where verification is on. Retyping the stored number resets the flag and hides the
    // controls.
    m_numberChanged = PhoneText() != m_storedMobile || m_storedMobile.isEmpty();
    ShowCodeControls(m_numberChanged && m_verify);
}

void Tfrm_Bsyxxsz::ShowCodeControls(bool show)
{
    btn_verifyphone->setVisible(show);
    Label18->setVisible(show);
    edt_yzm->setVisible(show);
    Label20->setVisible(show);
}

void Tfrm_Bsyxxsz::btn_verifyphoneClick()
{
    if (!IsValidPhone()) {
        KVRuntime::InfoMsgBox(QStringLiteral("请填入正确的手机号码"));
        edt_Phone->setFocus();
        return;
    }
    // The string is both request and reply: the number and type go out in it, and the validity or
    // message is read from it after the call.
    QString params =
        SetFuncParamsValue(SetFuncParamsValue(QString(), QStringLiteral("mobile"), PhoneText()),
                           QStringLiteral("YZMType"), QString::number(m_codeType));
    const int result = GetKVAccountImp()->GetMobileYZM(params);
    if (result == 0) {
        bool ok = false;
        const int validity = GetFuncParamsValue(params, QStringLiteral("YZMYHQ")).toInt(&ok);
        // The reply can shorten the wait but not extend it: 30 gives 30, 120 gives 60, unreadable
        // text gives 60.
        m_validity = ok ? qMin(60, validity) : 60;
        m_requestTime = KVRuntime::Services::Clock().nowUtc();
        tmr1->start();
        btn_verifyphone->setEnabled(false);
        return;
    }
    // Without the SMS gateway no code can be had: the change waits until it is back.
    const QString message = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
    KVRuntime::InfoMsgBox(message.isEmpty() && result == GatewayUnavailable
                              ? QStringLiteral("无法获取验证码，请稍后重试。")
                              : message);
}

void Tfrm_Bsyxxsz::tmr1Timer()
{
    // Measured from the request time, not by counting ticks, so late ticks do not stretch the
    // wait: 12 seconds into 60 the button shows 48.
    const qint64 elapsed = m_requestTime.secsTo(KVRuntime::Services::Clock().nowUtc());
    btn_verifyphone->setText(QStringLiteral("剩余%1秒").arg(m_validity - elapsed));
    if (elapsed >= m_validity) {
        tmr1->stop();
        btn_verifyphone->setText(QStringLiteral("获取验证码"));
        btn_verifyphone->setEnabled(true);
    }
}

QString Tfrm_Bsyxxsz::CheckInput()
{
    if (edtBsymc->text().trimmed().isEmpty()) {
        edtBsymc->setFocus();
        return QStringLiteral("办税员姓名不能为空！");
    }
    // Phone and code are demanded when verification is on and the number differs, so the other
    // fields can be saved without a new code. Whether the code is right is not decided here.
    if (m_verify && m_numberChanged && !IsValidPhone()) {
        edt_Phone->setFocus();
        return QStringLiteral("请填写正确的手机号码！");
    }
    if (m_verify && m_numberChanged && edt_yzm->text().isEmpty()) {
        edt_yzm->setFocus();
        return QStringLiteral("请输入6位验证码！");
    }
    return QString();
}

bool Tfrm_Bsyxxsz::SaveTaxOfficer(QString& error)
{
    if (!m_person)
        return false;
    // The setters below change the manager itself before anything is saved, so the old values are
    // kept to be put back on failure.
    const QString code = m_person->GetCode();
    const QString phone = m_person->GetPhone();
    const QString name = m_person->GetName();
    const QString address = m_person->GetAddress();
    const QString area = m_person->GetArea();
    m_person->SetName(edtBsymc->text());
    m_person->SetCode(edtSfzh->text());
    m_person->SetArea(RegionCode());
    m_person->SetAddress(edtBsyBGDZ->text());
    m_person->SetPhone(PhoneText());
    // Set on each save, empty when no code is needed, so that a code from an earlier attempt is
    // not sent again.
    m_person->SetParam(QStringLiteral("PhoneYZM"),
                       m_verify && m_numberChanged ? edt_yzm->text() : QString());
    if (m_person->SaveInfo()) {
        KVRuntime::SetgsAgencyInfo(m_person->GetName());
        // The session's user record changes after a successful save alone, and takes its values
        // from the manager, not from the edits.
        TDataVO* user = KVRuntime::GetUserInfoVO();
        user->setStringParameter(QStringLiteral("XM"), m_person->GetName());
        user->setStringParameter(QStringLiteral("DHHM"), m_person->GetPhone());
        return true;
    }
    // Restores the manager's old values; the edits keep what was typed, so the user can correct it
    // and try again.
    m_person->SetName(name);
    m_person->SetCode(code);
    m_person->SetArea(area);
    m_person->SetAddress(address);
    m_person->SetPhone(phone);
    error = m_person->LastError();
    return false;
}

void Tfrm_Bsyxxsz::tbtnSaveClick()
{
    const QString problem = CheckInput();
    if (!problem.isEmpty()) {
        KVRuntime::InfoMsgBox(problem);
        return;
    }
    QString error;
    if (!SaveTaxOfficer(error)) {
        KVRuntime::InfoMsgBox(error.isEmpty()
                                  ? QStringLiteral("办税员基础信息设置失败。")
                                  : QStringLiteral("办税员基础信息设置失败:%1").arg(error));
        return;
    }
    KVRuntime::InfoMsgBox(QStringLiteral("办税员基础信息设置成功！"));
    tmr1->stop();
    btn_verifyphone->setText(QStringLiteral("获取验证码"));
    btn_verifyphone->setEnabled(true);
    edt_yzm->clear();
    // Makes the saved number the base for the next comparison; otherwise the same number would
    // count as changed and ask for a code again.
    m_storedMobile = m_person->GetPhone();
    m_numberChanged = false;
    ShowCodeControls(false);
}
