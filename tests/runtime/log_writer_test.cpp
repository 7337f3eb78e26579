// The log writer keeps its files open between lines: a file removed or replaced in the meantime
// gets the next lines all the same, and the lines of concurrent writers stay whole.
#include "KVTestSupport.h"

#include "runtime/KVLog.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace log_writer_test {
namespace {

TEST(LogWriter, AFileRemovedOrReplacedWhileOpenGetsTheNextLines)
{
    KVTest::TempInstallation install;
    const QString file = KVRuntime::DebugLogFile();
    KVRuntime::WriteDebugLog(QStringLiteral("first"));
    ASSERT_EQ(KVTest::readLines(file).size(), 1);

    ASSERT_TRUE(QFile::remove(file));
    KVRuntime::WriteDebugLog(QStringLiteral("after removal"));
    QStringList lines = KVTest::readLines(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("after removal")));

    // Moved aside and a new file put in its place, as a clean-up of old logs might.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".old")));
    ASSERT_TRUE(KVTest::writeFile(file, QByteArray()));
    KVRuntime::WriteDebugLog(QStringLiteral("into the new file"));
    lines = KVTest::readLines(file);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("into the new file")));
    EXPECT_EQ(KVTest::readLines(file + QStringLiteral(".old")).size(), 1);
}

// A value from outside grows the log by its beginning only, never split inside a character.
TEST(LogWriter, ALongLineKeepsItsBeginningAndSaysItWasCut)
{
    KVTest::TempInstallation install;
    const QString value = QString(16 * 1024 - 1, u'x') + QString::fromUcs4(U"\U0001F600") +
                          QString(5 * 1024 * 1024, u'y');
    KVRuntime::WriteDebugLog(value);
    KVRuntime::WriteDebugLog(QStringLiteral("next"));
    const QStringList lines = KVTest::readLines(KVRuntime::DebugLogFile());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_LT(lines[0].size(), 17 * 1024);
    EXPECT_TRUE(lines[0].contains(QString(16 * 1024 - 1, u'x') + QStringLiteral("…[")));
    EXPECT_TRUE(lines[0].endsWith(
        QStringLiteral("[%1 characters more, cut]").arg(value.size() - (16 * 1024 - 1))));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("next")));
}

TEST(LogWriter, LinesOfConcurrentWritersStayWholeAndNoneIsLost)
{
    KVTest::TempInstallation install;
    constexpr int Writers = 4;
    constexpr int LinesEach = 250;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int writer = 0; writer < Writers; ++writer) {
        threads.emplace_back(QThread::create([writer] {
            for (int line = 0; line < LinesEach; ++line)
                KVRuntime::WriteLog(QStringLiteral("writer %1 line %2 %3")
                                        .arg(writer)
                                        .arg(line)
                                        .arg(QString(40, u'日')));
        }));
        threads.back()->start();
    }
    for (const auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));

    const QStringList lines = KVTest::readLines(KVRuntime::FrameworkLogFile());
    ASSERT_EQ(lines.size(), Writers * LinesEach);
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(QString(40, u'日'))) << line.toStdString();
}

} // namespace
} // namespace log_writer_test
