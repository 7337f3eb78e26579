// The environment plug-in client against the plug-in host built with the suite.
#include "KVEditionInstallation.h"

#include "company/f_KVEnvPluginClient.h"
#include "core/f_GlobalDefine.h"

#include <gtest/gtest.h>

namespace {

// Starts and stops a plug-in through the static calls of the client, which hand the work to the
// host. Each test builds an installation first and passes a reply string by reference. Without the
// host a call answers -1 and leaves the reply alone; with it, a refusal also answers -1 but
// explains itself under ResultMsgStr.
const QString kSyncId = QStringLiteral("{F6111795-1A82-4EC7-8C39-3D712883E06D}");

} // namespace

TEST(EnvPluginClient, WithoutTheHostCallsFailAndLeaveTheReply)
{
    KVTest::EditionInstallation::Options options;
    options.withSyncPlugin = false;
    KVTest::EditionInstallation install(QStringLiteral("10"), options);
    // Not empty, so that a client clearing the reply on failure would be noticed.
    QString reply = QStringLiteral("unchanged");
    EXPECT_EQ(TKVEnvPluginClient::StartTask(install.file("KVAccountSync.so"),
                                            install.file("KVAccountSync.plg"), kSyncId, reply),
              -1);
    EXPECT_EQ(TKVEnvPluginClient::PluginStopWork(kSyncId, 5000, true, reply), -1);
    EXPECT_EQ(reply, "unchanged");
    // Confirms that there was no function to call, so the failures above are not refusals by a
    // host.
    EXPECT_EQ(TKVEnvPluginClient::LoadProc("StartTask"), nullptr);
}

TEST(EnvPluginClient, StartsDescribedPluginsAndStopsThem)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    QString reply;
    // Nothing running yet: the host explains itself under "ResultMsgStr".
    EXPECT_EQ(TKVEnvPluginClient::PluginStopWork(kSyncId, 5000, true, reply), -1);
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("ResultMsgStr")),
              QStringLiteral("插件[%1]未运行").arg(kSyncId));

    // An id the description does not name is refused.
    EXPECT_EQ(TKVEnvPluginClient::StartTask(
                  install.file("KVAccountSync.so"), install.file("KVAccountSync.plg"),
                  QStringLiteral("{00000000-0000-0000-0000-000000000000}"), reply),
              -1);
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("ResultMsgStr")), "插件描述与插件标识不符");

    // Drops the text of the refusal, so that a failing start prints its own message.
    reply.clear();
    ASSERT_EQ(TKVEnvPluginClient::StartTask(install.file("KVAccountSync.so"),
                                            install.file("KVAccountSync.plg"), kSyncId, reply),
              0)
        << reply.toStdString();
    EXPECT_EQ(TKVEnvPluginClient::PluginStopWork(kSyncId, 5000, true, reply), 0);
    const QStringList record = install.pluginRecord();
    ASSERT_EQ(record.size(), 4);
    // The last of the four lines belongs to the successful stop; force, passed as true, is written
    // as 1.
    EXPECT_TRUE(record[3].contains("PluginStopWork " + kSyncId + " wait 5000 force 1 result 0"));
}

TEST(EnvPluginClient, PluginsOutsideTheHostFolderAreRefused)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    QTemporaryDir elsewhere;
    // Only the library is copied. The description is still the installed one, so the refusal has
    // to come from the library's place.
    ASSERT_TRUE(
        QFile::copy(install.file("KVAccountSync.so"), elsewhere.path() + "/KVAccountSync.so"));
    QString reply;
    EXPECT_EQ(TKVEnvPluginClient::StartTask(elsewhere.path() + "/KVAccountSync.so",
                                            install.file("KVAccountSync.plg"), kSyncId, reply),
              -1);
    EXPECT_EQ(ReadParamValue(reply, QStringLiteral("ResultMsgStr")), "插件文件不在安装目录中");
}
