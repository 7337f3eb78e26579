/*
 * Collects a company's data, checks it and registers the company in the account store under an
 * agency, a person or on its own, depending on the edition. InitPage decides which rows are
 * displayed and fills the lists, LoadPage presets the fields, ValidatePage tests only what is
 * displayed, and CommitPage hands over to CommitCompany, which does the writing. RegInfo->Company
 * carries the data to the other guide pages, and its QYID marks a company this page has already
 * added. FirstReg.dat remembers the entries between runs until a registration succeeds.
 */
#include "f_GuidePageCompany.h"

#include "core/TaxpayerId.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AgencyMgr.h"
#include "f_CommonUnit.h"
#include "f_CompanyMgr.h"
#include "f_CompanyOperations.h"
#include "f_GuideDataFiles.h"
#include "f_KvAccountInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>

namespace {

// Without a micro portal the default is returned, which is empty unless given; the display flags
// tested against "1" are then off.
QString microPortalValue(const QString& key, const QString& defaultValue = QString())
{
    const auto* portal = SubApps::GetMicroPortalInfo();
    if (!portal)
        return defaultValue;
    return SubApps::GetSubAppIndividuationParam(portal->code, key, defaultValue);
}

// The fill-in hint of the taxpayer id.
QString taxpayerIdHint()
{
    return GetSysCofigParam(QStringLiteral("swdjxhHint"),
                            QStringLiteral("有税务登记证的填写税务登记证号，没有做过税务登记的填写6"
                                           "位\r\n区域代码+组织机构代码（即扣缴税款登记证号），个"
                                           "体工商户请\r\n填写业主身份证号。"));
}

QString lineBreaks(QString text)
{
    // The settings hold the line break as the literal text "#13#10", which is turned into real
    // control characters here.
    return text.replace(QStringLiteral("#13#10"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
}

} // namespace

Tframe_CompInfo::Tframe_CompInfo(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                                 const QString& caption)
    : TBaseGuideFrame(owner, regInfo, params, caption), m_form(new QFormLayout(this))
{
    const TaxpayerIdField taxpayerId = AddTaxpayerIdEdit(
        QStringLiteral("edtNsrsbh"), QStringLiteral("纳税人识别号"), TaxpayerId::Form::Company);
    edtNsrsbh = taxpayerId.edit;
    btnNsrsbhHint = AddHintButton(edtNsrsbh, QStringLiteral("btnNsrsbhHint"), taxpayerIdHint());
    connect(btnNsrsbhHint, &QAction::triggered, this, [this] { btnNsrsbhHintClick(); });
    connect(edtNsrsbh, &QLineEdit::editingFinished, this, [] { GetBalloonPopup().Close(); });
    edtNsrmc = AddEdit(QStringLiteral("edtNsrmc"), 200);
    edtNsrmc->setPlaceholderText(QStringLiteral("单位全称"));
    cbbCantonCode = AddDivisionList(QStringLiteral("cbbCantonCode"));
    // The list and its help button share one container, so the form can show or hide them as a
    // single row. m_types does the same for the two radio buttons.
    vundHyxx = new QWidget(this);
    vundHyxx->setObjectName(QStringLiteral("vundHyxx"));
    cmbHyList = new QComboBox(vundHyxx);
    cmbHyList->setObjectName(QStringLiteral("cmbHyList"));
    GreyWhenUnchosen(cmbHyList);
    btnHintSshy = new QToolButton(vundHyxx);
    btnHintSshy->setObjectName(QStringLiteral("btnHintSshy"));
    btnHintSshy->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    btnHintSshy->setAutoRaise(true);
    connect(btnHintSshy, &QToolButton::clicked, this, [this] { btnHintSshyClick(); });
    auto* industryRow = new QHBoxLayout(vundHyxx);
    industryRow->setContentsMargins(0, 0, 0, 0);
    industryRow->addWidget(cmbHyList, 1);
    industryRow->addWidget(btnHintSshy);
    rbXGM = new QRadioButton(QStringLiteral("小规模纳税人"), this);
    rbXGM->setObjectName(QStringLiteral("rbXGM"));
    rbYBNSR = new QRadioButton(QStringLiteral("一般纳税人"), this);
    rbYBNSR->setObjectName(QStringLiteral("rbYBNSR"));
    edtLegalUserName = AddEdit(QStringLiteral("edtLegalUserName"), 200);
    chk_ktzt = new QCheckBox(QStringLiteral("使用移动电子税务局(手机App)"), this);
    chk_ktzt->setObjectName(QStringLiteral("chk_ktzt"));
    edt_ztmm = AddEdit(QStringLiteral("edt_ztmm"), 6);
    edt_ztmm->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edt_ztmm));
    chk_jstx = new QCheckBox(QStringLiteral("接收税务机关发送的业务提醒"), this);
    chk_jstx->setObjectName(QStringLiteral("chk_jstx"));

