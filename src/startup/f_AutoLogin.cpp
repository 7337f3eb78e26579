/*
 * Decides who is logged in at start-up and restarts the program with the operator handed over.
 * PrepareAutoLogin reads the possible inputs, lets ResolveAutoLogin pick one source in a fixed
 * order, removes the secrets from the main-frame bag and returns the parameter string for the
 * login. RestartPortal creates a hand-over, cleans the old arguments and lets StartProgramAgain
 * release the instance, start the successor and end this process. WipeCredentialArguments stores
 * the arguments before masking argv, and the restart later builds on such a stored list.
 */
#include "startup/f_AutoLogin.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "foundation/tools_vund.h"
#include "platform/NamedMutex.h"
#include "platform/RuntimeFolder.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVRedact.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppInitFrame.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_StartupHelpers.h"
#include "startup/f_pubfuncs.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include <cstdlib>
#include <cstring>

namespace {

// Serves both as the accepted distance between issue time and now and as the time a used token
// stays registered; the two must change together, or a token could be forgotten while it is still
// accepted.
constexpr qint64 TokenLifeSeconds = 3600;
const QString UsedTokenMutex = QStringLiteral("KVUsedLoginTokens");

QString vovi(const TDataVO* bag, const char* name)
{
    return bag->getStringParameter(QStringLiteral("VOVI_") + QLatin1String(name));
}

// Records the token in the used-token register; false when it was there already or the
// register cannot be kept (a token is then refused rather than accepted twice).
bool registerTokenUse(const QByteArray& plain, qint64 expirySeconds, qint64 nowSeconds)
{
    const QString folder = KVPlatform::runtimeFolder();
    if (folder.isEmpty())
        return false;
    NamedMutex mutex(UsedTokenMutex, false);
    // The lock covers reading, checking and rewriting, so two processes given the same token at
    // once cannot both find it unused. After five seconds without the lock the token is refused.
    NamedMutexLocker lock(mutex, 5000);
    if (!lock.isLocked())
        return false;
    const QString file = folder + QStringLiteral("UsedLoginTokens");
    // Only a hash is stored, so the register does not reveal the user and password inside the
    // token.
    const QByteArray digest = QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex();
    QByteArray kept;
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : in.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // Drops expired entries, and also the empty piece that split leaves after the last
            // line break. An entry expiring at second 1003600 is still kept at that second, when
            // the token itself is already refused for age.
            if (fields.size() != 2 || fields[1].toLongLong() < nowSeconds)
                continue;
            if (fields[0] == digest)
                return false;
            kept += line + '\n';
        }
    }
    kept += digest + ' ' + QByteArray::number(expirySeconds) + '\n';
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so the data is at no time in a file that others can read.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(kept);
    // The old register is replaced only here; commit also reports a write that failed earlier, so
    // the result needs no separate check.
    return out.commit();
}

QString loadTokenFile(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return QString();
    const QString token = QString::fromUtf8(LoadFileToStr(path)).trimmed();
    // Deletion comes right after reading and before the token is judged, so a refused token does
    // not keep its file either.
    QFile::remove(path);
    return token;
}

void fillAccountLogin(TAutoLogin& login, TLoginSource source, const QString& user,
                      const QString& password, const QString& taxpayerId, const QString& needSelect)
{
    login.source = source;
    login.user = user;
    login.password = password;
    login.taxpayerId = taxpayerId;
    // Only an exact "0" turns this off; a missing NeedSelect gives "1".
    login.trace = needSelect == u"0" ? QStringLiteral("0") : QStringLiteral("1");
}

const char* sourceName(TLoginSource source)
{
    // There is no default label, so the compiler can warn when a new source is added without a
    // name.
    switch (source) {
    case TLoginSource::HandOver:
        return "hand-over";
    case TLoginSource::OtherInstance:
        return "other instance";
    case TLoginSource::Token:
        return "login token";
    case TLoginSource::FixedAccount:
        return "fixed account";
    case TLoginSource::CommandLine:
        break;
    }
    return "command line";
}

} // namespace

