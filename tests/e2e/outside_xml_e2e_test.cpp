// Outside XML that would grow far past its size, met where the suite meets it: a menu file
// declaring an entity, read by the real portal at its start from a fresh copy of the built
// installation, and the crypt configurations and request files read by the stand-ins of the
// crypt-manage and task libraries, loaded as the suite loads them.
#include "KVTestSupport.h"
#include "SubAppFiles.h"
#include "foundation/KVTaskAbi.h"
#include "settings/KVCryptManageAbi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace outside_xml_e2e_test {
namespace {

// The menu of the reproduction: a 4,000-character entity referred to 200,000 times, 604 KB that
// the parser would expand to 800 million characters (3 GB in the portal).
QByteArray entityMenu()
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<!DOCTYPE MENUCONFIG [<!ENTITY e \"" +
           QByteArray(4000, 'x') + "\">]>\r\n<MENUCONFIG><POSTTION><CODE>" +
           QByteArray("&e;").repeated(200000) + "</CODE></POSTTION></MENUCONFIG>";
}

// The installation's own portal program, started as a user starts it and reaped here, so that
// the kernel's account of its largest resident size comes back with its end.
class MeasuredPortal
{
public:
    MeasuredPortal(const QString& root, const QString& runtime)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVPORTAL_HOME", root);
        env.insert("KVPORTAL_DRIVES", root + "drives");
        env.insert("KVPORTAL_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QByteArray program = QFile::encodeName(root + "KVPortalnew");
        QByteArray frame = "FrameCode=A01";
        char* argv[] = {program.data(), frame.data(), nullptr};
        std::vector<QByteArray> entries;
        for (const QString& entry : env.toStringList())
            entries.push_back(entry.toLocal8Bit());
        std::vector<char*> envp;
        for (QByteArray& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
            m_pid = 0;
    }
    ~MeasuredPortal() { (void)end(); }
    MeasuredPortal(const MeasuredPortal&) = delete;
    MeasuredPortal& operator=(const MeasuredPortal&) = delete;

    bool started() const { return m_pid > 0; }

    // Waits, for at most timeoutMs, until `done` holds or the program ends; whether it holds.
    bool waitFor(const std::function<bool()>& done, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired() || !reap(WNOHANG))
                return done();
            QThread::msleep(50);
        }
        return true;
    }

    // Ends the program if it still runs; the most memory it held, in KiB.
    qint64 end()
    {
        if (reap(WNOHANG))
            ::kill(m_pid, SIGKILL);
        (void)reap(0);
        return m_peakKiB;
    }

private:
    // Whether the program still runs after a wait with those options.
    bool reap(int options)
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        rusage usage{};
        pid_t reaped = 0;
        do
            reaped = ::wait4(m_pid, &status, options, &usage);
        while (reaped < 0 && errno == EINTR);
        if (reaped == 0)
            return true;
        if (reaped == m_pid)
            m_peakKiB = usage.ru_maxrss;
        m_pid = 0;
        return false;
    }

    pid_t m_pid = 0;
    qint64 m_peakKiB = 0;
};

class OutsideXmlPortalStart : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(KVTest::copyBuiltInstallation(install.root())); }

    // Every log file of the installation, as one text.
    QString logs() const
    {
        QString text;
        for (const QFileInfo& log : QDir(install.file("Log")).entryInfoList(QDir::Files))
            text += QString::fromUtf8(KVTest::readFile(log.filePath()));
        return text;
    }

    QString menuFile() const
    {
        return QFileInfo(install.file("Apps/Home/Menu.xml")).absoluteFilePath();
    }

    KVTest::TempInstallation install{false};
    KVTest::PrivateRuntimeFolder runtime;
};

// The home page's menu file declaring an entity that its text refers to 200,000 times: the start
// refuses it by its name as soon as it reads it, holding no more memory on the way than a start
// that reads the shipped menu.
TEST_F(OutsideXmlPortalStart, AnEntityMenuIsRefusedByNameAndCostsNoMoreThanTheShippedMenu)
{
    qint64 shippedPeak = 0;
    {
        MeasuredPortal portal(install.root(), runtime.path());
        ASSERT_TRUE(portal.started());
        ASSERT_TRUE(portal.waitFor(
            [&] { return logs().contains(QStringLiteral("11 LoadSubAppInfo consume")); }, 60000))
            << logs().toStdString();
        shippedPeak = portal.end();
    }
    ASSERT_GT(shippedPeak, 0);

    ASSERT_TRUE(KVTest::writeEncryptedXml(menuFile(), entityMenu()));
    MeasuredPortal portal(install.root(), runtime.path());
    ASSERT_TRUE(portal.started());
    const QString refusal = menuFile() + QStringLiteral("含有DOCTYPE等声明 (line 2, column 1)");
    ASSERT_TRUE(portal.waitFor([&] { return logs().contains(refusal); }, 30000))
        << logs().toStdString();
    const qint64 entityPeak = portal.end();
    EXPECT_LT(entityPeak, shippedPeak + 16 * 1024)
        << "the shipped menu's start peaked at " << shippedPeak << " KiB";
}

