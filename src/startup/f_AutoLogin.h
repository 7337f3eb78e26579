// Where the account of an automatic login comes from, the login parameter string built from it,
// the login tokens other programs hand over, and the portal's restart.
//
// Sources, first that applies wins: a hand-over of the portal's own restart ("HandOver=<name>"),
// the operator of the other frame code's running instance (shared memory, operator code only),
// a login token (a token file or "Token"), the installation's fixed account, plain command-line
// values. A token or the fixed account only fills in the account: its credentials still go
// through the normal login check. Only the hand-over lets the login be skipped.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class TLoginSource { CommandLine, HandOver, OtherInstance, Token, FixedAccount };

struct TAutoLogin
{
    TLoginSource source = TLoginSource::CommandLine;
    QString user;
    QString password;
    QString crypted; // "1" when the password is the stored (encrypted) form
    QString ignore;  // "1": the login is skipped for the handed-over operator
    QString taxpayerId;
    QString trace;
};

// What the sources hold, read on the main thread by ReadAutoLoginInputs.
struct TAutoLoginInputs
{
    QString handOverName;         // "VOVI_HandOver"
    QByteArray handOverSecret;    // what the process that started this one handed over
    QString otherInstanceSection; // '' when not consulted or nobody runs
    QString tokenPath;            // "VOVI_TokenPath", "%20" already a blank
    QString token;                // "VOVI_Token"
    QString needSelect;           // "VOVI_NeedSelect"
    QString user;                 // "VOVI_CZY_DM"
    QString password;             // "VOVI_PWD", else "VOVI_password"
    QString pwdCrypted;           // "VOVI_PwdCrypted"
    QString taxpayerId;           // "VOVI_Qysbh"
    QString trace;                // "VOVI_traceNsrsbh"
    bool fixedAccount = false;    // individuation "LoginIgnore" = "1"
    QString fixedUser, fixedPwd, fixedTaxpayerId;
};

// ---- Login tokens ----

struct TLoginToken
{
    QString user{};
    QString pwd{};
    QString nsrsbh{};
    qint64 time = 0; // seconds since 1970-01-01 00:00 UTC
};

// The issue time as China Standard Time, whatever the machine's time zone.
QDateTime UnixTimeToBeijingTime(qint64 seconds);
// Now (the runtime's clock) in seconds since 1970-01-01 00:00 UTC.
qint64 NowToUnixTime();
// Accepts a token of the format other programs send (AES under the token key setting) that
// decrypts, names a user, was issued less than an hour from now in either direction, and was
// not accepted before on this machine (a used-token register in the user's runtime folder
// remembers it while it could still be valid).
[[nodiscard]] bool DecodeLoginToken(const QString& token, TLoginToken& decoded);

// ---- Automatic login ----

// Reads the sources: the main-frame bag, the other instance's shared-memory section (when
// "AutoLoginFromOtherProcess" is "1") and the fixed account.
TAutoLoginInputs ReadAutoLoginInputs();
// Applies the order of the sources. A token file is read and deleted; a hand-over is accepted
// (and used up) here.
TAutoLogin ResolveAutoLogin(const TAutoLoginInputs& inputs);
// "pamCZY_DM", "CanAutoLogin", "pamPWD", "pamPwdCrypted", "pamIgnorelogin" as escaped items.
QString BuildLoginParams(const TAutoLogin& login);
// The whole step: reads and resolves the sources, writes "VOVI_User" back, removes every
// credential from the main-frame bag and answers the login parameters.
QString PrepareAutoLogin(TAutoLogin& login);

// Keeps the process's arguments for CmdLineArguments and overwrites the secrets of the
// arguments' items (KVRuntime::SecretValueStart) in the argument memory, so other users'
// process lists never show them.
void WipeCredentialArguments(int argc, char** argv);

// ---- Restart ----

// What a restart touches outside this unit; DefaultRestartEnvironment wires the real parts.
struct TRestartEnvironment
{
    QString program;       // the program file to start
    QString workingFolder; // the program folder
    QStringList arguments; // the process's own arguments
    std::function<bool(const QString& code, const QString& name)> confirm;
    std::function<void()> releaseInstance; // lets the new process become the instance
    std::function<void()> retakeInstance;  // the start failed: stay the instance
    std::function<void()> terminate;       // ends this process after a successful start
};
TRestartEnvironment DefaultRestartEnvironment();

// The own arguments without the items that carry a secret (the rule of the log's redaction)
// and without an earlier hand-over.
QStringList WithoutCredentialArguments(const QStringList& arguments);
// The same plus "HandOver=<name>".
QStringList BuildRestartArguments(const QStringList& arguments, const QString& handOverName);
// Lets the new process become the instance, starts the program with the arguments (detached,
// without this process's standard channels, with the hand-over's secret on a pipe only it
// inherits) and ends this process. When the start fails this process stays the instance and
// the answer is false.
[[nodiscard]] bool StartProgramAgain(const TRestartEnvironment& environment,
                                     const QStringList& arguments,
                                     const QByteArray& handOverSecret = {});
// Restarts the portal for the operator logged in now, asking first unless params "NeedHint" is
// "0". Any process of the user may ask, so the request names no operator: its "CZY_DM" and
// "CZY_MC" are not used. Without a logged-in operator nothing happens. The new process gets a
// hand-over of the operator; when it cannot be started this process goes on unchanged and the
// answer is false with *error set.
[[nodiscard]] bool RestartPortal(const QString& params, const TRestartEnvironment& environment,
                                 QString* error = nullptr);