QDateTime UnixTimeToBeijingTime(qint64 seconds)
{
    return KVRuntime::ChinaTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

qint64 NowToUnixTime()
{
    return KVRuntime::Services::Clock().nowUtc().toSecsSinceEpoch();
}

// A successful call uses the token up: decoding the same token again returns false. The output is
// cleared first and filled only at the very end, so a refused token leaves no partial account data
// with the caller.
bool DecodeLoginToken(const QString& token, TLoginToken& decoded)
{
    decoded = {};
    if (token.isEmpty())
        return false;
    const std::optional<QByteArray> plain =
        DecryptString(token, CipherSettings::LoginTokenKey().toUtf8(), false, kb128, cmECB);
    if (!plain)
        return false;
    const QString text = QString::fromUtf8(*plain);
    TLoginToken parsed;
    parsed.user = ReadParamValue(text, QStringLiteral("user"));
    parsed.pwd = ReadParamValue(text, QStringLiteral("pwd"));
    parsed.nsrsbh = ReadParamValue(text, QStringLiteral("nsrsbh"));
    // A time that is not a number becomes 0, which means 1970, and then fails the age test.
    parsed.time = ReadParamValue(text, QStringLiteral("Time")).toLongLong();
    if (parsed.user.isEmpty())
        return false;
    // Both sides as China Standard Time, so the machine's zone cannot shift the comparison.
    const QDateTime issued = UnixTimeToBeijingTime(parsed.time);
    const QDateTime now = KVRuntime::ChinaNow();
    // The distance counts in both directions, so an issuer's clock may be ahead as well as behind:
    // 3599 seconds pass, 3600 do not.
    if (qAbs(issued.secsTo(now)) >= TokenLifeSeconds)
        return false;
    // Registration comes last, so tokens that are unreadable, lack a user or are out of date take
    // no place in the register.
    if (!registerTokenUse(*plain, parsed.time + TokenLifeSeconds, NowToUnixTime()))
        return false;
    decoded = parsed;
    return true;
}

// Must run before PrepareAutoLogin deletes the secret parameters from the bag, because the values
// are read from there. It only collects; which of them counts is settled in ResolveAutoLogin.
TAutoLoginInputs ReadAutoLoginInputs()
{
    const TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    TAutoLoginInputs in;
    in.handOverName = vovi(bag, KVRuntime::HandOver::CmdLineKey);
    in.handOverSecret = KVRuntime::HandOver::TakeInheritedSecret();
    if (KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                     QStringLiteral("AutoLoginFromOtherProcess"),
                                     QStringLiteral("1")) == u"1")
        in.otherInstanceSection = GetKVShareMemory()->ReadAutoLoginSection();
    // The path arrives with its spaces written as %20, and only that sequence is turned back.
    in.tokenPath = vovi(bag, "TokenPath").replace(QStringLiteral("%20"), QStringLiteral(" "));
    in.token = vovi(bag, "Token");
    in.needSelect = vovi(bag, "NeedSelect");
    in.user = vovi(bag, "CZY_DM");
    in.password = vovi(bag, "PWD");
    if (in.password.isEmpty())
        in.password = vovi(bag, "password");
    in.pwdCrypted = vovi(bag, "PwdCrypted");
    in.taxpayerId = vovi(bag, "Qysbh");
    in.trace = vovi(bag, "traceNsrsbh");
    in.fixedAccount = GetMicroPortalIndividuation(QStringLiteral("LoginIgnore")) == u"1";
    if (in.fixedAccount) {
        in.fixedUser = GetMicroPortalIndividuation(QStringLiteral("LoginUser"));
        in.fixedPwd = GetMicroPortalIndividuation(QStringLiteral("LoginPwd"));
        in.fixedTaxpayerId = GetMicroPortalIndividuation(QStringLiteral("Loginnsrsbh"));
    }
    return in;
}

