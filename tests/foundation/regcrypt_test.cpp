// Encrypted registry values and the printable string cipher through the exports of the modules
// library, bound by name from the built library.
#include "KVTestSupport.h"
#include "platform/IniFile.h"
#include "platform/KVRegistry.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSecrets.h"

#include <QTemporaryDir>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using KVRegistry::Root;

class CryptValueExports : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString path = KVTest::buildTree() + "Modules/KVModules.so";
        s_library = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
    }
    static void TearDownTestSuite() { dlclose(s_library); }

    template <typename Fn> static Fn bind(const char* name)
    {
        return reinterpret_cast<Fn>(dlsym(s_library, name));
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        for (const char* name : {"RegSetStr", "RegSetBin", "RegSetDWD", "RegGetStr", "RegGetBin",
                                 "RegGetDWD", "EncryptStr", "DecryptStr"})
            ASSERT_NE(dlsym(s_library, name), nullptr) << name;
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    int setStr(const char* name, const char* text)
    {
        return bind<int (*)(const char*, const char*, const char*)>("RegSetStr")(kSubKey, name,
                                                                                 text);
    }
    int setBin(const char* name, const QByteArray& data)
    {
        return bind<int (*)(const char*, const char*, const void*, int)>("RegSetBin")(
            kSubKey, name, data.constData(), int(data.size()));
    }
    int setDWord(const char* name, quint32 value)
    {
        return bind<int (*)(const char*, const char*, quint32)>("RegSetDWD")(kSubKey, name, value);
    }
    int getStr(const char* name, char* text, int size)
    {
        return bind<int (*)(const char*, const char*, char*, int)>("RegGetStr")(kSubKey, name, text,
                                                                                size);
    }
    int getBin(const char* name, void* buffer, int size)
    {
        return bind<int (*)(const char*, const char*, void*, int)>("RegGetBin")(kSubKey, name,
                                                                                buffer, size);
    }
    int getDWord(const char* name, quint32* value)
    {
        return bind<int (*)(const char*, const char*, quint32*)>("RegGetDWD")(kSubKey, name, value);
    }
    static QString storeKey() { return QStringLiteral("Software\\doravivi\\") + kSubKey; }
    // The enciphered form values had before the user's secret: AES-192-CBC under a key filled
    // with one byte and an 8-byte vector filled with another, doubled.
    static QByteArray settingsCipher(const QByteArray& plain, quint8 keyByte, quint8 ivByte)
    {
        QByteArray out;
        aes192(1, QByteArray(24, char(keyByte)), QByteArray(16, char(ivByte)), plain, out);
        return out;
    }
    // True when input deciphers with valid padding under the user's key.
    static bool decipherableUnderUsersKey(const QByteArray& input)
    {
        QByteArray out;
        return aes192(0, KVRuntime::Secrets::UserKey("RegCrypt.Key").left(24),
                      KVRuntime::Secrets::UserKey("RegCrypt.Vector").left(16), input, out);
    }
    static bool aes192(int encrypt, const QByteArray& key, const QByteArray& iv,
                       const QByteArray& input, QByteArray& out)
    {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        out = QByteArray(input.size() + 16, '\0');
        int length = 0;
        int finalLength = 0;
        EVP_CipherInit_ex(context, EVP_aes_192_cbc(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()),
                          reinterpret_cast<const unsigned char*>(iv.constData()), encrypt);
        const bool ok =
            EVP_CipherUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                             reinterpret_cast<const unsigned char*>(input.constData()),
                             int(input.size())) &&
            EVP_CipherFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + length,
                               &finalLength);
        EVP_CIPHER_CTX_free(context);
        out.truncate(length + finalLength);
        return ok;
    }

    static constexpr const char* kSubKey = "KVPortal\\Login";
    KVTest::TempInstallation m_install;
    QTemporaryDir m_config;
    static inline void* s_library = nullptr;
};

