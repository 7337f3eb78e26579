// The encrypted configuration file format, its readers and writers, and the exports of the
// modules library over them, bound by name from the built library.
#include "KVTestSupport.h"
#include "foundation/CipherSettings.h"
#include "foundation/TCrypt.h"
#include "foundation/f_Des.h"
#include "foundation/f_VundDESCryptFile.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

namespace cfgfile_test {

using namespace f_VundDESCryptFile;

namespace {

// The same value the settings test below expects as the built-in default, and the key used
// wherever a test names no other.
const QString kKey = QStringLiteral("KrowTB47SETUPQ");

// toHex gives lower-case digits, while the format stores the check code in upper case.
QByteArray upperMd5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper();
}

} // namespace

TEST(CfgFileFormat, CheckCodeThenDesOfFullBlocksWithThePlainTail)
{
    // One full block of 8 bytes is encrypted and the other 5 stay as they are; with the 32
    // characters of the check code in front, the file has 45 bytes.
    const QByteArray plain = "[DB]\r\nUser=sa"; // 13 bytes
    const QByteArray file = EncryptCfgData(plain, kKey);
    ASSERT_EQ(file.size(), 45);
    // The check code is taken over the body as stored, after encryption, so it can be verified
    // without the key.
    EXPECT_EQ(file.left(32), upperMd5(file.mid(32)));
    const quint64 expected = TDes(kKey).encrypt(DesCore::loadBlock(plain.constData()));
    EXPECT_EQ(DesCore::loadBlock(file.constData() + 32), expected);
    EXPECT_EQ(file.right(5), plain.right(5));

    // An empty text still yields a file: the check code of an empty body and nothing else.
    EXPECT_EQ(EncryptCfgData(QByteArray(), kKey), QByteArray("D41D8CD98F00B204E9800998ECF8427E"));
    // Only the first 8 characters of the key count; a short key is padded with "?".
    EXPECT_EQ(EncryptCfgData(plain, QStringLiteral("KrowTB47xyz")), file);
    EXPECT_EQ(EncryptCfgData(plain, QStringLiteral("abc")),
              EncryptCfgData(plain, QStringLiteral("abc?????")));
}

TEST(CfgFileFormat, InMemoryReaderResults)
{
    // The last two bytes are not valid UTF-8, so the text has to pass through as raw bytes. The
    // explicit length of 35 covers 33 characters of markup and these two.
    const QByteArray plain = QByteArray("<Views><View Code=\"A01\"/></Views>\xD6\xD0", 35);
    const QByteArray good = EncryptCfgData(plain, kKey);
    QByteArray damaged = good;
    // Index 40 is the first byte of the second block, behind 32 bytes of check code and 8 of body.
    // Flipping a single bit there has to be noticed.
    damaged[40] = char(damaged[40] ^ 0x01);

    struct Case
    {
        const char* name;
        QByteArray data;
        int code;
    };
    // Every kind of damage gives the same code. The check code is compared with regard to case,
    // and cutting 3 bytes that belong to the unencrypted tail is detected too, because the check
    // covers the whole body.
    const Case cases[] = {
        {"valid", good, crOk},
        {"valid empty text", EncryptCfgData(QByteArray(), kKey), crOk},
        {"lower-case check code", good.left(32).toLower() + good.mid(32), crCheckCodeMismatch},
        {"damaged body", damaged, crCheckCodeMismatch},
        {"truncated", good.left(good.size() - 3), crCheckCodeMismatch},
        {"shorter than the check code", good.left(20), crCheckCodeMismatch},
        {"empty", QByteArray(), crCheckCodeMismatch},
    };
    for (const Case& c : cases) {
        // The marker shows whether the reader wrote to its output: a failure must leave it alone,
        // while a valid empty text must clear it.
        QByteArray text = "untouched";
        EXPECT_EQ(GetDecryptCfgMemToMem(c.data, kKey, text), c.code) << c.name;
        if (c.code == crOk)
            EXPECT_EQ(text, c.name == std::string("valid") ? plain : QByteArray()) << c.name;
        else
            EXPECT_EQ(text, QByteArray("untouched")) << c.name;
    }
}

