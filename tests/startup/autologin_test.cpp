/*
 * Checks how the portal settles its operator at start-up and how that login is carried into a
 * restarted process. Candidate logins go either straight into ResolveAutoLogin or through the
 * shared parameter bag and PrepareAutoLogin; the outcome is compared as a TAutoLogin and as the
 * parameter string built from it. The restart cases start the peer program, which writes what it
 * received to a file that the test polls. The bag, the user information, the frame code and the
 * environment belong to the whole process, so a test that changes them must put them back.
 */
#include "autologin_fixture.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/AES.h"
#include "foundation/CipherSettings.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVHandOver.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "startup/f_AutoLogin.h"
#include "startup/f_KVShareMemory.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QProcess>

#include <ctime>

namespace {

// A token as the programs that hand one to the portal make it.
QString EncodeLoginToken(const TLoginToken& token)
{
    // Writes the fields as name=value items and encrypts them with the portal's own token key. The
    // settings must match what DecodeLoginToken expects, or the tokens meant to be good would be
    // refused too. ECB takes no initialisation vector, so equal fields can be expected to give an
    // equal token.
    QString text = WriteParamValue(QString(), QStringLiteral("user"), token.user);
    text = WriteParamValue(text, QStringLiteral("pwd"), token.pwd);
    text = WriteParamValue(text, QStringLiteral("nsrsbh"), token.nsrsbh);
    text = WriteParamValue(text, QStringLiteral("Time"), QString::number(token.time));
    return EncryptString(text.toUtf8(), CipherSettings::LoginTokenKey().toUtf8(), false, kb128,
                         cmECB);
}

// Switches the time zone of the process for one scope. Instances must end in reverse order of
// creation, because each puts back the value it found.
class TimeZone
{
public:
    // The initialisers read the old value and whether there was one before the body overwrites TZ.
    explicit TimeZone(const char* zone)
        : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        // tzset makes the C library take up the changed variable; setting TZ alone need not affect
        // conversions that follow.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TimeZone()
    {
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so m_had
        // decides between restoring and removing it.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

using AutoLogin = PortalFixture;

// Runs the same eight offsets in two zones. Token times are seconds since the epoch, so the
// machine's zone must not matter: an eight-hour slip under Asia/Shanghai would push even a
// 59-minute-old token out of the window.
TEST_F(AutoLogin, TokenAcceptedWithinAnHourEitherWayOnceOnlyWhateverTheMachineZone)
{
    struct Case
    {
        // Offset of the token's time from the test clock; negative means issued in the past.
        int seconds;
        bool accepted;
    };
    // One second short of the hour is still good; the full hour is already too old (or too new).
    const Case cases[] = {{-59 * 60, true}, {59 * 60, true}, {-3599, true},     {3599, true},
                          {-3600, false},   {3600, false},   {-61 * 60, false}, {61 * 60, false}};
    // Gives every token its own user: user1 to user8 in the first zone, user9 to user16 in the
    // second. Without it the second zone would repeat the first zone's tokens, and those would be
    // refused as already used.
    int serial = 0;
    for (const char* zone : {"UTC", "Asia/Shanghai"}) {
        TimeZone tz(zone);
        for (const Case& c : cases) {
            const TLoginToken issued{.user = QStringLiteral("user%1").arg(++serial),
                                     .pwd = QStringLiteral("pw;x=1"),
                                     .nsrsbh = QStringLiteral("91420100MA4K"),
                                     .time = m_clock->utc.addSecs(c.seconds).toSecsSinceEpoch()};
            const QString token = EncodeLoginToken(issued);
            TLoginToken decoded;
            EXPECT_EQ(DecodeLoginToken(token, decoded), c.accepted)
                << zone << " " << c.seconds << " seconds";
            // A refused token promises nothing about the decoded fields, so the comparisons and
            // the second use apply to accepted ones.
            if (!c.accepted)
                continue;
            EXPECT_EQ(decoded.user, issued.user);
            // The password holds a semicolon and an equals sign, so this also shows that the
            // separators survive the trip through the token.
            EXPECT_EQ(decoded.pwd, issued.pwd);
            EXPECT_EQ(decoded.nsrsbh, issued.nsrsbh);
            // The clock has not moved, so the token is still within its hour; what refuses it now
            // is that it was used before.
            EXPECT_FALSE(DecodeLoginToken(token, decoded)) << zone << ": accepted twice";
        }
    }
    TLoginToken decoded;
    // Unreadable text must come back as a plain refusal.
    EXPECT_FALSE(DecodeLoginToken(QStringLiteral("not-a-token"), decoded));
    // This token decrypts and is current, which leaves the empty user as the reason for refusal.
    EXPECT_FALSE(DecodeLoginToken(
        EncodeLoginToken({.user = QString(), .time = m_clock->utc.toSecsSinceEpoch()}), decoded));
    // Beijing is eight hours ahead of UTC, so the clock's 17:30 becomes 01:30 on the next day. The
    // change of day makes a missing offset visible in the date as well as in the hour.
    EXPECT_EQ(UnixTimeToBeijingTime(m_clock->utc.toSecsSinceEpoch())
                  .toString(QStringLiteral("yyyy-MM-dd hh:mm")),
              QStringLiteral("2026-06-02 01:30"));
}

// Both values carry a separator followed by a well-formed item. If they were written raw, the user
// would split into "boss" and a separate pamIgnorelogin=1.
TEST_F(AutoLogin, LoginParametersEscapeValuesSoNoItemCanBeAdded)
{
    TAutoLogin login;
    login.user = QStringLiteral("boss;pamIgnorelogin=1");
    login.password = QStringLiteral("p=w;CanAutoLogin=0");
    const QString params = BuildLoginParams(login);
    // Five items are what BuildLoginParams itself writes; two raw semicolons in the values would
    // raise the count.
    EXPECT_EQ(GetParamItemCount(params), 5);
    for (const QString& read : {ReadParamValue(params, QStringLiteral("pamIgnorelogin")),
                                GetFuncParamsValue(params, QStringLiteral("pamIgnorelogin"))})
        EXPECT_TRUE(read.isEmpty()) << params.toStdString();
    // Reading the values back through the two readers shows that both undo the escaping, not
    // merely that the text was changed.
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("pamCZY_DM")), login.user);
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("pamPWD")), login.password);
    // The password contains CanAutoLogin=0; the real item must still read "1".
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("CanAutoLogin")), QStringLiteral("1"));
}

