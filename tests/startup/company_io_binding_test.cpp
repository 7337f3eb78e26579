// The company-service binding and the IO-control binding against real libraries.
#include "KVTestSupport.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/KVPaths.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "startup/f_CompanyMgrDll.h"
#include "startup/f_KVIODll.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Goes through the binding twice, first with no library and then with two to choose from. Freeing
// it in between is what makes the next call look for a library again.
TEST(CompanyDllBinding, PrefersTheModulesLibraryAndAnswersSafelyWithoutIt)
{
    KVTest::TempInstallation install;
    QDir().mkpath(install.file("Modules"));

    // No library at all: the cloud test is False, the industry change -1.
    FreeCompanyDllBinding();
    EXPECT_FALSE(CompanyDllIsQuenzorCloudEnable("91110000MA01", "Source=Portal;"));
    EXPECT_EQ(CompanyDllChangeHYxx("1", "6511", "软件开发"), -1);
    QString answer;
    QString params = QStringLiteral("NeedDownLoadErrHint=0;");
    EXPECT_EQ(CompanyDllCheckUpgrade(answer, params), -1);
    EXPECT_EQ(CompanyDllUpgradeApp(params), -1);
    // Without a library the service is a null pointer, so callers have to test it before use.
    EXPECT_EQ(CompanyDllGetService(), nullptr);
    EXPECT_FALSE(KVTest::readLines(KVRuntime::DebugLogFile())
                     .filter(QStringLiteral("Modules/KVCompanyMgr.so] 出现异常，请检查，LastErr:"))
                     .isEmpty());
    // Drops the binding that found nothing, so that the libraries copied next are noticed.
    FreeCompanyDllBinding();

    // Both libraries present: the modules library wins.
    ASSERT_TRUE(QFile::copy(HOOK_FIXTURE, install.file("Modules/KVCompanyMgr.so")));
    ASSERT_TRUE(QFile::copy(MODULES_FIXTURE, install.file("Modules/KVModules.so")));
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    EXPECT_TRUE(binding->FileName().endsWith("Modules/KVModules.so"));
    EXPECT_EQ(CompanyDllChangeHYxx("1", "6511", "软件开发"), 0);
    // The same call with an empty first argument gives -1, the same answer as with no library at
    // all.
    EXPECT_EQ(CompanyDllChangeHYxx("", "6511", "软件开发"), -1);
    // A library without the service export hands out none and says which export it lacks.
    EXPECT_EQ(CompanyDllGetService(), nullptr);
    EXPECT_FALSE(KVTest::readLines(KVRuntime::DebugLogFile())
                     .filter(QStringLiteral("未找到相关的导出方法[NewCompanyMgrService]"))
                     .isEmpty());
    // Lets go of the library before the temporary installation holding its file is removed.
    FreeCompanyDllBinding();
}

