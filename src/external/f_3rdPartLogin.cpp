/*
 * Signs the operator on to an external system in one of three ways. They share TThirdLogin, which
 * holds the configuration, the account and the taxpayer value, and which asks for an account when
 * none is stored and the system needs one. The desktop way finds or starts a program, then hands
 * over to a login plug-in or to the logon automation. The web way opens the browser or leaves the
 * account in an ini file, and the portal way returns address and script in its message text. The
 * configuration must be filled before the account is looked up, since loginsetting decides whether
 * the operator is asked.
 */
#include "external/f_3rdPartLogin.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "external/f_3rdAccountStore.h"
#include "external/f_3rdLoginHelpers.h"
#include "external/f_3rdPartDialogs.h"
#include "external/f_3rdPartUnit.h"
#include "external/f_LogonSteps.h"
#include "external/f_X11Windows.h"
#include "platform/KVMessageBox.h"
#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptManageDll.h"
#include "settings/f_CryptType.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <sys/inotify.h>
#include <unistd.h>

namespace SignOn {
namespace {

// Returns a reference, so SetUrlOpener can assign to the one instance that OpenUrl tests; an empty
// function means the desktop's browser.
UrlOpener& opener()
{
    static UrlOpener current;
    return current;
}

QString htmlEscape(const QString& text)
{
    // toHtmlEscaped covers <, >, & and the double quote but leaves the apostrophe, which is
    // replaced here so that the result also fits a single-quoted attribute.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// A file only this user reads, removed once a browser had time to open it.
QString writeSingleUseFile(const QString& suffix, const QByteArray& content)
{
    const QString folder = KVPlatform::runtimeSubFolder(QStringLiteral("signon"));
    if (folder.isEmpty())
        return QString();
    // The random name together with NewOnly means an existing file is never reused or overwritten:
    // if the name is taken, open fails and the caller gets an empty path.
    const QString path = folder + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    // The permissions are narrowed while the file is still empty, before any account data is
    // written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write or a failed flush, as on a full disk, removes the file again, so a returned
    // path stands for complete content.
    if (file.write(content) != content.size() || !file.flush()) {
        file.remove();
        return QString();
    }
    return path;
}

// Removes path shortly after a reader first closed it (the browser has read the page), or after
// at most ms when nobody reads it. The short grace lets a browser that opens a file twice (to
// look at it, then to load it) finish.
void removeOnceRead(const QString& path, int ms)
{
    constexpr int GraceMs = 1000;
    QObject* const app = QCoreApplication::instance();
    if (!app) {
        QFile::remove(path);
        return;
    }
    // watch owns everything that belongs to one file: it is the context of both timers and the
    // parent of the notifier. Whichever timer fires first removes the file and deletes watch,
    // which cancels the other.
    auto* watch = new QObject(app);
    const auto remove = [watch, path] {
        QFile::remove(path);
        watch->deleteLater();
    };
    // Set up before inotify, so the early returns below still leave the file to be removed after
    // ms.
    QTimer::singleShot(ms, watch, remove);
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    // Connected before the watch is added, so the descriptor is also closed when adding it fails.
    QObject::connect(watch, &QObject::destroyed, [fd] { ::close(fd); });
    // IN_CLOSE_NOWRITE reports the closing of a descriptor that was opened for reading only, so it
    // marks the end of a read and not the end of the writing.
    if (::inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_CLOSE_NOWRITE) < 0)
        return;
    auto* notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, watch);
    QObject::connect(notifier, &QSocketNotifier::activated, watch, [notifier, watch, remove] {
        // The event is not read from the descriptor, which therefore stays readable; left enabled,
        // the notifier would fire again and again and start a new timer each time.
        notifier->setEnabled(false);
        QTimer::singleShot(GraceMs, watch, remove);
    });
}

} // namespace

void SetUrlOpener(UrlOpener replacement)
{
    opener() = std::move(replacement);
}

bool OpenUrl(const QString& url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

bool IsPortalProgram(const QString& programPath)
{
    // Just the last path component counts, in any case: "/opt/a/KVPortalNew" matches,
    // "/opt/kvportalnew/run" does not.
    const QString name = QFileInfo(programPath).fileName().toLower();
    return name == QLatin1String("kvportal.exe") || name == QLatin1String("kvportalnew");
}

QString PortalCredentials(const TThirdAccount& account)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the account code is
    // not taken for the password's place.
    return QStringLiteral("CZY_DM=%1;PWD=%2;")
        .arg(EncodeFuncParamValue(account.A3RD_DM), EncodeFuncParamValue(account.A3RD_PWD));
}