// Each row starts from the same base, adds one or more sources and states the complete login
// expected. Rows that set two sources at once show which one wins.
TEST_F(AutoLogin, SourcesInTheirOrderAndOnlyAHandOverSkipsTheLogin)
{
    // The file name contains a space, so the path has to be used whole.
    const QString tokenFile = m_install.file(QStringLiteral("my token.txt"));
    const auto tokenFor = [&](const QString& user) {
        return EncodeLoginToken({.user = user,
                                 .pwd = QStringLiteral("tp"),
                                 .nsrsbh = QStringLiteral("T1"),
                                 .time = m_clock->utc.toSecsSinceEpoch()});
    };
    // The command-line operator and the fixed account are both filled in from the start. The fixed
    // account still needs fixedAccount to be set before it counts.
    TAutoLoginInputs base;
    base.user = QStringLiteral("cmd");
    base.password = QStringLiteral("cmdpw");
    base.taxpayerId = QStringLiteral("Q1");
    base.trace = QStringLiteral("9");
    base.fixedUser = QStringLiteral("fixed");
    base.fixedPwd = QStringLiteral("fixedpw");

    struct Case
    {
        const char* what;
        // An ASSERT inside this function leaves just the function; the loop goes on to resolve
        // that row and reports further mismatches.
        std::function<void(TAutoLoginInputs&)> prepare;
        TLoginSource source;
        QString user, password, ignore, taxpayerId, trace, crypted;
    };
    // The order of rows matters: the token file written by one row must have been deleted by the
    // time the next row names the same path. Expected values follow the struct: user, password,
    // ignore, taxpayerId, trace, crypted.
    const Case cases[] = {
        {"hand-over first",
         [&](TAutoLoginInputs& in) {
             // Create returns the name and fills in the secret; both are needed to accept the
             // hand-over. The winner takes its operator from it, while taxpayer Q1 and trace 9
             // still come from the command line.
             in.handOverName =
                 KVRuntime::HandOver::Create(QStringLiteral("0007"), in.handOverSecret);
             // Set as well, to show that the hand-over beats the other instance.
             in.otherInstanceSection = QStringLiteral("User=other;nsrsbh=N2");
         },
         TLoginSource::HandOver, "0007", "", "1", "Q1", "9", ""},
        {"a used hand-over falls through",
         [&](TAutoLoginInputs& in) {
             in.handOverName =
                 KVRuntime::HandOver::Create(QStringLiteral("0007"), in.handOverSecret);
             // Consuming the hand-over here uses it up, so the resolver meets a correct name and
             // secret with nothing behind them.
             KVRuntime::HandOver::THandOver taken;
             ASSERT_TRUE(KVRuntime::HandOver::Consume(in.handOverName, in.handOverSecret, taken));
         },
         TLoginSource::CommandLine, "cmd", "cmdpw", "", "Q1", "9", "0"},
        {"a hand-over whose secret did not come falls through",
         [&](TAutoLoginInputs& in) {
             // The secret stays in a local variable and does not reach the inputs, so the name
             // alone has to be insufficient.
             QByteArray secret;
             in.handOverName = KVRuntime::HandOver::Create(QStringLiteral("0008"), secret);
         },
         TLoginSource::CommandLine, "cmd", "cmdpw", "", "Q1", "9", "0"},
        {"other instance: operator only",
         [&](TAutoLoginInputs& in) {
             in.otherInstanceSection = QStringLiteral("User=other;nsrsbh=N2");
             // Cleared so that N2 can only have come from the other instance's section.
             in.taxpayerId.clear();
         },
         TLoginSource::OtherInstance, "other", "", "", "N2", "", ""},
        {"token file, read and deleted",
         [&](TAutoLoginInputs& in) {
             ASSERT_TRUE(KVTest::writeFile(tokenFile, tokenFor(QStringLiteral("tok")).toUtf8()));
             in.tokenPath = tokenFile;
             // With the fixed account switched on too, the token still wins.
             in.fixedAccount = true;
         },
         TLoginSource::Token, "tok", "tp", "", "T1", "1", ""},
        {"the deleted token file no longer logs in; fixed account, no selection",
         [&](TAutoLoginInputs& in) {
             in.tokenPath = tokenFile;
             in.fixedAccount = true;
             in.needSelect = QStringLiteral("0");
         },
         TLoginSource::FixedAccount, "fixed", "fixedpw", "", "", "0", ""},
        {"command-line token",
         [&](TAutoLoginInputs& in) { in.token = tokenFor(QStringLiteral("tok2")); },
         TLoginSource::Token, "tok2", "tp", "", "T1", "1", ""},
        {"plain command line", [&](TAutoLoginInputs& in) { in.pwdCrypted = QStringLiteral("1"); },
         TLoginSource::CommandLine, "cmd", "cmdpw", "", "Q1", "9", "1"},
    };
    for (const Case& c : cases) {
        // A fresh copy keeps one row's sources out of the next.
        TAutoLoginInputs in = base;
        c.prepare(in);
        const TAutoLogin login = ResolveAutoLogin(in);
        EXPECT_EQ(login.source, c.source) << c.what;
        EXPECT_EQ(login.user, c.user) << c.what;
        EXPECT_EQ(login.password, c.password) << c.what;
        EXPECT_EQ(login.ignore, c.ignore) << c.what;
        EXPECT_EQ(login.taxpayerId, c.taxpayerId) << c.what;
        EXPECT_EQ(login.trace, c.trace) << c.what;
        EXPECT_EQ(login.crypted, c.crypted) << c.what;
    }
    // Reading the token file must also remove it; the row after it relied on that.
    EXPECT_FALSE(QFile::exists(tokenFile));
    // The permission to skip the login is held by HandOver and is still claimable for 0007 after
    // the whole table has run.
    EXPECT_TRUE(KVRuntime::HandOver::ClaimIgnoreLogin(QStringLiteral("0007")));
}

