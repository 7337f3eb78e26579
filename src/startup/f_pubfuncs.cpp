/*
 * Turns the command line into start-up parameters and supplies the text, path, timing and
 * function-state helpers around it. Arguments come from the override list or from Qt, are joined
 * and cut at ";" by SplitStr, pass the name list and the taxpayer id check, and end up in the
 * main-frame bag under "VOVI_" names. The timing trace measures from line to line on one
 * process-wide clock, and its optional process times come from /proc. Separate mutexes guard the
 * argument override, the trace clock and the reading of encrypted files. The visible state of
 * function codes is worked out by the enable state, so a change to that counting affects both.
 */
#include "startup/f_pubfuncs.h"

#include "core/TaxpayerId.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/CipherSettings.h"
#include "foundation/GbkXml.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <unistd.h>

namespace {

QMutex g_argsMutex;
QStringList g_argsOverride;

// The timing trace: the clock restarts with every line.
QMutex g_traceMutex;
QElapsedTimer g_traceClock;

// Readers of encrypted configuration files take turns.
QMutex g_encryptedConfigMutex;

// A restart, or the first line ever, logs 0ms because no earlier line exists to measure from.
// Otherwise the clock is read and restarted in one call, so no time is lost between two lines.
void writeTraceLine(const QString& label, bool restart)
{
    QMutexLocker lock(&g_traceMutex);
    qint64 elapsed = 0;
    if (restart || !g_traceClock.isValid())
        g_traceClock.start();
    else
        elapsed = g_traceClock.restart();
    // Logging while the lock is still held keeps the lines in the order in which their times were
    // taken.
    KVRuntime::WriteDebugLog(label + QString::number(elapsed) + QStringLiteral("ms"));
}

// The process times are read only when they will be shown, so a trace without the debug switch
// does not touch /proc.
QString withProcessTimes(const QString& label, bool withTimes, bool withCreation)
{
    if (!withTimes || !KVRuntime::gsDebug())
        return label;
    return label + u'[' + GetProcessTimesText(withCreation, false) + u']';
}

struct ProcessTimes
{
    QDateTime creation;
    qint64 kernelMs = 0;
    qint64 userMs = 0;
};

// Creation, kernel and user times from /proc; false when they cannot be read.
bool readProcessTimes(ProcessTimes& times)
{
    QFile statFile(QStringLiteral("/proc/self/stat"));
    QFile bootFile(QStringLiteral("/proc/stat"));
    if (!statFile.open(QIODevice::ReadOnly) || !bootFile.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = statFile.readAll();
    // The command name in parentheses may hold blanks; the fields follow its closing one.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    // Skipping two characters passes the parenthesis and the blank, so field n of the stat line
    // sits at index n - 3: 14 at 11, 15 at 12 and 22 at 19. That last index is why at least 20
    // entries are required.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Fields after the name start with the state (field 3): utime 14, stime 15, starttime 22.
    if (fields.size() < 20)
        return false;
    // Stays -1 when no "btime" line is found, which then counts as a failed read.
    qint64 bootSeconds = -1;
    for (const QByteArray& line : bootFile.readAll().split('\n')) {
        if (line.startsWith("btime "))
            bootSeconds = line.mid(6).trimmed().toLongLong();
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    if (bootSeconds < 0 || ticks <= 0)
        return false;
    // Clock ticks become milliseconds: at 100 ticks a second, 250 ticks give 2500. Multiplying
    // before dividing keeps the part below a whole second.
    const auto toMs = [ticks](const QByteArray& v) { return v.toLongLong() * 1000 / ticks; };
    times.userMs = toMs(fields[11]);
    times.kernelMs = toMs(fields[12]);
    // The start time is counted from system boot, so the boot time, given in seconds since the
    // epoch, is added to get a calendar time.
    times.creation = QDateTime::fromMSecsSinceEpoch(bootSeconds * 1000 + toMs(fields[19]));
    return true;
}

// Whole days are cut off because a QTime holds less than 24 hours: 25 hours show as "01:00:00
// 000". The remainder also fits the int of the cast.
QString durationAsTime(qint64 ms)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms % (24LL * 3600 * 1000)))
        .toString(QStringLiteral("hh:mm:ss zzz"));
}