    m_types = new QWidget(this);
    auto* typeRow = new QHBoxLayout(m_types);
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->addWidget(rbXGM);
    typeRow->addWidget(rbYBNSR);
    typeRow->addStretch();
    // Both unchecked until the user chooses.
    auto* group = new QButtonGroup(this);
    group->addButton(rbXGM);
    group->addButton(rbYBNSR);

    // Captions set later from the settings; as buddies they name their fields.
    const auto captionFor = [this](QLineEdit* field) {
        auto* caption = new QLabel(this);
        caption->setBuddy(field);
        return caption;
    };
    m_form->addRow(captionFor(edtNsrsbh), edtNsrsbh);
    m_form->addRow(QString(), taxpayerId.note);
    m_form->addRow(captionFor(edtNsrmc), edtNsrmc);
    m_form->addRow(QStringLiteral("行政区划："), cbbCantonCode);
    m_form->addRow(QStringLiteral("所属行业："), vundHyxx);
    m_form->addRow(QStringLiteral("纳税人身份："), m_types);
    m_form->addRow(QStringLiteral("法定代表人名称： "), edtLegalUserName);
    m_form->addRow(QString(), chk_ktzt);
    m_form->addRow(QStringLiteral("App初始密码： "), edt_ztmm);
    m_form->addRow(QString(), chk_jstx);
    // The signal toggled also fires when code changes the tick, so the password row follows
    // setChecked as well as the mouse.
    connect(chk_ktzt, &QCheckBox::toggled, this, [this] { chk_ktztClick(); });
}

bool Tframe_CompInfo::shown(QWidget* row) const
{
    // Asks whether the row itself was switched off. isVisible would be false for every row while
    // the page is not on screen, and the checks that depend on it would then be skipped.
    return !row->isHidden();
}