QString ReplaceMacro(const QString& text, const QString& name, const QString& value)
{
    return ReplaceText(text, name, value, false);
}

// Escapes a value for a quoted script string, with either kind of quote: a"b<c becomes a\"b\x3Cc.
// The caller supplies the surrounding quotes.
QString ScriptEncode(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\'':
            out += QLatin1String("\\'");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        // Written as hex escapes so that a value containing "</script>" cannot end the script
        // element that surrounds it.
        case '<':
            out += QLatin1String("\\x3C");
            break;
        case '>':
            out += QLatin1String("\\x3E");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

// The form is submitted by the body's onload, so no click is needed. Names, values and the address
// are escaped for double-quoted attributes. The page declares UTF-8, so the caller has to store it
// in that encoding.
QString AutoPostPage(const QString& url, const QList<QPair<QString, QString>>& fields)
{
    QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                  "<body onload=\"document.forms[0].submit()\">"
                                  "<form method=\"post\" action=\"") +
                   htmlEscape(url) + QStringLiteral("\">");
    for (const auto& [name, value] : fields)
        page += QStringLiteral("<input type=\"hidden\" name=\"") + htmlEscape(name) +
                QStringLiteral("\" value=\"") + htmlEscape(value) + QStringLiteral("\">");
    return page + QStringLiteral("</form></body></html>");
}

} // namespace SignOn