// Index of the first item named exactly `key` (at the start or behind a ";"), -1 when none.
qsizetype findItem(const QString& text, const QString& key)
{
    const QString pattern = key + u'=';
    qsizetype from = 0;
    // A hit inside a longer name is passed over. In "XFoo=1;Foo=2;" the key "Foo" is first seen at
    // 1, behind "X", and is accepted at 7, behind the ";".
    while ((from = text.indexOf(pattern, from)) >= 0) {
        if (from == 0 || text[from - 1] == u';')
            return from;
        ++from;
    }
    return -1;
}

} // namespace

// An override is returned just as it was set, while Qt's own list loses its first entry, the
// program name. A list given to SetCmdLineArguments must therefore not start with a program name.
QStringList CmdLineArguments()
{
    {
        QMutexLocker lock(&g_argsMutex);
        if (!g_argsOverride.isEmpty())
            return g_argsOverride;
    }
    // A plain program that loaded the modules library has no application object to ask.
    QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

void SetCmdLineArguments(const QStringList& arguments)
{
    QMutexLocker lock(&g_argsMutex);
    g_argsOverride = arguments;
}

const QStringList& StartupParamNames()
{
    // A name added here may be set from the command line and also survives KeepStartupParams. If
    // its value is a taxpayer id, it belongs in the id list of IsAcceptedStartupParam too, or its
    // form goes unchecked.
    static const QStringList names = {
        // start-up and single instance
        QStringLiteral("FrameCode"), QStringLiteral("CHKAPPRUN"), QStringLiteral("SyncSvr"),
        // the operator handed over by a restart or a tool (a single-use file of this user)
        QLatin1String(KVRuntime::HandOver::CmdLineKey),
        // automatic login and company selection
        QStringLiteral("TokenPath"), QStringLiteral("Token"), QStringLiteral("NeedSelect"),
        QStringLiteral("CZY_DM"), QStringLiteral("PWD"), QStringLiteral("PwdCrypted"),
        QStringLiteral("User"), QStringLiteral("password"), QStringLiteral("Qysbh"),
        QStringLiteral("traceNsrsbh"), QStringLiteral("SvrQysbh"), QStringLiteral("SvrTraceNsrsbh"),
        // registration and first-use guides of the modules
        QStringLiteral("NSRSBH"), QStringLiteral("NSRMC"), QStringLiteral("DLJG"),
        QStringLiteral("DLJGMC"), QStringLiteral("BSY"), QStringLiteral("BSYMC"),
        QStringLiteral("CheckHZ"), QStringLiteral("RegNsrsbh"),
        QStringLiteral("RegNsrsbhAreadyHZTips"), QStringLiteral("RegMobile"),
        QStringLiteral("RegBsyMC"), QStringLiteral("NeedRegNbglSvr"), QStringLiteral("SyncQdk"),
        // channel and main-window options, the function to open after login
        QStringLiteral("ChannelId"), QStringLiteral("HIDELOGOUT"), QStringLiteral("Appcode"),
        QStringLiteral("funcode"), QStringLiteral("funccode"), QStringLiteral("lookForPath"),
        QStringLiteral("menuPath")};
    return names;
}

bool IsStartupParamName(const QString& name)
{
    return StartupParamNames().contains(name, Qt::CaseInsensitive);
}

// A start-up parameter whose value has its form: a taxpayer id's parameter holds a valid id.
static bool IsAcceptedStartupParam(const QString& name, const QString& value)
{
    // The trace items hold a taxpayer id, or the flag "0" or "1", which has the id's form too.
    static const QStringList taxpayerIds = {
        QStringLiteral("NSRSBH"),      QStringLiteral("Qysbh"),
        QStringLiteral("SvrQysbh"),    QStringLiteral("RegNsrsbh"),
        QStringLiteral("traceNsrsbh"), QStringLiteral("SvrTraceNsrsbh")};
    if (!IsStartupParamName(name))
        return false;
    // An id names companies, keys and files: only the form an edit field takes.
    return value.isEmpty() || !taxpayerIds.contains(name, Qt::CaseInsensitive) ||
           TaxpayerId::IsValid(value);
}

// Unknown names and malformed taxpayer ids both land in `dropped`, by name only, so the values are
// not passed on. "User=x;Foo=1;" returns "User=x;" and drops "Foo". The value is all that follows
// the first "=", and a known bare name is kept with an empty value.
QString KeepStartupParams(const QString& params, QStringList& dropped)
{
    QStringList kept;
    QStringList items;
    SplitStr(params, items, QStringLiteral(";"));
    for (const QString& item : std::as_const(items)) {
        if (item.isEmpty())
            continue;
        const QString name = item.section(u'=', 0, 0);
        if (IsAcceptedStartupParam(name, item.section(u'=', 1)))
            kept << item + u';';
        else
            dropped << name;
    }
    return kept.join(QString());
}

void StoreCmdLineParams(const QString& extra)
{
    // Each argument is closed with ";", so one argument may itself hold several items and `extra`
    // begins a new one. As `extra` comes last, its items win: the argument "User=a" with the extra
    // "User=b" leaves "b".
    QString joined;
    for (const QString& arg : CmdLineArguments())
        joined += arg + u';';
    joined = joined.trimmed() + extra;
    QStringList items;
    SplitStr(joined, items, QStringLiteral(";"));
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    for (const QString& item : items) {
        if (item.isEmpty())
            continue;
        const qsizetype eq = item.indexOf(u'=');
        // An item without "=" is a bare name with an empty value.
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        // Only the known parameters: a command line must not set what the portal keeps in the
        // same bag for itself.
        if (!IsStartupParamName(name)) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("StoreCmdLineParams: [%1] is no start-up parameter, dropped")
                    .arg(name));
            continue;
        }
        if (!IsAcceptedStartupParam(name, value)) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("StoreCmdLineParams: [%1] is no taxpayer id, dropped").arg(name));
            continue;
        }
        // The key keeps the spelling used on the command line, although the name was checked
        // without regard to case.
        bag->setStringParameter(QStringLiteral("VOVI_") + name, value);
    }
}