void Tframe_CompInfo::InitPage()
{
    // The name and the division are displayed under the same condition, which is why ValidatePage
    // can test the division list alone and check both fields.
    const bool xzqh = Params.DisplayXzqh || Params.AutoReg;
    m_form->setRowVisible(edtNsrmc, xzqh);
    m_form->setRowVisible(cbbCantonCode, xzqh);
    m_form->setRowVisible(vundHyxx, Params.DisplayHymc);

    // Kept as a local list until the default division is settled, because one line may still be
    // taken out before the combo box is filled.
    QStringList cantons = LoadCantonLines();

    const QString codeCaption =
        lineBreaks(KVRuntime::GetIndividuationValue(QStringLiteral("RegDisplayCompanyCodeName")));
    // A caption from the individuation settings is used exactly as written; the one from the
    // system configuration gets the colon appended.
    static_cast<QLabel*>(m_form->labelForField(edtNsrsbh))
        ->setText(!codeCaption.isEmpty()
                      ? codeCaption
                      : GetSysCofigParam(QStringLiteral("DisplayCompanyCodeName"),
                                         QStringLiteral("纳税人识别号")) +
                            QStringLiteral("："));
    static_cast<QLabel*>(m_form->labelForField(edtNsrmc))
        ->setText(
            GetSysCofigParam(QStringLiteral("DisplayCompanyName"), QStringLiteral("单位名称")) +
            QStringLiteral("："));

    // Each of the two options needs its own flag and edition "50" together.
    const bool firm = Params.Edition == u"50";
    m_form->setRowVisible(chk_ktzt, Params.DisplayKTZT && firm);
    m_form->setRowVisible(chk_jstx, Params.DisplayJSSJXX && firm);
    chk_ktzt->setToolTip(GuideIndividuation(
        QStringLiteral("Hint_KTZT"),
        QStringLiteral(
            "若您勾选了\"使用移动电子税务局(手机App)\"，将可免费使用税局手机营业厅，建议勾选。")));
    chk_jstx->setToolTip(GuideIndividuation(
        QStringLiteral("Hint_JSSJXX"),
        QStringLiteral("若您勾选了\"接收税务机关发送的业务提醒\"，将可及时免费获取最新的税局通知，"
                       "建议勾选。")));
    // Has to follow the row settings above, because the password row depends on whether chk_ktzt
    // is displayed.
    chk_ktztClick();

    // With "DefaultSelectCantonCode" at "1", which is also the default, a division found at index
    // 5 is preselected. With another value that line is removed from the list and the selection
    // starts at 0. An empty area code leaves the list and the selection untouched.
    const QString area = DefaultCantonCode();
    int selected = 0;
    if (!area.isEmpty()) {
        const int found = IndexOfCanton(cantons, area);
        if (GetSysCofigParam(QStringLiteral("DefaultSelectCantonCode"), QStringLiteral("1")) ==
            u"1")
            selected = qMax(found, 0);
        else if (!cantons.isEmpty())
            cantons.removeAt(qMax(found, 0));
    }
    cbbCantonCode->addItems(cantons);
    cbbCantonCode->setCurrentIndex(cantons.isEmpty() ? -1 : selected);

    cmbHyList->clear();
    if (HasIndustryFile()) {
        // The prompt takes index 0 with two empty strings as data. An index below 1 therefore
        // means that nothing was chosen, both for the prompt and for the -1 of an empty list.
        cmbHyList->addItem(QStringLiteral("请选择所属行业"), QStringList{QString(), QString()});
        for (const TIndustry& industry : LoadIndustries())
            cmbHyList->addItem(industry.name, QStringList{industry.code, industry.name});
    }

    ShowNsrlb = microPortalValue(QStringLiteral("ShowNsrlb")) == u"1";
    OnlyShowFDDBR = microPortalValue(QStringLiteral("OnlyShowFDDBR")) == u"1";
    // With only ShowNsrlb set both rows appear; with OnlyShowFDDBR set just the legal
    // representative's name appears, whatever ShowNsrlb says; with neither set both are hidden.
    // ValidatePage repeats these two conditions, so they have to change together.
    m_form->setRowVisible(m_types, ShowNsrlb && !OnlyShowFDDBR);
    m_form->setRowVisible(edtLegalUserName, ShowNsrlb || OnlyShowFDDBR);
}

void Tframe_CompInfo::LoadPage()
{
    edtNsrsbh->clear();
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    const QString nsrsbh = frame->getStringParameter(QStringLiteral("VOVI_NSRSBH"));
    if (!nsrsbh.isEmpty()) {
        edtNsrsbh->setText(nsrsbh);
        const QString name = frame->getStringParameter(QStringLiteral("VOVI_NSRMC"));
        if (!name.isEmpty())
            edtNsrmc->setText(name);
    }
    // Called in either case: LoadFirstReg gives up by itself once the id field is filled, so data
    // from the main frame takes precedence over remembered entries.
    LoadFirstReg();
}

QString Tframe_CompInfo::FirstRegFile()
{
    return KVRuntime::GetAppPath() + QStringLiteral("Data/FirstReg.dat");
}

