/*
 * Checks how a shared library is loaded and its exports are bound by name, and how the privilege
 * manager built on that behaves. The test class loads in its constructor; the base class passes
 * the library handle to BindProcs, and after an unload ClearProcs has emptied the pointers. Two
 * fixture libraries supply the cases: the full one exports InitGlobalUserInfo, the bare one does
 * not. The manager tests then follow a request string through that export and back.
 */
#include "foundation/f_BaseDll.h"
#include "foundation/f_PrivilegeInterface.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using NameProc = const char* (*)();

// Binds two exports and counts how often it was asked to bind.
class FixtureDll : public TBaseDll
{
public:
    // Loading starts in this constructor and not in the base one, because a virtual call made
    // during base construction would not reach the BindProcs below. The members already have their
    // initial values here, so binding is not overwritten afterwards.
    explicit FixtureDll(const QString& file) : TBaseDll(file) { LoadDll(); }

    int bindCalls = 0;
    NameProc fixtureName = nullptr;
    TBusinessExport initUser = nullptr;

protected:
    void BindProcs(void* handle) override
    {
        ++bindCalls;
        fixtureName = Proc<NameProc>(handle, "FixtureName");
        initUser = Proc<TBusinessExport>(handle, "InitGlobalUserInfo");
    }
    void ClearProcs() override
    {
        fixtureName = nullptr;
        initUser = nullptr;
    }
};

// Creates missing parent folders and removes an existing target first, since QFile::copy refuses
// to overwrite. Returns the target so that callers can use it as the expected path.
QString copyTo(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(source, target)) << target.toStdString();
    return target;
}

} // namespace

TEST(BaseDll, BindsWhatTheLibraryExportsAndLeavesTheRestEmpty)
{
    FixtureDll full(QStringLiteral(PRIVILEGE_FIXTURE_FULL_LIB));
    ASSERT_TRUE(full.Loaded()) << full.LoadError().toStdString();
    EXPECT_EQ(full.bindCalls, 1);
    ASSERT_NE(full.fixtureName, nullptr);
    EXPECT_STREQ(full.fixtureName(), "full");
    EXPECT_NE(full.initUser, nullptr);

    FixtureDll bare(QStringLiteral(PRIVILEGE_FIXTURE_BARE_LIB));
    ASSERT_TRUE(bare.Loaded());
    ASSERT_NE(bare.fixtureName, nullptr);
    EXPECT_STREQ(bare.fixtureName(), "bare");
    // A missing export leaves a null pointer and does not make the load fail, so the pointer has
    // to be tested before a call.
    EXPECT_EQ(bare.initUser, nullptr);
}

TEST(BaseDll, NothingIsBoundWhenTheFileIsMissingOrCannotBeLoaded)
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("Broken.so"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();

    struct Case
    {
        QString file;
        bool expectError;
    };
    for (const Case& c :
         {Case{dir.filePath(QStringLiteral("Missing.so")), false}, Case{garbage, true}}) {
        FixtureDll dll(c.file);
        EXPECT_FALSE(dll.Loaded()) << c.file.toStdString();
        EXPECT_EQ(dll.bindCalls, 0) << c.file.toStdString();
        EXPECT_EQ(dll.fixtureName, nullptr);
        // A missing file counts as not loaded without an error text; a file that is present but is
        // no library has to give one.
        EXPECT_EQ(dll.LoadError().isEmpty(), !c.expectError);
    }
}

TEST(BaseDll, DllNameMapsToSharedObjectAndUnloadForgetsTheProcs)
{
    QTemporaryDir dir;
    // Only the .so exists on disk, so loading by the .dll name succeeds only if the extension is
    // mapped.
    copyTo(QStringLiteral(PRIVILEGE_FIXTURE_FULL_LIB), dir.filePath(QStringLiteral("Named.so")));
    FixtureDll dll(dir.filePath(QStringLiteral("Named.dll")));
    ASSERT_TRUE(dll.Loaded());
    EXPECT_TRUE(dll.FileName().endsWith(QLatin1String("Named.so")));

    dll.UnloadDll();
    EXPECT_FALSE(dll.Loaded());
    EXPECT_EQ(dll.fixtureName, nullptr);
    EXPECT_EQ(dll.initUser, nullptr);
}