namespace {

// Asks an open program of the suite to show itself.
constexpr UINT OpenProgramMessage = 5120;

QString operatorCode()
{
    return KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"));
}

bool hasDrive(const QString& path)
{
    // A drive such as "C:/app" counts as absolute too, although QFileInfo does not see it so on
    // this platform; the size test guards the index.
    return QFileInfo(path).isAbsolute() || (path.size() > 1 && path[1] == QLatin1Char(':'));
}

QString localPath(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A path inside the installation, with links resolved; empty for anything else.
QString insideInstallation(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist. Because links are resolved before
    // the test, a link inside the folder that points outside is refused, and the caller loads the
    // very path that was tested.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && KVPaths::isInside(canonical, AppFolder()) ? canonical
                                                                             : QString();
}

} // namespace

// Only a reference to m_ownConfig is bound here, before that member is constructed; the other
// constructor must therefore not read the configuration in its initializer list.
TThirdLogin::TThirdLogin(const QString& appCode) : TThirdLogin(appCode, m_ownConfig) {}

TThirdLogin::TThirdLogin(const QString& appCode, T3rdPartConfig& borrowed)
    : m_appCode(appCode), m_config(borrowed)
{
    m_taxpayer = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
}

bool TThirdLogin::Login(QString&)
{
    // The base knows no way to sign on; each derived class brings its own.
    return false;
}

bool TThirdLogin::LoadConfig(QString& message)
{
    // Fills whatever m_config refers to, the object's own configuration or a borrowed one.
    // TKVWebThirdAppLogin does not call it and uses the caller's configuration as it was handed
    // over.
    return m_config.LoadByAppCode(m_appCode, message);
}

int TThirdLogin::LoadUserMapping()
{
    QString error;
    // The error text is dropped here; callers see a failed query only as -1.
    return AccountStore::LoadUserMapping(operatorCode(), m_appCode, m_taxpayer, m_account, error);
}

bool TThirdLogin::SaveUserMapping()
{
    // The keys are set on a copy, so the row is stored under the current operator and this system
    // whatever the dialog left in m_account.
    TThirdAccount row = m_account;
    row.CZY_DM = operatorCode();
    row.XT_DM = m_appCode;
    QString error;
    return AccountStore::EnsureTable(error) && AccountStore::UpsertAccount(row, m_taxpayer, error);
}

bool TThirdLogin::AskAndSaveAccount(const QString& presetCode)
{
    // The former account is discarded before the question, so after a cancelled dialog m_account
    // no longer holds what was loaded earlier.
    m_account = TThirdAccount();
    m_account.CZY_DM = operatorCode();
    m_account.XT_DM = m_appCode;
    m_account.A3RD_DM = presetCode;
    m_account.A3RD_MC = presetCode;
    // The splash of the sign-on would cover the question.
    CloseSplashStatus();
    return AskThirdPartyUser(0, m_account, false, &m_config) && SaveUserMapping();
}

bool TThirdLogin::EnsureAccount(const QString& presetCode)
{
    // Both 1 and 2 count as a found account, while 0 and -1 lead to the question. When
    // loginsetting is off the result is true even without an account, so the caller may go on with
    // empty fields.
    if (LoadUserMapping() > 0 || !m_config.loginsetting)
        return true;
    return AskAndSaveAccount(presetCode);
}

bool TThirdLogin::GetCAKeyPass(QString& keyPass)
{
    keyPass.clear();
    const QString cryptConfig = CryptType::GetSubAppCryptConfigFile(m_appCode);
    if (cryptConfig.isEmpty())
        return false;
    // The answer replaces params also when the library refuses; it then names no key.
    QString params;
    (void)GetCryptManageDll().GetCryptInfo(cryptConfig, m_config.catype, m_taxpayer, params);
    keyPass = GetFuncParamsValue(params, QStringLiteral("EncKeyPwd"));
    // A certificate file without a password also counts as a key, so true may come with an empty
    // keyPass.
    return !keyPass.isEmpty() ||
           !GetFuncParamsValue(params, QStringLiteral("EncCertFile")).isEmpty();
}

bool TThirdLogin::PluginLogin(const QString& dllPath, const QString& params,
                              const QString& exportName, QString& message)
{
    // Checked before QLibrary sees the file, because loading a library already runs its
    // initialization code.
    const QString file = insideInstallation(dllPath);
    if (file.isEmpty()) {
        message = QStringLiteral("登录插件[%1]不在安装目录中，已拒绝加载。").arg(dllPath);
        return false;
    }
    QLibrary library(file);
    const auto login =
        reinterpret_cast<SignOn::TPluginLogin>(library.resolve(exportName.toLatin1().constData()));
    if (!login) {
        message = QStringLiteral("无法加载登录插件[%1]。").arg(dllPath);
        return false;
    }
    void* block = nullptr;
    // No message is set when the memory cannot be had; the caller gets only false.
    if (!VundGetMem(block, SignOn::PluginBufferSize))
        return false;
    // The plug-in receives the address of this second pointer. Should it change the pointer, block
    // still names the original memory for clearing and freeing.
    char* buffer = static_cast<char*>(block);
    // Parameters that do not fit the 500 bytes are refused, and the plug-in is then not called.
    bool ok = WriteBufferText(buffer, SignOn::PluginBufferSize, params);
    if (!ok)
        message = QStringLiteral("登录参数超过%1字节，已拒绝。").arg(SignOn::PluginBufferSize);
    else
        ok = login(0, 0, &buffer);
    // The buffer held the account's password, so it is overwritten before it goes back to the
    // allocator, on the refused path too.
    FillBytes(block, 0, SignOn::PluginBufferSize);
    VundFreeMem(block);
    library.unload();
    return ok;
}

// ---- Desktop sign-on ----

namespace {

// The started program opens its input file only after it has been started: the file may go
// once the program holds it as its input, or has ended, or after a few seconds at the most.
void waitUntilOpenedAsInput(qint64 processId, const QString& file)
{
    // On Linux this link names the file the process has as its standard input.
    const QString input = QStringLiteral("/proc/%1/fd/0").arg(processId);
    // The link shows a resolved path, so the wanted path must be resolved as well or the two would
    // never compare equal.
    const QString wanted = QFileInfo(file).canonicalFilePath();
    // The calling thread is blocked meanwhile, checking about every 10 ms for at most 5 seconds.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        if (!QFileInfo::exists(QStringLiteral("/proc/%1").arg(processId)) ||
            QFileInfo(input).symLinkTarget() == wanted)
            return;
        QThread::msleep(10);
    }
}

} // namespace

