// The external sign-on hand-off through the base application's sign-on module.
#include "ExecutionFixture.h"

#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"

namespace {

// Lets each test dictate what the sign-on module answers: the answer is written to a file whose
// path is passed in an environment variable. Tests then check the result, the recorded page
// requests and the trace of the module's calls.
class sso_SignOn : public ExecutionFixture
{
protected:
    // A later call overwrites the same file, so one test can play several answers in turn. A
    // failed write ends only this helper, not the calling test.
    void answerWith(const QByteArray& answer)
    {
        const QString file = traceDir.filePath(QStringLiteral("answer.txt"));
        ASSERT_TRUE(KVTest::writeFile(file, answer));
        qputenv("KV_SIGNON_ANSWER", QFile::encodeName(file));
    }
};

// Anything but continue=1 stops the login, and an empty answer counts as a refusal too.
TEST_F(sso_SignOn, CheckContinuesOnlyOnContinueOne)
{
    const struct
    {
        QByteArray answer;
        bool goesOn;
    } cases[] = {{"continue=1;", true}, {"continue=0;", false}, {"", false}};
    for (const auto& c : cases) {
        // Clearing first lets the size check below prove that each check calls the module exactly
        // once.
        clearTrace();
        answerWith(c.answer);
        EXPECT_EQ(execution->Check3rdPartyLogin(QStringLiteral("88")), c.goesOn) << c.answer.data();
        ASSERT_EQ(trace().size(), 1);
        // A trace line is the export's name, a bar and the parameters; taking everything from the
        // first bar on drops the name and keeps bars inside the parameters.
        EXPECT_EQ(GetFuncParamsValue(trace().first().section(u'|', 1), QStringLiteral("AppCode")),
                  QStringLiteral("88"));
    }
}

// A sign-on can succeed without opening a page: with no webmode or webmode 0 both lists stay empty
// and the result is still true. Modes 10 and 30 go to the embedded view, mode 20 to a separate
// window.
TEST_F(sso_SignOn, WebModesOpenThePageWhereTheyAsk)
{
    std::vector<TWebShowRequest> embedded;
    std::vector<TSeparateBrowserRequest> separate;
    // Both ways of showing a page are replaced by recorders that report success, so no browser is
    // started.
    SetModuleWebShow([&](const TWebShowRequest& r) {
        embedded.push_back(r);
        return true;
    });
    SetSeparateBrowserShow([&](const TSeparateBrowserRequest& r) {
        separate.push_back(r);
        return true;
    });
    const QByteArray page = "url=http://127.0.0.1:9/tax;appcaption=税局;language=js;";
    struct Case
    {
        QByteArray mode;
        int embedded, separate;
        const char* key; // checked in the opened page's parameters
        const char* value;
    };
    // Each row gives the mode, the number of embedded and separate pages, and one parameter that
    // is peculiar to that mode.
    const Case cases[] = {{"", 0, 0, nullptr, nullptr},
                          {"webmode=0;", 0, 0, nullptr, nullptr},
                          {"webmode=10;", 1, 0, "MuliTab", "1"},
                          {"webmode=20;", 0, 1, "showmodal", "1"},
                          {"webmode=30;", 1, 0, "openMode", "webkit"}};
    for (const Case& c : cases) {
        embedded.clear();
        separate.clear();
        answerWith(page + c.mode);
        EXPECT_TRUE(execution->Login3rdPartyAndOpen(QStringLiteral("88"), QString()))
            << c.mode.data();
        EXPECT_EQ(int(embedded.size()), c.embedded) << c.mode.data();
        EXPECT_EQ(int(separate.size()), c.separate) << c.mode.data();
        // Rows without a key open nothing, so reading the first request below would run past an
        // empty list.
        if (!c.key)
            continue;
        // In the remaining rows exactly one of the two lists is expected to hold the request.
        const QString params = embedded.empty() ? separate[0].params : embedded[0].params;
        const QString url = embedded.empty() ? separate[0].url : embedded[0].url;
        EXPECT_EQ(url, QStringLiteral("http://127.0.0.1:9/tax"));
        EXPECT_EQ(GetFuncParamsValue(params, QLatin1String(c.key)), QLatin1String(c.value));
        // The answer's appcaption arrives under the name modalCaption, and language is passed on
        // under its own name. The silent value is not in the answer; the sign-on adds it.
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("modalCaption")),
                  QStringLiteral("税局"));
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("silent")), QStringLiteral("1"));
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("language")), QStringLiteral("js"));
    }
    // The lists still hold the last row's requests, so this confirms that the loop ended on a row
    // that opened a page.
    ASSERT_FALSE(separate.empty() && embedded.empty());
}

// The option text is compared whole, so the order of its entries counts as well as their values.
TEST_F(sso_SignOn, SeparateWindowHasNoToolbarAndTheIeEngine)
{
    std::vector<TSeparateBrowserRequest> separate;
    SetSeparateBrowserShow([&](const TSeparateBrowserRequest& r) {
        separate.push_back(r);
        return true;
    });
    answerWith("webmode=20;url=http://127.0.0.1:9/a;");
    ASSERT_TRUE(execution->Login3rdPartyAndOpen(QStringLiteral("88"), QString()));
    ASSERT_EQ(separate.size(), 1u);
    EXPECT_EQ(separate[0].options, QStringLiteral("OpenMode=2;HideToolBar=1"));
    EXPECT_TRUE(separate[0].ieEngine);
    EXPECT_EQ(GetFuncParamsValue(separate[0].params, QStringLiteral("ctrType")),
              QStringLiteral("0"));
}

