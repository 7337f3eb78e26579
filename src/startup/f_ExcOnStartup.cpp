/*
 * Walks the folders in the main frame's sub-application list and, for one run occasion, starts the
 * programs and opens the documents their start-up files name. Each folder's entries are read
 * afresh into a TStartupConfig, then each entry passes the frame, edition, occasion, device and
 * location checks before it is launched. Programs run detached, on the async pool or with a
 * bounded wait, and a successful start is recorded in the folder's run-once file, which later
 * walks consult. Errors are logged per entry and per folder, so that the walk goes on.
 */
#include "startup/f_ExcOnStartup.h"

#include "core/KVLockedHook.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "platform/KVProcess.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "startup/f_AsyncExecProcess.h"
#include "startup/f_DataToolHandOver.h"
#include "startup/f_NewDifference.h"
#include "startup/f_PortableDevice.h"
#include "startup/f_SpawnDetached.h"
#include "startup/f_pubfuncs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <exception>

#include <sys/stat.h>

namespace {

// 30 * 60 * 1000 = 1,800,000 ms, half an hour.
constexpr int kDefaultWaitTimeoutMs = 30 * 60 * 1000;
int g_waitTimeoutMs = kDefaultWaitTimeoutMs;

KVLockedHook<StartupDocumentOpener> g_opener;

const QString kRunOnceKey = QStringLiteral("excTag");

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString childText(const QDomElement& entry, const char* name)
{
    return entry.firstChildElement(QLatin1String(name)).text().trimmed();
}

// A missing child element reads as empty text. The three flags then become true, because
// StartupBool takes empty text as true, while a missing or non-numeric run occasion becomes 0.
TAppExtInfo readEntry(const QDomElement& element)
{
    // Entity references left in the texts after parsing are replaced once more.
    auto text = [&](const char* name) {
        return XmlUnescape(childText(element, name)).left(AppExtTextLimit);
    };
    TAppExtInfo entry;
    entry.name = text("appname");
    entry.entryPath = text("entrypath");
    entry.runParams = text("runparams");
    entry.alwaysExc = StartupBool(childText(element, "alwaysexc"));
    entry.waitForSingle = StartupBool(childText(element, "waitforsingle"));
    entry.isExe = entry.entryPath.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
    bool isNumber = false;
    const int occasion = childText(element, "exerunoccasion").toInt(&isNumber);
    entry.runOccasion = isNumber ? occasion : 0;
    entry.runOnQdk = StartupBool(childText(element, "runonqdk"));
    // The frame codes are not cut to AppExtTextLimit as the other texts are; a cut could drop
    // codes from the end of the list and shut out their frames.
    entry.frameCodes = XmlUnescape(childText(element, "framecode"));
    return entry;
}

QString nowText()
{
    return KVRuntime::ChinaNow().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The entry path with its macros replaced, relative to the folder of its start-up file.
QString configuredEntryPath(const TAppExtInfo& entry, const QString& folder)
{
    QString path = entry.entryPath;
    path.replace(QLatin1String("%KVPath%"), KVRuntime::GetAppPath());
    path.replace(QLatin1String("%SysQuenzorPath%"), GetQuenZorSysDir());
    return KVPaths::toLocalForm(path, folder);
}

// The file that stands for the entry here: "Name.exe" is the program "Name".
QString localEntryFile(const TAppExtInfo& entry, const QString& configured)
{
    const QString file = entry.isExe ? KVPaths::programFileName(configured) : configured;
    return KVPaths::resolveCaseInsensitive(file);
}

// An entry without frame codes runs in every frame. The comma added to both sides keeps a code
// from matching the beginning of a longer one: in "A01,A02" the code "A02" is found as "A02,", but
// "A0" is not, since "A0," does not occur.
bool frameAllows(const TAppExtInfo& entry, const QString& frameCode)
{
    if (entry.frameCodes.isEmpty())
        return true;
    return (entry.frameCodes + u',').contains(frameCode + u',');
}

// The conditions of one walk, read once in DoExcAppOnStartup so that all folders and entries are
// judged by the same values.
struct TWalk
{
    int occasion = 0;
    bool onPortableDevice = false;
    QString frameCode;
    QString editionCode;
};

// Returns as soon as the process has been started, with the program's own folder as its working
// directory. True says nothing about how the program ends.
bool startDetached(const QString& file, const QStringList& arguments)
{
    QString error;
    if (!CheckProgramFile(file, &error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("RunDetached: ") + error);
        return false;
    }
    if (!SpawnDetached(file, arguments, QFileInfo(file).absolutePath(), &error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("RunDetached: ") + error);
        return false;
    }
    return true;
}

// Starts on the async pool, so the caller does not wait for the process to be created.
void startDetachedAsync(const QString& file, const QStringList& arguments,
                        std::function<void()> onStarted)
{
    (void)AsyncCall([file, arguments, onStarted = std::move(onStarted)] {
        // The callback runs on the worker thread and only after a successful start, so what it
        // captures must be owned by value.
        if (startDetached(file, arguments) && onStarted)
            onStarted();
    });
}

void markLaunched(const QString& folder, const QString& name)
{
    if (!MarkStartupAppDone(folder, name, QStringLiteral("1")))
        KVRuntime::WriteDebugLog(QStringLiteral("StartUp: run mark of [%1] not saved in %2")
                                     .arg(name, StartupRunOnceFile(folder)));
}

// The run mark is read only for entries that are not alwaysExc, but it is written after every
// successful start. A program that could not be started gets no mark and is tried again at the
// next matching walk.
void launchProgram(const TAppExtInfo& entry, const QString& file, QStringList arguments,
                   const QString& folder, int occasion)
{
    if (!entry.alwaysExc && IsStartupAppDone(folder, entry.name)) {
        KVRuntime::WriteDebugLog(QStringLiteral("StartUp: [%1] already ran").arg(entry.name));
        return;
    }
    // Arguments prepared by runEntry come first, followed by the configured ones. splitCommand
    // respects double quotes, so -a "b c" gives the two arguments -a and b c.
    arguments += QProcess::splitCommand(entry.runParams);
    if (entry.waitForSingle) {
        const TLaunchResult result = LaunchAndWait(file, arguments);
        // A program that outlasted the wait was still started, so it is marked as well; the exit
        // code plays no part.
        if (result.started)
            markLaunched(folder, entry.name);
        return;
    }
    // At this occasion even the creation of the process is left to the pool. The folder and name
    // are copied into the callback because the references end with this call, possibly before the
    // worker runs.
    if (occasion == OccasionStartup) {
        const QString name = entry.name;
        startDetachedAsync(file, arguments, [folder, name] { markLaunched(folder, name); });
    } else if (startDetached(file, arguments)) {
        markLaunched(folder, entry.name);
    }
}

// The entry is taken by value because the steps below adjust it for this walk. Their order
// matters: whatever changes the entry comes before the checks that read it, and the tools' files
// are written only once the entry is certain to be launched or opened.
void runEntry(TAppExtInfo entry, const QString& folder, const TWalk& walk)
{
    if (sameName(entry.name, "ZUZAZazeve")) {
        if (walk.frameCode != u"A01")
            return;
        // Runs before the occasion is compared, so the comparison below sees the entry as the
        // request left it. It is therefore called at every occasion in frame A01, not just the one
        // at which the tool starts.
        PrepareDBBackupEntry(entry, walk.onPortableDevice);
    }
    if (!frameAllows(entry, walk.frameCode)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("aAppInfo.name [%1] framecode [%2] not Allow Run in [%3]. ")
                .arg(entry.name, entry.frameCodes, walk.frameCode));
        return;
    }
    if (sameName(entry.name, "TrmvStartupTool") && walk.editionCode == u"10")
        return;
    // At these two occasions no entry holds up the portal, whatever its file says.
    if (walk.occasion == OccasionAfterUpgrade || walk.occasion == OccasionDeferredLoad)
        entry.waitForSingle = false;
    // The occasion must match exactly. On a portable device the entry must also have runOnQdk set.
    if (entry.runOccasion != walk.occasion || (walk.onPortableDevice && !entry.runOnQdk))
        return;

    const QString configured = configuredEntryPath(entry, folder);
    const QString file = localEntryFile(entry, configured);
    KVRuntime::WriteDebugLog(QStringLiteral("DoExcAppOnStartup Exe: ") + file);
    if (!QFileInfo(file).isFile())
        return;
    // Checked on the resolved path, after macros, relative parts and letter case have been dealt
    // with, so the path that is judged is the one that is launched.
    if (!IsAllowedStartupFile(file, folder)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("StartUp: [%1] refused, %2 lies outside the installation")
                .arg(entry.name, file));
        return;
    }