bool TThirdAppLogin::StartProgram(const QString& program, const QString& workFolder, bool portal,
                                  QString& message)
{
    QProcess process;
    process.setProgram(program);
    // Splits at spaces but keeps quoted parts together: -a "b c" gives the two arguments -a and b
    // c.
    process.setArguments(QProcess::splitCommand(m_config.runparams));
    process.setWorkingDirectory(workFolder);
    QString credentials;
    if (portal) {
        // The account reaches the portal on its standard input, never in its command line.
        credentials = SignOn::writeSingleUseFile(
            QStringLiteral(".in"),
            (SignOn::PortalCredentials(m_account) + QLatin1Char('\n')).toUtf8());
        if (credentials.isEmpty()) {
            message = QStringLiteral("无法传递登录信息。");
            return false;
        }
        process.setStandardInputFile(credentials);
    }
    // The id is stored in m_processId, where Login later picks it up for the logon automation.
    const bool started = process.startDetached(&m_processId);
    if (!credentials.isEmpty()) {
        if (started)
            waitUntilOpenedAsInput(m_processId, credentials);
        // Runs after a failed start too, so the credentials do not stay on disk. A program that
        // already holds the file open can still read it after the removal.
        QFile::remove(credentials);
    }
    if (!started) {
        message =
            QStringLiteral("启动系统[%1]失败：%2").arg(m_config.apppartname, process.errorString());
        return false;
    }
    return true;
}

// Order matters here: an open main window ends the sign-on early, then paths are resolved, a
// running process is looked for, the account is obtained, and only then is a program started. A
// false result with an empty message means there is nothing left to tell the operator, not
// necessarily that something failed.
bool TThirdAppLogin::Login(QString& message)
{
    if (!LoadConfig(message))
        return false;
    Automation::IWindowSystem& windows = Automation::DesktopWindows();
    const bool portal = SignOn::IsPortalProgram(m_config.entrypath);
    // A known main window of the program already open (the suite's own programs register
    // theirs): it is told to come forward and nothing is started.
    for (int i = 0; i < m_config.TagWndCount(); ++i) {
        const auto [caption, className] = m_config.GetTagWnd(i);
        if (const HWND window = KVWin::findWindow(className, caption)) {
            KVWin::postMessage(window, OpenProgramMessage, 0, 0);
            return false;
        }
    }
    QString program = localPath(m_config.entrypath);
    QString workFolder = localPath(m_config.startpath);
    // With absolutepath, a program without root or drive is placed under apppath: "bin/a" with
    // apppath "/opt/x" becomes "/opt/x/bin/a". Otherwise program and work folder are both relative
    // to the sub-application's folder, and an empty work folder stays empty.
    if (m_config.absolutepath) {
        if (!hasDrive(program))
            program = PutPathEnd(localPath(m_config.apppath)) + program;
    } else {
        const QString base = SubApps::GetSubAppPath(m_appCode);
        program = base + program;
        if (!workFolder.isEmpty())
            workFolder = base + workFolder;
    }
    m_processId = Automation::FindRunningProgram(program);
    // Kept separately because StartProgram overwrites m_processId, and the automation must still
    // know which case it was.
    const bool alreadyRunning = m_processId != 0;
    if (alreadyRunning)
        if (const auto w = Automation::FindProcessMainWindow(windows, m_processId))
            windows.bringToFront(w);
    // With the company's key the system signs on by its key: no account is asked for.
    QString keyPass;
    const bool hasCaKey = GetCAKeyPass(keyPass);
    // The mapping is loaded first in the condition, so m_account is filled even when a key makes
    // the question unnecessary. Only a count of 0 leads to the question; a failed query, -1, goes
    // on without it.
    if (LoadUserMapping() == 0 && m_config.loginsetting && !hasCaKey && !AskAndSaveAccount())
        return false;
    if (!alreadyRunning) {
        if (!QFileInfo(program).isFile()) {
            // Said here, with what to do about it; the reason is not handed back as well, or
            // the caller would say it a second time.
            const QString& name = m_config.apppartname;
            KVMessageBox::information(
                QStringLiteral("启动系统[") + name + QStringLiteral("]失败，可能有以下原因：") +
                QStringLiteral("\r\n1、如果[") + name +
                QStringLiteral("]未安装，请先安装后再次启动；") +
                QStringLiteral("\r\n2、程序启动路径不存在，请在系统设置检查中重新设置。"));
            return false;
        }
        // Another program finds the suite's modules on its search path; a started portal has
        // its own.
        if (!portal)
            AddToEnvPath(GetModulesPath());
        // A child process inherits the environment as it is at its start, so the module path is
        // needed only around this call and is taken out again before the result is looked at.
        const bool started = StartProgram(
            program, portal ? workFolder : localPath(m_config.apppath), portal, message);
        if (!portal)
            RemoveFromEnvPath(GetModulesPath());
        if (!started)
            return false;
        // With a plug-in configured, its result is the result of the sign-on and the logon
        // automation below is not started. A program that was already running skips this block and
        // can only go on to the automation.
        if (!m_config.otherdll.isEmpty() && !m_config.otherfunc.isEmpty()) {
            QString params;
            if (!m_config.catype.isEmpty() && hasCaKey) {
                params = SetFuncParamsValue(params, QStringLiteral("catype"), m_config.catype);
                params = SetFuncParamsValue(params, QStringLiteral("keypass"), keyPass);
            }
            params = SetFuncParamsValue(params, QStringLiteral("username"), m_account.A3RD_DM);
            params = SetFuncParamsValue(params, QStringLiteral("password"), m_account.A3RD_PWD);
            QString dll = localPath(m_config.otherdll);
            // A path that is not a file as it stands is tried below the sub-application's folder;
            // PluginLogin still refuses it when it lies outside the installation.
            if (!QFileInfo(dll).isFile())
                dll = SubApps::GetSubAppPath(m_appCode) + dll;
            return PluginLogin(dll, params, m_config.otherfunc, message);
        }
    }
    // Reached by a program that was already running or that has no plug-in. The step object is
    // handed over with its ownership, and the process set limits it to the one process found or
    // started above.
    if (m_config.loginsetting)
        Automation::TExcuteLogonStep::Start(std::make_unique<Automation::TExcuteLogonStep>(
            windows, m_config, alreadyRunning, m_account, QSet<qint64>{m_processId}));
    return true;
}

