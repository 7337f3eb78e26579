// Shared fixture of the automatic-login, background-job and upkeep tests: a private
// installation, runtime folder and drive root (inherited by peer processes), a settable clock,
// and the peer program.
#pragma once

#include "KVTestClock.h"
#include "KVTestSupport.h"

#include "runtime/KVServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using KVTest::SettableClock;

class PortalFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("KVPORTAL_DRIVES", QFile::encodeName(m_drives.path()));
        KVRuntime::Services::SetClock(m_clock);
    }
    void TearDown() override
    {
        KVRuntime::Services::SetClock(nullptr);
        qunsetenv("KVPORTAL_DRIVES");
    }
    static QString peer() { return QStringLiteral(AUTOLOGIN_PEER); }
    // Starts the peer and waits for its "ready" line; answers what it printed.
    static QByteArray startWaitingPeer(QProcess& process, const QStringList& arguments)
    {
        process.start(peer(), arguments);
        process.waitForStarted();
        QByteArray output;
        while (!output.contains("ready") && process.state() == QProcess::Running &&
               process.waitForReadyRead(10000))
            output += process.readAllStandardOutput();
        EXPECT_TRUE(output.contains("ready")) << output.toStdString();
        return output;
    }
    static void endWaitingPeer(QProcess& process)
    {
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0);
    }

    KVTest::TempInstallation m_install;
    KVTest::PrivateRuntimeFolder m_runtime;
    QTemporaryDir m_drives;
    std::shared_ptr<SettableClock> m_clock = std::make_shared<SettableClock>();
};