// The first usable source wins: hand-over, other instance, token, fixed account, then the plain
// start parameters. A refused hand-over or token does not end the search but falls through to the
// next source. Accepting a token also registers it, so calling this twice with the same inputs can
// give different results.
TAutoLogin ResolveAutoLogin(const TAutoLoginInputs& in)
{
    TAutoLogin login;
    if (!in.handOverName.isEmpty()) {
        QString operatorCode;
        QString error;
        if (KVRuntime::HandOver::Accept(in.handOverName, in.handOverSecret, operatorCode, &error)) {
            login.source = TLoginSource::HandOver;
            login.user = operatorCode;
            login.ignore = QStringLiteral("1");
            login.taxpayerId = in.taxpayerId;
            login.trace = in.trace;
            return login;
        }
        KVRuntime::WriteDebugLog(QStringLiteral("AutoLogin: hand-over refused: ") + error);
    }
    if (!in.otherInstanceSection.isEmpty()) {
        // The other instance publishes its operator only; the login asks for the password.
        login.source = TLoginSource::OtherInstance;
        login.user = ReadParamValue(in.otherInstanceSection, QStringLiteral("user"));
        // A taxpayer id given at this start takes precedence over the one the other instance
        // reports.
        login.taxpayerId = in.taxpayerId.isEmpty()
                               ? ReadParamValue(in.otherInstanceSection, QStringLiteral("nsrsbh"))
                               : in.taxpayerId;
        login.trace = ReadParamValue(in.otherInstanceSection, QStringLiteral("traceNsrsbh"));
        return login;
    }
    // The token file is touched only when neither source above has won. A token found in it takes
    // precedence over one passed directly.
    QString token = loadTokenFile(in.tokenPath);
    if (token.isEmpty())
        token = in.token;
    TLoginToken decoded;
    if (!token.isEmpty() && DecodeLoginToken(token, decoded)) {
        fillAccountLogin(login, TLoginSource::Token, decoded.user, decoded.pwd, decoded.nsrsbh,
                         in.needSelect);
        return login;
    }
    if (in.fixedAccount) {
        fillAccountLogin(login, TLoginSource::FixedAccount, in.fixedUser, in.fixedPwd,
                         in.fixedTaxpayerId, in.needSelect);
        return login;
    }
    login.user = in.user;
    login.password = in.password;
    login.taxpayerId = in.taxpayerId;
    login.crypted = in.pwdCrypted.isEmpty() ? QStringLiteral("0") : in.pwdCrypted;
    login.trace = in.trace;
    return login;
}

// The result contains the password, so it must not be written to a log.
QString BuildLoginParams(const TAutoLogin& login)
{
    QString params = WriteParamValue(QString(), QStringLiteral("pamCZY_DM"), login.user);
    params = WriteParamValue(params, QStringLiteral("CanAutoLogin"), QStringLiteral("1"));
    params = WriteParamValue(params, QStringLiteral("pamPWD"), login.password);
    params = WriteParamValue(params, QStringLiteral("pamPwdCrypted"), login.crypted);
    return WriteParamValue(params, QStringLiteral("pamIgnorelogin"), login.ignore);
}

QString PrepareAutoLogin(TAutoLogin& login)
{
    login = ResolveAutoLogin(ReadAutoLoginInputs());
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    if (login.source == TLoginSource::Token || login.source == TLoginSource::FixedAccount)
        bag->setStringParameter(QStringLiteral("VOVI_User"), login.user);
    // The inputs have been copied by now, so the secrets can leave the bag, where later code could
    // otherwise still read them. The prefix must match the one used by vovi.
    for (const QString& name : StartupParamNames())
        if (KVRuntime::IsSecretParamName(name))
            bag->delParameter(QStringLiteral("VOVI_") + name);
    // Only the kind of source is logged, not the user or the password.
    KVRuntime::WriteDebugLog(QStringLiteral("AutoLogin source: ") +
                             QLatin1String(sourceName(login.source)));
    return BuildLoginParams(login);
}

void WipeCredentialArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The copy must be taken before the loop below overwrites argv; afterwards the real values
    // could not be recovered from there.
    SetCmdLineArguments(arguments);
    for (int i = 1; i < argc; ++i) {
        char* const arg = argv[i];
        // One character per byte, so that positions are byte offsets; names are ASCII.
        const QString bytes = QString::fromLatin1(arg);
        qsizetype itemStart = 0;
        while (itemStart < bytes.size()) {
            qsizetype itemEnd = bytes.indexOf(u';', itemStart);
            if (itemEnd < 0)
                itemEnd = bytes.size();
            // For "user=a;PWD=xyz" the second item starts at 7; if its secret starts at offset 4,
            // bytes 11 to 13 become "*" and the argument reads "user=a;PWD=***". Its length and
            // closing zero stay as they were.
            const qsizetype secret =
                KVRuntime::SecretValueStart(bytes.mid(itemStart, itemEnd - itemStart));
            if (secret >= 0)
                std::memset(arg + itemStart + secret, '*',
                            static_cast<size_t>(itemEnd - itemStart - secret));
            itemStart = itemEnd + 1;
        }
    }
}

// Removes secret items and any earlier hand-over name, so that the restart can add its own. With
// PWD as a secret name, "A=1;PWD=x;B=2" becomes "A=1;B=2;". An argument that loses nothing is
// passed on exactly as it was, and one with nothing left is dropped.
QStringList WithoutCredentialArguments(const QStringList& arguments)
{
    const auto handedOver = [](const QString& item) {
        return SameTextAscii(item.section(u'=', 0, 0).trimmed(),
                             QLatin1String(KVRuntime::HandOver::CmdLineKey));
    };
    QStringList result;
    for (const QString& argument : arguments) {
        QStringList items = argument.split(u';', Qt::SkipEmptyParts);
        const qsizetype count = items.size();
        items.removeIf([&](const QString& item) {
            return KVRuntime::SecretValueStart(item) >= 0 || handedOver(item);
        });
        // What is left keeps the parameter-string form: every item closed by ";".
        const QString kept = items.size() == count ? argument
                             : items.isEmpty()     ? QString()
                                                   : items.join(u';') + u';';
        if (!kept.trimmed().isEmpty())
            result << kept;
    }
    return result;
}

QStringList BuildRestartArguments(const QStringList& arguments, const QString& handOverName)
{
    // "+" binds tighter than "<<", so name and value are joined first and appended as one
    // argument. The secret belonging to the hand-over is not put here; StartProgramAgain passes it
    // separately.
    return WithoutCredentialArguments(arguments)
           << QLatin1String(KVRuntime::HandOver::CmdLineKey) + u'=' + handOverName;
}

// The order matters: the instance is released before the start, because the successor would
// otherwise find this one still running, and it is taken back if the start fails. Each callback
// may be left empty.
bool StartProgramAgain(const TRestartEnvironment& env, const QStringList& arguments,
                       const QByteArray& handOverSecret)
{
    if (env.releaseInstance)
        env.releaseInstance();
    // The new portal outlives this one: it takes none of this process's standard channels,
    // which may be pipes that close when this process ends.
    QProcess restarted;
    restarted.setProgram(env.program);
    restarted.setArguments(arguments);
    restarted.setWorkingDirectory(env.workingFolder);
    restarted.setStandardInputFile(QProcess::nullDevice());
    restarted.setStandardOutputFile(QProcess::nullDevice());
    restarted.setStandardErrorFile(QProcess::nullDevice());
    const bool started =
        handOverSecret.isEmpty()
            ? restarted.startDetached()
            : KVRuntime::HandOver::StartDetachedWithSecret(restarted, handOverSecret);
    if (!started) {
        if (env.retakeInstance)
            env.retakeInstance();
        KVRuntime::WriteDebugLog(
            QStringLiteral("RestartPortal: the portal could not be started again: %1")
                .arg(env.program));
        return false;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("RestartPortal: started %1 %2")
                                 .arg(env.program, KVRuntime::RedactArguments(arguments)));
    // Comes after the log entry because the default callback ends the process on the spot. The
    // return below is reached only when the callback is empty or comes back.
    if (env.terminate)
        env.terminate();
    return true;
}