// Restores the entries saved by SaveFirstReg, but only in guide type 0 with a RegGuideMode other
// than 0, and only while the id field is still empty. InitPage must have filled the lists and set
// the display flags before, as the stored indexes are tested against them.
void Tframe_CompInfo::LoadFirstReg()
{
    const QString file = FirstRegFile();
    if (Params.GuideType != 0 || Params.RegGuideMode == 0 || !edtNsrsbh->text().isEmpty() ||
        !QFileInfo::exists(file))
        return;
    const QString section = QStringLiteral("Data");
    edtNsrsbh->setText(
        KVRuntime::ReadIniValueStr(file, section, QStringLiteral("edtNsrsbh"), edtNsrsbh->text()));
    edtNsrmc->setText(
        KVRuntime::ReadIniValueStr(file, section, QStringLiteral("edtNsrmc"), edtNsrmc->text()));
    // A memo without an index (or with no number there) gives the first division and no industry.
    int canton = 1;
    (void)KVRuntime::ReadIniValueInt(file, section, QStringLiteral("cbbCantonCode"), canton);
    // A stored 0 or an index past the end of the list leaves the division that InitPage selected.
    if (canton > 0 && canton < cbbCantonCode->count())
        cbbCantonCode->setCurrentIndex(canton);
    int industry = 0;
    (void)KVRuntime::ReadIniValueInt(file, section, QStringLiteral("cmbHyList"), industry);
    // The memo stores a position, not a code, so it is tested against the list as it is now; on an
    // empty list no index passes.
    if (industry >= 0 && industry < cmbHyList->count())
        cmbHyList->setCurrentIndex(industry);
    // The kind is restored only when its row is displayed, so that no invisible radio button is
    // ticked.
    if (ShowNsrlb && !OnlyShowFDDBR) {
        const QString kind =
            KVRuntime::ReadIniValueStr(file, section, QStringLiteral("radioNsrSF"));
        if (kind == u"1")
            rbXGM->setChecked(true);
        else if (kind == u"2")
            rbYBNSR->setChecked(true);
    }
}

void Tframe_CompInfo::SaveFirstReg()
{
    if (Params.GuideType != 0)
        return;
    const QString file = FirstRegFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Starting from an empty file matters for "radioNsrSF", which is written only when a kind is
    // chosen; an older value would otherwise survive.
    QFile::remove(file);
    const QString section = QStringLiteral("Data");
    // The chain stops at the first write that fails. A failure is only logged, because the memo is
    // a convenience and the registration goes on without it.
    bool written = KVRuntime::WriteIniValueString(file, section, QStringLiteral("edtNsrsbh"),
                                                  edtNsrsbh->text()) &&
                   KVRuntime::WriteIniValueString(file, section, QStringLiteral("edtNsrmc"),
                                                  edtNsrmc->text()) &&
                   KVRuntime::WriteIniValueString(file, section, QStringLiteral("cbbCantonCode"),
                                                  QString::number(cbbCantonCode->currentIndex())) &&
                   KVRuntime::WriteIniValueString(file, section, QStringLiteral("cmbHyList"),
                                                  QString::number(cmbHyList->currentIndex()));
    if (written && ShowNsrlb && (rbXGM->isChecked() || rbYBNSR->isChecked()))
        written = KVRuntime::WriteIniValueString(file, section, QStringLiteral("radioNsrSF"),
                                                 rbXGM->isChecked() ? QStringLiteral("1")
                                                                    : QStringLiteral("2"));
    if (!written)
        KVRuntime::WriteLog(QStringLiteral("FirstReg.dat 写入失败"));
}

QString Tframe_CompInfo::GetCantonCode() const
{
    return cbbCantonCode->currentIndex() < 0 ? QString()
                                             : CantonCodeOfLine(cbbCantonCode->currentText());
}

void Tframe_CompInfo::btnNsrsbhHintClick()
{
    ShowFillHint(HintButtonOf(btnNsrsbhHint), taxpayerIdHint(), true);
}

