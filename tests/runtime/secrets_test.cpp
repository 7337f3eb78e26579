#include "KVTestSupport.h"

#include "runtime/KVSecrets.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace secrets_test {

using namespace KVRuntime;

TEST(Secrets, InstallationSecretIsMadeOnceOwnerOnlyAndKept)
{
    KVTest::TempInstallation install;
    QString error;
    const QByteArray first = Secrets::InstallationSecret(&error);
    ASSERT_EQ(first.size(), Secrets::SecretSize) << error.toStdString();
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(Secrets::InstallationSecretFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Secrets::InstallationSecret(), first);

    KVTest::TempInstallation other;
    EXPECT_NE(Secrets::InstallationSecret(), first);
}

TEST(Secrets, SecretReadableByOthersIsRefused)
{
    KVTest::TempInstallation install;
    ASSERT_FALSE(Secrets::InstallationSecret().isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(Secrets::InstallationSecretFile()).constData(), 0644), 0);
    QString error;
    EXPECT_TRUE(Secrets::InstallationSecret(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("owner-only")));
    EXPECT_TRUE(Secrets::Seal(QStringLiteral("x"), QStringLiteral("p")).isEmpty());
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
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 1);
    const QString flipped = sealed.left(5) + QString::fromLatin1(raw.toBase64());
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
