/*
 * Lets the user enter a tax agency and writes it to the account store and through the company
 * manager. InitPage fills the division list, LoadPage then presets the fields from the main
 * frame's data or from the first stored agency, ValidatePage checks them, and CommitPage copies
 * them into RegInfo->Agency and saves. The id kept by LoadPage decides between changing and
 * adding, and m_created tells UndoPage whether there is an agency to delete. LoadPage searches the
 * division items, so InitPage has to come first.
 */
#include "f_GuidePageAgency.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_CompanyMgr.h"
#include "f_CompanyOperations.h"
#include "f_GuideDataFiles.h"
#include "f_KvAccountInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "uikit/f_MainFrameMsg.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>

namespace {

// The fill-in hint of the agency code.
QString agencyCodeHint()
{
    return QStringLiteral("代理机构代码由软件开发商提供。\r\n若有问题请咨询") +
           KVRuntime::GetSysConfigParam(QStringLiteral("ForeignWordBook"),
                                        QStringLiteral("AuthorizePhone"), QStringLiteral("——"));
}

} // namespace

bool GetFirstAgentUnitInfo(TUnitInfo& info)
{
    QString list, params;
    if (GetKVAccountImp()->GetAgentList(list, params) != 0)
        return false;
    // Text that is not valid JSON gives an empty array here, so it ends in the same "no agency"
    // result as an empty list.
    const QJsonArray agents = QJsonDocument::fromJson(list.toUtf8()).array();
    if (agents.isEmpty())
        return false;
    const QJsonObject o = agents.first().toObject();
    info.QYID = o.value(QStringLiteral("qyid")).toString();
    info.QYSBH = o.value(QStringLiteral("nsrsbh")).toString();
    info.QYMC = o.value(QStringLiteral("qymc")).toString();
    info.XZQHDM = o.value(QStringLiteral("ssdxzqhdm")).toString();
    // An entry without an id counts as no agency, since the id is what later updates refer to; the
    // other fields of info are already overwritten by then.
    return !info.QYID.isEmpty();
}

TAgentInfo::TAgentInfo(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                       const QString& caption)
    : TBaseGuideFrame(owner, regInfo, params, caption), m_form(new QFormLayout(this))
{
    const TaxpayerIdField code = AddTaxpayerIdEdit(
        QStringLiteral("EdtNsrsbh"), QStringLiteral("代理机构代码"), TaxpayerId::Form::Agency);
    EdtNsrsbh = code.edit;
    btnNsrsbhHint = AddHintButton(EdtNsrsbh, QStringLiteral("btnNsrsbhHint"), agencyCodeHint());
    connect(btnNsrsbhHint, &QAction::triggered, this, [this] { btnNsrsbhHintClick(); });
    // The first character typed opens the hint once; leaving the field closes it.
    connect(EdtNsrsbh, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.size() == 1)
            btnNsrsbhHintClick();
    });
    connect(EdtNsrsbh, &QLineEdit::editingFinished, this, [] { GetBalloonPopup().Close(); });
    QFont bold = EdtNsrsbh->font();
    bold.setBold(true);
    EdtNsrsbh->setFont(bold);
    EdtNsrmc = AddEdit(QStringLiteral("EdtNsrmc"), 200);
    EdtNsrmc->setPlaceholderText(QStringLiteral("代理机构全称"));
    cbxCantonCode = AddDivisionList(QStringLiteral("cbxCantonCode"));
    cbxCantonCode->setMaxVisibleItems(20);
    m_form->addRow(QStringLiteral("代理机构代码："), EdtNsrsbh);
    m_form->addRow(QString(), code.note);
    m_form->addRow(QStringLiteral("代理机构名称："), EdtNsrmc);
    m_form->addRow(QStringLiteral("行政区划："), cbxCantonCode);
}

void TAgentInfo::InitPage()
{
    const QStringList cantons = LoadCantonLines();
    cbxCantonCode->addItems(cantons);
    // The first line is only the starting choice; it stays when the configured default division is
    // empty or not in the list.
    cbxCantonCode->setCurrentIndex(cantons.isEmpty() ? -1 : 0);
    m_form->setRowVisible(cbxCantonCode, Params.DisplayXzqh);
    const int found = IndexOfCanton(cantons, DefaultCantonCode());
    if (found >= 0)
        cbxCantonCode->setCurrentIndex(found);
}

// A code handed over in the main frame's data takes precedence: the account store is then not read
// and m_storedAgencyId is left as it was. Otherwise the first stored agency fills the fields and
// RegInfo->Agency.
void TAgentInfo::LoadPage()
{
    EdtNsrsbh->clear();
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    const QString code = frame->getStringParameter(QStringLiteral("VOVI_DLJG"));
    if (!code.isEmpty()) {
        EdtNsrsbh->setText(code);
        const QString name = frame->getStringParameter(QStringLiteral("VOVI_DLJGMC"));
        if (!name.isEmpty())
            EdtNsrmc->setText(name);
        return;
    }
    if (!GetFirstAgentUnitInfo(RegInfo->Agency))
        return;
    // Kept apart from RegInfo->Agency.QYID, which CommitPage overwrites, so that the page still
    // knows which stored agency it started from.
    m_storedAgencyId = RegInfo->Agency.QYID;
    EdtNsrsbh->setText(RegInfo->Agency.QYSBH);
    EdtNsrmc->setText(RegInfo->Agency.QYMC);
    // The search runs over the items the combo box really holds, so the index found can be used
    // for the selection directly.
    const int found = IndexOfCanton(
        [this] {
            QStringList lines;
            for (int i = 0; i < cbxCantonCode->count(); ++i)
                lines << cbxCantonCode->itemText(i);
            return lines;
        }(),
        RegInfo->Agency.XZQHDM);
    if (found >= 0)
        cbxCantonCode->setCurrentIndex(found);
}