// Puts a command-line password and a token in the bag together. PrepareAutoLogin must choose the
// token, pass its password on in the returned string and leave neither credential behind in the
// bag.
TEST_F(AutoLogin, PreparedLoginLeavesNoCredentialInTheSharedBag)
{
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    bag->setStringParameter(QStringLiteral("VOVI_CZY_DM"), QStringLiteral("0001"));
    bag->setStringParameter(QStringLiteral("VOVI_PWD"), QStringLiteral("cmd-secret"));
    bag->setStringParameter(QStringLiteral("VOVI_Token"),
                            EncodeLoginToken({.user = QStringLiteral("tokuser"),
                                              .pwd = QStringLiteral("tok-secret"),
                                              .time = m_clock->utc.toSecsSinceEpoch()}));
    TAutoLogin login;
    const QString params = PrepareAutoLogin(login);
    EXPECT_EQ(login.source, TLoginSource::Token);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("pamPWD")), QStringLiteral("tok-secret"));
    // The operator's code is no credential and stays in the bag, now as the token's user instead
    // of 0001.
    EXPECT_EQ(bag->getStringParameter(QStringLiteral("VOVI_User")), QStringLiteral("tokuser"));
    for (const char* name : {"VOVI_PWD", "VOVI_Token", "VOVI_password"})
        EXPECT_TRUE(bag->getStringParameter(QLatin1String(name)).isEmpty()) << name;
    const QByteArray log = KVTest::readFile(KVRuntime::DebugLogFile());
    EXPECT_TRUE(log.contains("AutoLogin source: login token"));
    // Both passwords contain this word, so one search covers the two of them.
    EXPECT_FALSE(log.contains("secret"));
    // The bag outlives the test, so the operator left here would reach the tests that follow.
    bag->delParameter(QStringLiteral("VOVI_CZY_DM"));
    bag->delParameter(QStringLiteral("VOVI_User"));
}