    QStringList arguments;
    // These entries need something prepared first: the shortcut tool gets the area code as an
    // argument, the other two get a file. The file writers take the configured path, still with
    // its extension, because they derive their file name from it: "Tool.exe" leads to
    // "ToolCfg.ini" or "Tool_Param.ini".
    if (sameName(entry.name, "AppShortcut")) {
        if (walk.onPortableDevice ||
            GetFuncParamsValue(entry.runParams, QStringLiteral("kvportal30")) == u"0")
            return;
        arguments << QStringLiteral("areacode=") +
                         KVRuntime::GetKVStaticParam(QStringLiteral("areaCode"));
    } else if (sameName(entry.name, "TRMVTransfer")) {
        WriteTransferCfg(configured, walk.onPortableDevice);
    } else if (sameName(entry.name, "RepaireSqliteDB")) {
        WriteRepairDbParams(configured);
    }

    TraceTimeConsume(QStringLiteral("begin shellExcute.. ") + entry.name + QStringLiteral("  "));
    if (entry.isExe) {
        launchProgram(entry, file, arguments, folder, walk.occasion);
    } else if (!IsOpenableDocument(file)) {
        // Documents neither read nor write the run mark, so alwaysExc has no effect on them and
        // they open at every walk that matches their occasion.
        KVRuntime::WriteDebugLog(
            QStringLiteral("StartUp: [%1] refused, %2 is no document").arg(entry.name, file));
    } else {
        const StartupDocumentOpener opener = g_opener.Get();
        const bool opened =
            opener ? opener(file) : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        if (!opened)
            KVRuntime::WriteDebugLog(QStringLiteral("StartUp: %1 could not be opened").arg(file));
    }
    TraceTimeConsume(QStringLiteral("End shellExcute.. ") + entry.name + QStringLiteral("  "));
}

