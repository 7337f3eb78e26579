/*
 * Exercises the installation's secret: how its file is made, shared and checked, and how texts
 * sealed with it open again. Each TempInstallation moves the runtime to a new root, so a second
 * one in the same test acts as a different installation with a secret of its own. The race test
 * starts this test program itself as eight children, holds them at a named pipe, releases them
 * together and compares the secrets they print. File modes, pipes and /proc make these tests Linux
 * ones.
 */
#include "KVTestSupport.h"

#include "runtime/KVSecrets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace secrets_test {

using namespace KVRuntime;

TEST(Secrets, InstallationSecretIsMadeOnceOwnerOnlyAndKept)
{
    KVTest::TempInstallation install;
    QString error;
    const QByteArray first = Secrets::InstallationSecret(&error);
    ASSERT_EQ(first.size(), Secrets::SecretSize) << error.toStdString();
    // The word struct is needed because stat is also the name of the function called below.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(Secrets::InstallationSecretFile()).constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Secrets::InstallationSecret(), first);

    KVTest::TempInstallation other;
    EXPECT_NE(Secrets::InstallationSecret(), first);
}

// Waits until the started program holds the file open; false when it ends first or after ten
// seconds.
bool waitUntilHeldOpen(QProcess& program, const QString& file)
{
    if (!program.waitForStarted())
        return false;
    // Linux lists each open descriptor of a process here as a symbolic link to the file it stands
    // for.
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(program.processId()));
    // The links show resolved paths, so a temporary folder reached through a symbolic link would
    // never match without this.
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && program.state() == QProcess::Running) {
        // QDir::System is needed for the listing to include links that lead to pipes and other
        // special files.
        for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
            if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == wanted)
                return true;
        QThread::msleep(1);
    }
    return false;
}

// Run in child processes by the test below: waits at the pipe named last on the command line
// until the parent closes it, then prints the installation's secret.
TEST(SecretsChild, DISABLED_PrintsTheSecretOnceStarted)
{
    // The parent puts the pipe's path after the test options, so it is the last argument.
    const QByteArray start = QFile::encodeName(QCoreApplication::arguments().constLast());
    const int fd = ::open(start.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char ignored = 0;
    // With the pipe empty, read blocks while the parent holds the writing end and returns 0 once
    // that is closed, which is the starting signal.
    while (::read(fd, &ignored, 1) > 0) {
    }
    ::close(fd);
    QString error;
    const QByteArray secret = Secrets::InstallationSecret(&error);
    ASSERT_EQ(secret.size(), Secrets::SecretSize) << error.toStdString();
    // The marker lets the parent find the secret among the test framework's own output.
    std::printf("secret=%s\n", secret.toHex().constData());
}

// Programs of one installation that start at once and find no secret agree on one.
TEST(Secrets, ProgramsStartingAtOnceAgreeOnOneSecret)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        KVTest::TempInstallation install;
        const QString start = install.file(QStringLiteral("start"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(start).constData(), 0600), 0);
        std::vector<std::unique_ptr<QProcess>> programs;
        for (int i = 0; i < 8; ++i) {
            programs.push_back(std::make_unique<QProcess>());
            programs.back()->start(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--gtest_filter=SecretsChild.*"),
                                    QStringLiteral("--gtest_also_run_disabled_tests"), start});
        }
        // Its only writer: once every child has it open, closing it lets them all go at once.
        const int fd = ::open(QFile::encodeName(start).constData(), O_RDWR | O_CLOEXEC);
        // On Linux the read-write open above returns at once, where a write-only one would wait
        // for a reader, and it lets the children's waiting opens go through.
        ASSERT_GE(fd, 0);
        // A child that had not yet opened the pipe when it is closed would find no writer and hang
        // in its open until the wait below runs out.
        for (const auto& program : programs)
            ASSERT_TRUE(waitUntilHeldOpen(*program, start));
        ::close(fd);
        QSet<QByteArray> secrets;
        for (const auto& program : programs) {
            ASSERT_TRUE(program->waitForFinished(30000));
            EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
            const QByteArray out = program->readAllStandardOutput();
            const qsizetype at = out.indexOf("secret=");
            // Skips the seven characters of "secret=" and takes two hex digits per byte. A child
            // that printed none adds an empty entry, which makes the set larger than one when the
            // others agree.
            secrets.insert(at < 0 ? QByteArray() : out.mid(at + 7, 2 * Secrets::SecretSize));
        }
        EXPECT_EQ(secrets.size(), 1);
        // Also compares with the secret on disk, so children that agreed on a value that was not
        // kept would fail.
        EXPECT_EQ(secrets.values().first(), Secrets::InstallationSecret().toHex());
    }
}

