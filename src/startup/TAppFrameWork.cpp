/*
 * Carries the portal through its startup steps: global parameters and core library, main database,
 * message lists, login and choice of company. SystemInitGlobalParam sets the frame code that
 * InitUserConfigFile builds its file names from, so it has to come before work that depends on
 * that code. The steps report failure through a false result and an error text. DoDifference and
 * DoPortalDifference both run through RunDifference, which applies area-dependent settings to each
 * selected sub-application. Most state lives in the KVRuntime and SubApps registries rather than
 * in this class.
 */
#include "startup/TAppFrameWork.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_HttpTestThread.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVPortalSchema.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "startup/Quenzor_Application_HostInitializer.h"
#include "startup/f_AppCompentMgr.h"
#include "startup/f_NewDifference.h"
#include "startup/f_pubfuncs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <memory>

// ResetAppContext deletes every entry of the main data bag that is not named here. The comparison
// is case-sensitive, so a value that must survive a reset has to be listed exactly as it is
// stored.
const QStringList AppContextKeepList = {
    QStringLiteral("SysConfig"),         QStringLiteral("UserConfig"),
    QStringLiteral("UserInfoVO"),        QStringLiteral("CompanyInfoVO"),
    QStringLiteral("VOVI_MHJKSXJY"),     QStringLiteral("serverTime"),
    QStringLiteral("TARGET_IP_ADDRESS"), QStringLiteral("VOVI_UpdateProduct"),
    QStringLiteral("RestoreParam"),      QStringLiteral("VOVI_ALLAppCodeLst"),
    QStringLiteral("LoginDateTime"),     QStringLiteral("VOVI_ALLSubAppPathLst"),
    QStringLiteral("VOVI_Token"),        QStringLiteral("VOVI_ChannelId"),
    QStringLiteral("QUENZORAGENTOBJ"),   QStringLiteral("_CACommonCheck"),
    QStringLiteral("onLineLoinQyList"),  QStringLiteral("onLineLoinQyCount"),
    QStringLiteral("LoginMode"),         QStringLiteral("AuthLoginCZY"),
    QStringLiteral("AgentStylecode"),
};

namespace {

QString companyValue(const char* name)
{
    return KVRuntime::GetCompanyInfoVO()->getStringParameter(QString::fromLatin1(name));
}

QString staticAreaCode(const char* key)
{
    return KVRuntime::GetKVStaticParam(QString::fromLatin1(key));
}

// The command line as it is traced: values of items that name a password or token are hidden.
// The program's own command line, as the process got it, secrets replaced.
QString tracedCommandLine()
{
    return KVRuntime::RedactArguments(QCoreApplication::arguments());
}

// Turns a selection kind into sub-application codes. For dkAll the main frame's code comes last,
// after the sub-applications. An unknown kind, or a missing main frame or micro portal record,
// adds nothing, so callers must cope with an empty list. Listed codes are trimmed and blanks
// dropped: "A, ,B" gives "A" and "B". They are not checked against the registry here, which is why
// callers look each one up again.
QStringList codesOfKind(int kind, const QString& params)
{
    const TSubAppInfo* base = SubApps::GetMainFrameInfo();
    QStringList codes;
    switch (kind) {
    case dkAll:
        codes = SubApps::GetALLSubAppCodeList();
        if (base)
            codes << base->code;
        break;
    case dkBaseApp:
        if (base)
            codes << base->code;
        break;
    case dkSubApps:
        codes = SubApps::GetALLSubAppCodeList();
        break;
    case dkMicroPortal:
        if (const TSubAppInfo* micro = SubApps::GetMicroPortalInfo())
            codes << micro->code;
        break;
    case dkListed:
        for (const QString& code :
             GetFuncParamsValue(params, QStringLiteral("SubAppCodes")).split(u',')) {
            if (!code.trimmed().isEmpty())
                codes << code.trimmed();
        }
        break;
    }
    return codes;
}

// The sub-application's individuation value from its own system configuration.
QString subAppIndividuation(const TSubAppInfo& info, const QString& key,
                            const QString& defaultValue)
{
    // Without a configuration file of its own the sub-application keeps the caller's default,
    // which for the title is its registered name.
    if (info.sysConfigFile.isEmpty())
        return defaultValue;
    return IniFile::read(KVPaths::toLocalForm(info.sysConfigFile, info.path),
                         QStringLiteral("individuation"), key, defaultValue);
}

} // namespace

TAppFrameWork* GetAppFrameWork()
{
    // Created on the first call and kept until the process ends; callers must not delete the
    // pointer.
    static TAppFrameWork frameWork;
    return &frameWork;
}

