#include "KVTestSupport.h"

#include "runtime/KVInstall.h"
#include "runtime/KVLog.h"

#include <QDir>
#include <QProcess>

#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(ModulesLibrary, LogExportIsBoundByNameAndWritesTheLog)
{
    KVTest::TempInstallation install;
    const QString path = KVTest::buildTree() + "Modules/KVModules.so";
    void* library = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    using LogFn = void (*)(const char*, const char*);
    auto info = reinterpret_cast<LogFn>(dlsym(library, "Info"));
    ASSERT_NE(info, nullptr);
    for (const char* name : {"Debug", "Warn", "Error", "Fatal"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "KVRuntime"), nullptr); // nothing but the named exports

    info("KVModules", "模块日志");
    const QStringList lines = KVTest::readLines(KVRuntime::FrameworkLogFile());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("[INFO] [KVModules] 模块日志")));
    dlclose(library);
}

TEST(Portal, FirstStartLaysTheDefaultTreeWritesItsLogAndEndsCleanly)
{
    KVTest::TempInstallation install(false);
    QProcess portal;
    portal.setProgram(KVTest::buildTree() + "KVPortalnew");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KVPORTAL_HOME", install.root());
    env.insert("KVPORTAL_DRIVES", install.root() + "drives");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    portal.setProcessEnvironment(env);
    portal.start();
    ASSERT_TRUE(portal.waitForFinished(60000));
    EXPECT_EQ(portal.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(portal.exitCode(), 0) << portal.readAllStandardError().toStdString();

    EXPECT_TRUE(KVRuntime::HasInstallation(install.root()));
    const QStringList logs = QDir(install.file("Log")).entryList({"Debug_*.log"});
    ASSERT_EQ(logs.size(), 1);
    const QStringList lines = KVTest::readLines(install.file("Log/") + logs.first());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().contains("default installation laid"));
}