// Loads and runs one folder's entries in file order. When the common file exists but cannot be
// read, loading fails as a whole and the entries already read from the main file are not run
// either.
void runFolder(const QString& folder, const TWalk& walk)
{
    KVRuntime::WriteDebugLog(QStringLiteral("StartUp目录遍历: ") + folder);
    TStartupConfig config;
    QString error;
    if (!config.LoadFromDir(folder, error)) {
        // A folder without start-up programs has no configuration; one that cannot be read
        // leaves its programs unstarted, which someone must be able to find out why.
        if (QFileInfo::exists(KVPaths::withTrailingSlash(folder) +
                              QStringLiteral("Startup/StartupConfig.xml")))
            KVRuntime::WriteDebugLog(QStringLiteral("StartUp: ") + error);
        return;
    }
    // Both paths are made absolute and given a closing slash, so that "/opt/app" and "/opt/app/"
    // count as the same folder. Only the program folder gets the default data tool entry;
    // otherwise each sub-application would add one.
    if (KVPaths::withTrailingSlash(QFileInfo(folder).absoluteFilePath()) ==
        KVPaths::withTrailingSlash(QFileInfo(KVRuntime::GetAppPath()).absoluteFilePath()))
        config.AddDefaultDBBackup();
    for (int i = 0; i < config.Count(); ++i) {
        const TAppExtInfo entry = config.GetItem(i);
        // One broken entry must not keep the others (or other folders) from their occasion.
        try {
            runEntry(entry, folder, walk);
        } catch (const std::exception& e) {
            KVRuntime::WriteDebugLog(QStringLiteral("DoExcAppOnStartup [%1]: %2")
                                         .arg(entry.name, QString::fromLocal8Bit(e.what())));
        }
    }
}

} // namespace

