/*
 * Turns the guide's start parameters and the application's individuation values into one settings
 * record, and derives from it which pages a run shows. ReadGuideParams fills the record, tests the
 * network where the run needs it and then corrects settings that depend on each other.
 * ChooseGuidePages is a pure decision on that record, which GuideAddsCompanies reuses with a
 * mostly default one. The network test is a replaceable function held in a static; without one the
 * network counts as reachable.
 */
#include "f_GuideSettings.h"

#include "core/f_GlobalDefine.h"
#include "f_CommonUnit.h"
#include "f_KvAccountInterface.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

namespace {

GuideNetworkProbe& networkProbe()
{
    // Built on first use and empty until SetGuideNetworkProbe assigns it; an empty probe is never
    // called.
    static GuideNetworkProbe probe;
    return probe;
}

// Exactly "1" means on; values such as "true" or " 1" read as off, since nothing is trimmed here.
bool individuationFlag(const QString& key, const char* defaultValue)
{
    return GuideIndividuation(key, QString::fromLatin1(defaultValue)) == u"1";
}

// Text that is not a number gives 0, the same as a missing value.
int individuationInt(const QString& key)
{
    return GuideIndividuation(key, QStringLiteral("0")).trimmed().toInt();
}

} // namespace

QString GuideIndividuation(const QString& key, const QString& defaultValue)
{
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    return SubApps::GetSubAppIndividuationParam(frame ? frame->code : QString(), key, defaultValue);
}

QString GuidePageCaption(GuidePage page)
{
    switch (page) {
    case GuidePage::Company:
        return QStringLiteral("企业信息");
    case GuidePage::TaxPerson:
        return QStringLiteral("办税员信息");
    case GuidePage::User:
        return QStringLiteral("维护个人用户信息");
    case GuidePage::Contact:
        return QStringLiteral("联系人信息");
    case GuidePage::Agency:
        return QStringLiteral("代理机构信息");
    }
    return QString();
}

void SetGuideNetworkProbe(GuideNetworkProbe probe)
{
    networkProbe() = std::move(probe);
}

TConrtolParams ReadGuideParams(const QString& paramText)
{
    TConrtolParams p;
    p.ParamStr = paramText;
    // Edition and guide type are read before the rest because later settings depend on them:
    // edition "50" takes its phone check from a key of its own and never allows an empty phone,
    // and DisplayXzqh can be on only in edition "10".
    p.Edition = KVRuntime::gsAppVerTypeCode();
    p.GuideType = GetFuncParamsValue(paramText, QStringLiteral("guideType")).trimmed().toInt();
    p.ForceVerifyYZM = GetFuncParamsValue(paramText, QStringLiteral("ForceVerifyYZM")) == u"1";

    p.GatherPersonInfo = individuationFlag(QStringLiteral("GatherPersonInfo"), "1");
    p.DisplayXzqh = individuationFlag(QStringLiteral("DisplayXzqh"), "0") && p.Edition == u"10";
    p.AutoReg = individuationFlag(QStringLiteral("autoReg"), "0");
    p.PhoneVerifyType = individuationInt(QStringLiteral("PhoneVerifyType"));
    p.VerifyPhone = individuationFlag(p.Edition == u"50" ? QStringLiteral("VerifyPhone_MULCOMP")
                                                         : QStringLiteral("VerifyPhone"),
                                      "1");
    p.AllowEmptyPhone =
        individuationFlag(QStringLiteral("AllowEmptyPhone"), "1") && p.Edition != u"50";
    p.DisplayKTZT = individuationFlag(QStringLiteral("DisplayKTZT"), "1");
    p.DisplayAppInitPWD = individuationFlag(QStringLiteral("DisplayAppInitPWD"), "1");
    p.DisplayJSSJXX = individuationFlag(QStringLiteral("DisplayJSSJXX"), "1");
    p.LoadAllCompany = IsLoadAllCompany();
    p.DisplayHymc = individuationFlag(QStringLiteral("DisplayHymc"), "0");
    p.RegGuideMode = individuationInt(QStringLiteral("RegGuideMode"));

    // Editing a user without any phone check needs no network, so this run skips the test and its
    // status message.
    if (p.GuideType == int(GuideKind::EditUser) && !p.VerifyPhone && !p.ForceVerifyYZM) {
        p.NetFailed = false;
    } else {
        const TAppInitStatusScope status(QStringLiteral("正在检测网络环境..."));
        p.NetFailed = networkProbe() ? !networkProbe()() : false;
    }

    // The initial-password option survives only with DisplayKTZT on and the phone check off.
    if (!p.DisplayKTZT || p.VerifyPhone)
        p.DisplayAppInitPWD = false;
    // Without a network no code can be checked, so collecting the person is dropped unless
    // verification is forced. A first registration in edition "10" then shows Company alone
    // instead of Company and Contact.
    if (p.NetFailed && p.VerifyPhone && !p.ForceVerifyYZM)
        p.GatherPersonInfo = false;
    return p;
}

// The two tests ahead of the editions win over them: registration mode 1 gives Company and User,
// and kind 3 gives User, whatever the edition. Otherwise the order in the list is the order of the
// run; edition "100", kind 0, collecting persons and loading all companies gives Agency, then
// Contact.
QVector<GuidePage> ChooseGuidePages(const TConrtolParams& p)
{
    using enum GuidePage;
    const int kind = p.GuideType;
    if (kind == 0 && p.RegGuideMode == 1)
        return {Company, User};
    if (kind == 3)
        return {User};
    if (p.Edition == u"10") {
        if (kind == 0)
            return p.GatherPersonInfo ? QVector<GuidePage>{Company, Contact}
                                      : QVector<GuidePage>{Company};
        if (kind == 2 && p.GatherPersonInfo)
            return {Contact};
    } else if (p.Edition == u"50") {
        if (kind == 0)
            return {TaxPerson, Company};
        if (kind == 1)
            return {Company};
        if (kind == 2 && p.GatherPersonInfo)
            return {TaxPerson};
    } else if (p.Edition == u"100") {
        if (kind == 0) {
            QVector<GuidePage> pages{Agency};
            if (p.GatherPersonInfo)
                pages << Contact;
            if (!p.LoadAllCompany)
                pages << Company;
            return pages;
        }
        if (kind == 1)
            return {Company};
        if (kind == 2 && p.GatherPersonInfo)
            return {Contact};
    }
    return {};
}

bool GuideAddsCompanies(const QString& edition)
{
    // The default values suffice, as kind 1 looks at nothing but the edition: "50" and "100" give
    // the Company page and so true, "10" gives no page and so false.
    TConrtolParams params;
    params.GuideType = int(GuideKind::AddCompany);
    params.Edition = edition;
    return !ChooseGuidePages(params).isEmpty();
}

// A blank id is answered false without asking the service. The call must succeed and its answer
// must also report a count above zero; a success with count 0 means an unknown taxpayer.
bool CheckTaxpayerAccount(const QString& nsrsbh)
{
    if (nsrsbh.trimmed().isEmpty())
        return false;
    const TAppInitStatusScope status(QStringLiteral("正在登录，请稍候 ..."));
    QString params = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), nsrsbh.trimmed());
    params = SetFuncParamsValue(params, QStringLiteral("SyncDirection"), QStringLiteral("0"));
    return GetKVAccountImp()->GetUserInfoEx(params) == 0 &&
           GetFuncParamsValue(params, QStringLiteral("count")).toInt() > 0;
}
