// Small shared helpers of the portal: the command-line parameter store, the temporary folder,
// the shared ini files, the static area code, encrypted configuration reading, the start-up
// timing trace, the log shorthands and key=value text helpers.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TAsyncCallsHelper;

// The command-line arguments after the program name.
QStringList CmdLineArguments();
// Replaces the arguments the helpers see (a process that re-reads its parameters, tests);
// an empty list goes back to the process's own command line.
void SetCmdLineArguments(const QStringList& arguments);

// Stores every name=value item of the command line and of `extra` whose name is a start-up
// parameter as the string parameter "VOVI_" + name of the main-frame bag; later items
// overwrite earlier ones. Other items are logged and dropped.
void StoreCmdLineParams(const QString& extra = QString());
// The names a command line may set: the start-up, automatic-login, registration and
// hand-over parameters that the portal and its modules read (compared ignoring case).
const QStringList& StartupParamNames();
bool IsStartupParamName(const QString& name);
// The parameter string reduced to the items whose names are start-up parameters; the names of
// the others go to `dropped`.
QString KeepStartupParams(const QString& params, QStringList& dropped);
// The value of `name` in the first command-line argument that carries it; '' when none does.
QString GetCmdLineParam(const QString& name);

// The portal's window title.
QString GetAppTitle();
// <program folder>HZYTTemp/ (created), or <program folder>Temp/ when it cannot be created.
QString GetTempDir();
// QZCommon.ini under the system drive's Quenzor/Common/.
QString GetQZCommonIniPath();
[[nodiscard]] bool WriteQZCommonIni(const QString& section, const QString& key,
                                    const QString& value);
// cookie.ini of the program folder.
[[nodiscard]] bool WriteCookieIni(const QString& section, const QString& key, const QString& value);
// The four-digit area code of KVStatic.cfg: 2 characters get "00" appended, 3 characters lose
// their first one and get "00", 4 stay, other lengths give ''. An empty or unreadable value
// leaves `areaCode` unchanged.
void GetStaticAreaCode(QString& areaCode);

// Decrypts an encrypted configuration file into `plain`: 1 on success, else 0 with `error`
// set (a blank file name answers 0 and leaves `error` alone). GBK text is decoded unless the
// content declares or is UTF-8. Readers are serialised.
int LoadEncryptConfig(const QString& fileName, QString& plain, QString& error);

void WriteLog(const QString& text);
void WriteLogEx(const QString& text, int level);

// The start-up timing trace: each line is the label followed by the milliseconds used since
// the previous line. With `withTimes` and the debug switch on, the process times are added.
void ResetTimeConsume(const QString& label, bool withTimes = false);
void TraceTimeConsume(const QString& label, bool withTimes = false);
// "CT:<creation>,RT:<running>," and optionally "KT:<kernel>,UT:<user>"; '' when unreadable.
QString GetProcessTimesText(bool withCreation, bool withKernelAndUser);
// Seconds and milliseconds between two times, each at least two digits: "05.07s".
QString FormatElapsed(const QDateTime& start, const QDateTime& end);

// Adds a folder to (or removes it from) this process's search path.
void AddPathEnv(const QString& folder);
void RemovePathEnv(const QString& folder);

// Appends the pieces of the trimmed text between delimiters (a trailing delimiter gives a
// last, empty piece); nothing for an empty text.
void SplitStr(const QString& text, QStringList& list, const QString& delimiter);
// The value of the item named exactly `key` (case-sensitive) in a "key=value;" text, up to the
// next ";" or the end; '' when absent.
QString GetParamValue(const QString& text, const QString& key);
// Replaces the value of the item named exactly `key`, or appends "key=value;".
void SetParamValue(QString& text, const QString& key, const QString& value);
// Two upper-case hexadecimal digits per byte.
QString StrToHexStr(const QByteArray& bytes);

// The state of a ","-separated list of function codes in the function configuration:
// 1 when a configured code is enabled, 2 when every configured code is disabled (at least one
// is configured), else 0. With checkOwn, 2 as well when the own function is configured and
// disabled in the A02 or A03 frame.
int GetFuncCodesVisibleState(const QString& funcCode, const QString& funcCodes, bool checkOwn);
// Counts the codes of the list as enabled or disabled; an unconfigured code counts as disabled
// with unknownDisabled and is ignored otherwise. Any mode: 1 when one is enabled, 2 when all
// counted are disabled. All mode: 2 when all counted are enabled, 1 when only some are. 0 when
// nothing was counted. With checkOwn, 2 first when the own function is disabled (or unknown with
// unknownDisabled).
int GetFuncCodesEnableState(const QString& funcCode, const QString& funcCodes, bool checkOwn,
                            bool unknownDisabled, bool allMode);

// The second process-wide async-call helper, created on first use; the history-log cleanup of
// the start runs on it.
TAsyncCallsHelper* GetAsyncCallsHelper2();