void Tframe_CompInfo::btnHintSshyClick()
{
    ShowFillHint(btnHintSshy,
                 QStringLiteral("请正确选择您企业所属的行业，系统将依据您选择的行业为您精准推送各"
                                "种服务内容。"),
                 true);
}

// Reports the first problem found, roughly from top to bottom of the form, and tests a row only
// under the condition that displays it. Otherwise the user could be stopped by a field that is not
// on the screen.
bool Tframe_CompInfo::ValidatePage(QString& msg)
{
    GetBalloonPopup().Close();
    if (edtNsrsbh->text().trimmed().isEmpty())
        return Refuse(msg, QStringLiteral("纳税人识别号不能为空！"), edtNsrsbh);
    if (shown(cbbCantonCode)) {
        if (edtNsrmc->text().trimmed().isEmpty())
            return Refuse(msg, QStringLiteral("单位名称不能为空！"), edtNsrmc);
        // The hint shows as a placeholder; a name that merely repeats it is no name.
        if (edtNsrmc->text().trimmed() == edtNsrmc->placeholderText())
            return Refuse(msg, QStringLiteral("请填写单位名称！"), edtNsrmc);
        if (!CheckCompanyNameLength(edtNsrmc->text()))
            return Refuse(msg, QStringLiteral("单位名称太长！"), edtNsrmc);
        if (GetCantonCode().isEmpty())
            return Refuse(msg, QStringLiteral("行政区划代码不能为空！"), cbbCantonCode);
    }
    if (shown(vundHyxx) && cmbHyList->currentIndex() < 1)
        return Refuse(msg, QStringLiteral("请选择所属行业！"), cmbHyList);
    if (ShowNsrlb && !OnlyShowFDDBR && !rbXGM->isChecked() && !rbYBNSR->isChecked())
        return Refuse(msg, QStringLiteral("请选择您的纳税人身份！"));
    if ((ShowNsrlb || OnlyShowFDDBR) && edtLegalUserName->text().trimmed().isEmpty())
        return Refuse(msg, QStringLiteral("法定代表人名称不能为空！"), edtLegalUserName);
    // Looks up the id as typed; CommitCompany may still change its letters to upper case and
    // therefore looks again. This lookup comes after the plain field checks, so it runs only on a
    // filled form.
    if (!GetQyidByNsrsbh(edtNsrsbh->text().trimmed(), false).isEmpty())
        return Refuse(msg, QStringLiteral("纳税人识别号已存在！"), edtNsrsbh);
    if (!CheckAppPassword(msg, edt_ztmm))
        return false;
    msg.clear();
    return true;
}

bool Tframe_CompInfo::CommitPage(QString& msg)
{
    // In this combination the company is only prepared: its data goes into RegInfo->Company, and
    // CommitCompany returns before adding it to the account store.
    const bool deferred =
        Params.GuideType == 0 && Params.Edition != u"10" && Params.RegGuideMode == 1;
    return CommitCompany(msg, deferred);
}

// Empties the id, code, name and industry, but not the division code, which CommitCompany assigns
// anew on each run. The industry has to be emptied here because it is assigned only when one is
// chosen.
void Tframe_CompInfo::clearCompany()
{
    TUnitInfo& c = RegInfo->Company;
    c.QYID.clear();
    c.QYSBH.clear();
    c.QYMC.clear();
    c.SSSWJG.clear();
    c.other1.clear();
    c.other2.clear();
}

