// The texts the main window shows about the current company, the default view names, and the
// permit check of company switches requested from outside.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "foundation/f_SimAdoQuery.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_MainFrameCommands.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "portal/f_CompanyContext.h"
#include "portal/f_MainFrameBinding.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

void run(const QString& statement, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), statement, values, query, error, false))
        << error.toStdString();
}

TEST(MainFrameTexts, CompanyCaptionStatusPrefixAndBottomLabel)
{
    struct Case
    {
        TCompanyCaption company;
        QString expected;
    };
    const Case captions[] = {
        {{"甲公司", "A100", "", false}, "甲公司[A100]"},
        {{"", "A100", "", false}, "A100"},
        {{"甲公司", "A100", "91330100X", true}, "甲公司（91330100X）"},
        {{"甲公司", "A100", "", true}, "甲公司（A100）"},
    };
    for (const Case& c : captions)
        EXPECT_EQ(CompanyCaptionText(c.company), c.expected) << c.expected.toStdString();

    EXPECT_EQ(StatusBarPrefix("", false, "X"), "");
    EXPECT_EQ(StatusBarPrefix("", true, "代理甲"), "当前登录代理机构：代理甲 | ");
    EXPECT_EQ(StatusBarPrefix("在线", true, "代理甲"), "在线 | 当前登录代理机构：代理甲 | ");

    EXPECT_EQ(BottomCompanyText("A01", "甲公司[A100]", ""), "当前操作企业：甲公司[A100]");
    EXPECT_EQ(BottomCompanyText("A01", "甲公司[A100]", "admin"),
              "当前操作企业：甲公司[A100]，操作员：admin");
    EXPECT_EQ(BottomCompanyText("A02", "甲公司[A100]", ""), "甲公司[A100]");
    EXPECT_EQ(BottomCompanyText("A02", "甲公司[A100]", "admin"), "甲公司[A100]  用户[admin]");
}

TEST(MainFrameTexts, DefaultViewNames)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* app;
        const char* view;
    };
    const Case cases[] = {
        {"05#ch1", true, "05", "ch1"}, {" 05 # ch1 ", true, "05", "ch1"},
        {"ch1", true, "", "ch1"},      {"05#", false, "05", ""},
        {"", false, "", ""},           {"05#a#b", true, "05", "a#b"},
        {"#ch1", true, "", "ch1"},
    };
    for (const Case& c : cases) {
        QString app, view;
        EXPECT_EQ(SplitViewId(QString::fromUtf8(c.text), app, view), c.valid) << c.text;
        EXPECT_EQ(app, QString::fromUtf8(c.app)) << c.text;
        EXPECT_EQ(view, QString::fromUtf8(c.view)) << c.text;
    }
}

TEST(CompanyContext, SwitchesOnlyToCompaniesOfTheOperatorsList)
{
    KVTest::EditionInstallation install(QStringLiteral("50"));
    const QString mine = install.addCompany("A100", QStringLiteral("甲公司"));
    const QString other = install.addCompany("B200", QStringLiteral("乙公司"));
    install.addOperator("clerk", "Kv#2026unit", false, QString(), "R1");
    install.logIn("clerk", "Kv#2026unit");
    KVRuntime::GetUserInfoVO()->setStringParameter("CZY_LB", "R1");
    // Role R1 may work for the first company only.
    run("INSERT INTO KV_PRMSMAP(DYDM, DYMC, PRMS_TYPE, KZDM) VALUES('c', 'c', '10', ?)", {mine});
    run("INSERT INTO KV_ROLEPRMS(JS_DM, PRMS_DM) SELECT 'R1', max(PRMS_DM) FROM KV_PRMSMAP", {});

    EXPECT_TRUE(OperatorMayUseCompany(mine));
    EXPECT_TRUE(OperatorMayUseCompany(mine.toLower()));
    EXPECT_FALSE(OperatorMayUseCompany(other));
    EXPECT_FALSE(OperatorMayUseCompany(QString()));
    EXPECT_EQ(CompanyIdOfTaxpayer("B200"), other);
}

TEST(CompanyContext, CacheKnowsTaxpayersWhateverTheirCase)
{
    TCompanyContextCache cache;
    cache.Remember("91330100ab", "Q1");
    EXPECT_TRUE(cache.Holds("91330100AB"));
    EXPECT_EQ(cache.CompanyId("91330100Ab"), "Q1");
    cache.Forget("91330100AB");
    EXPECT_FALSE(cache.Holds("91330100ab"));
}

} // namespace

TEST(CompanyContext, TheDifferenceRequestLogsItsParametersOnceRedacted)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    TPortalMainFrame frame{TMainFrameServices{}};
    TCompanyContext context(frame, [] {});
    context.InstallHandlers(frame.AtWork().Commands());
    QByteArray text = Gbk::encode(QStringLiteral("DiffType=IndivSubApp;PWD=P4SS;"));
    text.append('\0');
    (void)KVWin::sendCopyData(frame.AtWork().Commands().Handle(), MainFrameCmd::ReDiffer, text);
    const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
    EXPECT_EQ(log.filter(QStringLiteral("CONST_WM_USER_REDIFFER.. Params")).size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("P4SS")).isEmpty());
    // Every command the context handles found its place in the window's table.
    EXPECT_TRUE(log.filter(QStringLiteral("in the table")).isEmpty())
        << log.join(u'\n').toStdString();
}

