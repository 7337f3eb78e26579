/*
 * Resolves suite folders and product files, calls into the host program and the browser, and talks
 * to the data manager tool and the main window. Host functions are looked up by name at each call,
 * so a host without the export gives a failure value instead of a load error. The sub-application
 * getters build on one another: this library's path gives a code, and the code gives folder,
 * record and bag. Calls to the tool and the main window carry their data as parameter strings,
 * which are also rewritten in place to return results.
 */
#include "foundation/f_ModuleServices.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/KVRegistry.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <dlfcn.h>

namespace {

// Joins the two in the configuration's notation before fromConfig converts the whole: "C:\App"
// gets a backslash, "C:\App\" and "C:/App/" stay as they are. A blank part gives an empty result,
// which GetInstalledAppFile takes as not found.
QString joinedFile(const QString& folder, const QString& file)
{
    if (folder.trimmed().isEmpty() || file.trimmed().isEmpty())
        return QString();
    QString base = folder;
    if (!base.endsWith(u'\\') && !base.endsWith(u'/'))
        base += u'\\';
    return KVPaths::fromConfig(base + KVPaths::programFileName(file));
}

void* hostExport(const char* name)
{
    // A null name opens the running program itself, so the lookup covers its exported symbols and
    // those of the libraries loaded with it.
    void* program = ::dlopen(nullptr, RTLD_NOW);
    if (!program)
        return nullptr;
    // The address stays valid after dlclose, which only gives back this handle's reference; the
    // running program is not unloaded.
    void* symbol = ::dlsym(program, name);
    ::dlclose(program);
    return symbol;
}

// The caller's name and code for the data manager tool when neither the call nor the system
// configuration supplies them.
const QString kDefaultProductName = QStringLiteral("栖云卷舒");
const QString kDefaultProductCode = QStringLiteral("07620100010000");

} // namespace

QString GetSystemDrive()
{
    // Other getters append folder names directly to this text, so it has to end with a separator.
    return KVPaths::driveFolder(u'C');
}

QString GetQuenzorCommonDir()
{
    return GetSystemDrive() + QStringLiteral("QuenZor/common/");
}

QString GetInstallPathIniFile()
{
    return GetQuenzorCommonDir() + QStringLiteral("installpath.ini");
}

QString GetInstalledAppFile(const QString& productCode, const QString& defaultFile)
{
    const QString ini = GetInstallPathIniFile();
    if (QFileInfo::exists(ini)) {
        const IniFile file(ini);
        const QString found = joinedFile(file.readString(productCode, QStringLiteral("AppPath")),
                                         file.readString(productCode, QStringLiteral("FileName")));
        // An entry whose file does not exist is passed over, so a stale ini line still lets the
        // registry answer.
        if (!found.isEmpty() && QFileInfo::exists(found))
            return found;
    }
    const QString key = QStringLiteral("Software\\QuenZor\\") + productCode;
    QString folder, name;
    KVRegistry::readString(KVRegistry::Root::CurrentUser, key, QStringLiteral("AppPath"), folder);
    KVRegistry::readString(KVRegistry::Root::CurrentUser, key, QStringLiteral("FileName"), name);
    const QString found = joinedFile(folder, name);
    if (!found.isEmpty() && QFileInfo::exists(found))
        return found;
    return defaultFile;
}

QString GetWindowsDir()
{
    return GetSystemDrive() + QStringLiteral("Windows/");
}

QString GetQuenzorRootPath()
{
    return GetSystemDrive() + QStringLiteral("quenzor");
}

QString GetQuenzorRootDir()
{
    return GetQuenzorRootPath() + u'/';
}

QString GetExeDir()
{
    return KVPaths::installRoot();
}

QString GetCommonBrowserDir()
{
    return GetSystemDrive() + QStringLiteral("QuenZor/CommonFiles/Ceflib/Browser/");
}

QString AppendOfflinePage(const QString& url, const QString& page)
{
    return url + QStringLiteral("#QZ_OffLinePage=") + page;
}