// ---- Web sign-on ----

bool TWebThirdAppLogin::Login(QString& message)
{
    if (!LoadConfig(message))
        return false;
    QString keyPass;
    const bool hasCaKey = GetCAKeyPass(keyPass);
    if (!EnsureAccount())
        return false;
    // Tells the caller, through continueFlag, that the sign-on is not finished here: without the
    // browser, the sub-application still has to open with the data written below.
    m_continue = !m_config.bybrowser;
    if (m_config.bybrowser)
        return OpenWebLogin(m_account.A3RD_DM, m_account.A3RD_PWD, message);
    if (!WriteSubAppLogin(m_account.A3RD_DM, m_account.A3RD_PWD, hasCaKey)) {
        message = QStringLiteral("无法写入子系统登录信息。");
        return false;
    }
    return true;
}

bool TWebThirdAppLogin::WriteSubAppLogin(const QString& user, const QString& password, bool useCa)
{
    // The sub-application reads these back; the scrambling only hides them from a casual look.
    const QString file = SubApps::GetSubAppPath(m_appCode) + QStringLiteral("UserConfig.ini");
    const QString section = QStringLiteral("3rdlogin");
    // The three writes stop at the first failure, so a false result can leave the earlier values
    // already changed in the file.
    return KVRuntime::WriteIniValueString(file, section, QStringLiteral("username"),
                                          ScrambleLoginText(user)) &&
           KVRuntime::WriteIniValueString(file, section, QStringLiteral("userpass"),
                                          ScrambleLoginText(password)) &&
           KVRuntime::WriteIniValueString(file, section, QStringLiteral("useca"),
                                          useCa ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TWebThirdAppLogin::OpenWebLogin(const QString& user, const QString& password, QString& message)
{
    const QString entry = m_config.entrypath;
    // Two ways to the browser: with absolutepath a local page posts the account straight to the
    // entry address; otherwise a session is fetched first and the account travels encrypted in the
    // address.
    if (m_config.absolutepath) {
        // The account is posted by a page the browser opens, never put into the address.
        const QStringList names = m_config.runparams.split(QLatin1Char(','));
        // runparams names the form fields, account first and password second. "uid,pw" posts both,
        // "uid" only the account and ",pw" only the password, since value() gives an empty string
        // for a missing entry.
        QList<QPair<QString, QString>> fields;
        if (!names.value(0).trimmed().isEmpty())
            fields << qMakePair(names.value(0).trimmed(), user);
        if (!names.value(1).trimmed().isEmpty())
            fields << qMakePair(names.value(1).trimmed(), password);
        const QString page = SignOn::writeSingleUseFile(
            QStringLiteral(".html"), SignOn::AutoPostPage(entry, fields).toUtf8());
        if (page.isEmpty()) {
            message = QStringLiteral("无法打开登录页面。");
            return false;
        }
        // The page contains the password, so it goes about a second after it was first read, or
        // after 120 seconds if nobody opens it.
        SignOn::removeOnceRead(page, 120'000);
        return SignOn::OpenUrl(QUrl::fromLocalFile(page).toString());
    }
    TLoginSession session;
    QString error;
    if (!GetLoginSession(entry, session, error, ReadIEProxy(entry))) {
        // The start of the error text tells a server that answered without the expected data from
        // one that could not be reached; rewording that text in GetLoginSession would change the
        // hint shown here.
        message = (error.startsWith(QStringLiteral("服务器没有返回"))
                       ? QStringLiteral("登录失败，请检查网站设置是否正确。")
                       : QStringLiteral("网站无法连接，请检查网站设置是否正确。")) +
                  QStringLiteral("\r\n") + error;
        return false;
    }
    // The account is encrypted with the secret key of the session just fetched, so a new session
    // is needed for each sign-on.
    const auto loginStr = DesEncryptHex(
        (QStringLiteral("userid=") + user + QStringLiteral("&&password=") + password).toUtf8(),
        session.secretKey.toUtf8());
    if (!loginStr) {
        message = QStringLiteral("登录失败，请检查网站设置是否正确。");
        return false;
    }
    // An entry address that already has a query is continued with &, any other starts one with ?.
    const QString separator = entry.contains(QLatin1Char('?')) ? QStringLiteral("&loginStr=")
                                                               : QStringLiteral("?loginStr=");
    return SignOn::OpenUrl(entry + separator + *loginStr);
}

// ---- Web sign-on inside the portal ----

TKVWebThirdAppLogin::TKVWebThirdAppLogin(const QString& appCode, T3rdPartConfig& config)
    : TThirdLogin(appCode, config)
{
}

bool TKVWebThirdAppLogin::Login(QString& message)
{
    // Emptied first so that a second call on the same object does not go on with the account of
    // the previous one. The taxpayer value is offered as the preset code if the operator has to be
    // asked.
    m_account = TThirdAccount();
    if (!EnsureAccount(m_taxpayer))
        return false;
    // Encodes reserved characters so that a value cannot break up the address: a&b becomes a%26b.
    // The percent sign is encoded too, so a user name containing "%password%" is not replaced in
    // the next step.
    const auto encoded = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QString appPath = Get3rdAppPath(m_appCode);
    appPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Fills the macros of an address. The application path goes in unencoded, so its slashes
    // remain separators.
    const auto inUrl = [&](QString text, bool withPath) {
        text = SignOn::ReplaceMacro(text, QStringLiteral("%username%"), encoded(m_account.A3RD_DM));
        text =
            SignOn::ReplaceMacro(text, QStringLiteral("%password%"), encoded(m_account.A3RD_PWD));
        return withPath ? SignOn::ReplaceMacro(text, QStringLiteral("%subAppPath%"), appPath)
                        : text;
    };
    QString url = inUrl(m_config.entrypath, true);
    QString script;
    // The account's dlfs selects which action, script and address are used. Script values go
    // through ScriptEncode and address values through percent-encoding, because the two places
    // need different escapes.
    if (m_config.HasWebLoginActions()) {
        const TWebLoginAction& actions = m_config.webLoginAction;
        const QString mode = m_account.dlfs;
        const QString action = inUrl(actions.GetAction(mode), false);
        script = SignOn::ReplaceMacro(actions.GetScript(mode), QStringLiteral("%username%"),
                                      SignOn::ScriptEncode(m_account.A3RD_DM));
        script = SignOn::ReplaceMacro(script, QStringLiteral("%password%"),
                                      SignOn::ScriptEncode(m_account.A3RD_PWD));
        const QString actionUrl = inUrl(actions.GetUrl(mode), true);
        // An address belonging to the mode replaces the entry address, an empty one keeps it; the
        // action text is appended directly in both cases, so it must bring its own separator.
        url = (actionUrl.isEmpty() ? url : actionUrl) + action;
    }
    QString answer =
        SetFuncParamsValue(QString(), QStringLiteral("webmode"), QString::number(m_config.webmode));
    answer = SetFuncParamsValue(answer, QStringLiteral("appcaption"), m_config.apppartname);
    answer = SetFuncParamsValue(answer, QStringLiteral("url"), url);
    answer = SetFuncParamsValue(answer, QStringLiteral("script"), script);
    // On success message carries the answer and not an error text, password included, so a caller
    // must not show or log it.
    message = answer;
    return true;
}