TEST(CfgFileFormat, WrongKeyIsNotDetectedByTheFormat)
{
    // The check code involves no key: the file reads with code 0 and meaningless text.
    const QByteArray plain = "ServerName=127.0.0.1;Password=secret";
    QByteArray text;
    EXPECT_EQ(GetDecryptCfgMemToMem(EncryptCfgData(plain, kKey), QStringLiteral("WrongKey"), text),
              crOk);
    EXPECT_NE(text, plain);
    // The text has 36 bytes, so the last 4 form the plain tail and come back correctly under any
    // key.
    EXPECT_EQ(text.right(plain.size() % 8), plain.right(plain.size() % 8));
}

TEST(CfgFileFormat, ResultTexts)
{
    // Codes 1 to 5 and -1 belong to reading, 11 to 15 and -11 to writing. Success and unknown
    // codes give an empty text; 6 and -2 stand for the unknown ones.
    const std::pair<int, const char*> texts[] = {
        {1, "没有传入解密源文件数据。"},
        {2, "解密源文件时校验码检查不一致。"},
        {3, "解密源文件时失败。"},
        {4, "解密源文件时失败，解密输出数据为空。"},
        {5, "解密源文件时出现错误。"},
        {-1, "解密源文件失败。"},
        {11, "没有传入加密源文件数据。"},
        {12, "加密源文件时失败。"},
        {13, "加密源文件时失败，加密输出数据为空。"},
        {14, "加密源文件时失败，加密输出数据读取错误。"},
        {15, "加密源文件时出现错误。"},
        {-11, "加密源文件过程中出现错误。"},
        {0, ""},
        {6, ""},
        {-2, ""},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(GetEncryptDecryptRetMsg(code), QString::fromUtf8(text)) << code;
}

TEST(CipherSettings, BuiltInKeysAreDefaultsThatTheSystemConfigurationOverrides)
{
    // A separate installation keeps the values written below out of other configurations. The
    // defaults are checked first, while none of these entries has been written.
    KVTest::TempInstallation install;
    EXPECT_EQ(CipherSettings::ConfigFileKey(), kKey);
    // The remainder is 8424: the default is expected reduced to 16 bits.
    EXPECT_EQ(CipherSettings::StringCipherBaseKey(), 73960 % 65536);
    EXPECT_EQ(CipherSettings::RegistryKeyByte(), 0x5A);
    EXPECT_EQ(CipherSettings::RegistryIVByte(), 0xA5);

    const QString config = KVRuntime::GetSysConfigFile();
    ASSERT_TRUE(IniFile::write(config, "Crypt", "CfgFileKey", "NewKey01"));
    ASSERT_TRUE(IniFile::write(config, "Crypt", "StrCryptBaseKey", "100"));
    // A value that cannot be read as a number must fall back to the default, not to zero.
    ASSERT_TRUE(IniFile::write(config, "Crypt", "RegCryptIVByte", "not a number"));
    // The getters return the new values without any reload step, so they may not hold on to what
    // they returned before the write.
    EXPECT_EQ(CipherSettings::ConfigFileKey(), QStringLiteral("NewKey01"));
    EXPECT_EQ(CipherSettings::StringCipherBaseKey(), 100);
    EXPECT_EQ(CipherSettings::RegistryIVByte(), 0xA5);
    // The cipher built without arguments has to take its key from the configuration, now 100;
    // otherwise decrypting with an explicit 100 would not restore the text.
    EXPECT_EQ(TCrypt(100).Decrypt(TCrypt().Encrypt("value")), QByteArray("value"));
}

// The exports, bound by name from Modules/KVModules.so as other modules bind them.
class CryptExports : public ::testing::Test
{
protected:
    using CfgFn = int (*)(const char*, const char*, const char*);
    using FileFn = bool (*)(const char*, const char*, const char*, bool);

    // Runs once before the tests of this class; the handle and the four pointers are static and
    // shared by all of them. If loading fails, the assertion leaves the function early and the
    // pointers stay null, which SetUp then reports.
    static void SetUpTestSuite()
    {
        const QString path = KVTest::buildTree() + "Modules/KVModules.so";
        // RTLD_NOW resolves the library's function references at once, so an unresolved one fails
        // here and not in the middle of a test. RTLD_LOCAL keeps its symbols from resolving those
        // of libraries loaded later.
        s_library = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_getEncryptCfg = reinterpret_cast<CfgFn>(dlsym(s_library, "GetEncryptCfg"));
        s_getDecryptCfg = reinterpret_cast<CfgFn>(dlsym(s_library, "GetDecryptCfg"));
        s_commonEncryptFile = reinterpret_cast<FileFn>(dlsym(s_library, "CommonEncryptFile"));
        s_commonDecryptFile = reinterpret_cast<FileFn>(dlsym(s_library, "CommonDecryptFile"));
    }
    static void TearDownTestSuite() { dlclose(s_library); }

    void SetUp() override
    {
        // dlsym returns null for a name the library does not export. A fatal failure here keeps
        // the test body from running, so no test calls through a null pointer.
        ASSERT_TRUE(s_getEncryptCfg && s_getDecryptCfg && s_commonEncryptFile &&
                    s_commonDecryptFile);
        ASSERT_TRUE(m_dir.isValid());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    static QByteArray utf8(const QString& text) { return text.toUtf8(); }

    int encryptCfg(const QString& source, const QString& target, const QString& key = kKey)
    {
        // The temporary byte arrays convert to const char* and live until the end of the full
        // expression, so the pointers stay valid during the call but not after it.
        return s_getEncryptCfg(utf8(source), utf8(target), utf8(key));
    }
    int decryptCfg(const QString& source, const QString& target, const QString& key = kKey)
    {
        return s_getDecryptCfg(utf8(source), utf8(target), utf8(key));
    }
    bool commonEncrypt(const QString& source, const QString& target, bool deleteSource)
    {
        return s_commonEncryptFile(utf8(source), utf8(target), utf8(kKey), deleteSource);
    }
    bool commonDecrypt(const QString& source, const QString& target, bool deleteSource)
    {
        return s_commonDecryptFile(utf8(source), utf8(target), utf8(kKey), deleteSource);
    }
    // Looks at files directly in the test folder; subfolders such as cfg or out are not searched.
    QStringList leftovers() const { return QDir(m_dir.path()).entryList({"tmp*"}, QDir::Files); }

    // The framework builds a new fixture object for each test, so every test starts with an empty
    // folder of its own.
    QTemporaryDir m_dir;
    static inline void* s_library = nullptr;
    static inline CfgFn s_getEncryptCfg = nullptr;
    static inline CfgFn s_getDecryptCfg = nullptr;
    static inline FileFn s_commonEncryptFile = nullptr;
    static inline FileFn s_commonDecryptFile = nullptr;
};

TEST_F(CryptExports, RoundTripThroughWriterAndFileReader)
{
    // Line ends and bytes that are not valid UTF-8 are included because the round trip has to be
    // exact to the byte.
    const QByteArray plain = QByteArray("[Database]\r\nPwd=\xC3\xDC\xC2\xEB\r\nPort=1433\r\n");
    KVTest::writeFile(path("DBConfig.ini"), plain);
    // The folder cfg does not exist yet, so the writer has to create it; the reader does the same
    // for out below.
    ASSERT_EQ(encryptCfg(path("DBConfig.ini"), path("cfg/DBConfig.cfg")), 0);
    const QByteArray file = KVTest::readFile(path("cfg/DBConfig.cfg"));
    // The exported writer and the in-memory function must agree on the format, byte for byte.
    EXPECT_EQ(file, EncryptCfgData(plain, kKey));

    ASSERT_EQ(decryptCfg(path("cfg/DBConfig.cfg"), path("out/DBConfig.ini")), 0);
    EXPECT_EQ(KVTest::readFile(path("out/DBConfig.ini")), plain);
    // Decrypted text is for the user alone, and nothing is left behind.
    struct stat status
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path("out/DBConfig.ini")).constData(), &status), 0);
    // The mask keeps the permission bits alone: read and write for the owner, nothing for group
    // and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(QDir(KVTest::buildTree() + "Modules/Temp").exists());
}