QString GetFrameCode(const QString& defaultCode)
{
    const QString code = GetCmdLineParam(QStringLiteral("FrameCode"));
    return code.isEmpty() ? defaultCode : code;
}

void InitUserConfigFile()
{
    const QString folder = KVRuntime::GetMainConfigFolder();
    const QString frame = KVRuntime::gsFrameAppCode();
    const QString target = folder + QStringLiteral("UserConfig_%1.ini").arg(frame);
    QString source = folder + QStringLiteral("DefaultUserConfig_%1.ini").arg(frame);
    // A03 starts from the user's A02 settings when that file exists, and from its own default file
    // otherwise.
    if (frame == u"A03") {
        const QString shared = folder + QStringLiteral("UserConfig_A02.ini");
        if (QFileInfo::exists(shared))
            source = shared;
    }
    // An existing user file is left alone, so the copy happens only while UserConfig for this
    // frame is absent and the user's changes survive later starts.
    if (QFileInfo::exists(target))
        return;
    QDir().mkpath(folder);
    QFile::copy(source, target);
}

namespace {

const QString kCoreLibrary = QStringLiteral("ROVuvazuv.dll");

QString noProgramsText(const QString& reason)
{
    // Both values go into one arg call, which replaces the markers in a single pass; a "%2" inside
    // the folder name is therefore not mistaken for a marker.
    return QStringLiteral("安装目录[%1]中没有本系统的程序，无法启动：%2\r\n请检查环境变量 "
                          "KVPORTAL_HOME 是否指向本系统的安装目录，或重新安装。")
        .arg(KVRuntime::GetAppPath(), reason);
}

} // namespace

bool InstallationHasPrograms(QString& error)
{
    // Resolves the path with the same folder and file that SystemInitGlobalParam passes to
    // LoadCoreLibrary, so the check looks at the file that would be loaded, without loading it.
    // error is written only when the result is false.
    const QString core = QuenzorHost::CoreLibraryFile(KVRuntime::GetAppPath(), kCoreLibrary);
    if (QFileInfo(core).isFile())
        return true;
    error = noProgramsText(QStringLiteral("缺少核心库[%1]").arg(core));
    return false;
}

bool TAppFrameWork::SystemInitGlobalParam(QString& error)
{
    KVRuntime::SetDebug(KVRuntime::GetKVStaticParam(QStringLiteral("debug"), QStringLiteral("0")) ==
                        u"1");
    ResetTimeConsume(QStringLiteral("0 startup......."));
    TraceTimeConsume(QStringLiteral("1 CmdLine:[") + tracedCommandLine() +
                     QStringLiteral("]......."));
    m_tempDir = GetTempDir();

    // The default is empty, so a missing FrameCode argument fails the check below just like a
    // wrong one.
    const QString frame = GetFrameCode(QString());
    KVRuntime::SetFrameAppCode(frame);
    TraceTimeConsume(QStringLiteral("1 gsFrameAppCode:[") + frame + QStringLiteral("]......."));
    if (frame != u"A01" && frame != u"A02" && frame != u"A03") {
        error = QStringLiteral("启动参数 FrameCode [%1] 无效，应为 A01、A02 或 A03。").arg(frame);
        return false;
    }

    // Has to follow the frame code check, because the code becomes part of the file names; an
    // invalid code would otherwise create a stray user file.
    InitUserConfigFile();

    WriteLog(QStringLiteral("begin Load ROVuvazuv ."));
    // LoadCoreLibrary reports failure by throwing std::runtime_error. It is turned into an error
    // text and a false result here, so callers need no handler for it.
    try {
        QuenzorHost::LoadCoreLibrary(KVRuntime::GetAppPath(), kCoreLibrary);
    } catch (const std::exception& e) {
        error = noProgramsText(QString::fromLocal8Bit(e.what()));
        WriteLog(error);
        return false;
    }
    // Without an application object the initialize file is skipped and startup still succeeds.
    if (IQuenzorApplication* core = QuenzorHost::CoreApplication())
        core->LoadInitializeFile("ApplicationInitialize.xml");
    WriteLog(QStringLiteral("End Load ROVuvazuv ."));
    return true;
}

