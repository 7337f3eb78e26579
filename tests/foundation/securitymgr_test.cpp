/*
 * Checks which library file the security manager object loads and which entry points it binds,
 * using fixture libraries copied into a temporary installation. Successive calls to
 * GetSecurityMgrDll return the same object, so each test frees it before its first get and again
 * at the end. Otherwise a library loaded earlier would decide the result.
 */
#include "foundation/f_SecurityMgrDll.h"

#include "KVTestSupport.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

using TextProc = const char* (*)();

void install(const QString& fixture, const QString& target)
{
    // QFile::copy neither creates folders nor overwrites, so the folder comes first, and a target
    // already present fails the assertion.
    QDir().mkpath(QFileInfo(target).path());
    ASSERT_TRUE(QFile::copy(fixture, target)) << target.toStdString();
}

QString callText(TSecurityMgrDll* dll, const char* name)
{
    auto proc = reinterpret_cast<TextProc>(dlsym(dll->Handle(), name));
    // A missing symbol gives an empty text, so the caller's comparison fails instead of a call
    // through null.
    return proc ? QString::fromUtf8(proc()) : QString();
}

} // namespace

TEST(SecurityMgrDll, PrefersTheModulesLibraryAndFallsBackToTheOlderOne)
{
    KVTest::TempInstallation installation(false);
    install(SECURITY_FIXTURE_PARTIAL_LIB, installation.file("Modules/KVSecurityMgr.so"));

    FreeSecurityMgrDll();
    TSecurityMgrDll* older = GetSecurityMgrDll();
    ASSERT_TRUE(older->Loaded()) << older->LoadError().toStdString();
    EXPECT_EQ(GetSecurityMgrDll(), older);
    EXPECT_EQ(callText(older, "FixtureName"), "partial");
    EXPECT_NE(older->IsCryptCommon, nullptr);
    // Loading succeeds although some entry points stay null, so each pointer needs its own check.
    EXPECT_EQ(older->TransCert, nullptr);
    EXPECT_EQ(older->GetCryptType, nullptr);
    older->DeleteUserCAFile(QStringLiteral(" 91330100MA2 "));
    EXPECT_EQ(callText(older, "FixtureLastTaxNo"), " 91330100MA2 ") << "passed on unchanged";

    // KVSecurityMgr.so stays in place, so both libraries are present at the next get and
    // KVModules.so must win.
    FreeSecurityMgrDll();
    install(SECURITY_FIXTURE_FULL_LIB, installation.file("Modules/KVModules.so"));
    TSecurityMgrDll* modules = GetSecurityMgrDll();
    ASSERT_TRUE(modules->Loaded());
    EXPECT_EQ(callText(modules, "FixtureName"), "full");
    EXPECT_NE(modules->TransCert, nullptr);
    EXPECT_NE(modules->InitCurCompanyCryptType, nullptr);
    FreeSecurityMgrDll();
}

TEST(SecurityMgrDll, WithoutALibraryNothingIsBoundAndCallsDoNothing)
{
    KVTest::TempInstallation installation(false);
    FreeSecurityMgrDll();
    TSecurityMgrDll* dll = GetSecurityMgrDll();
    EXPECT_FALSE(dll->Loaded());
    EXPECT_EQ(dll->DeleteUserCAFileProc, nullptr);
    dll->DeleteUserCAFile(QStringLiteral("91330100MA2"));
    FreeSecurityMgrDll();
}
