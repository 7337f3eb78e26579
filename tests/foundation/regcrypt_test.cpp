// Encrypted registry values and the printable string cipher through the exports of the modules
// library, bound by name from the built library.
#include "KVTestSupport.h"
#include "platform/IniFile.h"
#include "platform/KVRegistry.h"
#include "runtime/KVConfig.h"

#include <QTemporaryDir>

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
    EXPECT_EQ(stored.size(), 16);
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

TEST_F(CryptValueExports, CipherBytesComeFromTheSettings)
{
    ASSERT_EQ(setDWord("Count", 42), 0);
    QByteArray before;
    KVRegistry::readBinary(Root::CurrentUser, storeKey(), "Count", before);
    ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "Crypt", "RegCryptKeyByte", "0x11"));
    ASSERT_EQ(setDWord("Count", 42), 0);
    QByteArray after;
    KVRegistry::readBinary(Root::CurrentUser, storeKey(), "Count", after);
    EXPECT_NE(after, before);
    quint32 value = 0;
    EXPECT_EQ(getDWord("Count", &value), 0);
    EXPECT_EQ(value, 42u);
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