// Goes in a fixed order: remember the entries, settle the final id, remove what an earlier commit
// left, fill RegInfo->Company, ask the check function, then write. With deferred set it stops
// before the write. On a result of true, StayAfterCommit and FinishAfterCommit carry what the
// guide has to do next.
bool Tframe_CompInfo::CommitCompany(QString& msg, bool deferred)
{
    msg.clear();
    // Saved before anything can fail, so the typed entries are kept even when the commit is
    // refused.
    SaveFirstReg();
    QString nsrsbh = edtNsrsbh->text().trimmed();
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    // The question comes only for an id with a lower-case letter, and "needupperchar" set to "0"
    // suppresses it. A yes changes the local copy alone; the edit field keeps what was typed.
    if (nsrsbh.contains(lower) && GetSysCofigParam(QStringLiteral("needupperchar"), "1") != u"0") {
        QString question = GetSysCofigParam(
            QStringLiteral("uppermsg"),
            QStringLiteral("您的税号中含有小写字母，需要将小写字母转化为大写吗？\r按是，系统自动将"
                           "小写字母转化为大写。\r按否，系统以小写字母进行开通。"));
        question.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
        if (KVRuntime::ConfirmMsgBoxA(question))
            nsrsbh = nsrsbh.toUpper();
    }
    TUnitInfo& c = RegInfo->Company;
    // An id here means that this page has already added a company and the user came back. That
    // company is deleted first, so correcting an entry does not leave two registrations behind.
    if (!c.QYID.isEmpty()) {
        DeleteCompanyData(c.QYID, true, true);
        clearCompany();
    }
    c.QYSBH = nsrsbh;
    c.QYMC = edtNsrmc->text().trimmed();
    c.XZQHDM = GetCantonCode().trimmed();
    // Index 0 is the prompt, so the code and name are taken only from a real entry; its data holds
    // the code first and the name second.
    if (shown(vundHyxx) && cmbHyList->currentIndex() > 0) {
        const QStringList industry = cmbHyList->currentData().toStringList();
        c.other1 = industry.value(0);
        c.other2 = industry.value(1);
    }
    // This lookup uses the final id, after a possible change to upper case. A company found under
    // it is deleted with its data, and the add below then creates a new record.
    const QString existing = GetQyidByNsrsbh(nsrsbh, false);
    if (!existing.isEmpty())
        DeleteCompanyData(existing, true, true);

    // Fills in the owner when RegInfo does not have one yet: the agency for edition "100", the
    // person for edition "50". An owner that is already set is kept, and without a published
    // manager the id stays empty.
    if (!deferred) {
        if (Params.Edition == u"100" && RegInfo->Agency.QYID.isEmpty()) {
            if (TBaseAgencyMgrImpl* agent = PublishedAgencyManager(QStringLiteral("DLJGXX"))) {
                RegInfo->Agency.QYID = agent->GetID();
                RegInfo->Agency.QYSBH = agent->GetCode();
            }
        } else if (Params.Edition == u"50" && RegInfo->Person.userID.isEmpty()) {
            if (TBaseAgencyMgrImpl* person = PublishedAgencyManager(QStringLiteral("GRDLXX"))) {
                RegInfo->Person.userID = person->GetID();
                RegInfo->Person.mobile = person->GetPhone();
            }
        }
    }
    // Asked before the account store gets the new company. msg stays empty on this return, since a
    // refusal by the check function is shown in its own message box.
    if (!CanAddCompany())
        return false;
    // RegInfo->Company now holds the data but no QYID, which is why UndoPage can also search by
    // the taxpayer id.
    if (deferred) {
        FinishAfterCommit = false;
        return true;
    }

    QString params = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), c.QYSBH);
    params = SetFuncParamsValue(params, QStringLiteral("qymc"), c.QYMC);
    params = SetFuncParamsValue(params, QStringLiteral("ssdxzqhdm"), c.XZQHDM);
    params = SetFuncParamsValue(params, QStringLiteral("zcdz"), c.reserved2);
    params = SetFuncParamsValue(params, QStringLiteral("hydldm"), c.other1);
    params = SetFuncParamsValue(params, QStringLiteral("hymc"), c.other2);
    int result;
    // The edition decides the owner key and the add function together: "100" sends the agency's
    // id, "50" the person's, and the rest send a fixed "qyType" and no owner.
    if (Params.Edition == u"100") {
        params = SetFuncParamsValue(params, QStringLiteral("agentid"), RegInfo->Agency.QYID);
        result = GetKVAccountImp()->AddAgentCompany(params);
    } else if (Params.Edition == u"50") {
        params = SetFuncParamsValue(params, QStringLiteral("userID"), RegInfo->Person.userID);
        result = GetKVAccountImp()->AddAccountCompany(params);
    } else {
        params = SetFuncParamsValue(params, QStringLiteral("qyType"), QStringLiteral("10"));
        result = GetKVAccountImp()->AddCompany(params);
    }
    if (result == 0) {
        // The add functions answer in the same string that carried the request, so the new id is
        // read from params.
        c.QYID = GetFuncParamsValue(params, QStringLiteral("QyID"));
        TCompanyMgr companies;
        if (companies.SaveUnitInfo(c, true)) {
            // Whether these succeed does not decide the registration.
            if (!c.other1.isEmpty())
                (void)UpdateCompanyNameAreaIndustry(c.QYID, c.SSSWJG, c.QYMC, c.other1, c.other2,
                                                    c.XZQHDM);
            if (ShowNsrlb || OnlyShowFDDBR)
                (void)SaveFDDBRMCReg(c.QYID, edtLegalUserName->text().trimmed());
        } else {
            // Turns a failed second write into the same error as a failed add. QYID is already set
            // at this point, so the next commit or Back deletes the half-registered company.
            result = -1;
        }
    }
    if (result != 0) {
        msg = QStringLiteral("单位基本信息写入数据库失败，请检查所填单位信息数据是否正确！");
        return false;
    }
    RegInfo->AddedCompanies << c.QYID;

    if (Params.Edition == u"50") {
        // A hidden option counts as not ticked, even if its box still is. The initial password is
        // passed on only when the app is granted and the password row is displayed.
        const bool app = shown(chk_ktzt) && chk_ktzt->isChecked();
        (void)GrantApps(RegInfo->Person.userID, c.QYID, app,
                        shown(chk_jstx) && chk_jstx->isChecked(),
                        app && shown(edt_ztmm) ? edt_ztmm->text() : QString());
    }

    // The question is left out only for guide type 0 with RegGuideMode 1. After a yes the page is
    // emptied and the method returns at once, so the account check and the removal of the memo
    // below are skipped for this company.
    if (Params.GuideType != 0 || Params.RegGuideMode != 1) {
        StayAfterCommit = AskAddAnother();
        if (StayAfterCommit) {
            ResetPage();
            return true;
        }
    }
    // Edition "10" checks the account under the final id unless the network is already known to
    // have failed. In RegGuideMode 1 the answer is noted for later in AccountFound; in the other
    // modes it decides whether the guide ends here.
    if (Params.Edition == u"10" && !Params.NetFailed) {
        if (Params.RegGuideMode == 1)
            RegInfo->AccountFound = CheckTaxpayerAccount(nsrsbh);
        else
            FinishAfterCommit = CheckTaxpayerAccount(nsrsbh);
    }
    // The remembered entries have served their purpose once the company is registered. The file is
    // removed when the setting is "0" or absent, and kept for other values.
    if (GuideIndividuation(QStringLiteral("RegGuideMode"), QStringLiteral("0")) == u"0")
        QFile::remove(FirstRegFile());
    return true;
}

