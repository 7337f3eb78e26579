/*
 * Takes the start-up from login to a state where a company can be chosen. Run honours the
 * "KVGuide" node, settles a changed taxpayer number, then deals with the server list's company,
 * and only after that asks NeedGuide whether the new-company guide must open. With "SimpleInit" it
 * reloads data and shows no guide. Whether a unit exists is asked afresh through m_registeredUnit,
 * so a company added by an earlier step counts in later checks.
 */
#include "f_LoadInitProc.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AgencyMgr.h"
#include "f_CompanyExports.h"
#include "f_CompanyLoginServices.h"
#include "f_LoadCompany.h"
#include "f_SelectCompany.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <exception>

TLoadInitProc::TLoadInitProc(RegisteredUnit registeredUnit)
    : m_registeredUnit(std::move(registeredUnit))
{
}

// type, id and mainCode may be filled even when the answer is false, so use them only after true.
bool TLoadInitProc::NeedGuide(QString& type, QString& id, QString& mainCode) const
{
    type = QStringLiteral("0");
    if (!m_registeredUnit(id, mainCode))
        return true;
    if (SubApps::GetSubAppIndividuationParam(KVRuntime::GetCurSubAppCode(),
                                             QStringLiteral("GatherPersonInfo"),
                                             QStringLiteral("1")) != u"1")
        return false;
    const TDataVO* user = KVRuntime::GetUserInfoVO();
    const QString phone = user->getStringParameter(QStringLiteral("DHHM"));
    type = QStringLiteral("2");
    if (user->getStringParameter(QStringLiteral("USERID")).isEmpty())
        return true;
    if (phone.isEmpty() && KVRuntime::gsAppVerTypeCode() == u"50")
        return true;
    // With CZY_LB "1" and no phone the guide is needed; with "0" and no phone it is not, unless
    // version type "50" has already answered above.
    return !(user->getStringParameter(QStringLiteral("CZY_LB")) == u"0" || !phone.isEmpty());
}

// False only when the operator declines; answered tells a confirmed question from one that was
// never put.
bool TLoadInitProc::askThreeInOne(QString& params, bool& answered) const
{
    answered = false;
    if (KVRuntime::MainFrameValue("VOVI_CheckHZ") != u"1")
        return true;
    const QString old = KVRuntime::MainFrameValue("VOVI_RegNsrsbh");
    const QString now = old.isEmpty() ? QString() : GetNsrsbhByHZOldNsrsbh(old);
    if (now.isEmpty())
        return true;
    answered = true;
    QString question = KVRuntime::MainFrameValue("VOVI_RegNsrsbhAreadyHZTips");
    // Only this default gets the old and new numbers filled in; a configured text is shown as it
    // stands.
    if (question.isEmpty())
        question =
            QStringLiteral("尊敬的用户，您好：\r\n        "
                           "经检测，您当前使用的税号[%1]已办理过“三证合一”业务，该税号对应的"
                           "新税号为[%2]。\r\n点击“确定”将使用新税号进行相关的业务操作，点击”"
                           "取消“当前业务操作将被终止。")
                .arg(old, now);
    if (!KVRuntime::ConfirmMsgBoxA(question))
        return false;
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_RegNsrsbh"), now);
    params = SetFuncParamsValue(params, QStringLiteral("RealNsrsbh"), now);
    return true;
}

bool TLoadInitProc::needMulGuideAddCompany() const
{
    QString id, mainCode;
    return KVRuntime::gsAppVerTypeCode() == u"50" && !m_registeredUnit(id, mainCode) &&
           !GetMulGuidAddCompanyFunccode().isEmpty();
}

bool TLoadInitProc::Run(QString& params)
{
    try {
        if (const auto node = FindProcessNode(QStringLiteral("KVGuide")))
            if (!node->visible || !node->enable)
                return true;
        bool answered = false;
        if (!askThreeInOne(params, answered))
            return false;
        // A confirmed change ends the step here, with "RealNsrsbh" in params and neither server
        // list nor guide run.
        if (answered)
            return true;
        QString nsrsbh;
        if (!DoDealWithSvrCompany(nsrsbh, true))
            return false;
        (void)SyncCompanyBusinessOnLogin();
        if (GetFuncParamsValue(params, QStringLiteral("SimpleInit")) == u"1") {
            QString id, mainCode, qyid;
            if (KVRuntime::gsAppVerTypeCode() == u"10" && !m_registeredUnit(id, mainCode))
                (void)AddDeviceCompany(qyid);
            const QString entry =
                KVRuntime::CheckAgencyExist() ? QStringLiteral("DLJGXX") : QStringLiteral("GRDLXX");
            if (TBaseAgencyMgrImpl* agency = PublishedAgencyManager(entry))
                (void)agency->ReloadCompanies();
            if (auto* session = static_cast<TPSession*>(
                    KVRuntime::GetUserInfoVO()->getObjectParameter(QStringLiteral("TPSession"))))
                session->ReloadPermits();
            return true;
        }
        // Comes before NeedGuide so that a company added here is already seen by it.
        if (needMulGuideAddCompany())
            RunMulGuideAddCompany(true);
        QString type, id, mainCode, qyid;
        if (!NeedGuide(type, id, mainCode))
            return true;
        // Asked again because the device company may settle the need or change it from "0" to "2";
        // the values passed on below are then the fresh ones.
        if (AddDeviceCompany(qyid) && !NeedGuide(type, id, mainCode))
            return true;
        params = SetFuncParamsValue(params, QStringLiteral("GuideType"), type);
        params = SetFuncParamsValue(params, QStringLiteral("ID"), id);
        params = SetFuncParamsValue(params, QStringLiteral("MainCode"), mainCode);
        if (!StartNewCompanyGuide(params))
            return false;
        params = SetFuncParamsValue(params, QStringLiteral("UserChange"), QStringLiteral("1"));
        return true;
    } catch (const std::exception& e) {
        // An exception ends in the log and in false, the same answer as a declined step.
        KVRuntime::WriteDebugLog(QStringLiteral("[LoadInitProc]") + QString::fromUtf8(e.what()));
    }
    return false;
}