TEST(Secrets, SecretReadableByOthersIsRefused)
{
    KVTest::TempInstallation install;
    ASSERT_FALSE(Secrets::InstallationSecret().isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(Secrets::InstallationSecretFile()).constData(), 0644), 0);
    QString error;
    EXPECT_TRUE(Secrets::InstallationSecret(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("owner-only")));
    // Sealing needs the secret, so while that is refused it returns nothing instead of a text
    // sealed some other way.
    EXPECT_TRUE(Secrets::Seal(QStringLiteral("x"), QStringLiteral("p")).isEmpty());
}

TEST(Secrets, ASecretFileCutShortIsRefusedAsDamaged)
{
    KVTest::TempInstallation install;
    ASSERT_FALSE(Secrets::InstallationSecret().isEmpty());
    ASSERT_EQ(::truncate(QFile::encodeName(Secrets::InstallationSecretFile()).constData(),
                         Secrets::SecretSize - 1),
              0);
    QString error;
    // A short file is reported and not replaced: a new secret would leave every text sealed with
    // the old one unopenable.
    EXPECT_TRUE(Secrets::InstallationSecret(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();
}

TEST(Secrets, SealedTextOpensOnlyForItsPurposeInstallationAndUnchanged)
{
    KVTest::TempInstallation install;
    const QString plain = QStringLiteral("口令 p@ss;=\r\n");
    const QString sealed = Secrets::Seal(plain, QStringLiteral("RememberedLogin"));
    ASSERT_TRUE(Secrets::IsSealed(sealed));
    EXPECT_FALSE(sealed.contains(QStringLiteral("p@ss")));

    QString opened;
    ASSERT_TRUE(Secrets::Open(sealed, QStringLiteral("RememberedLogin"), opened));
    EXPECT_EQ(opened, plain);
    EXPECT_NE(Secrets::Seal(plain, QStringLiteral("RememberedLogin")), sealed)
        << "fresh nonce each time";

    struct Case
    {
        const char* name;
        QString text;
        QString purpose;
    };
    // One byte of the cipher text changed, re-encoded in the sealed form.
    QByteArray raw = QByteArray::fromBase64(sealed.mid(5).toLatin1());
    // Flips the lowest bit of the last byte. The five-character prefix is put back in front, so
    // the text still looks sealed and has to be refused on its contents.
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
    const QString flipped = sealed.left(5) + QString::fromLatin1(raw.toBase64());
    // The last row keeps 12 characters, the prefix and seven of the encoded ones, too few to hold
    // a whole sealed text.
    const Case refused[] = {
        {.name = "other purpose", .text = sealed, .purpose = QStringLiteral("ExternalAccount")},
        {.name = "changed", .text = flipped, .purpose = QStringLiteral("RememberedLogin")},
        {.name = "not sealed",
         .text = QStringLiteral("plain"),
         .purpose = QStringLiteral("RememberedLogin")},
        {.name = "cut short",
         .text = sealed.left(12),
         .purpose = QStringLiteral("RememberedLogin")},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(Secrets::Open(c.text, c.purpose, opened)) << c.name;

    KVTest::TempInstallation other;
    EXPECT_FALSE(Secrets::Open(sealed, QStringLiteral("RememberedLogin"), opened))
        << "other installation";
}

} // namespace secrets_test