// Reads the raw arguments, not the bag, so the name list does not apply here. An argument with an
// empty value counts as not carrying the name, and the search goes on to the next one.
QString GetCmdLineParam(const QString& name)
{
    for (const QString& arg : CmdLineArguments()) {
        const QString value = GetFuncParamsValue(arg, name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString GetAppTitle()
{
    QString title;
    // With a micro portal the title comes from that portal's own configuration file, and the
    // general individuation value is not asked. If either source gives nothing, both cases share
    // the "FrameDisplay" fallback below.
    if (const TSubAppInfo* micro = SubApps::GetMicroPortalInfo()) {
        if (!micro->sysConfigFile.isEmpty())
            title = IniFile::read(KVPaths::fromConfig(micro->sysConfigFile, micro->path),
                                  QStringLiteral("individuation"), QStringLiteral("AppTitle"));
    } else {
        title = KVRuntime::GetIndividuationValue(QStringLiteral("AppTitle"));
    }
    if (title.isEmpty())
        title = KVRuntime::GetSysConfigParam(
            QStringLiteral("SysCofig"), QStringLiteral("FrameDisplay"), QStringLiteral("瀚舟云台"));
    return title;
}

QString GetTempDir()
{
    const QString app = KVRuntime::GetAppPath();
    const QString temp = app + QStringLiteral("HZYTTemp/");
    // mkpath also succeeds when the folder is already there. The fallback folder is only named,
    // not created here.
    if (QDir().mkpath(temp))
        return temp;
    return app + QStringLiteral("Temp/");
}

QString GetQZCommonIniPath()
{
    return KVPaths::driveFolder(u'C') + QStringLiteral("Quenzor/Common/QZCommon.ini");
}

bool WriteQZCommonIni(const QString& section, const QString& key, const QString& value)
{
    return KVRuntime::WriteIniValueString(GetQZCommonIniPath(), section, key, value);
}

bool WriteCookieIni(const QString& section, const QString& key, const QString& value)
{
    return KVRuntime::WriteIniValueString(KVRuntime::GetAppPath() + QStringLiteral("cookie.ini"),
                                          section, key, value);
}

void GetStaticAreaCode(QString& areaCode)
{
    const QString code = KVRuntime::GetKVStaticParam(QStringLiteral("areaCode")).trimmed();
    if (code.isEmpty())
        return;
    // The length decides the form: "44" becomes "4400", "144" loses its first character and
    // becomes "4400" as well, and "4401" stays. The characters themselves are not checked to be
    // digits.
    switch (code.size()) {
    case 2:
        areaCode = code + QStringLiteral("00");
        break;
    case 3:
        areaCode = code.mid(1) + QStringLiteral("00");
        break;
    case 4:
        areaCode = code;
        break;
    default:
        areaCode.clear();
    }
}

int LoadEncryptConfig(const QString& fileName, QString& plain, QString& error)
{
    using namespace f_VundDESCryptFile;
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return 0;
    const QString file = KVPaths::fromConfig(name);
    if (!QFileInfo::exists(file)) {
        error = QStringLiteral("该文件不存在！");
        return 0;
    }
    // Held until the function returns, so loading, decrypting and logging a failure all happen for
    // one reader at a time. The blank name and missing file answers above do not wait for it.
    QMutexLocker lock(&g_encryptedConfigMutex);
    QByteArray data;
    QByteArray text;
    // A file that exists but cannot be loaded gets a result code of its own, so it takes the same
    // error text and log path as a failed decryption. `plain` is written only on success.
    const int code = LoadFileToString(file, data)
                         ? GetDecryptCfgMemToMem(data, CipherSettings::ConfigFileKey(), text)
                         : int(crNoDecryptSource);
    if (code == crOk) {
        plain = DecodeXmlBytes(text);
        return 1;
    }
    error = GetEncryptDecryptRetMsg(code);
    WriteLog(
        QStringLiteral("解密文件失败 LoadEncryptConfig RetCode: [%1], file:%2, detail Err Msg:%3 ")
            .arg(code)
            .arg(name, error));
    return 0;
}

void WriteLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

void WriteLogEx(const QString& text, int /*level*/)
{
    WriteLog(text);
}

// The process times are gathered before the clock restarts, so reading them is not charged to the
// next line. This line itself reports 0ms.
void ResetTimeConsume(const QString& label, bool withTimes)
{
    writeTraceLine(withProcessTimes(label, withTimes, true), true);
}

// The label is completed before the clock is read, so the time spent reading /proc counts in this
// line's own figure.
void TraceTimeConsume(const QString& label, bool withTimes)
{
    writeTraceLine(withProcessTimes(label, withTimes, false), false);
}

QString GetProcessTimesText(bool withCreation, bool withKernelAndUser)
{
    ProcessTimes times;
    if (!readProcessTimes(times))
        return QString();
    QString text;
    if (withCreation)
        text += QStringLiteral("CT:") +
                times.creation.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz")) + u',';
    // The running time is wall-clock time since the process was created, not processor time; the
    // kernel and user values hold the latter.
    text +=
        QStringLiteral("RT:") + FormatElapsed(times.creation, QDateTime::currentDateTime()) + u',';
    if (withKernelAndUser)
        text += QStringLiteral("KT:") + durationAsTime(times.kernelMs) + QStringLiteral(",UT:") +
                durationAsTime(times.userMs);
    return text;
}

// The part behind the dot is a count of milliseconds, not a decimal fraction, and two digits are
// only its minimum width: 5007 ms give "05.07s", 5070 ms "05.70s" and 5123 ms "05.123s".
QString FormatElapsed(const QDateTime& start, const QDateTime& end)
{
    const qint64 ms = start.msecsTo(end);
    const qint64 seconds = ms / 1000;
    return QString::asprintf("%.2lld.%.2llds", seconds, ms - seconds * 1000);
}

void AddPathEnv(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QChar sep = QDir::listSeparator();
    QString path = qEnvironmentVariable("PATH");
    const QString delimited = (folder.startsWith(sep) ? folder : sep + folder) +
                              (folder.endsWith(sep) ? QString() : QString(sep));
    // Comparing with separators on both sides matches whole entries only: "/opt/a" is not found in
    // "/opt/ab". The separators around the path let its first and last entries match as well.
    if ((sep + path + sep).contains(delimited))
        return;
    path += delimited;
    qputenv("PATH", path.toLocal8Bit());
}

void RemovePathEnv(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QChar sep = QDir::listSeparator();
    const QString delimited = (folder.startsWith(sep) ? folder : sep + folder) +
                              (folder.endsWith(sep) ? QString() : QString(sep));
    // Delimiters around the whole value let the first and last entries match too.
    QString path = sep + qEnvironmentVariable("PATH") + sep;
    if (!path.contains(delimited))
        return;
    // One separator takes the place of the entry, so its neighbours stay apart. The loops below
    // then strip the outer separators, including those added for the match.
    path.replace(delimited, QString(sep));
    while (path.startsWith(sep))
        path.remove(0, 1);
    while (path.endsWith(sep))
        path.chop(1);
    qputenv("PATH", path.toLocal8Bit());
}

// Pieces are appended to what `list` already holds, so callers pass an empty list for a fresh
// result. "a;b;" gives "a", "b" and "", which is why the parameter readers skip empty items. Only
// the outer blanks go; those next to an inner delimiter stay.
void SplitStr(const QString& text, QStringList& list, const QString& delimiter)
{
    if (text.isEmpty() || delimiter.isEmpty())
        return;
    QString rest = text.trimmed();
    qsizetype at;
    while ((at = rest.indexOf(delimiter)) >= 0) {
        list << rest.left(at);
        rest.remove(0, at + delimiter.size());
    }
    list << rest;
}

QString GetParamValue(const QString& text, const QString& key)
{
    if (key.isEmpty())
        return QString();
    const qsizetype item = findItem(text, key);
    if (item < 0)
        return QString();
    // Starts behind the "=": for "Foo" found at 7 the value begins at 7 + 3 + 1 = 11. A length of
    // -1 takes the rest when no ";" closes the item.
    const qsizetype start = item + key.size() + 1;
    const qsizetype end = text.indexOf(u';', start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

void SetParamValue(QString& text, const QString& key, const QString& value)
{
    if (key.isEmpty())
        return;
    const qsizetype item = findItem(text, key);
    if (item < 0) {
        text += key + u'=' + value + u';';
        return;
    }
    // Only the characters between "=" and the next ";" are exchanged, so the item keeps its place
    // and its closing ";". Without one, the value runs to the end of the text.
    const qsizetype start = item + key.size() + 1;
    qsizetype end = text.indexOf(u';', start);
    if (end < 0)
        end = text.size();
    text.replace(start, end - start, value);
}

QString StrToHexStr(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

namespace {

// The configured function of a code; nullptr when the function configuration has none.
const TFuncNode* funcNode(const QString& code)
{
    const QString trimmed = code.trimmed();
    return trimmed.isEmpty() ? nullptr : SubApps::GetFuncConfigHash(trimmed);
}

// SkipEmptyParts still lets pieces made of blanks through, so they are tested again after
// trimming: "A1, ,B2" gives "A1" and "B2".
QStringList funcCodeItems(const QString& funcCodes)
{
    QStringList items;
    for (const QString& item : funcCodes.split(u',', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

} // namespace

// The own function can hide the item only in the two frames named here; in other frames the list
// alone decides, even with checkOwn.
int GetFuncCodesVisibleState(const QString& funcCode, const QString& funcCodes, bool checkOwn)
{
    if (checkOwn) {
        const TFuncNode* own = funcNode(funcCode);
        const QString frame = KVRuntime::gsFrameAppCode();
        if (own && !own->enabled && (frame == u"A02" || frame == u"A03"))
            return 2;
    }
    // The list alone is judged as the enable state judges it, unconfigured codes not counted.
    return GetFuncCodesEnableState(QString(), funcCodes, false, false, false);
}

int GetFuncCodesEnableState(const QString& funcCode, const QString& funcCodes, bool checkOwn,
                            bool unknownDisabled, bool allMode)
{
    // A blank own code skips this check, even with unknownDisabled, and leaves the answer to the
    // list.
    if (checkOwn && !funcCode.trimmed().isEmpty()) {
        const TFuncNode* own = funcNode(funcCode);
        if (own ? !own->enabled : unknownDisabled)
            return 2;
    }
    int enabled = 0;
    int disabled = 0;
    for (const QString& item : funcCodeItems(funcCodes)) {
        const TFuncNode* node = funcNode(item);
        if (node)
            ++(node->enabled ? enabled : disabled);
        else if (unknownDisabled)
            ++disabled;
    }
    // One enabled code outweighs any number of disabled ones: 1 enabled and 3 disabled give 1, 0
    // and 2 give 2, and an empty count gives 0.
    if (!allMode)
        return enabled > 0 ? 1 : disabled > 0 ? 2 : 0;
    // Here 2 means that all counted codes are enabled, unlike the 2 of the other mode, so callers
    // must read the result by the mode they asked for. 3 enabled and 0 disabled give 2, 2 and 1
    // give 1, and 0 and 2 give 0.
    if (enabled > 0 && disabled == 0)
        return 2;
    return enabled > 0 ? 1 : 0;
}

TAsyncCallsHelper* GetAsyncCallsHelper2()
{
    // A local static is built once even when several threads make the first call. It belongs to
    // this function, so callers must not delete the pointer they get.
    static TAsyncCallsHelper helper;
    return &helper;
}