TEST_F(CryptExports, ReaderFailuresGiveTheirCodesAndLeaveNoTarget)
{
    const QByteArray plain = "[Channel]\r\nUrl=http://127.0.0.1/\r\n";
    KVTest::writeFile(path("plain.ini"), plain);
    ASSERT_EQ(encryptCfg(path("plain.ini"), path("good.cfg")), 0);
    const QByteArray good = KVTest::readFile(path("good.cfg"));
    QByteArray damaged = good;
    // The plain text has 34 bytes, so the last byte lies in the unencrypted tail. A change there
    // must fail the check as well.
    damaged[good.size() - 1] = char(damaged[good.size() - 1] ^ 0x20);
    KVTest::writeFile(path("damaged.cfg"), damaged);
    KVTest::writeFile(path("truncated.cfg"), good.left(good.size() - 8));
    KVTest::writeFile(path("empty.cfg"), QByteArray());
    // One byte less than the check code itself needs.
    KVTest::writeFile(path("short.cfg"), good.left(31));

    struct Case
    {
        const char* source;
        int code;
        const char* text;
    };
    // A source that exists but is empty counts as a failed check, code 2, whereas a missing one
    // gives code 1.
    const Case cases[] = {
        {"damaged.cfg", 2, "解密源文件时校验码检查不一致。"},
        {"truncated.cfg", 2, "解密源文件时校验码检查不一致。"},
        {"empty.cfg", 2, "解密源文件时校验码检查不一致。"},
        {"short.cfg", 2, "解密源文件时校验码检查不一致。"},
        {"missing.cfg", 1, "没有传入解密源文件数据。"},
    };
    for (const Case& c : cases) {
        const int code = decryptCfg(path(c.source), path("out.ini"));
        EXPECT_EQ(code, c.code) << c.source;
        EXPECT_EQ(GetEncryptDecryptRetMsg(code), QString::fromUtf8(c.text)) << c.source;
        // All cases share one target name, which works because no failing call may create it.
        EXPECT_FALSE(QFileInfo::exists(path("out.ini"))) << c.source;
    }

    // A wrong key passes the check and gives other text with code 0, as the format allows.
    EXPECT_EQ(decryptCfg(path("good.cfg"), path("out.ini"), QStringLiteral("OtherKey")), 0);
    EXPECT_NE(KVTest::readFile(path("out.ini")), plain);
    // A target without a folder part is refused.
    EXPECT_EQ(decryptCfg(path("good.cfg"), QStringLiteral("out.ini")), 3);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(CryptExports, EmptyPlainFileRoundTripsToAnEmptyFile)
{
    KVTest::writeFile(path("empty.ini"), QByteArray());
    ASSERT_EQ(encryptCfg(path("empty.ini"), path("empty.cfg")), 0);
    EXPECT_EQ(KVTest::readFile(path("empty.cfg")), QByteArray("D41D8CD98F00B204E9800998ECF8427E"));
    // The old content shows that an empty result is really written: a reader that skipped it would
    // leave "stale" behind.
    KVTest::writeFile(path("out.ini"), "stale");
    // Success is expected here, not code 4, whose text reports empty output.
    EXPECT_EQ(decryptCfg(path("empty.cfg"), path("out.ini")), 0);
    EXPECT_TRUE(QFileInfo::exists(path("out.ini")));
    EXPECT_EQ(KVTest::readFile(path("out.ini")), QByteArray());
}

TEST_F(CryptExports, WriterFailures)
{
    EXPECT_EQ(encryptCfg(path("missing.ini"), path("x.cfg")), 11);
    KVTest::writeFile(path("plain.ini"), "a=1");
    // A bare file name is refused as in the reader, but the writer reports 14 where the reader
    // gives 3.
    EXPECT_EQ(encryptCfg(path("plain.ini"), QStringLiteral("x.cfg")), 14);
    // A target that cannot be written: a folder stands under its name.
    ASSERT_TRUE(QDir().mkpath(path("taken.cfg")));
    EXPECT_EQ(encryptCfg(path("plain.ini"), path("taken.cfg")), 14);
}

TEST_F(CryptExports, ConcurrentWritersDoNotMixTheirOutput)
{
    // Every writer has its own source and target, with a length and a letter of its own: writer 2
    // stores 4002 times "c". Output mixed up between threads would therefore show as a wrong
    // letter, a wrong length or a failed check code.
    constexpr int kWriters = 8;
    for (int i = 0; i < kWriters; ++i)
        KVTest::writeFile(path(QStringLiteral("p%1.ini").arg(i)),
                          QByteArray(4000 + i, char('a' + i)));
    std::vector<std::thread> writers;
    // Sized before the threads start, and each thread changes only its own element, so no lock is
    // needed. The values are read after the joins.
    std::vector<int> failures(kWriters, 0);
    for (int i = 0; i < kWriters; ++i) {
        // The index is captured by value because the loop variable changes while the thread runs;
        // the rest is shared by reference and outlives the joins.
        writers.emplace_back([&, i] {
            // From the second round on, the target already exists, so replacing a file is
            // exercised too.
            for (int round = 0; round < 20; ++round) {
                if (encryptCfg(path(QStringLiteral("p%1.ini").arg(i)),
                               path(QStringLiteral("c%1.cfg").arg(i))) != 0)
                    ++failures[i];
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    for (int i = 0; i < kWriters; ++i) {
        EXPECT_EQ(failures[i], 0);
        QByteArray text;
        ASSERT_EQ(GetDecryptCfgMemToMem(KVTest::readFile(path(QStringLiteral("c%1.cfg").arg(i))),
                                        kKey, text),
                  0);
        EXPECT_EQ(text, QByteArray(4000 + i, char('a' + i)));
    }
}

TEST_F(CryptExports, FileTransformSameNameRoute)
{
    const QByteArray plain = "0123456789abcdefXYZ"; // two blocks and a tail
    // The expected bytes come from the in-memory transform; the file export has to produce exactly
    // these.
    const QByteArray cipher = TFileDES::transform(plain, kKey, TFileDES::Encrypt);
    KVTest::writeFile(path("a.txt"), plain);

    // With equal names the result would replace the source, so the call is refused unless deleting
    // the source is allowed, and the file keeps its content.
    EXPECT_FALSE(commonEncrypt(path("a.txt"), path("a.txt"), false));
    EXPECT_EQ(KVTest::readFile(path("a.txt")), plain);

    // With deletion allowed, the file is transformed in place and must not disappear as a deleted
    // source.
    EXPECT_TRUE(commonEncrypt(path("a.txt"), path("a.txt"), true));
    EXPECT_EQ(KVTest::readFile(path("a.txt")), cipher);
    EXPECT_TRUE(commonDecrypt(path("a.txt"), path("a.txt"), true));
    EXPECT_EQ(KVTest::readFile(path("a.txt")), plain);
    EXPECT_TRUE(leftovers().isEmpty());

    // Different names: the source stays unless deletion is asked for.
    EXPECT_TRUE(commonEncrypt(path("a.txt"), path("b.bin"), false));
    EXPECT_EQ(KVTest::readFile(path("b.bin")), cipher);
    EXPECT_TRUE(commonDecrypt(path("b.bin"), path("c.txt"), true));
    EXPECT_EQ(KVTest::readFile(path("c.txt")), plain);
    EXPECT_FALSE(QFileInfo::exists(path("b.bin")));
}

TEST_F(CryptExports, FileTransformFailuresTouchNothing)
{
    KVTest::writeFile(path("a.txt"), "plain text");
    // The target's folder may be created one level deep, not more.
    EXPECT_FALSE(commonEncrypt(path("a.txt"), path("x/y/b.bin"), true));
    // Two folder levels are missing, so the call fails, and it may not leave the first one behind.
    EXPECT_FALSE(QDir(path("x")).exists());
    // Has to follow the check above, because this call creates the folder x. Here just one level
    // is missing.
    EXPECT_TRUE(commonEncrypt(path("a.txt"), path("x/b.bin"), false));
    EXPECT_FALSE(commonEncrypt(path("a.txt"), QStringLiteral("b.bin"), true));
    EXPECT_FALSE(commonEncrypt(path("missing.txt"), path("c.bin"), false));
    EXPECT_FALSE(QFileInfo::exists(path("c.bin")));
    // Two of the failed calls asked for the source to be deleted; it may go only after a
    // successful transform.
    EXPECT_EQ(KVTest::readFile(path("a.txt")), QByteArray("plain text"));
}

} // namespace cfgfile_test