bool TAppFrameWork::LoadMainDBConnect(QString& error)
{
    // The connection is opened under the main frame's code, so the sub-application registry must
    // already hold that record.
    const TSubAppInfo* base = SubApps::GetMainFrameInfo();
    if (!base) {
        error = KVRuntime::GetMsg(QStringLiteral("101011"), QStringLiteral("70017005"));
        WriteLog(error);
        return false;
    }
    QString notice;
    if (KVRuntime::InitADOCon(base->code, error, &notice)) {
        // A notice can accompany a successful connection; it is logged and shown to the user, but
        // the result stays true.
        if (!notice.isEmpty()) {
            WriteLog(notice);
            KVRuntime::WarningMsgBox(notice);
        }
        return true;
    }
    // The user sees which database failed, not only the database's own words.
    error = QStringLiteral("[70017007]主系统数据库连接时出错，返回：\r\n[%1]").arg(error);
    WriteLog(error);
    return false;
}

bool TAppFrameWork::LoadMessagesProc(QString& error, const QStringList* codes)
{
    // A null pointer means all sub-applications including the main frame, while an empty list
    // loads nothing and succeeds.
    const QStringList list = codes ? *codes : codesOfKind(dkAll, QString());
    for (const QString& code : list) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        // Unknown codes, and sub-applications with no message file configured or none on disk, are
        // skipped without an error. Only a file that exists and cannot be loaded stops the loop,
        // leaving the codes after it unloaded.
        if (!info || info->msgListFile.isEmpty())
            continue;
        const QString file = KVPaths::toLocalForm(info->msgListFile, SubApps::GetSubAppPath(code));
        if (!QFileInfo::exists(file))
            continue;
        if (!KVRuntime::InitMsgList(code, file, error)) {
            KVRuntime::Log(
                KVRuntime::LogLevel::Error, QStringLiteral("TAppFrameWork"),
                QStringLiteral("[70017009]装载错误信息时出错，返回：[子系统编号：%1 : %2]")
                    .arg(info->shortCode, error));
            return false;
        }
    }
    return true;
}

bool TAppFrameWork::DoDifference(const QString& params)
{
    const bool useAreaCode =
        KVRuntime::KVParamsGet(QStringLiteral("DIFFERENCE"), QStringLiteral("USEAREACODE"),
                               QString()) == u"1";
    QString area = companyValue("GDS_SWGGDM");
    // With USEAREACODE set to "1" only GDS_SWGGDM and then the static areaCode are consulted.
    // Otherwise ZONECODE and XZQHDM come in between. GDS_SWGGDM and ZONECODE lose their first
    // character, so "1440300" becomes "440300", whereas XZQHDM and the static code are used whole.
    if (useAreaCode) {
        area = area.isEmpty() ? staticAreaCode("areaCode") : area.mid(1);
    } else {
        if (area.isEmpty())
            area = companyValue("ZONECODE");
        if (!area.isEmpty()) {
            area = area.mid(1);
        } else {
            area = companyValue("XZQHDM");
            if (area.isEmpty())
                area = staticAreaCode("areaCode");
        }
    }
    const QString revenueCode = GetFuncParamsValue(params, QStringLiteral("RevenueCode"));
    // A RevenueCode given in the parameters replaces whatever area was worked out above.
    if (!revenueCode.isEmpty())
        area = revenueCode;

    const int kind =
        GetFuncParamsValue(params, QStringLiteral("DiffType")) == u"IndivSubApp" ? dkListed : dkAll;
    // RunDifference reads this flag as "force" on entry and overwrites it with "something was
    // applied" on return, so its starting value matters: false means an unforced run.
    bool changed = false;
    const bool result =
        RunDifference(kind, dmCopyFiles | dmSetParams, params, changed, false, area);
    // The network configuration is rebuilt only if at least one sub-application was changed, even
    // when others failed.
    if (changed) {
        QString error;
        GetAppCompentMgr()->ReInitAppNetConfig(error);
    }
    // Names are refreshed whatever the outcome of the run. The title from the sub-application's
    // configuration wins over its current name, and either is cut to 100 characters.
    for (const QString& code : codesOfKind(dkAll, QString())) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        if (info)
            SubApps::SetSubAppName(
                code, subAppIndividuation(*info, QStringLiteral("title"), info->name).left(100));
    }
    return result;
}

bool TAppFrameWork::DoPortalDifference()
{
    // Runs away from the portable device always start unforced.
    bool changed = false;
    // Passing true for useRemembered lets the revenue code stored for each sub-application take
    // precedence; the static area code serves those that have none.
    return RunDifference(dkAll, dmCopyFiles | dmSetParams, QString(), changed, true,
                         staticAreaCode("areaCode"));
}