// The second portal of this installation published its operator in the shared block; the first
// portal starts with that operator unless its system configuration turns the source off.
TEST_F(AutoLogin, TheOtherPortalsOperatorIsTakenOnlyWhileTheSwitchIsOn)
{
    // One process plays both portals: it publishes 0002 under A02, then drops that operator and
    // becomes A01. Writing the block before changing the code back is what makes the entry belong
    // to the other portal.
    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"),
                                                   QStringLiteral("0002"));
    ASSERT_TRUE(GetKVShareMemory()->WriteUserInfo());
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("CZY_DM"));
    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));

    struct Case
    {
        const char* setting; // nullptr: not written
        TLoginSource source;
        const char* user;
    };
    // The row without a setting has to come first, because a value once written stays in the file.
    // It shows that a missing switch counts as on.
    const Case cases[] = {{nullptr, TLoginSource::OtherInstance, "0002"},
                          {"1", TLoginSource::OtherInstance, "0002"},
                          {"0", TLoginSource::CommandLine, "0001"}};
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    for (const Case& c : cases) {
        if (c.setting)
            ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
                                       QStringLiteral("AutoLoginFromOtherProcess"),
                                       QLatin1String(c.setting)));
        // Every row offers 0001 on the command line again, so 0002 can only come from the other
        // portal.
        bag->setStringParameter(QStringLiteral("VOVI_CZY_DM"), QStringLiteral("0001"));
        TAutoLogin login;
        (void)PrepareAutoLogin(login);
        EXPECT_EQ(login.source, c.source) << (c.setting ? c.setting : "unset");
        EXPECT_EQ(login.user, QLatin1String(c.user)) << (c.setting ? c.setting : "unset");
    }
    bag->delParameter(QStringLiteral("VOVI_CZY_DM"));
    bag->delParameter(QStringLiteral("VOVI_User"));
    // The frame code is shared by the process and must not stay at A01.
    KVRuntime::SetFrameAppCode(QString());
}