// A loaded library and its entries; unloaded at the end.
class Library
{
public:
    explicit Library(const QString& file) : m_handle(dlopen(QFile::encodeName(file), RTLD_NOW)) {}
    ~Library()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Entry> Entry entry(const char* name) const
    {
        return m_handle ? reinterpret_cast<Entry>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

// The stand-ins lie in an installation of their own, where they keep their logs and answers.
class OutsideXmlStandIns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* library : {"KVCryptManage.so", "KVtask.so"})
            ASSERT_TRUE(QFile::copy(KVTest::buildTree() + library, install.file(library)));
    }

    KVTest::TempInstallation install{false};
};

struct ReaderCase
{
    const char* name;
    QByteArray xml;
    bool read;
};

// The crypt configuration of a sub-application: a declaration, however its entities are used,
// or an element wider than the bound makes the file unreadable to the stand-in as to the suite.
TEST_F(OutsideXmlStandIns, CryptManageReadsNoConfigurationWithADeclarationOrAWideElement)
{
    Library library(install.file("KVCryptManage.so"));
    const auto getCryptList = library.entry<KVCryptManageAbi::CryptListCall>("GetCryptList");
    ASSERT_NE(getCryptList, nullptr) << dlerror();
    QByteArray wide = "<Crypt Name=\"X\"";
    for (int i = 0; i < 300; ++i)
        wide += " k" + QByteArray::number(i) + "=\"1\"";
    const ReaderCase cases[] = {
        {"plain", "<CryptConfig><Crypt Name=\"X\" DESC=\"card\"/></CryptConfig>", true},
        {"an entity in an attribute value",
         "<!DOCTYPE CryptConfig [<!ENTITY d \"card\">]>"
         "<CryptConfig><Crypt Name=\"X\" DESC=\"&d;\"/></CryptConfig>",
         false},
        {"nested entities",
         "<!DOCTYPE CryptConfig [<!ENTITY a \"ca\"><!ENTITY d \"&a;rd\">]>"
         "<CryptConfig><Crypt Name=\"X\" DESC=\"&d;\"/></CryptConfig>",
         false},
        {"an element wider than the bound", "<CryptConfig>" + wide + "/></CryptConfig>", false},
    };
    const QString config = install.file("cryptConfig.xml");
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KVTest::writeFile(config, c.xml));
        std::vector<char> list(KVCryptManageAbi::ListCapacity);
        std::vector<char> params(KVCryptManageAbi::ParamsCapacity);
        const bool read = getCryptList(HWND(0), QFile::encodeName(config).constData(), list.data(),
                                       list.size(), params.data(), params.size());
        EXPECT_EQ(read, c.read) << list.data();
        EXPECT_EQ(QString::fromUtf8(params.data()),
                  c.read ? QString() : QStringLiteral("ResultMsgStr=加解密配置文件无法读取"));
        if (c.read)
            EXPECT_STREQ(list.data(), "X=card");
    }
}

// The request file of a login task: a taxpayer number that only an entity gives is no number.
TEST_F(OutsideXmlStandIns, TaskLibraryTakesNothingFromARequestWithADeclaration)
{
    Library library(install.file("KVtask.so"));
    const auto dataTransmit = library.entry<KVTaskAbi::DataCall>("DataTransmit");
    ASSERT_NE(dataTransmit, nullptr) << dlerror();
    const ReaderCase cases[] = {
        {"plain", "<r><nsrsbh>91330100MA2E2E001X</nsrsbh></r>", true},
        {"an entity",
         "<!DOCTYPE r [<!ENTITY n \"91330100MA2E2E001X\">]><r><nsrsbh>&n;</nsrsbh></r>", false},
        {"nested entities",
         "<!DOCTYPE r [<!ENTITY a \"9133\"><!ENTITY n \"&a;0100MA2E2E001X\">]>"
         "<r><nsrsbh>&n;</nsrsbh></r>",
         false},
    };
    const QString request = install.file("login.xml");
    const QByteArray package = "<?xml version=\"1.0\" encoding=\"GBK\"?><Packages><Package>"
                               "<Files><File>" +
                               QFile::encodeName(request) + "</File></Files></Package></Packages>";
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KVTest::writeFile(request, c.xml));
        std::vector<char> data(4096);
        std::vector<char> params(KVTaskAbi::ParamsCapacity);
        const int32_t result = dataTransmit(HWND(0), "", "login", "", package.constData(),
                                            data.data(), data.size(), params.data(), params.size());
        EXPECT_EQ(result, c.read ? 0 : 1) << params.data();
        if (!c.read)
            EXPECT_EQ(QString::fromUtf8(params.data()),
                      QStringLiteral("ResultMsgStr=纳税人识别号为空"));
    }
}

} // namespace
} // namespace outside_xml_e2e_test