// Lets a function named in the portal's settings decide about the company; without such a setting
// every company is allowed. It sends the fields as they stand on the page, so the id goes out as
// typed, even if CommitCompany has changed its own copy to upper case.
bool Tframe_CompInfo::CanAddCompany()
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Tframe_CompInfo.CanAddCompany "));
    const QString funcCode = microPortalValue(QStringLiteral("CheckAddCompanyFuncCode"));
    bool allowed = true;
    if (!funcCode.isEmpty()) {
        QString params =
            SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), edtNsrsbh->text().trimmed());
        params = SetFuncParamsValue(params, QStringLiteral("nsrmc"), edtNsrmc->text().trimmed());
        params = SetFuncParamsValue(params, QStringLiteral("fddbrmc"),
                                    edtLegalUserName->text().trimmed());
        params =
            SetFuncParamsValue(params, QStringLiteral("isxgmnsr"),
                               rbXGM->isChecked() ? QStringLiteral("-1") : QStringLiteral("0"));
        params = SetFuncParamsValue(params, QStringLiteral("xzqh"), GetCantonCode());
        // A copy for the log, because the call below receives params and leaves its answer in it.
        const QString request = params;
        const auto* portal = SubApps::GetMicroPortalInfo();
        // Two kinds of failure are told apart. A non-zero result means that the function did not
        // run properly and goes to the debug log only. A "ReturnCode" other than "0", or none at
        // all, is a refusal that the user gets to read.
        if (::ExecuteFuncExWithBuffer(portal ? portal->code : QString(), funcCode, params) != 0) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("执行功能点[%1]失败 err:%2:").arg(funcCode, request));
            allowed = false;
        } else if (GetFuncParamsValue(params, QStringLiteral("ReturnCode")) != u"0") {
            QString text = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
            // The function's own text comes first, then the portal's configured text, then the
            // built-in sentence.
            if (text.isEmpty())
                text = microPortalValue(
                    QStringLiteral("CheckAddCompanyCheckErrMsg"),
                    QStringLiteral("企业信息校验不通过，请确认所填信息正确后重试!"));
            KVRuntime::InfoMsgBox(text);
            allowed = false;
        }
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end Tframe_CompInfo.CanAddCompany"));
    return allowed;
}