bool TAppFrameWork::RunDifference(int kind, int mode, const QString& params, bool& changed,
                                  bool useRemembered, const QString& areaCode)
{
    TDifferenceImpl engine(areaCode, true);
    // Saved before changed is overwritten at the end, as the one argument carries both the request
    // and the answer.
    const bool force = changed;
    bool failed = false;
    int count = 0;
    for (const QString& code : codesOfKind(kind, params)) {
        if (!SubApps::GetpSubAppInfo(code))
            continue;
        // Reset for each sub-application, so a code remembered for one does not carry over to the
        // next.
        QString area = areaCode;
        bool fullCode = true;
        if (useRemembered) {
            const QString remembered =
                IniFile::read(DifferenceStateFile(code), QStringLiteral("Difference"),
                              QStringLiteral("lastRevenueCode"));
            if (!remembered.isEmpty()) {
                area = remembered;
                // The length decides the flag: a remembered code of 11 characters is passed as not
                // full, any other length as full. Codes that come from the caller are always
                // passed as full.
                fullCode = remembered.size() != 11;
            }
        }
        engine.SetAreaCode(area, fullCode);
        bool applied = false;
        // A failure is noted and the loop goes on, so the result can be false while changed is
        // true.
        if (!engine.ApplyForSubApp(code, force, params, mode, applied))
            failed = true;
        if (applied)
            ++count;
    }
    changed = count > 0;
    return !failed;
}

bool TAppFrameWork::SelectCompany(QString& params, QString& error)
{
    // Read before the form gets params, so the decision rests on what the caller passed in.
    const QString ignore = GetFuncParamsValue(params, QStringLiteral("pamIgnorelogin"));
    const bool selected = GetAppCompentMgr()->LoadSelectCompanyForm(params, error, false);
    // Without pamIgnorelogin=1 a failed selection leads to a login, and a successful login comes
    // back to SelectCompany. The two methods call each other until a company is selected or the
    // login fails, each round nesting deeper on the stack.
    if (!selected && ignore != u"1")
        return LoginThenSelectCompany(params, error);
    return selected;
}

bool TAppFrameWork::LoginThenSelectCompany(QString& params, QString& error)
{
    if (!GetAppCompentMgr()->LoadLoginForm(params, error))
        return false;
    return SelectCompany(params, error);
}

bool TAppFrameWork::ResetAppContext(QString& error)
{
    error = KVRuntime::GetMsg(QStringLiteral("101038"), QStringLiteral("70017020"));
    KVRuntime::SetCurFunc(QString(), QString());
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    // Runs from the last index down, so deleting an entry does not shift those still to be
    // visited; counting upwards would skip the neighbour of each deleted one.
    for (int i = bag->getCount() - 1; i >= 0; --i) {
        const QString name = bag->GetParamName(i);
        if (!AppContextKeepList.contains(name))
            bag->delParameter(name);
    }
    return true;
}

void TAppFrameWork::GetZoneCode(QString& zoneCode)
{
    // Only ZONECODE loses its first character: "1440300" gives "440300". An empty or one-character
    // value leaves nothing, and the next source is tried.
    zoneCode = companyValue("ZONECODE").mid(1);
    if (zoneCode.isEmpty())
        zoneCode = companyValue("XZQHDM");
    if (zoneCode.isEmpty())
        zoneCode = staticAreaCode("AreaCode");
}

void WriteCookieAppInfo()
{
    const TSubAppInfo* base = SubApps::GetMainFrameInfo();
    // The second write is attempted only if the first succeeded. Without a main frame record an
    // empty product code is written. Failure is logged and not passed to the caller.
    const bool written =
        WriteCookieIni(QStringLiteral("AppInfo"), QStringLiteral("PortalProductCode"),
                       base ? base->code : QString()) &&
        WriteCookieIni(QStringLiteral("AppInfo"), QStringLiteral("gdsVer"),
                       QString::number(SubApps::FrameInnerVersion()));
    if (!written)
        WriteLog(QStringLiteral("WriteCookieAppInfo: cookie.ini was not written"));
}

void PickFasterServer(const QString& first, const QString& second, QString& chosen)
{
    chosen = first;
    // Times come from the monotonic clock, -1 for a server that did not answer.
    const auto timeOf = [](const QString& host) -> qint64 {
        TServerInfo info;
        info.Host = host;
        info.Port = QStringLiteral("80");
        QString status;
        QElapsedTimer clock;
        clock.start();
        return TestServerConnect(info, status, 4000) ? clock.elapsed() : -1;
    };
    // The servers are tested one after the other, so the caller waits for the sum of both tests.
    const qint64 firstTime = timeOf(first);
    const qint64 secondTime = timeOf(second);
    // The second server has to answer and be strictly faster, or the first must have failed. Times
    // of 120 and 120 keep the first, -1 and 350 choose the second, and two failures leave the
    // first.
    if (secondTime >= 0 && (firstTime < 0 || secondTime < firstTime))
        chosen = second;
}