// The upgrade exports run through the binding by their own signatures: the built modules library
// without an update service answers a failure with its reason in the parameters.
TEST(CompanyDllBinding, UpgradeCallsReachTheModulesLibrarysExports)
{
    KVTest::TempInstallation install;
    QDir().mkpath(install.file("Modules"));
    // This copies the library from the build, not the test fixture, so the real export signatures
    // are exercised.
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + "Modules/KVModules.so",
                            install.file("Modules/KVModules.so")));
    FreeCompanyDllBinding();
    QString answer;
    QString params = QStringLiteral("NeedDownLoadErrHint=0;");
    // Only a non-zero result is required, because the exact code is not the point; the reason has
    // to be in ResultMsgStr.
    EXPECT_NE(CompanyDllCheckUpgrade(answer, params), 0);
    EXPECT_FALSE(GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")).isEmpty())
        << params.toStdString();
    // Set back to the starting text, or the message left by the first call could satisfy the check
    // on the second.
    params = QStringLiteral("NeedDownLoadErrHint=0;");
    EXPECT_NE(CompanyDllUpgradeApp(params), 0);
    EXPECT_FALSE(GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")).isEmpty())
        << params.toStdString();
    FreeCompanyDllBinding();
}

TEST(IODllBinding, ConnectionStringsAreCachedAndAccessRepairIsNotAvailable)
{
    KVTest::TempInstallation install;
    QTemporaryDir drives;
    // Points the drive folders at a temporary place, so that the C: path used below stays inside
    // the test.
    qputenv("KVPORTAL_DRIVES", QFile::encodeName(drives.path()));
    FreeKVIODll();
    TKVIODll* io = GetKVIODll(MODULES_FIXTURE);
    ASSERT_TRUE(io->Loaded());
    // Opening a library that is already loaded gives a handle to the same image, so the counter
    // read through it is the one that io's calls change.
    void* fixture = ::dlopen(MODULES_FIXTURE, RTLD_NOW);
    // Returns how often the fixture has been asked for a connection string. It is the only way to
    // tell a cached answer from a fresh one.
    auto calls = [&] {
        auto get =
            reinterpret_cast<const char* (*)(const char*)>(::dlsym(fixture, "FixtureLastRequest"));
        return QString::fromUtf8(get("GetSubAppADOConStr")).toInt();
    };

    QString text;
    ASSERT_TRUE(io->GetSubAppADOConStr("07620100010000", "", text));
    const int afterFirst = calls();
    QString again;
    EXPECT_TRUE(io->GetSubAppADOConStr("07620100010000", "", again));
    EXPECT_EQ(again, text);
    // The count has not moved, so the second answer came from the cache without reaching the
    // library.
    EXPECT_EQ(calls(), afterFirst);
    EXPECT_FALSE(io->GetSubAppADOConStr("bad", "", text));
    EXPECT_FALSE(io->GetSubAppADOConStr("bad", "", text));
    // Failures are not cached: both calls with "bad" went through to the library, which adds two.
    EXPECT_EQ(calls(), afterFirst + 2);

    TSubAppInfo access;
    access.code = "07620100010000";
    access.shortCode = "01021";
    access.name = "电子税务";
    // The parameters are held by a shared pointer, so the change to SQLITE further down also
    // reaches the registered entry.
    access.params = std::make_shared<TDataVO>();
    access.params->setStringParameter("DBTYPE", "MSACCESS");
    SubApps::RegisterSubApp(access);
    QString source, type, name, password;
    // The application is found by its short code, while the file name in the source is built from
    // the full code.
    ASSERT_TRUE(GetAccessDBInfo("01021", source, type, name, password));
    EXPECT_EQ(source, "C:\\data\\07620100010000.mdb");
    EXPECT_EQ(password, "密码");
    EXPECT_EQ(name, "电子税务");

    // The database file exists, but Access itself is not there to repair it.
    QDir().mkpath(KVPaths::driveFolder(u'C') + "data");
    // This is where C:\data\07620100010000.mdb lies on this system, under the folder that stands
    // for drive C.
    QFile mdb(KVPaths::driveFolder(u'C') + "data/07620100010000.mdb");
    ASSERT_TRUE(mdb.open(QIODevice::WriteOnly));
    mdb.close();
    // Starts with a leftover text to show that the call clears it even though it fails.
    QString error = "stale";
    EXPECT_FALSE(RepairAccessDB("01021", error));
    EXPECT_EQ(error, "");
    mdb.remove();

    access.params->setStringParameter("DBTYPE", "SQLITE");
    // With another database type there is no Access information to give, and the repair is refused
    // as well.
    EXPECT_FALSE(GetAccessDBInfo("01021", source, type, name, password));
    EXPECT_FALSE(RepairAccessDB("01021", error));
    SubApps::Clear();
    FreeKVIODll();
    ::dlclose(fixture);
    // Removes the variable again, so that later tests do not look in the deleted folder.
    qunsetenv("KVPORTAL_DRIVES");
}

} // namespace