bool Tframe_CompInfo::AskAddAnother()
{
    if (Params.Edition == u"10")
        return false;
    return KVRuntime::ConfirmMsgBoxA(QStringLiteral("企业已经添加成功，您还要继续添加企业吗？"));
}

// Prepares the page for another company after a successful commit. The division and industry
// selections stay, as companies entered in a row may well share them.
void Tframe_CompInfo::ResetPage()
{
    edtNsrsbh->clear();
    edtNsrmc->clear();
    chk_ktzt->setChecked(false);
    chk_jstx->setChecked(false);
    // Called directly as well, because setChecked sends no signal when the box was already
    // unticked.
    chk_ktztClick();
    edtNsrsbh->setFocus();
    TUnitInfo& c = RegInfo->Company;
    // Clearing this id is essential: CommitCompany deletes the company whose id it finds here,
    // which would be the one just added.
    c.QYID.clear();
    c.QYSBH.clear();
    c.QYMC.clear();
    c.reserved1.clear();
    c.XZQHDM.clear();
    c.reserved2.clear();
    c.SSSWJG.clear();
    edtLegalUserName->clear();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the moment and restored once both are off.
    rbXGM->group()->setExclusive(false);
    rbXGM->setChecked(false);
    rbYBNSR->setChecked(false);
    rbXGM->group()->setExclusive(true);
}

// Deletes the company this page registered and takes it off the list of added ones. When only the
// taxpayer id is known, as after a deferred commit, the company is looked up by it. With nothing
// to delete it still returns true, so Back is not blocked.
bool Tframe_CompInfo::UndoPage(QString& msg)
{
    msg.clear();
    QString id = RegInfo->Company.QYID;
    if (id.isEmpty() && !RegInfo->Company.QYSBH.isEmpty())
        id = GetQyidByNsrsbh(RegInfo->Company.QYSBH, false);
    if (!id.isEmpty()) {
        DeleteCompanyData(id, true, true);
        RegInfo->AddedCompanies.removeAll(id);
        clearCompany();
    }
    return true;
}

void Tframe_CompInfo::chk_ktztClick()
{
    // The password row needs all three: the app option displayed, ticked, and the initial password
    // enabled in Params. Reading the option's hidden state is why InitPage sets that row first.
    m_form->setRowVisible(edt_ztmm,
                          shown(chk_ktzt) && chk_ktzt->isChecked() && Params.DisplayAppInitPWD);
}
