/*
 * Checks how configured Windows-style paths become local ones, how containment in a folder is
 * decided, and which runtime folder is accepted. The path tests build small trees in temporary
 * folders and compare results with expected strings or verdicts, mostly in tables of cases.
 * Process-wide state is shared by all of them: environment variables and the install root steer
 * the functions under test, so each test sets these before its calls and changes them again
 * afterwards. The runtime folder tests leave that to a scoped helper, which also works when an
 * assertion returns early.
 */
#include "KVTestSupport.h"
#include "platform/KVPaths.h"
#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(Paths, ConfigurationPathsMapToLocalOnes)
{
    QTemporaryDir drives;
    // Drive letters resolve below this folder, so the expected paths don't depend on the machine's
    // own drive mapping.
    qputenv("KVPORTAL_DRIVES", drives.path().toUtf8());
    const QString d = drives.path();
    // Drive letters come out in upper case, and relative paths are joined to the base and then
    // cleaned: "..\x\..\y" on "/base" is "/base/../x/../y", which reduces to "/y".
    struct
    {
        const char* configured;
        QString expected;
    } cases[] = {
        {"C:\\Program Files\\KV\\a.db", d + "/C/Program Files/KV/a.db"},
        {"d:/data", d + "/D/data"},
        {"AppComs\\Main\\KVCommon.ini", "/base/AppComs/Main/KVCommon.ini"},
        {"..\\x\\..\\y", "/y"},
        {"/abs/path", "/abs/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVPaths::toLocalForm(c.configured, "/base"), c.expected) << c.configured;
    qunsetenv("KVPORTAL_DRIVES");
}

TEST(Paths, MissingNamesAreMatchedIgnoringCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("AppComs/Main");
    QFile f(dir.filePath("AppComs/Main/KVCommon.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(KVPaths::fromConfig("APPCOMS\\main\\kvcommon.INI", dir.path()),
              dir.filePath("AppComs/Main/KVCommon.ini"));
    // With no file to match, the configured spelling is kept throughout: "appcoms/main" is not
    // corrected to the existing "AppComs/Main".
    EXPECT_EQ(KVPaths::fromConfig("appcoms\\main\\missing.ini", dir.path()),
              dir.filePath("appcoms/main/missing.ini"));
}

TEST(Paths, LibraryAndProgramNames)
{
    EXPECT_EQ(KVPaths::libraryFileName("Modules\\KVModules.dll"), "Modules/KVModules.so");
    // The extension is matched in any case, while the rest of the name keeps its spelling.
    EXPECT_EQ(KVPaths::libraryFileName("ZEDIZoz.DLL"), "ZEDIZoz.so");
    EXPECT_EQ(KVPaths::programFileName("KVDataMgrTools.exe"), "KVDataMgrTools");
    EXPECT_EQ(KVPaths::programFileName("tool"), "tool");
}

TEST(Paths, InstallRootAndContainment)
{
    QTemporaryDir dir;
    const QString before = KVPaths::installRoot();
    const QByteArray home = qgetenv("KVPORTAL_HOME");
    // An empty root removes the explicit setting, so that the environment variable decides.
    KVPaths::setInstallRoot(QString());
    qputenv("KVPORTAL_HOME", dir.path().toUtf8());
    EXPECT_EQ(KVPaths::installRoot(), dir.path() + "/");
    // The explicit root wins although the variable is still set, and it gains the closing slash
    // too.
    KVPaths::setInstallRoot("/elsewhere");
    EXPECT_EQ(KVPaths::installRoot(), "/elsewhere/");
    qputenv("KVPORTAL_HOME", home);
    KVPaths::setInstallRoot(before);
}

TEST(Paths, ContainmentComparesWholeResolvedComponents)
{
    QTemporaryDir dir;
    const QString t = dir.path();
    QDir(t).mkpath("portal/Apps/Sub");
    QDir(t).mkpath("portal/Apps/Sub2");
    QDir(t).mkpath("portal2");
    QDir(t).mkpath("outside");
    ASSERT_TRUE(QFile::link(t + "/outside", t + "/portal/out"));
    ASSERT_TRUE(QFile::link(t + "/portal/Apps", t + "/portal/in"));
    ASSERT_TRUE(QFile::link(t + "/portal", t + "/alias"));
    // The link's target is never created: a file written through this name would appear in
    // "outside", so the link must count as outside although nothing exists there yet.
    ASSERT_TRUE(QFile::link(t + "/outside/new.txt", t + "/portal/dangling"));
    // A relative target is resolved from the folder holding the link, here "portal", so it leads
    // to the same "outside" as the absolute link.
    ASSERT_TRUE(QFile::link("../outside", t + "/portal/relative-out"));
    ASSERT_TRUE(QFile::link("Apps/Sub", t + "/portal/relative-in"));
    // "portal2" begins with the text "portal", so a plain prefix comparison would wrongly accept
    // it. In "portal/out/../portal2" the link is followed first: "out" is "outside", its parent is
    // the top folder, and the result is the sibling "portal2"; shortening the text alone would
    // give "portal/portal2", inside. An empty path or folder is never a match.
    struct
    {
        QString path;
        QString folder;
        bool inside;
    } cases[] = {
        {t + "/portal", t + "/portal", true},
        {t + "/portal/not/yet/there.txt", t + "/portal/", true},
        {t + "/portal2/file", t + "/portal", false},
        {t + "/portal2", t + "/portal", false},
        {t + "/portal/Apps/Sub2/x.so", t + "/portal/Apps/Sub", false},
        {t + "/portal/Apps/Sub/x.so", t + "/portal/Apps/Sub", true},
        {t + "/portal/a/../../outside", t + "/portal", false},
        {t + "/portal/../portal/x", t + "/portal", true},
        {t + "/portal/out/file", t + "/portal", false},
        {t + "/portal/relative-out/file", t + "/portal", false},
        {t + "/portal/relative-in/x.so", t + "/portal/Apps/Sub", true},
        // ".." leaves the link's target, not the link.
        {t + "/portal/out/../portal2", t + "/portal", false},
        {t + "/portal/dangling", t + "/portal", false},
        {t + "/portal/in/Sub/x.so", t + "/portal/Apps", true},
        {t + "/alias/Apps/x", t + "/portal", true},
        {t + "/portal/Apps/x", t + "/alias", true},
        {"/etc/passwd", t + "/portal", false},
        {"", t + "/portal", false},
        {t + "/portal/x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVPaths::isInside(c.path, c.folder), c.inside)
            << c.path.toStdString() << " in " << c.folder.toStdString();
}

namespace {

// Sets one environment variable for as long as it lives (unset for an empty value).
class ScopedVariable
{
public:
    // The old state is taken in the initialisers, before the body changes the variable.
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedVariable() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    // Tells a variable that was unset from one set to an empty value, since qgetenv returns an
    // empty array for both.
    bool m_had;
    QByteArray m_old;
};

// Gives the permission bits of the entry itself, without following a link. A failed lookup gives
// 0, which cannot pass for the expected 0700.
mode_t modeOf(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

// Without a runtime folder of the session, none in the shared temporary folder, where another
// account could take the name first: one in the user's own cache folder.
TEST(RuntimeFolder, WithoutTheSessionsFolderItLivesInTheUsersOwnCache)
{
    KVTest::PrivateHome home;
    ScopedVariable own("KVPORTAL_RUNTIME_DIR", {});
    ScopedVariable session("XDG_RUNTIME_DIR", {});
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/KVPortal/");
    const QString folder = KVPlatform::runtimeFolder();
    EXPECT_TRUE(folder.startsWith(cache)) << folder.toStdString();
    EXPECT_FALSE(folder.startsWith(QDir::tempPath() + QStringLiteral("/KVPortal-")));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(KVPlatform::runtimeFolderProblem().isEmpty());
    EXPECT_TRUE(KVPlatform::sharedMemoryPath(QStringLiteral("KVMAP-x")).startsWith(folder));
}

// A runtime folder that is not the user's own is never used; the reason names it.
TEST(RuntimeFolder, AFolderThatIsNotTheUsersOwnIsRefusedWithItsReason)
{
    QTemporaryDir base;
    const QString real = base.filePath(QStringLiteral("real"));
    const QString link = base.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkdir(real));
    ASSERT_TRUE(QFile::link(real, link));
    // The link leads to a folder this user owns, yet it must be refused: being a link is reason
    // enough.
    std::vector<QString> refused{link};
    // Another account's folder needs the right to give it away.
    if (::geteuid() == 0) {
        const QString foreign = base.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        refused.push_back(foreign);
    }
    for (const QString& folder : refused) {
        SCOPED_TRACE(folder.toStdString());
        // Lives for one round, so the variable is restored before the next folder is tried.
        ScopedVariable own("KVPORTAL_RUNTIME_DIR", QFile::encodeName(folder));
        EXPECT_TRUE(KVPlatform::runtimeFolder().isEmpty());
        EXPECT_TRUE(KVPlatform::runtimeSubFolder(QStringLiteral("windows")).isEmpty());
        EXPECT_TRUE(KVPlatform::sharedMemoryPath(QStringLiteral("KVMAP-x")).isEmpty());
        const QString problem = KVPlatform::runtimeFolderProblem();
        EXPECT_TRUE(problem.contains(folder)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("其他账户")));
    }
    // Asking for the "windows" subfolder through the refused link must not have created it in the
    // link's target.
    EXPECT_FALSE(QFileInfo::exists(real + QStringLiteral("/windows")));
}