TEST(PrivilegeInterface, PrefersTheModulesLibraryOverTheOlderLibrary)
{
    KVTest::TempInstallation install(false);
    const QString older =
        copyTo(QStringLiteral(PRIVILEGE_FIXTURE_BARE_LIB), install.file("Modules/KVPrivilege.so"));
    // The older library is chosen while it stands alone. The same query gives the other file once
    // that exists, so the choice is made anew and not remembered.
    EXPECT_EQ(PrivilegeLibraryFile(), older);

    const QString modules =
        copyTo(QStringLiteral(PRIVILEGE_FIXTURE_FULL_LIB), install.file("Modules/KVModules.so"));
    EXPECT_EQ(PrivilegeLibraryFile(), modules);

    TPrivilegeInterfaceMgr* mgr = GetPrivilegeInterfaceMgr();
    EXPECT_EQ(mgr->FileName(), modules);
    EXPECT_NE(mgr->InitGlobalUserInfoProc, nullptr);
    EXPECT_NE(mgr->GetOperatorList, nullptr);
    EXPECT_EQ(mgr->AddOperator, nullptr);
    // Releases the shared manager before the temporary installation goes out of scope.
    FreePrivilegeInterfaceMgr();
}

TEST(PrivilegeInterface, InitGlobalUserInfoReportsTheReplyOnFailure)
{
    TPrivilegeInterfaceMgr mgr(QStringLiteral(PRIVILEGE_FIXTURE_FULL_LIB));
    // The string is both request and reply: the answer replaces it on failure as well as on
    // success.
    QString params = QStringLiteral("CZY_DM=bad;");
    QString error;
    EXPECT_FALSE(mgr.InitGlobalUserInfo(params, error));
    EXPECT_EQ(params, QStringLiteral("ResultMsgStr=操作员不存在;"));
    // On failure the error is a fixed text with the reply appended directly.
    EXPECT_EQ(error, QStringLiteral("系统调用用户信息设置模块时出错ResultMsgStr=操作员不存在;"));

    params = QStringLiteral("CZY_DM=admin;");
    error.clear();
    EXPECT_TRUE(mgr.InitGlobalUserInfo(params, error));
    EXPECT_EQ(params, QStringLiteral("CZY_DM=admin;CZY_LB=1;"));
    EXPECT_TRUE(error.isEmpty());
}

TEST(PrivilegeInterface, RequestLongerThanTheCallBufferIsNotSent)
{
    TPrivilegeInterfaceMgr mgr(QStringLiteral(PRIVILEGE_FIXTURE_FULL_LIB));
    // Cut to the buffer, this request would still pass as operator "admin".
    const QString request = QStringLiteral("CZY_DM=admin;NOTE=") + QString(ParamBufferSize, u'x');
    // A copy is passed so that the original can prove the argument unchanged. The request is 18
    // characters longer than ParamBufferSize.
    QString params = request;
    QString error;
    EXPECT_FALSE(mgr.InitGlobalUserInfo(params, error));
    EXPECT_EQ(params, request);
    EXPECT_TRUE(error.startsWith(QStringLiteral("系统调用用户信息设置模块时出错 ")))
        << error.toStdString();
    // The message names the longest request accepted, one less than the buffer size.
    EXPECT_TRUE(error.contains(QString::number(ParamBufferSize - 1))) << error.toStdString();
}

TEST(PrivilegeInterface, WithoutTheExportNothingRunsAndNothingChanges)
{
    TPrivilegeInterfaceMgr mgr(QStringLiteral(PRIVILEGE_FIXTURE_BARE_LIB));
    ASSERT_TRUE(mgr.Loaded());
    QString params = QStringLiteral("CZY_DM=admin;");
    // The marker text shows that a missing export returns false without writing an error, unlike a
    // call that was refused or failed.
    QString error = QStringLiteral("before");
    EXPECT_FALSE(mgr.InitGlobalUserInfo(params, error));
    EXPECT_EQ(params, QStringLiteral("CZY_DM=admin;"));
    EXPECT_EQ(error, QStringLiteral("before"));
}

TEST(PrivilegeInterface, BuiltInRolesAreExactAndNamedEachItsOwn)
{
    // The two flags are the expected results of IsBuiltInRole without and with its second argument
    // set. Only "0" depends on it, yet its name is returned either way. Matching is exact:
    // "system" and "SYSTEM " with a trailing space are no built-in roles and have an empty name.
    struct Case
    {
        const char* role;
        bool withoutZero;
        bool withZero;
        const char* name;
    };
    for (const Case& c :
         {Case{"SYSTEM", true, true, "系统管理员"}, Case{"BUSINESS", true, true, "业务员"},
          Case{"AUDITOR", true, true, "审核员"}, Case{"0", false, true, "超级管理员"},
          Case{"system", false, false, ""}, Case{"", false, false, ""},
          Case{"SYSTEM ", false, false, ""}}) {
        EXPECT_EQ(IsBuiltInRole(QString::fromUtf8(c.role), false), c.withoutZero) << c.role;
        EXPECT_EQ(IsBuiltInRole(QString::fromUtf8(c.role), true), c.withZero) << c.role;
        EXPECT_EQ(BuiltInRoleName(QString::fromUtf8(c.role)), QString::fromUtf8(c.name)) << c.role;
    }
}