TEST_F(CryptValueExports, ValuesRoundTripAndAreStoredEnciphered)
{
    ASSERT_EQ(setStr("Pwd", "密码-secret"), 0);
    char text[1025];
    ASSERT_EQ(getStr("Pwd", text, sizeof text), 0);
    EXPECT_STREQ(text, "密码-secret");

    ASSERT_EQ(setStr("Empty", ""), 0);
    std::strcpy(text, "stale");
    EXPECT_EQ(getStr("Empty", text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    ASSERT_EQ(setDWord("Count", 0xA1B2C3D4u), 0);
    quint32 value = 0;
    EXPECT_EQ(getDWord("Count", &value), 0);
    EXPECT_EQ(value, 0xA1B2C3D4u);

    // In the per-user store the values are binary, enciphered, and the file is private.
    QByteArray stored;
    ASSERT_EQ(KVRegistry::readBinary(Root::CurrentUser, storeKey(), "Pwd", stored),
              KVRegistry::ReadStatus::Ok);
    EXPECT_FALSE(stored.contains("secret"));
    ASSERT_EQ(KVRegistry::readBinary(Root::CurrentUser, storeKey(), "Count", stored),
              KVRegistry::ReadStatus::Ok);
    EXPECT_EQ(stored.size(), 4 + 16) << "the mark and one block";
    EXPECT_TRUE(KVRegistry::hiveFile(Root::CurrentUser).startsWith(m_config.path()));
}

TEST_F(CryptValueExports, BinaryBufferCapacity)
{
    const QByteArray data("\x01\x00\x02\x00\x03", 5);
    ASSERT_EQ(setBin("Blob", data), 0);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(getBin("Blob", buffer, 4), -1);
    EXPECT_EQ(QByteArray(buffer, 8), QByteArray(8, '#'));
    EXPECT_EQ(getBin("Blob", buffer, 5), 5);
    EXPECT_EQ(QByteArray(buffer, 8), data + "###");

    // The text getter never writes past the capacity it is given.
    ASSERT_EQ(setStr("Name", "0123456789"), 0);
    EXPECT_EQ(getStr("Name", buffer, 8), -1);
    EXPECT_EQ(QByteArray(buffer, 8), data + "###");
    char exact[11];
    EXPECT_EQ(getStr("Name", exact, 11), 0);
    EXPECT_STREQ(exact, "0123456789");
}

TEST_F(CryptValueExports, LimitsAndUnreadableValues)
{
    // Enciphered forms up to 1,024 bytes: 1,023 plain bytes are the most.
    EXPECT_EQ(setBin("Big", QByteArray(1023, 'b')), 0);
    QByteArray buffer(1024, '\0');
    EXPECT_EQ(getBin("Big", buffer.data(), int(buffer.size())), 1023);
    EXPECT_EQ(setBin("Big", QByteArray(1024, 'c')), -1);
    EXPECT_EQ(getBin("Big", buffer.data(), int(buffer.size())), 1023); // earlier value kept

    // A 32-bit value reads only from up to 16 enciphered bytes deciphering to at most 4.
    quint32 value = 7;
    ASSERT_EQ(setBin("Eight", QByteArray(8, 'e')), 0);
    EXPECT_EQ(getDWord("Eight", &value), -1);
    ASSERT_EQ(setBin("Twenty", QByteArray(20, 't')), 0);
    EXPECT_EQ(getDWord("Twenty", &value), -2);
    EXPECT_EQ(value, 7u);

    // A missing value deciphers zero bytes, which fails; the key is created on the way.
    char text[16] = "stale";
    EXPECT_EQ(getStr("Missing", text, sizeof text), -1);
    EXPECT_STREQ(text, "stale");
    EXPECT_TRUE(KVRegistry::keyExists(Root::CurrentUser, storeKey()));

    // A value of another type is unreadable for every getter.
    ASSERT_TRUE(KVRegistry::writeString(Root::CurrentUser, storeKey(), "Plain", "text"));
    EXPECT_EQ(getStr("Plain", text, sizeof text), -2);
    EXPECT_EQ(getBin("Plain", text, sizeof text), -2);
    EXPECT_EQ(getDWord("Plain", &value), -2);
}

TEST_F(CryptValueExports, AllInstallationsOfTheUserReadTheSameValues)
{
    ASSERT_EQ(setStr("Pwd", "同一用户"), 0);
    QByteArray stored;
    ASSERT_EQ(KVRegistry::readBinary(Root::CurrentUser, storeKey(), "Pwd", stored),
              KVRegistry::ReadStatus::Ok);
    EXPECT_NE(settingsCipher("同一用户", 0x5A, 0xA5), stored) << "still under the built-in key";

    // The key is the user's random secret, kept beside the user's registry store.
    const QString secret = KVRuntime::Secrets::UserSecretFile();
    EXPECT_TRUE(secret.startsWith(m_config.path()));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another installation, with other cipher settings, reads the value as it is.
    KVTest::TempInstallation other;
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "Crypt", "RegCryptKeyByte", "0x33"));
    char text[64] = "";
    EXPECT_EQ(getStr("Pwd", text, sizeof text), 0);
    EXPECT_STREQ(text, "同一用户");
}

