// Two real window programs of the tool: the second hands its restore file to the first and
// ends.
#include "oneclick_fixture.h"

#include "core/Gbk.h"
#include "datamgr/DMHandOver.h"
#include "datamgr/DMManager.h"
#include "platform/NamedMutex.h"
#include "platform/UnixChannel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

namespace oneclick_instance_test {
namespace {

using namespace OneClickTest;

QString toolLog()
{
    return Gbk::decode(KVTest::readFile(DataMgr::DataMgrLogFile()));
}

QString ToolProgram()
{
    return KVTest::buildTree() + QStringLiteral("KVDataMgrTools");
}

bool firstInstanceListens()
{
    KVPlatform::UnixStream probe;
    return probe.Connect(DataMgr::HandOverSocketName(), QDeadlineTimer(200)) ==
           KVPlatform::UnixStream::ConnectResult::Connected;
}

// The tool's window program started first, ended with the test.
class FirstInstance
{
public:
    FirstInstance()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(ToolProgram(), {ToolArgument()});
    }
    ~FirstInstance()
    {
        if (m_process.processId() > 0) // a stopped one ends only once it runs again
            ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Whether it started and listens for a second start.
    bool listens()
    {
        return m_process.waitForStarted() && QTest::qWaitFor(firstInstanceListens, 30000);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

// An installation whose tool's window program runs.
class OneClickInstance : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(started.listens()); }

    OneClickInstallation install;
    const QString program = ToolProgram();
    FirstInstance started;
    QProcess& first = started.process();
};

TEST_F(OneClickInstance, SecondStartHandsItsRestoreFileToTheFirstAndEnds)
{

    const QString archive = install.file(QStringLiteral("handed over.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "not an archive"));
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program, {ToolArgument() + QStringLiteral(";\"RecoverFile=%1\"").arg(archive)});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The first received the path, asked before touching anything (the box was answered "no"
    // on this screen) and still runs.
    const QString log = toolLog();
    EXPECT_TRUE(log.contains(
        QStringLiteral("CreateMutex:发现已有进程，自动退出：%1").arg(first.processId())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("开始还原数据,文件：%1").arg(archive)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("还原数据结束,result：-2")));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A second start naming a file that does not exist hands it over as named: the first says
    // that this file does not exist (not that the device has no backup).
    second.start(program, {ToolArgument() + QStringLiteral(";RecoverFile=/no/such.zip")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(toolLog().contains(QStringLiteral("开始还原数据,文件：/no/such.zip\r\n")))
        << toolLog().toStdString();
    EXPECT_TRUE(toolLog().contains(
        QStringLiteral("错误信息：选择要恢复的备份文件不存在，请检查：/no/such.zip")))
        << toolLog().toStdString();
}

// A first instance that no longer answers (stopped here, as one hanging on a huge backup is)
// does not keep a second start waiting or silent: after the answer time the second says why
// its restore did not happen, on stderr and in the log, and ends with "already running".
TEST_F(OneClickInstance, ASecondStartWhileTheFirstHangsSaysWhyItStops)
{
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);

    const QString archive = install.file(QStringLiteral("backup.zip"));
    ASSERT_TRUE(KVTest::writeFile(archive, "not an archive"));
    QProcess second;
    QElapsedTimer waited;
    waited.start();
    second.start(program, {ToolArgument() + QStringLiteral(";RecoverFile=%1").arg(archive)});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_GE(waited.elapsed(), DataMgr::HandOverAnswerMs - 1000);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), DataMgr::ExitAlreadyRunning) << err.toStdString();
    const QString why =
        QStringLiteral(
            "澄仓宁已在运行（进程 %1），但10秒内没有应答，可能已停止响应；本次的数据恢复没有进行。")
            .arg(first.processId());
    EXPECT_TRUE(err.contains(why)) << err.toStdString();
    EXPECT_TRUE(toolLog().contains(why)) << toolLog().toStdString();
    EXPECT_FALSE(toolLog().contains(QStringLiteral("开始还原数据")));
}

// A first instance in the middle of a backup or restore refuses a handed backup at once, and
// the second start says so instead of ending as if it had been done.
// A first instance in the middle of a backup or restore refuses a handed backup at once, and a
// first that ends after taking the request leaves it unfinished: either way the second start
// says why its backup did not happen instead of ending as if it had been done.
TEST(OneClickHandOver, ASecondStartSaysWhyItsRequestWasNotDone)
{
    OneClickInstallation install;
    NamedMutex firstLock(QString::fromUtf8(DataMgr::ToolTitle), true);
    ASSERT_TRUE(firstLock.isOwned());
    const qint64 first = QCoreApplication::applicationPid();
    const struct
    {
        const char* name;
        bool busy;
        QString said;
    } cases[] = {
        {"busy", true,
         QStringLiteral("澄仓宁正在进行数据备份或恢复（进程 %1），本次的自动备份没有进行")
             .arg(first)},
        {"ended while handling", false,
         QStringLiteral("澄仓宁（进程 %1）在处理本次的自动备份时结束，自动备份可能没有完成。")
             .arg(first)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        int handled = 0;
        std::optional<DataMgr::THandOverServer> busy;
        KVPlatform::UnixListener ending;
        std::unique_ptr<QSocketNotifier> accepting;
        std::unique_ptr<KVPlatform::UnixChannel> taken;
        if (each.busy) {
            busy.emplace([&](int, const QString&) { ++handled; }, [] { return true; });
            ASSERT_TRUE(busy->listen());
        } else {
            // Takes the request, then ends with the connection before it is done.
            ASSERT_TRUE(ending.Listen(DataMgr::HandOverSocketName()));
            accepting =
                std::make_unique<QSocketNotifier>(ending.Descriptor(), QSocketNotifier::Read);
            QObject::connect(accepting.get(), &QSocketNotifier::activated, [&] {
                taken = std::make_unique<KVPlatform::UnixChannel>(ending.Accept());
                auto received = std::make_shared<QByteArray>();
                taken->onReceived = [&handled, &taken, received](const QByteArray& bytes) {
                    *received += bytes;
                    if (received->count('\n') < 2)
                        return;
                    ++handled;
                    taken->Send("accepted\n");
                    (void)taken->Flush(QDeadlineTimer(5000));
                    taken->Close();
                };
            });
        }

        QProcess second;
        second.start(ToolProgram(), {ToolArgument() + QStringLiteral(";IsAutoBackup=true")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
        const QString err = QString::fromUtf8(second.readAllStandardError());
        EXPECT_EQ(second.exitCode(), DataMgr::ExitAlreadyRunning) << err.toStdString();
        EXPECT_TRUE(err.contains(each.said)) << err.toStdString();
        EXPECT_TRUE(toolLog().contains(each.said)) << toolLog().toStdString();
        EXPECT_EQ(handled, each.busy ? 0 : 1);
    }
}

} // namespace
} // namespace oneclick_instance_test