TRestartEnvironment DefaultRestartEnvironment()
{
    TRestartEnvironment env;
    env.program = QCoreApplication::applicationFilePath();
    env.workingFolder = QCoreApplication::applicationDirPath();
    env.arguments = CmdLineArguments();
    env.confirm = [](const QString& code, const QString& name) {
        // Any answer other than No counts as consent.
        return KVRuntime::InforMsgA(
                   QStringLiteral("101002"), QString(), code + KVRuntime::MsgParamSeparator + name,
                   KVRuntime::MB_YESNO | KVRuntime::MB_ICONQUESTION) != KVMessageBox::No;
    };
    env.releaseInstance = [] {
        // The new process must find neither the lock nor a live window in our section.
        if (!GetKVShareMemory()->ClearMySection())
            KVRuntime::WriteDebugLog(
                QStringLiteral("RestartPortal: own shared section not cleared"));
        GetAppInitFrame()->CloseMutex();
    };
    env.retakeInstance = [] {
        // The user section is written back only when CheckAppIsRun finds no other instance; if one
        // has started meanwhile, the section is left alone.
        if (!GetAppInitFrame()->CheckAppIsRun(SubApps::FrameInnerVersion(),
                                              KVRuntime::gsFrameAppCode()) &&
            !GetKVShareMemory()->WriteUserInfo())
            KVRuntime::WriteDebugLog(
                QStringLiteral("RestartPortal: user section not written back"));
    };
    // _Exit runs no destructors and no exit handlers, so whatever must be cleaned up has to be
    // done in releaseInstance.
    env.terminate = [] { std::_Exit(0); };
    return env;
}

// With the default environment a successful restart does not return. On false, *error is set for a
// failure but left untouched when the user declines, so a caller can tell the two apart by
// clearing it beforehand.
bool RestartPortal(const QString& params, const TRestartEnvironment& env, QString* error)
{
    const TDataVO* user = KVRuntime::GetUserInfoVO();
    const QString code = user->getStringParameter(QStringLiteral("CZY_DM"));
    const QString name = user->getStringParameter(QStringLiteral("CZY_MC"));
    QString failure;
    if (code.isEmpty()) {
        failure = QStringLiteral("no operator is logged in");
        KVRuntime::WriteDebugLog(QStringLiteral("RestartPortal: ") + failure);
        if (error)
            *error = failure;
        return false;
    }
    // The question is skipped only for "NeedHint=0" or when no confirm callback is set.
    if (GetFuncParamsValue(params, QStringLiteral("NeedHint")) != u"0" && env.confirm &&
        !env.confirm(code, name))
        return false;
    QByteArray secret;
    // Created before anything is released, so a failure here leaves the running portal with its
    // lock and shared section.
    const QString handOver = KVRuntime::HandOver::Create(code, secret, &failure);
    if (handOver.isEmpty()) {
        KVRuntime::WriteDebugLog(QStringLiteral("RestartPortal: ") + failure);
        if (error)
            *error = failure;
        return false;
    }
    if (!StartProgramAgain(env, BuildRestartArguments(env.arguments, handOver), secret)) {
        // No successor will pick up the hand-over, so it is consumed here instead of being left
        // usable; the result no longer matters.
        KVRuntime::HandOver::THandOver unused;
        (void)KVRuntime::HandOver::Consume(handOver, secret, unused);
        if (error)
            *error = QStringLiteral("The portal could not be started again: %1").arg(env.program);
        return false;
    }
    return true;
}