// Only "false" and numbers equal to zero give false. So " FALSE " and "0" are false, while "2",
// "no" and empty text are true.
bool StartupBool(const QString& text)
{
    const QString value = text.trimmed();
    if (value.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const long long number = value.toLongLong(&isNumber);
    return !isNumber || number != 0;
}

// Example: a,"b c",,d gives the four items a, b c, an empty one and d. Empty or blank text gives
// no items at all, and a leading comma gives an empty first item.
QStringList SplitDelimitedList(const QString& text)
{
    QStringList items;
    const auto isBlank = [](QChar c) { return c.unicode() <= u' '; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    // At the top of each round i stands on a character that is not blank. If it is a comma, the
    // item stays empty and the comma is consumed below, so every round moves forward and the loop
    // ends.
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    // A doubled quote adds one quote and the item goes on: "a""b" yields a"b. A
                    // single quote closes the item, and a missing closing quote lets it run to the
                    // end of the text.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != u',' && !isBlank(text[i]))
                item += text[i++];
        }
        items << item;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == u',') {
            ++i;
            // A comma at the very end stands for one more, empty item.
            if (i == n)
                items << QString();
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

// The main file is required. The common file may be absent, but once present it must load too.
// After a failure the list may hold the entries of the first file, so callers should use it only
// when the result is true.
bool TStartupConfig::LoadFromDir(const QString& folder, QString& error)
{
    m_items.clear();
    const QString startup = KVPaths::withTrailingSlash(folder) + QStringLiteral("Startup/");
    if (!LoadXmlFile(startup + QStringLiteral("StartupConfig.xml"), error))
        return false;
    const QString common = startup + QStringLiteral("StartupConfig_Common.xml");
    return QFileInfo::exists(common) ? LoadXmlFile(common, error) : true;
}

bool TStartupConfig::LoadXmlFile(const QString& file, QString& error)
{
    if (!QFileInfo::exists(file)) {
        error = QStringLiteral("配置文件[%1]不存在。").arg(file);
        return false;
    }
    QDomDocument doc;
    QString parseError;
    // The leading :: picks the free XML loader; without it the name would find this member
    // function.
    if (!::LoadXmlFile(file, doc, parseError)) {
        error = QStringLiteral("解析文件") + file + QStringLiteral("出错：") + parseError;
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.isNull()) {
        error = QStringLiteral("配置文件格式不正确。");
        return false;
    }
    // Every child of the root becomes an entry, whatever its tag name. Entries are appended, so a
    // second file adds to the first and duplicates of a name are kept.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        m_items.push_back(readEntry(e));
    return true;
}

// The comparison ignores case and the first match wins. When nothing matches, the caller's entry
// is left untouched.
bool TStartupConfig::FindApp(const QString& name, TAppExtInfo& entry) const
{
    for (const TAppExtInfo& item : m_items) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0) {
            entry = item;
            return true;
        }
    }
    return false;
}

// Call this after loading, since LoadFromDir empties the list and the check for an existing entry
// needs what was read. The entry is alwaysExc, so an earlier run mark does not hold it back.
void TStartupConfig::AddDefaultDBBackup()
{
    TAppExtInfo existing;
    if (FindApp(QStringLiteral("ZUZAZazeve"), existing))
        return;
    AddApp({.name = QStringLiteral("ZUZAZazeve"),
            .entryPath = QStringLiteral("KVDataMgrTools.exe"),
            .runParams = QString(),
            .alwaysExc = true,
            .waitForSingle = false,
            .isExe = true,
            .runOccasion = OccasionDataTool,
            .runOnQdk = false,
            .frameCodes = QString()});
}

QString StartupRunOnceFile(const QString& folder)
{
    return KVPaths::withTrailingSlash(folder) + QStringLiteral("Startup/appexc.ini");
}

// A missing file, section or key reads as "0", which means not yet run.
bool IsStartupAppDone(const QString& folder, const QString& name)
{
    return IniFile::read(StartupRunOnceFile(folder), name, kRunOnceKey, QStringLiteral("0"))
               .trimmed() == u"1";
}

// The folder is created first so that the file can be saved there. The steps are chained: if
// either value cannot be set, nothing is saved and the result is false.
bool MarkStartupAppDone(const QString& folder, const QString& name, const QString& tag)
{
    const QString file = StartupRunOnceFile(folder);
    QDir().mkpath(QFileInfo(file).path());
    IniFile ini(file);
    return ini.writeString(name, kRunOnceKey, tag) &&
           ini.writeString(name, QStringLiteral("excTime"), nowText()) && ini.save();
}

// Call this directly after the failing call, since later calls may change errno. It is copied
// first for the same reason, before any string is built. ENOENT on Linux, for example, gives "[2]"
// followed by the system's message.
QString GetLastErrorText()
{
    const int code = errno;
    return QStringLiteral("[%1]%2").arg(code).arg(QString::fromLocal8Bit(std::strerror(code)));
}

void SetStartupWaitTimeout(int milliseconds)
{
    g_waitTimeoutMs = milliseconds > 0 ? milliseconds : kDefaultWaitTimeoutMs;
}

int StartupWaitTimeout()
{
    return g_waitTimeoutMs;
}

// When the file check fails, the result keeps its defaults: not started, not timed out, exit code
// -1. After a timeout, started stays true, so callers that need the exit code must look at
// timedOut as well.
TLaunchResult LaunchAndWait(const QString& file, const QStringList& arguments)
{
    TLaunchResult result;
    QString error;
    if (!CheckProgramFile(file, &error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("RunAndWait: ") + error);
        return result;
    }
    const KVProcess::Outcome outcome = KVProcess::RunAndWait(file, arguments, g_waitTimeoutMs);
    if (!outcome.started)
        KVRuntime::WriteDebugLog(
            QStringLiteral("RunAndWait: %1 not started: %2").arg(file, outcome.error));
    else if (outcome.timedOut)
        KVRuntime::WriteDebugLog(QStringLiteral("RunAndWait: stopped waiting for %1 after %2 ms")
                                     .arg(file)
                                     .arg(g_waitTimeoutMs));
    result.started = outcome.started;
    result.timedOut = outcome.timedOut;
    result.exitCode = outcome.exitCode;
    return result;
}

