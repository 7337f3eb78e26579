// What one run of the new-company guide works with: its settings (read once from the parameter
// string, the individuation values and the network test), the pages chosen for the edition and
// the kind of run, and the registration record that all pages of the run share.
#pragma once

#include "f_CompanyMgr.h"
#include "f_CompanyOperations.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Kinds of guide run ("guideType").
enum class GuideKind : int { FirstRegistration = 0, AddCompany = 1, TaxPerson = 2, EditUser = 3 };

struct TConrtolParams
{
    bool GatherPersonInfo = true;
    bool DisplayXzqh = false;
    bool AutoReg = false;
    int PhoneVerifyType = 0;
    bool VerifyPhone = true;
    bool AllowEmptyPhone = true;
    bool DisplayKTZT = true;
    bool DisplayAppInitPWD = true;
    bool DisplayJSSJXX = true;
    bool NetFailed = false;
    bool LoadAllCompany = false;
    int GuideType = 0;
    QString ParamStr;
    bool ForceVerifyYZM = false;
    bool DisplayHymc = false;
    int RegGuideMode = 0;
    // The edition the settings were read for ("10", "50", "100").
    QString Edition;
};

// The registration record of one run: the company, the agency of a tax-agent installation and
// the tax person (the operator's own record in the account store).
struct TRegInfo
{
    TUnitInfo Company;
    TUnitInfo Agency;
    TTaxPersonInfo Person;
    bool AccountFound = false;
    // Every company this run of the guide added, in order: a clerk may add several.
    QStringList AddedCompanies;
};

// The guide's page descriptors.
enum class GuidePage { Company, TaxPerson, User, Contact, Agency };
QString GuidePageCaption(GuidePage page);

// Whether the update server answers; replaced by tests. The default reports it reachable: the
// update client that would test it is not part of this installation.
using GuideNetworkProbe = std::function<bool()>;
void SetGuideNetworkProbe(GuideNetworkProbe probe);

// An individuation value of the guide's own application: the guide is part of the modules
// library, a module of the portal's own application (the main frame), so its values come from
// that application's system configuration whatever sub-application is current, also before
// the main window has made one current.
QString GuideIndividuation(const QString& key, const QString& defaultValue = QString());

// Reads the settings of a run from the parameter string, the guide's individuation values, the
// system configuration and, where needed, the network test.
TConrtolParams ReadGuideParams(const QString& paramText);

// The pages of a run, in order; empty when the combination of edition and kind has none.
QVector<GuidePage> ChooseGuidePages(const TConrtolParams& params);
// Whether the guide of the edition has a page for adding another company; the enterprise
// edition keeps the one company it was set up with.
bool GuideAddsCompanies(const QString& edition);

// The account store already knows users for the taxpayer id.
bool CheckTaxpayerAccount(const QString& nsrsbh);