QString TAgentInfo::GetCantonCode() const
{
    // With no selection, or with a line that carries no code, the result is empty, which
    // ValidatePage refuses while the division row is displayed.
    return cbxCantonCode->currentIndex() < 0 ? QString()
                                             : CantonCodeOfLine(cbxCantonCode->currentText());
}

void TAgentInfo::btnNsrsbhHintClick()
{
    ShowFillHint(HintButtonOf(btnNsrsbhHint), agencyCodeHint(), false);
}

bool TAgentInfo::ValidatePage(QString& msg)
{
    GetBalloonPopup().Close();
    if (EdtNsrsbh->text().trimmed().isEmpty())
        return Refuse(msg, QStringLiteral("代理机构代码不能为空！"), EdtNsrsbh);
    if (EdtNsrmc->text().trimmed().isEmpty())
        return Refuse(msg, QStringLiteral("代理机构名称不能为空！"), EdtNsrmc);
    // The hint shows as a placeholder; a name that merely repeats it is no name.
    if (EdtNsrmc->text().trimmed() == EdtNsrmc->placeholderText())
        return Refuse(msg, QStringLiteral("请填写代理机构名称！"), EdtNsrmc);
    // isHidden reports only that the row itself was switched off. isVisible would also be false
    // while the page is not on screen, and the check would be skipped then.
    if (!cbxCantonCode->isHidden() && GetCantonCode().isEmpty())
        return Refuse(msg, QStringLiteral("行政区划代码不能为空！"), cbxCantonCode);
    msg.clear();
    return true;
}

// With an id the agency is changed and the same id returned; without one it is added. AddAgent
// gets the request in params and leaves its answer there, which is why the new id is read from the
// same string under "QyID".
QString TAgentInfo::SaveAgency(const QString& existingId)
{
    const TUnitInfo& a = RegInfo->Agency;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), a.QYSBH);
    params = SetFuncParamsValue(params, QStringLiteral("qymc"), a.QYMC);
    params = SetFuncParamsValue(params, QStringLiteral("ssdxzqhdm"), a.XZQHDM);
    params = SetFuncParamsValue(params, QStringLiteral("zcdz"), a.reserved2);
    if (!existingId.isEmpty()) {
        params = SetFuncParamsValue(params, QStringLiteral("qyid"), existingId);
        return GetKVAccountImp()->ChangeAgent(params) == 0 ? existingId : QString();
    }
    return GetKVAccountImp()->AddAgent(params) == 0
               ? GetFuncParamsValue(params, QStringLiteral("QyID"))
               : QString();
}

bool TAgentInfo::CommitPage(QString& msg)
{
    msg.clear();
    TUnitInfo& a = RegInfo->Agency;
    a.QYSBH = EdtNsrsbh->text().trimmed();
    a.QYMC = EdtNsrmc->text().trimmed();
    a.XZQHDM = GetCantonCode().trimmed();
    // The agency of this code, or the one the store held when the page was filled, keeps its
    // id; only a new agency is added (and taken away again by Back).
    QString existing = GetQyidByNsrsbh(a.QYSBH, true);
    // Covers a changed agency code: the new code is not found, but the agency loaded into the page
    // is still the one meant. It is updated under its old id instead of a second one being added.
    if (existing.isEmpty())
        existing = m_storedAgencyId;
    const QString id = SaveAgency(existing);
    if (!id.isEmpty()) {
        // Has to run before a.QYID is overwritten. If a first commit adds agency "7", the flag
        // becomes true; a second commit finds "7" again, equal to a.QYID, and the flag stays true,
        // so Back can still delete it. An agency that was stored before gives false.
        m_created = existing.isEmpty() || (m_created && existing == a.QYID);
        a.QYID = id;
        TCompanyMgr companies;
        // The id is published as "MainID" only after this second write succeeded. If it fails,
        // a.QYID and m_created are already set, so UndoPage can still take a newly added agency
        // away.
        if (companies.SaveUnitInfo(a, true)) {
            KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("MainID"), id);
            return true;
        }
    }
    msg = QStringLiteral("代理机构信息写入数据库失败，请检查所填代理机构信息数据是否正确！");
    return false;
}

bool TAgentInfo::UndoPage(QString& msg)
{
    msg.clear();
    // An agency that was only changed in place is left in the store. Resetting the flag keeps a
    // repeated Back from deleting again.
    if (m_created && !RegInfo->Agency.QYID.isEmpty()) {
        DeleteCompanyData(RegInfo->Agency.QYID, true, true);
        m_created = false;
    }
    return true;
}