int RunAndWait(const QString& file, const QString& parameters)
{
    const TLaunchResult result = LaunchAndWait(file, QProcess::splitCommand(parameters));
    return result.started && !result.timedOut ? result.exitCode : -1;
}

// The command line is split into arguments here, so shell characters such as | or > reach the
// program as plain text.
int RunDetached(const QString& params)
{
    return startDetached(
               GetFuncParamsValue(params, QStringLiteral("FilePath")),
               QProcess::splitCommand(GetFuncParamsValue(params, QStringLiteral("CmdLine"))))
               ? 1
               : -1;
}

// The parameter string is taken apart on the calling thread; only the file check, the start and
// the callback run on the pool.
void RunDetachedAsync(const QString& params, std::function<void()> onStarted)
{
    startDetachedAsync(
        GetFuncParamsValue(params, QStringLiteral("FilePath")),
        QProcess::splitCommand(GetFuncParamsValue(params, QStringLiteral("CmdLine"))),
        std::move(onStarted));
}

void SetStartupDocumentOpener(StartupDocumentOpener opener)
{
    g_opener.Set(std::move(opener));
}

// Lying inside one of the three places is enough. The folder must be the one whose start-up file
// lists the entry, so one sub-application's list does not open up another's folder.
bool IsAllowedStartupFile(const QString& file, const QString& folder)
{
    return KVPaths::isInside(file, KVPaths::installRoot()) || KVPaths::isInside(file, folder) ||
           KVPaths::isInside(file, GetQuenZorSysDir());
}

bool IsOpenableDocument(const QString& file)
{
    static const QStringList runnable{
        QStringLiteral("bat"), QStringLiteral("cmd"),     QStringLiteral("com"),
        QStringLiteral("exe"), QStringLiteral("msi"),     QStringLiteral("scr"),
        QStringLiteral("pif"), QStringLiteral("lnk"),     QStringLiteral("vbs"),
        QStringLiteral("vbe"), QStringLiteral("js"),      QStringLiteral("jse"),
        QStringLiteral("wsf"), QStringLiteral("wsh"),     QStringLiteral("ps1"),
        QStringLiteral("hta"), QStringLiteral("cpl"),     QStringLiteral("reg"),
        QStringLiteral("jar"), QStringLiteral("sh"),      QStringLiteral("py"),
        QStringLiteral("pl"),  QStringLiteral("desktop"), QStringLiteral("appimage"),
        QStringLiteral("run"), QStringLiteral("bin")};
    struct stat st
    {
    };
    // lstat looks at the link itself, so a symbolic link is refused even when its target is a
    // plain document. A file that cannot be examined or has an execute bit for owner, group or
    // others is refused too.
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return false;
    // Only the last suffix counts, in lower case: "notes.txt.SH" is refused as sh, while
    // "guide.PDF" passes.
    return !runnable.contains(QFileInfo(file).suffix().toLower());
}

// The calling thread walks the folders in list order, so an entry that waits delays those after
// it.
void DoExcAppOnStartup(int occasion)
{
    TWalk walk;
    walk.occasion = occasion;
    walk.onPortableDevice = IsRunningFromDevice();
    walk.frameCode = KVRuntime::gsFrameAppCode();
    walk.editionCode = KVRuntime::gsAppVerTypeCode();
    const QString programFolder = KVRuntime::GetAppPath();
    const QStringList items =
        SplitDelimitedList(KVRuntime::GetMainFrameDataVO()->getStringParameter(
            QStringLiteral("VOVI_ALLSubAppPathLst")));
    // An empty item stands for the program folder, so the list ",Sub" visits that folder first and
    // then Sub below it. An entirely empty list visits no folder, not even the program folder.
    for (const QString& item : items) {
        const QString folder =
            item.isEmpty() ? programFolder
                           : KVPaths::withTrailingSlash(KVPaths::toLocalForm(item, programFolder));
        try {
            // Catches what fails outside the single entries, such as loading the configuration, so
            // that the remaining folders still get their turn.
            runFolder(folder, walk);
        } catch (const std::exception& e) {
            KVRuntime::WriteDebugLog(QStringLiteral("DoExcAppOnStartup [%1]: %2")
                                         .arg(folder, QString::fromLocal8Bit(e.what())));
        }
    }
}
