// Two real window programs of the tool: the second hands its restore file to the first and
// ends.
#include "oneclick_fixture.h"

#include "core/Gbk.h"
#include "datamgr/DMHandOver.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

namespace oneclick_instance_test {
namespace {

using namespace OneClickTest;

QString toolLog()
{
    return Gbk::decode(KVTest::readFile(DataMgr::DataMgrLogFile()));
}

bool firstInstanceListens()
{
    QLocalSocket probe;
    probe.connectToServer(DataMgr::HandOverSocketName());
    const bool connected = probe.waitForConnected(200);
    probe.abort();
    return connected;
}

TEST(OneClickInstance, SecondStartHandsItsRestoreFileToTheFirstAndEnds)
{
    OneClickInstallation install;
    const QString program = KVTest::buildTree() + QStringLiteral("KVDataMgrTools");
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {ToolArgument()});
    ASSERT_TRUE(first.waitForStarted());
    EXPECT_TRUE(QTest::qWaitFor(firstInstanceListens, 30000));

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

    // A second start naming a file that does not exist hands over an empty path.
    second.start(program, {ToolArgument() + QStringLiteral(";RecoverFile=/no/such.zip")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(toolLog().contains(QStringLiteral("开始还原数据,文件：\r\n")));

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished();
    }
}

} // namespace
} // namespace oneclick_instance_test