// Values written before the user had a secret were enciphered under bytes of the settings:
// they are still read, and rewritten under the user's key on the way.
TEST_F(CryptValueExports, OlderValuesUnderTheSettingsKeyAreReadAndRewritten)
{
    struct Case
    {
        const char* keyByte; // the setting, or the built-in value when null
        const char* ivByte;
        quint8 key;
        quint8 iv;
    };
    const Case cases[] = {{nullptr, nullptr, 0x5A, 0xA5}, {"0x11", "34", 0x11, 34}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        if (c.keyByte) {
            ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "Crypt", "RegCryptKeyByte",
                                       c.keyByte));
            ASSERT_TRUE(
                IniFile::write(KVRuntime::GetSysConfigFile(), "Crypt", "RegCryptIVByte", c.ivByte));
        }
        const QByteArray older = settingsCipher("旧口令", c.key, c.iv);
        ASSERT_TRUE(KVRegistry::writeBinary(Root::CurrentUser, storeKey(), "Old", older));
        const QByteArray olderCount = settingsCipher(QByteArray("\x2A\0\0\0", 4), c.key, c.iv);
        ASSERT_TRUE(KVRegistry::writeBinary(Root::CurrentUser, storeKey(), "OldCount", olderCount));

        char text[64] = "";
        ASSERT_EQ(getStr("Old", text, sizeof text), 0);
        EXPECT_STREQ(text, "旧口令");
        quint32 value = 0;
        ASSERT_EQ(getDWord("OldCount", &value), 0);
        EXPECT_EQ(value, 42u);

        QByteArray stored;
        ASSERT_EQ(KVRegistry::readBinary(Root::CurrentUser, storeKey(), "Old", stored),
                  KVRegistry::ReadStatus::Ok);
        EXPECT_NE(stored, older) << "not rewritten under the user's key";
        // Rewritten, the values no longer depend on the settings.
        ASSERT_TRUE(
            IniFile::write(KVRuntime::GetSysConfigFile(), "Crypt", "RegCryptKeyByte", "0x77"));
        std::strcpy(text, "");
        EXPECT_EQ(getStr("Old", text, sizeof text), 0);
        EXPECT_STREQ(text, "旧口令");
        EXPECT_EQ(getDWord("OldCount", &value), 0);
        EXPECT_EQ(value, 42u);
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "Crypt", "RegCryptKeyByte",
                                   c.keyByte ? c.keyByte : "0x5A"));
    }
}

// About one older value in 256 also deciphers, to other bytes, under the user's key: it must
// still be read under the key it was written with.
TEST_F(CryptValueExports, AnOlderValueThatAlsoDeciphersUnderTheUsersKeyIsReadRight)
{
    ASSERT_EQ(setStr("Warm", "x"), 0); // the user's secret exists from here on
    QByteArray plain;
    QByteArray older;
    for (int n = 0; n < 10000 && older.isEmpty(); ++n) {
        const QByteArray candidate = "旧口令" + QByteArray::number(n);
        const QByteArray cipher = settingsCipher(candidate, 0x5A, 0xA5);
        if (decipherableUnderUsersKey(cipher)) {
            plain = candidate;
            older = cipher;
        }
    }
    ASSERT_FALSE(older.isEmpty());
    ASSERT_TRUE(KVRegistry::writeBinary(Root::CurrentUser, storeKey(), "Old", older));
    char text[64] = "";
    ASSERT_EQ(getStr("Old", text, sizeof text), 0);
    EXPECT_EQ(QByteArray(text), plain);
    std::strcpy(text, "");
    ASSERT_EQ(getStr("Old", text, sizeof text), 0) << "read again after the rewrite";
    EXPECT_EQ(QByteArray(text), plain);
}

TEST_F(CryptValueExports, WithoutTheUsersSecretNothingIsWritten)
{
    ASSERT_EQ(setStr("Pwd", "first"), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(KVRuntime::Secrets::UserSecretFile()).constData(), 0644),
              0);
    EXPECT_EQ(setStr("Pwd", "second"), -1);
    EXPECT_EQ(setStr("Other", "second"), -1);
    EXPECT_EQ(KVRegistry::valueType(Root::CurrentUser, storeKey(), "Other"),
              KVRegistry::ValueType::None);
}

TEST_F(CryptValueExports, StringCipherExports)
{
    auto encrypt = bind<bool (*)(char*, int)>("EncryptStr");
    auto decrypt = bind<bool (*)(char*, int)>("DecryptStr");
    char text[256] = "代理密码 proxy";
    ASSERT_TRUE(encrypt(text, sizeof text));
    EXPECT_NE(std::string(text), "代理密码 proxy");
    ASSERT_TRUE(decrypt(text, sizeof text));
    EXPECT_STREQ(text, "代理密码 proxy");

    // Over 111 bytes the ciphertext would be cut and undecryptable: refused, buffer unchanged.
    std::memset(text, 'x', 112);
    text[112] = '\0';
    EXPECT_FALSE(encrypt(text, sizeof text));
    EXPECT_EQ(std::strlen(text), 112u);
    // A ciphertext that does not fit the buffer is refused too.
    char small[16] = "0123456789";
    EXPECT_FALSE(encrypt(small, sizeof small));
    EXPECT_STREQ(small, "0123456789");

    char invalid[16] = "}}}~~~";
    EXPECT_TRUE(decrypt(invalid, sizeof invalid));
    EXPECT_STREQ(invalid, "");
}

} // namespace