// The installation's fixed account stands in for the command line's operator only while
// "LoginIgnore" is "1".
TEST_F(AutoLogin, TheConfiguredAccountLogsInOnlyWhileSwitchedOn)
{
    // Returns the result of the write, so callers can assert it and not mistake a failed write for
    // a switch that has no effect.
    const auto individuation = [](const char* key, const char* value) {
        return IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                              QLatin1String(key), QLatin1String(value));
    };
    ASSERT_TRUE(individuation("LoginUser", "0009"));
    ASSERT_TRUE(individuation("LoginPwd", "fixed-pw"));
    ASSERT_TRUE(individuation("Loginnsrsbh", "N9"));
    struct Case
    {
        const char* setting; // nullptr: not written
        TLoginSource source;
        const char* user;
        const char* taxpayerId;
    };
    // The unwritten row comes first for lack of a way back to it. Unlike the other portal's
    // switch, a missing LoginIgnore counts as off.
    const Case cases[] = {{nullptr, TLoginSource::CommandLine, "0001", ""},
                          {"1", TLoginSource::FixedAccount, "0009", "N9"},
                          {"0", TLoginSource::CommandLine, "0001", ""}};
    TDataVO* bag = KVRuntime::GetMainFrameDataVO();
    for (const Case& c : cases) {
        if (c.setting)
            ASSERT_TRUE(individuation("LoginIgnore", c.setting));
        bag->setStringParameter(QStringLiteral("VOVI_CZY_DM"), QStringLiteral("0001"));
        TAutoLogin login;
        const QString params = PrepareAutoLogin(login);
        const char* what = c.setting ? c.setting : "unset";
        EXPECT_EQ(login.source, c.source) << what;
        EXPECT_EQ(login.user, QLatin1String(c.user)) << what;
        EXPECT_EQ(login.taxpayerId, QLatin1String(c.taxpayerId)) << what;
        // The command line gives no password here, so pamPWD must be filled for the fixed account
        // and empty otherwise.
        EXPECT_EQ(ReadParamValue(params, QStringLiteral("pamPWD")).isEmpty(),
                  c.source != TLoginSource::FixedAccount)
            << what;
    }
    bag->delParameter(QStringLiteral("VOVI_CZY_DM"));
    bag->delParameter(QStringLiteral("VOVI_User"));
}

// The peer wipes its argument memory before creating its application object, reports whether it
// still knows the password, then waits. The test meanwhile reads the peer's command line from
// /proc, as other processes would see it.
TEST_F(AutoLogin, CredentialsAreWipedFromTheArgumentMemoryButKeptForTheProcess)
{
    QProcess process;
    const QByteArray output = startWaitingPeer(
        process, {QStringLiteral("wipe"), QStringLiteral("CZY_DM=0001;PWD=topsecret;Token=tok123"),
                  QStringLiteral("password=pw2"),
                  // Every name the log hides: the login's own items, and an address's query.
                  QStringLiteral("FrameCode=A01;pamPWD=pam-s3;pamPwdCrypted=0;NeedSelect=1"),
                  QStringLiteral("url=https://127.0.0.1/p?a=1&access_token=qtok4&b=2;funcode=7"),
                  QStringLiteral("名称=税务 ApiKey=k5")});
    // Wiping must not cost the process its own parameter; the peer prints this line before
    // "ready", so it is already in the output.
    EXPECT_TRUE(output.contains("kept=yes"));
    // Has to be read while the peer is still waiting, since the entry under /proc goes away with
    // the process.
    const QByteArray cmdline =
        KVTest::readFile(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    // Item names, separators and neighbouring items stay readable; just the values go. The last
    // entry also has a hidden name that follows a space inside another item's value.
    for (const char* kept :
         {"CZY_DM=0001", "FrameCode=A01;pamPWD=", ";NeedSelect=1",
          "url=https://127.0.0.1/p?a=1&access_token=", ";funcode=7", "名称=税务 ApiKey="})
        EXPECT_TRUE(cmdline.contains(kept)) << kept << " in " << cmdline.toStdString();
    // In the address, wiping runs from access_token= up to the next semicolon, so b=2 disappears
    // with the token while funcode=7 remains.
    for (const char* secret : {"topsecret", "tok123", "pw2", "pam-s3", "qtok4", "b=2", "k5"})
        EXPECT_FALSE(cmdline.contains(secret)) << secret;
    endWaitingPeer(process);
}

// Sets the logged-in operator for the test's scope.
class LoggedIn
{
public:
    // Writes the user information shared by the process. The destructor removes the entry and does
    // not restore an earlier one, so two of these must not be nested.
    explicit LoggedIn(const QString& code)
    {
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"), code);
    }
    ~LoggedIn() { KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("CZY_DM")); }
};