int OpenUrlInZIVuredov(const QString& url, const QString& offlinePage, bool ieMode,
                       const QString& extra)
{
    QString target = url;
    // Only blanks are escaped; other characters of the URL and the page go through unchanged.
    target.replace(u' ', QStringLiteral("%20"));
    QString page = offlinePage;
    page.replace(u' ', QStringLiteral("%20"));
    const QString name = KVPaths::programFileName(QStringLiteral("ZIVuredov.exe"));
    // The shared browser folder wins over the copy in "CefLib/" under the installation root. The
    // second test below covers both places, so 0 is returned only after both were tried.
    QString program = KVPaths::resolveCaseInsensitive(GetCommonBrowserDir() + name);
    if (!QFileInfo(program).isFile())
        program = KVPaths::resolveCaseInsensitive(GetExeDir() + QStringLiteral("CefLib/") + name);
    if (!QFileInfo(program).isFile())
        return 0;
    if (!page.isEmpty())
        target = AppendOfflinePage(target, page);
    // An argument list: nothing in the URL or the extra text can add arguments of its own.
    QStringList arguments{ieMode ? QStringLiteral("IE") : QStringLiteral("CEF"), target};
    // The extra text is split at blanks outside double quotes and follows the URL: --a "b c"
    // becomes the two arguments --a and b c.
    arguments += QProcess::splitCommand(extra);
    // The browser runs on its own, so 1 says that the process started, not that the page was
    // shown.
    return QProcess::startDetached(program, arguments) ? 1 : 0;
}

int OpenMultiProcWebBrowser(QWidget* parent, const QString& url, int flag, QObject* owner,
                            void* callback, const QString& options)
{
    // The cast is unchecked: the pointer type in the header must match the host's export exactly,
    // parameters and calling convention alike.
    auto fn = reinterpret_cast<TIncMultiProcWebBrowser>(hostExport("IncMultiProcWebBrowser"));
    if (!fn)
        return 0;
    // The UTF-8 texts are temporaries that end with this statement, so their pointers are valid
    // only during the call.
    fn(parent, url.toUtf8().constData(), flag, owner, callback, options.toUtf8().constData());
    return 1;
}

bool ShowWebPageInHost(QWidget* host, const QString& url)
{
    using TModuleWebShowProc = void (*)(QWidget * host, const char* url, const char* funcList,
                                        void* module, const char* params);
    auto fn = reinterpret_cast<TModuleWebShowProc>(hostExport("ModuleWebShowProc"));
    if (!fn)
        return false;
    fn(host, url.toUtf8().constData(), "", nullptr, "");
    return true;
}

IFunctionNavInterface* GetHostFunNavigation(QWidget* form, void* data, bool newInstance)
{
    IFunctionNavInterface* result = nullptr;
    // The interface comes back through the first parameter; without the export the nullptr set
    // above is the answer.
    if (auto fn = reinterpret_cast<TGetFunNavigation>(hostExport("GetFunNavigation")))
        fn(&result, form, data, newInstance);
    return result;
}

