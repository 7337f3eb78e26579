// The automatic CA set-up: the set-up function runs for the company's taxpayer number in the
// background, only when it is installed, and a failure ends the run.
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_AsyncCallsHelper.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_AutoCASet.h"

#include "KVTestSupport.h"

#include <QFile>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

namespace AutoCASetTest {

const QString SetUpCode = QString::fromLatin1(AutoCASet::SetUpFuncCode);
const QString TaxNo = QStringLiteral("91350100MA2XK4Q71B");

class AutoCASetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SubApps::Clear();
        KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"), TaxNo);
        moduleFile = install.file(QStringLiteral("Apps/CA/libcaset.so"));
        ASSERT_TRUE(KVTest::writeFile(moduleFile, "module"));
    }
    void TearDown() override
    {
        KVRuntime::UnregisterFunc(SetUpCode);
        SubApps::Clear();
    }

    // The sub-application that installs the set-up function in its module; the function may name
    // another module than the one the sub-application has.
    void installSetUpFunction(const QString& funcModule = QStringLiteral("M1"))
    {
        TSubAppInfo app;
        app.code = QStringLiteral("CA");
        TAppModuleInfo module;
        module.moduleCode = QStringLiteral("M1");
        module.appCode = app.code;
        module.dllPath = moduleFile;
        module.enabled = true;
        app.modules.push_back(module);
        SubApps::RegisterSubApp(app);
        TFuncConfig func;
        func.funcCode = SetUpCode;
        func.funcName = QStringLiteral("AutoSetCA");
        func.moduleCode = funcModule;
        func.appCode = app.code;
        func.enabled = true;
        func.visible = true;
        ASSERT_TRUE(SubApps::PublishFuncConfigs(app.code, {func}));
    }

    KVTest::TempInstallation install;
    QString moduleFile;
};

TEST_F(AutoCASetFixture, RunsTheInstalledFunctionForTheCompanyAndStopsAtAFailure)
{
    QStringList asked;
    bool succeed = true;
    KVRuntime::RegisterFunc(SetUpCode, [&](void*, QString& params) {
        asked << GetFuncParamsValue(params, QStringLiteral("NSRSBH"));
        return succeed;
    });

    // Not installed, or in a module the sub-application does not have: nothing runs.
    EXPECT_EQ(AutoCASet::DoCallAutoCASet(), -1);
    installSetUpFunction(QStringLiteral("M2"));
    EXPECT_EQ(AutoCASet::DoCallAutoCASet(), -1);
    EXPECT_TRUE(asked.isEmpty());

    SubApps::Clear();
    installSetUpFunction();
    EXPECT_EQ(AutoCASet::DoCallAutoCASet(), 0);
    EXPECT_EQ(asked, QStringList{TaxNo});

    succeed = false;
    EXPECT_EQ(AutoCASet::DoCallAutoCASet(), -1);

    // The module's file gone: the function counts as not installed.
    ASSERT_TRUE(QFile::remove(moduleFile));
    asked.clear();
    EXPECT_EQ(AutoCASet::DoCallAutoCASet(), -1);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(AutoCASetFixture, TheStartReturnsAtOnceAndTheProgramWaitsForTheRun)
{
    installSetUpFunction();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    KVRuntime::RegisterFunc(SetUpCode, [&](void*, QString&) {
        released.wait();
        finished = true;
        return true;
    });

    AutoCASet::StartAutoSetHBLTCACert();
    EXPECT_FALSE(finished);
    release.set_value();
    GetAsyncCallsHelper()->WaitAll();
    EXPECT_TRUE(finished);
}

} // namespace AutoCASetTest