// Restarts into the peer, which records its arguments and tries to accept the hand-over. The file
// it writes therefore shows both what was passed on and which operator was received.
TEST_F(AutoLogin, RestartStartsTheProgramWithAHandOverOfTheLoggedInOperatorAndNoCredential)
{
    const LoggedIn logged(QStringLiteral("0001"));
    // The new process checks the hand-over's age against its own, real clock.
    KVRuntime::Services::SetClock(nullptr);
    const QString out = m_install.file(QStringLiteral("restart.txt"));
    // The peer inherits the environment and finds its output file this way.
    qputenv("KV_PEER_OUT", QFile::encodeName(out));
    bool released = false;
    bool retaken = false;
    bool terminated = false;
    TRestartEnvironment env;
    env.program = peer();
    env.workingFolder = m_install.root();
    // Stands for the old process's own command line. Expected afterwards: "record", CZY_DM=0001;
    // alone from the second entry, Qysbh alone from the third, nothing from the fourth, and
    // funcode=7; from the last, whose address goes because of the token in its query.
    env.arguments = {QStringLiteral("record"),
                     QStringLiteral("CZY_DM=0001;PWD=secret-pw;PwdCrypted=1;Token=secret-tok"),
                     QStringLiteral("Qysbh=91420100;HandOver=handover-old"),
                     // Items of the login that the log hides go no further either.
                     QStringLiteral("pamPWD=secret-pam;pamPwdCrypted=0"),
                     QStringLiteral("funcode=7;url=https://127.0.0.1/?token=secret-q")};
    // Refuses whenever it is asked, so the second call can succeed only because NeedHint=0 leaves
    // the question out.
    env.confirm = [](const QString&, const QString&) { return false; };
    env.releaseInstance = [&] { released = true; };
    env.retakeInstance = [&] { retaken = true; };
    env.terminate = [&] { terminated = true; };

    // A refusal must come before the instance is released, or the running portal would have given
    // up its place for nothing.
    EXPECT_FALSE(RestartPortal(QString(), env)) << "declined";
    EXPECT_FALSE(released);

    // Any process of the user may ask: the operator it names is not the one handed over.
    ASSERT_TRUE(RestartPortal(QStringLiteral("CZY_DM=0002;CZY_MC=x;NeedHint=0"), env));
    // A successful start releases the instance and ends this process; taking it back is for a
    // start that failed.
    EXPECT_TRUE(released);
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(retaken);
    // The peer was started detached, so polling its file is how the test learns of it. The file
    // exists as soon as it is opened, hence the second wait for the operator line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
    QStringList lines;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (lines = KVTest::readLines(out)).contains(QStringLiteral("operator=0001")); },
        10000))
        << lines.join(u'|').toStdString();
    // Items keep their parameter-string form; only credentials and the old hand-over are gone.
    EXPECT_EQ(lines.mid(0, 4),
              QStringList({QStringLiteral("record"), QStringLiteral("CZY_DM=0001;"),
                           QStringLiteral("Qysbh=91420100;"), QStringLiteral("funcode=7;")}));
    // The new hand-over comes after the kept arguments; its name differs from the old one, which
    // was dropped.
    EXPECT_TRUE(lines.value(4).startsWith(QStringLiteral("HandOver=handover-")));
    // The four credentials in the arguments share this word, so finding none of it covers them
    // together.
    EXPECT_FALSE(KVTest::readFile(out).contains("secret"));
    EXPECT_FALSE(KVTest::readFile(KVRuntime::DebugLogFile()).contains("secret"));
    // The peer took the hand-over, and accepting it removes its file.
    EXPECT_TRUE(QDir(KVRuntime::HandOver::Folder()).isEmpty());
    qunsetenv("KV_PEER_OUT");
}