namespace {

// What another program's WM_COPYDATA to the window is answered: "<delivered> <result>".
QString copyFromPeer(HWND window, quintptr code, const QString& text)
{
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER),
               {QStringLiteral("copy"), QString::number(window), QString::number(code), text});
    KVTest::waitServingEvents(peer, 30000);
    return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
}

} // namespace

// Any program of the user can make the main window log a request's parameters. A flood of them
// fills the log only at a steady rate: the rest is left out, with one line that says so, and the
// portal's own lines still go in.
TEST(MainFrameCommands, RequestsOfOtherProcessesGrowTheLogOnlyAtABoundedRate)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    TPortalMainFrame frame{TMainFrameServices{}};
    const QString logFile = KVRuntime::DebugLogFile();
    KVRuntime::WriteDebugLog(QStringLiteral("before the flood"));
    const qint64 before = QFileInfo(logFile).size();
    const QString text = QStringLiteral("DiffType=") + QString(8000, u'x') + u';';
    constexpr int Requests = 150; // two lines of 8 KB each: 2.4 MB asked for
    QElapsedTimer timer;
    timer.start();
    QProcess peer;
    peer.start(QStringLiteral(ROUTER_PEER),
               {QStringLiteral("copymany"), QString::number(frame.AtWork().Commands().Handle()),
                QString::number(MainFrameCmd::ReDiffer), text, QString::number(Requests)});
    KVTest::waitServingEvents(peer, 60000);
    const qint64 seconds = timer.elapsed() / 1000 + 1;
    EXPECT_EQ(QString::fromUtf8(peer.readAllStandardOutput()).trimmed(), QString::number(Requests));

    const qint64 grown = QFileInfo(logFile).size() - before;
    EXPECT_LE(grown, 64 * 1024 + 16 * 1024 * seconds + 4096) << seconds << " s";
    EXPECT_LT(grown, qint64(Requests) * 2 * 8000 / 4);
    const QStringList log = KVTest::readLines(logFile);
    EXPECT_EQ(log.filter(QStringLiteral("其他程序的请求写入日志过多，其后的行已略去")).size(), 1);
    EXPECT_GE(log.filter(QStringLiteral("CONST_WM_USER_REDIFFER")).size(), 2);
    KVRuntime::WriteDebugLog(QStringLiteral("after the flood"));
    EXPECT_EQ(KVTest::readLines(logFile).filter(QStringLiteral("after the flood")).size(), 1);
}

// The portal's main window with the company context's commands, an operator logged in, and
// requests sent to it by another program.
class CommandsOfOtherProcesses : public ::testing::Test
{
protected:
    CommandsOfOtherProcesses()
    {
        context.InstallHandlers(frame.AtWork().Commands());
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_DM"),
                                                       QStringLiteral("0001"));
    }
    ~CommandsOfOtherProcesses() override
    {
        KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("CZY_DM"));
    }
    // "<delivered> <result>" of the command as another program sends it.
    QString sendFromPeer(quintptr code, const QString& text)
    {
        return copyFromPeer(frame.AtWork().Commands().Handle(), code, text);
    }

    KVTest::EditionInstallation install{QStringLiteral("10")};
    TPortalMainFrame frame{TMainFrameServices{}};
    TCompanyContext context{frame, [] {}};
};

// Any program of the user can send the main window a re-login (1312) or a company change (1319):
// the re-login asks the person first, as the log-out command does, and a "no" answers non-zero,
// as does a change the operator's permit refuses.
TEST_F(CommandsOfOtherProcesses,
       ARequestOfAnotherProcessAsksBeforeTheReLoginAndARefusalAnswersNonZero)
{
    KVTest::MessageBoxRecorder boxes(KVMessageBox::No);

    EXPECT_EQ(sendFromPeer(MainFrameCmd::ReLogin, QStringLiteral("pamCZY_DM=0002;")),
              QStringLiteral("1 -1"));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].buttons, KVMessageBox::Buttons::YesNo);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("0001")))
        << boxes.requests()[0].text.toStdString();

    EXPECT_EQ(sendFromPeer(MainFrameCmd::ChangeCompanyContext, QStringLiteral("QYID=NOSUCH;")),
              QStringLiteral("1 -1"));
}

// A re-login (1312) or restart (3026) asked by another program puts one question to the person:
// while it is open, further requests of either kind are answered at once as busy, and the "no"
// answers the first non-zero.
TEST_F(CommandsOfOtherProcesses, OneQuestionAtATimeForReLoginAndRestartRequestsOfOtherProcesses)
{
    const QString busy = QStringLiteral("1 %1").arg(TCompanyContext::QuestionBusy);

    for (const quintptr first :
         {quintptr(MainFrameCmd::Restart), quintptr(MainFrameCmd::ReLogin)}) {
        SCOPED_TRACE(first);
        int questions = 0;
        QStringList whileOpen;
        KVMessageBox::setAnswerer([&](const KVMessageBox::Request&) {
            // The person has not answered the first question yet: two more programs ask
            // meanwhile.
            if (++questions == 1)
                whileOpen << sendFromPeer(MainFrameCmd::Restart, QStringLiteral("NeedHint=1;"))
                          << sendFromPeer(MainFrameCmd::ReLogin, QStringLiteral("pamCZY_DM=0002;"));
            return KVMessageBox::No;
        });
        EXPECT_EQ(sendFromPeer(first, QStringLiteral("NeedHint=0;")), QStringLiteral("1 -1"));
        KVMessageBox::setAnswerer({});
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(whileOpen, QStringList({busy, busy}));
    }
}