QString GetModuleFileNameStr()
{
    Dl_info info{};
    // The function's own address identifies the binary that contains it, so a library gets its own
    // file here and not that of the program that loaded it.
    if (::dladdr(reinterpret_cast<void*>(&GetModuleFileNameStr), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

QString GetModuleSubAppCode()
{
    if (const TAppModuleInfo* module = SubApps::GetSubAppMoudleByPath(GetModuleFileNameStr()))
        return module->appCode;
    return KVRuntime::GetCurSubAppCode();
}

QString GetModuleSubAppPath()
{
    const QString code = GetModuleSubAppCode();
    return code.isEmpty() ? QString() : SubApps::GetSubAppPath(code);
}

const TSubAppInfo* GetModuleSubAppInfo()
{
    const QString code = GetModuleSubAppCode();
    return code.isEmpty() ? nullptr : SubApps::GetpSubAppInfo(code);
}

TDataVO* GetModuleSubAppDataVO()
{
    const TSubAppInfo* info = GetModuleSubAppInfo();
    // get() leaves the bag with its record, so the caller must not delete it.
    return info ? info->params.get() : nullptr;
}

QString NormalizeBoolText(const QString& text, const QString& defaultValue)
{
    QString value = text.trimmed();
    if (value.isEmpty())
        value = defaultValue.trimmed();
    // The default passes the same test as the text, so "1" works as a default. Whatever else
    // remains, such as "yes" or "2", counts as False.
    const bool on = value == u"1" || value == u"-1" ||
                    value.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

QString BuildDataMgrToolParams(bool isAutoBackup, const QString& params)
{
    // Starts from a complete set of defaults and overwrites single entries, so a name that is
    // blank everywhere keeps its default.
    QString result = QStringLiteral("IsOneDb=True;OneDbCpbm=;excludeAppList=;IsAutoBackup=False;"
                                    "CallAppName=") +
                     kDefaultProductName + QStringLiteral(";CallAppCode=") + kDefaultProductCode +
                     u';';
    for (const char* key :
         {"IsOneDb", "OneDbCpbm", "excludeAppList", "CallAppCode", "CallAppName"}) {
        const QString name = QString::fromLatin1(key);
        QString value = GetFuncParamsValue(params, name).trimmed();
        // The call's own parameter comes before the system configuration. With IsOneDb=0 in params
        // the configuration is not asked, and the tool receives IsOneDb=False.
        if (value.isEmpty())
            value = KVRuntime::GetSysConfigParam(QStringLiteral("KVDataMgrTools"), name).trimmed();
        if (value.isEmpty())
            continue;
        if (name == u"IsOneDb")
            value = NormalizeBoolText(value, QStringLiteral("1"));
        result = SetFuncParamsValue(result, name, value);
    }
    // Set last and from the argument alone; an IsAutoBackup inside params has no influence.
    return SetFuncParamsValue(result, QStringLiteral("IsAutoBackup"),
                              isAutoBackup ? QStringLiteral("True") : QStringLiteral("False"));
}

bool KVDataBackup(int kind, QString& params)
{
    // Puts the reason into the caller's params and the debug log, and returns false so that a
    // failing path can return it directly.
    const auto fail = [&params](const QString& text) {
        params = SetFuncParamsValue(params, QStringLiteral("ResultMsg"), text);
        KVRuntime::WriteDebugLog(QStringLiteral("KVDataBackup: ") + text);
        return false;
    };
    if (kind != 0 && kind != 1)
        return fail(QStringLiteral("不支持的备份类型[%1]").arg(kind));
    const QString tool =
        KVRuntime::GetAppPath() + KVPaths::programFileName(QStringLiteral("KVDataMgrTools.exe"));
    if (!QFileInfo(tool).isExecutable())
        return fail(QStringLiteral("数据管理工具[%1]不存在").arg(tool));
    // The right side of || runs only when the start fails, so ResultMsg is not written on success.
    // True means here that the tool was started, not that it finished.
    if (kind == 0)
        return QProcess::startDetached(tool, {BuildDataMgrToolParams(false, params)}) ||
               fail(QStringLiteral("数据管理工具[%1]无法启动").arg(tool));
    const QString argument = SetFuncParamsValue(
        BuildDataMgrToolParams(true, params), QStringLiteral("ShowBackUpProgress"),
        NormalizeBoolText(GetFuncParamsValue(params, QStringLiteral("ShowBackUpProgress")),
                          QStringLiteral("False")));
    // Only the exact text "1" waits; "True" takes the detached path, where the backup's outcome is
    // not reported.
    if (GetFuncParamsValue(params, QStringLiteral("NeedWait")) != u"1")
        return QProcess::startDetached(tool, {argument}) ||
               fail(QStringLiteral("数据管理工具[%1]无法启动").arg(tool));
    // A QProcess kills its running child when destroyed, so this object must live until the tool
    // has ended. The wait below has no time limit and blocks the calling thread.
    QProcess process;
    process.start(tool, {argument});
    if (!process.waitForStarted())
        return fail(
            QStringLiteral("数据管理工具[%1]无法启动：%2").arg(tool, process.errorString()));
    // The caller waits for the backup: the device must not go before the data is safe.
    process.waitForFinished(-1);
    // The exit code has a meaning only after a normal exit, so a crash is tested for separately.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("数据管理工具结束，退出码：%1").arg(process.exitCode()));
    return true;
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

long long SendParamsToMainFrame(unsigned code, QString& params)
{
    // A fresh id for each call keeps its reply apart from those of other calls in the shared user
    // bag.
    const QString id = NewGuidText();
    params = SetFuncParamsValue(params, QString::fromLatin1(InnerMsgParamUUID), id);
    QByteArray block = Gbk::encode(params);
    // The terminating zero is appended explicitly so that it counts in the size of the block.
    block.append('\0');

    // The reply comes back through this process's user bag: only our own main window counts.
    HWND target = KVRuntime::FindMainFrameWindow();
    if (target != 0 && !KVWin::isLocalWindow(target))
        target = 0;
    long long reply = -1;
    // The reply is fetched right after this call, so the window has to store it in the bag before
    // it answers.
    if (target != 0)
        reply = KVWin::sendCopyData(target, code, block, 0);

    TDataVO* user = KVRuntime::GetUserInfoVO();
    // params is overwritten even when nothing was sent, so the caller's original text does not
    // survive the call. The bag entry is removed after reading, otherwise each call would leave
    // one behind.
    params = user->getStringParameter(id);
    user->delParameter(id);
    params = DelFuncParamsValue(params, QString::fromLatin1(InnerMsgParamUUID));
    return reply;
}