// A hand-over file is worth nothing to another program of the user: named on a command line it
// started itself, with no pipe or with a pipe of its own, nobody is logged in.
TEST_F(AutoLogin, AHandOverFileNamedByAnotherProgramLogsNobodyIn)
{
    // The peer judges the hand-over's age by its real clock, so it has to be created under the
    // real clock as well.
    KVRuntime::Services::SetClock(nullptr);
    const QString out = m_install.file(QStringLiteral("forged.txt"));
    qputenv("KV_PEER_OUT", QFile::encodeName(out));
    for (const bool ownPipe : {false, true}) {
        // Otherwise the second round could read the first round's file and pass without its own
        // peer.
        QFile::remove(out);
        QByteArray secret;
        const QString name = KVRuntime::HandOver::Create(QStringLiteral("admin"), secret);
        ASSERT_FALSE(name.isEmpty());
        QProcess forger;
        forger.setProgram(peer());
        forger.setArguments({QStringLiteral("record"), QStringLiteral("HandOver=") + name});
        // The pipe carries a secret of the correct length but the wrong content, so length alone
        // must not be enough.
        const bool started = ownPipe ? KVRuntime::HandOver::StartDetachedWithSecret(
                                           forger, QByteArray(secret.size(), 'f'))
                                     : forger.startDetached();
        ASSERT_TRUE(started);
        QStringList lines;
        // The peer tries the hand-over before it opens the file. Two lines, "record" and the
        // HandOver item, thus mean the attempt is over; an accepted one would add a third.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (lines = KVTest::readLines(out)).size() >= 2; }, 10000));
        EXPECT_EQ(lines.value(1), QStringLiteral("HandOver=") + name) << ownPipe;
        EXPECT_FALSE(lines.join(u'|').contains(QStringLiteral("operator="))) << ownPipe;
        // A refused attempt uses the hand-over up too, so a second guess at its secret finds
        // nothing.
        EXPECT_TRUE(QDir(KVRuntime::HandOver::Folder()).isEmpty()) << "consumed all the same";
    }
    qunsetenv("KV_PEER_OUT");
}

// The program does not exist, so the start fails after the hand-over has been prepared.
// RestartPortal must then report an error, take the instance back, keep running and remove the
// hand-over.
TEST_F(AutoLogin, FailedRestartKeepsThisPortalAndLeavesNoHandOver)
{
    const LoggedIn logged(QStringLiteral("0001"));
    bool retaken = false;
    bool terminated = false;
    TRestartEnvironment env;
    env.program = m_install.file(QStringLiteral("missing-program"));
    env.workingFolder = m_install.root();
    env.releaseInstance = [] {};
    env.retakeInstance = [&] { retaken = true; };
    env.terminate = [&] { terminated = true; };
    QString error;
    // NeedHint=0 matters here: env.confirm is left unset, so there is no question to answer.
    EXPECT_FALSE(RestartPortal(QStringLiteral("CZY_DM=0001;NeedHint=0"), env, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(retaken);
    EXPECT_FALSE(terminated);
    EXPECT_TRUE(QDir(KVRuntime::HandOver::Folder()).isEmpty());
}

// The request names 0001, but nobody is logged in and the request's operator does not count. The
// refusal must come before anything is released, created or ended.
TEST_F(AutoLogin, RestartWithoutALoggedInOperatorStartsNothing)
{
    bool released = false;
    TRestartEnvironment env;
    env.program = peer();
    env.workingFolder = m_install.root();
    env.releaseInstance = [&] { released = true; };
    // Fails the test at the moment of the call, so no flag is needed.
    env.terminate = [] { ADD_FAILURE() << "terminated"; };
    QString error;
    EXPECT_FALSE(RestartPortal(QStringLiteral("CZY_DM=0001;NeedHint=0"), env, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(released);
    EXPECT_TRUE(QDir(KVRuntime::HandOver::Folder()).isEmpty());
}

// Follows the item from the command line through StoreCmdLineParams into the bag and out through
// ReadAutoLoginInputs.
TEST_F(AutoLogin, AHandOverOnTheCommandLineReachesTheLogin)
{
    SetCmdLineArguments({QStringLiteral("FrameCode=A01;HandOver=handover-abc")});
    StoreCmdLineParams();
    // Emptied before the read, so the name can only come from the stored parameters.
    SetCmdLineArguments({});
    EXPECT_EQ(ReadAutoLoginInputs().handOverName, QStringLiteral("handover-abc"));
    // A leftover name would be tried as a hand-over by later tests that read the bag.
    KVRuntime::GetMainFrameDataVO()->delParameter(QStringLiteral("VOVI_HandOver"));
}

} // namespace