// The call itself returns only false; the reason is fetched afterwards from the same execution
// object.
TEST_F(sso_SignOn, FailureTextComesFromTheAnswer)
{
    answerWith("result=0;ResultMsgStr=账号未映射;");
    EXPECT_FALSE(execution->Login3rdPartyAndOpen(QStringLiteral("88"), QString()));
    EXPECT_EQ(execution->Login3rdPartyMsg(), QStringLiteral("账号未映射"));
}

// An outside program run by its code alone, as its catalogue tile runs it: the portal's
// function runner hands it to the sign-on and passes the failure text back for the tile to show.
TEST_F(sso_SignOn, AnOutsideProgramRunByItsCodeSignsOnAndSaysWhyItFailed)
{
    TSubAppInfo outside;
    outside.code = QStringLiteral("T01");
    outside.name = QStringLiteral("外部程序");
    // Registering the program as an external one is what lets its bare code T01, with no function
    // code, lead to the sign-on.
    SubApps::Add3rdApp(outside);
    // The runner called below takes no execution object, so the shared host and execution are set
    // up first. Both are taken down at the end, before the fixture's host goes away.
    SetExecutionHost(host);
    (void)GetFuncExecution();

    answerWith("result=0;ResultMsgStr=启动系统[外部程序]失败;");
    // The parameters work both ways: they go in empty and come back carrying ResultMsgStr.
    QString params;
    EXPECT_NE(ExecuteFuncExWithBuffer(QStringLiteral("T01"), QString(), params), 0);
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("启动系统[外部程序]失败"));
    ASSERT_EQ(trace().size(), 1);
    EXPECT_EQ(GetFuncParamsValue(trace().first().section(u'|', 1), QStringLiteral("AppCode")),
              QStringLiteral("T01"));

    answerWith("webmode=0;");
    // The failure text of the first run must go, or the emptiness check after the successful run
    // would meet the old text.
    params.clear();
    EXPECT_EQ(ExecuteFuncExWithBuffer(QStringLiteral("T01"), QString(), params), 0);
    EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")).isEmpty());
    // The trace was not cleared in between, so two entries mean one module call per run.
    EXPECT_EQ(trace().size(), 2);
    FreeFuncExecution();
    SetExecutionHost(nullptr);
}

// The limit lies between the two lengths tried: 6000 characters of text are refused before the
// module is called, 5000 pass. A cut request could lose its last parameters unnoticed, so refusal
// is the rule.
TEST_F(sso_SignOn, ARequestBeyondTheBufferIsNotSentCut)
{
    const QString request = QStringLiteral("Note=") + QString(6000, u'x') + u';';
    EXPECT_FALSE(execution->Login3rdPartyAndOpen(QStringLiteral("88"), request));
    EXPECT_TRUE(trace().isEmpty()) << "the export never sees a cut request";
    // Just inside the bound it goes through.
    answerWith("webmode=0;");
    EXPECT_TRUE(execution->Login3rdPartyAndOpen(
        QStringLiteral("88"), QStringLiteral("Note=") + QString(5000, u'x') + u';'));
    EXPECT_EQ(trace().size(), 1);
}

// The marker texts travel by several routes: as a script in a good answer, as the message of a
// failed one, as a password in the request and as a company parameter.
TEST_F(sso_SignOn, TheSignOnScriptAndSecretsStayOutOfTheLogs)
{
    SetModuleWebShow([](const TWebShowRequest&) { return true; });
    answerWith("webmode=10;url=http://127.0.0.1:9/a;script=TOPSECRETSCRIPT;");
    ASSERT_TRUE(execution->Login3rdPartyAndOpen(QStringLiteral("88"),
                                                QStringLiteral("password=HUNTER2PWD;")));
    answerWith("result=0;ResultMsgStr=TOPSECRETSCRIPT;");
    EXPECT_FALSE(execution->Login3rdPartyAndOpen(QStringLiteral("88"),
                                                 QStringLiteral("password=HUNTER2PWD;")));
    // A company initialisation logs its parameters with secrets masked.
    execution->Companies().taxpayerId = QStringLiteral("9133");
    execution->Companies().companyParams = QStringLiteral("QYID=1;CA_PWD=HUNTER2PWD;");
    QString params;
    ASSERT_TRUE(execution->EnterSubApp(QStringLiteral("88"), params));
    // Had the company initialisation not run, its password could not have reached the log and the
    // search below would prove nothing.
    ASSERT_TRUE(exportsRun().contains(QStringLiteral("InitCompany")));
    // Both logs are searched as one text, so a marker in either fails the test. The final check
    // for a known entry rules out passing on empty logs.
    const QByteArray logs = KVTest::readFile(KVRuntime::DebugLogFile()) +
                            KVTest::readFile(KVRuntime::FrameworkLogFile());
    EXPECT_FALSE(logs.contains("TOPSECRETSCRIPT"));
    EXPECT_FALSE(logs.contains("HUNTER2PWD"));
    EXPECT_TRUE(logs.contains("begin CallInitCompany")) << "the logs were written";
}

} // namespace
