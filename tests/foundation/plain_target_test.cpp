#include "KVTestSupport.h"

#include "foundation/DesUtil.h"
#include "foundation/f_VundDESCryptFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("UnitKey1");

// How often a file of `name` in `folder` was opened while `work` ran.
int opensDuring(const QString& folder, const QString& name, const std::function<void()>& work)
{
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watcher, 0);
    // Closes are watched too: identical events in a row would be merged into one.
    EXPECT_GE(
        ::inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_OPEN | IN_CLOSE), 0);
    work();
    int opens = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(watcher, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) && event->len > 0 && QFile::decodeName(event->name) == name)
                ++opens;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    return opens;
}

} // namespace

// The plain text of a secret file reaches the file the reader created and nothing else: it is
// written through the descriptor that created the target exclusively (opened once), a link
// laid at the target's name beforehand is replaced, not followed, and the result is the user's
// alone.
TEST(PlainTextTargets, WrittenThroughTheDescriptorThatCreatedThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    const QByteArray plain = "[DataBase]\r\nPassword=s3cret\r\n";
    ASSERT_TRUE(KVTest::writeFile(folder + "plain.ini", plain));
    ASSERT_EQ(DesUtil::GetEncryptCfg(folder + "plain.ini", folder + "secret.cfg", kKey), 0);
    ASSERT_TRUE(
        DesUtil::CommonEncryptFile(folder + "plain.ini", folder + "secret.des", kKey, false));

    struct Case
    {
        const char* name;
        std::function<bool(const QString& target)> decrypt;
    };
    const Case cases[] = {
        {"configuration reader",
         [&](const QString& target) {
             return DesUtil::GetDecryptCfg(folder + "secret.cfg", target, kKey) == 0;
         }},
        {"file transform",
         [&](const QString& target) {
             return DesUtil::CommonDecryptFile(folder + "secret.des", target, kKey, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = folder + "out/";
        ASSERT_TRUE(QDir().mkpath(out));
        const QString victim = folder + "victim.txt";
        ASSERT_TRUE(KVTest::writeFile(victim, "untouched"));
        ASSERT_TRUE(QFile::link(victim, out + "plain.ini"));

        bool ok = false;
        const int opens = opensDuring(out, "plain.ini", [&] { ok = c.decrypt(out + "plain.ini"); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(opens, 1) << "the target was opened again by its name";
        EXPECT_EQ(KVTest::readFile(victim), "untouched");
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(QFile::encodeName(out + "plain.ini").constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(KVTest::readFile(out + "plain.ini"), plain);
        ASSERT_TRUE(QDir(out).removeRecursively());
    }
}
