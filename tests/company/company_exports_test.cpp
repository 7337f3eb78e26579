// The company exports: the person-account synchronisation after a taxpayer-id change, the
// modules library's exports called through a real dlopen, IC-card lines and the taxpayer-id
// change tool started as a real process.
#include "KVEditionInstallation.h"
#include "KVModulesLibrary.h"

#include "company/f_CompanyExports.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SimAdoQuery.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"
#include "startup/f_CompanyMgrDll.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>

using KVTest::EditionInstallation;

namespace {

// ASSERT_TRUE returns from the function it stands in, which is why this helper returns void. A
// failed statement ends only the helper: the calling test is marked failed but carries on.
void run(const QString& statement, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), statement, values, query, error, false))
        << error.toStdString();
}

// Gives the first field of the first row as text, and a null string when no row matches. It uses
// EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
QString column(const QString& statement, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    EXPECT_TRUE(
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), statement, values, query, error, true));
    return query.Eof() ? QString() : query.FieldByIndex(0)->AsString();
}

using KVTest::ModulesLibrary;

} // namespace

TEST(CompanyExports, SyncHZPersonAccountExplainsEveryOutcome)
{
    {
        // The inner scope destroys this installation before the one of edition 10 is constructed,
        // so the two never exist side by side.
        EditionInstallation firm(QStringLiteral("50"));
        QString params;
        EXPECT_EQ(SyncHZPersonAccount(params), -2);
        EXPECT_TRUE(GetFuncParamsValue(params, "ResultMsgStr").startsWith(u"当前为非单企业版"));
    }
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany("NEW123", QStringLiteral("甲"));
    // The steps share one installation and build on each other, so their order matters: select the
    // company, note the change OLD123->NEW123 in BZ, add the person, synchronise. The last step
    // changes nothing, and the second call in a row must report that the work is already done,
    // again with code 0.
    const struct
    {
        const char* step;
        std::function<void()> before;
        int code;
        QString message;
    } steps[] = {
        {"no current company", [] {}, -2, QStringLiteral("当前企业ID 或企业识别号为空")},
        {"no change", [&] { install.selectCompany(qyid, "NEW123"); }, -3,
         QStringLiteral("当前企业ID[%1] 或企业识别号 [NEW123] 未进行换证").arg(qyid)},
        {"no person",
         [&] { run("UPDATE KV_QYKZXX SET BZ='20260101QYHZ:OLD123->NEW123' WHERE QYID=?", {qyid}); },
         -4, QStringLiteral("获取当前企业[qyid:%1,qysbh:NEW123]的个人信息失败").arg(qyid)},
        {"synchronised",
         [&] {
             // The user travels as a parameter string. Its qyid ties the person to the company,
             // which is what the step before this one lacked.
             QString user = SetFuncParamsValue(QString(), "xm", QStringLiteral("张三"));
             user = SetFuncParamsValue(user, "qyid", qyid);
             ASSERT_EQ(install.accounts().AddUser(user), 0);
         },
         0, QStringLiteral("同步换证信息成功.")},
        {"already synchronised", [] {}, 0,
         QStringLiteral("当前企业ID[%1] 企业识别号 [NEW123] 已同步").arg(qyid)},
    };
    for (const auto& s : steps) {
        s.before();
        // The parameter string is both input and output: the caller's own entry must still be
        // there after ResultMsgStr has been added.
        QString params = "caller=1";
        EXPECT_EQ(SyncHZPersonAccount(params), s.code) << s.step;
        EXPECT_TRUE(GetFuncParamsValue(params, "ResultMsgStr").startsWith(s.message))
            << s.step << ": " << params.toStdString();
        EXPECT_EQ(GetFuncParamsValue(params, "caller"), "1") << s.step;
    }
}

TEST(CompanyExports, ExportsRefuseACompanyIdThatIsNoNumber)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany("N1", QStringLiteral("甲"));
    ModulesLibrary modules;
    using ChangeHYxxFn = int(const char*, const char*, const char*);
    auto* changeHYxx = modules.entry<ChangeHYxxFn>("ChangeHYxx");
    ASSERT_NE(changeHYxx, nullptr) << dlerror();

    // Placed unquoted in a WHERE clause, this text would match every company. The count below
    // shows that H9 reached no row.
    EXPECT_EQ(changeHYxx("1 or 1=1", "H9", "X"), -1);
    EXPECT_EQ(changeHYxx("", "H9", "X"), -1);
    EXPECT_EQ(column("SELECT count(*) FROM KV_QYKZXX WHERE HYDM='H9'", {}), "0");

    EXPECT_EQ(changeHYxx(qyid.toUtf8().constData(), "H1", "制造业"), 0);
    EXPECT_EQ(column("SELECT HYMC FROM KV_QYKZXX WHERE QYID=?", {qyid}), QStringLiteral("制造业"));
    // An unknown company is no error.
    EXPECT_EQ(changeHYxx("999999", "H1", "X"), 0);

    using SyncFn = int(char*, size_t);
    auto* sync = modules.entry<SyncFn>("SyncHZPersonAccount");
    ASSERT_NE(sync, nullptr);
    // Eight bytes cannot hold the result message, so the call answers -1 instead of its own
    // result. With 1024 bytes the same call gives -2, the code for no current company, since this
    // test selects none.
    char small[8] = "";
    EXPECT_EQ(sync(small, sizeof small), -1); // the answer does not fit
    char buffer[1024] = "";
    EXPECT_EQ(sync(buffer, sizeof buffer), -2);
    EXPECT_FALSE(GetFuncParamsValue(QString::fromUtf8(buffer), "ResultMsgStr").isEmpty());
}

TEST(CompanyExports, ICCardLineOfTheSameSerialIsReplaced)
{
    const QString list = QStringLiteral("ICSERIALE=abc;ICBH=1;ICLX=2;KPJH=3;\r\n"
                                        "ICSERIALE=XYZ;ICBH=4;ICLX=5;KPJH=6;\r\n");
    // The arguments after the list are ICBH, ICLX, KPJH and the serial. " ABC " is trimmed and
    // matches "abc" regardless of case; its line is rewritten in place with the new spelling, and
    // the XYZ line keeps its position and content.
    EXPECT_EQ(AddICCardInfo(list, " 9 ", "8", "7", " ABC "),
              QStringLiteral("ICSERIALE=ABC;ICBH=9;ICLX=8;KPJH=7;\r\n"
                             "ICSERIALE=XYZ;ICBH=4;ICLX=5;KPJH=6;\r\n"));
    EXPECT_EQ(AddICCardInfo(QString(), "1", "2", "3", "S"),
              QStringLiteral("ICSERIALE=S;ICBH=1;ICLX=2;KPJH=3;\r\n"));
}

TEST(NsrsbhChange, StartsTheToolWithAnArgumentListAndAnswersItsExitCode)
{
    EditionInstallation install(QStringLiteral("10"));
    QString params = "a=1";
    // The tool has not been copied into the installation yet, so the call must fail with a message
    // of its own.
    EXPECT_EQ(ChangeNsrsbh("OLD1", "NEW1", params), -1);
    EXPECT_EQ(GetFuncParamsValue(params, "ResultMsgStr"), "换证工具不存在，无法进行换证！");

    const QString folder = install.file("KVNsrsbhChange/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(
        QFile::copy(KVTest::buildTree() + "KVNsrsbhChange/KVNsrsbhChange", NsrsbhChangeToolPath()));
    const QString log = folder + "KVNsrsbhChange.log";

    // In a parameter string "&lim%" stands for a semicolon inside a value. y is therefore "a;b c",
    // which must reach the tool as one argument although it holds a semicolon and a blank.
    params = "x=1;y=a&lim%b c";
    EXPECT_EQ(ChangeNsrsbh("OLD1", "NEW1", params), 0);
    EXPECT_EQ(KVTest::readLines(log),
              (QStringList{QDir(folder).absolutePath(), "kvpath=" + install.root(), "oldnsr=OLD1",
                           "newnsr=NEW1", "killkv=1", "x=1", "y=a;b c"}));

    // With this file beside it the tool ends with 2. The change function must hand that code on
    // and add a message.
    ASSERT_TRUE(KVTest::writeFile(folder + "KVNsrsbhChange.exitcode", "2"));
    params.clear();
    EXPECT_EQ(ChangeNsrsbh("OLD1", "NEW1", params), 2);
    EXPECT_EQ(GetFuncParamsValue(params, "ResultMsgStr"), "启动换证工具失败！");

    // A taxpayer id that could carry more arguments never reaches the tool.
    QFile::remove(log);
    // The quote and the blank would end the id and start a second killkv argument. The old log was
    // deleted first, so a log found below could only come from a new start.
    EXPECT_EQ(ChangeNsrsbh("OLD1\" killkv=0", "NEW1", params), -1);
    EXPECT_FALSE(QFile::exists(log));
}

TEST(CompanyDllBinding, BindsTheModulesLibraryOfTheInstallation)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany("N1", QStringLiteral("甲"));
    ASSERT_TRUE(QDir().mkpath(install.file("Modules")));
    ASSERT_TRUE(QFile::copy(KVTest::buildTree() + "Modules/KVModules.so",
                            install.file("Modules/KVModules.so")));
    // Drops a binding that earlier code in the same process may have left, so that the next call
    // binds the library just copied into this installation.
    FreeCompanyDllBinding();
    CompanyDll::TCompanyMgr* binding = GetCompanyDllBinding();
    // The calls below go through this entry, so a missing one ends the test here.
    ASSERT_NE(binding->ChangeHYxx, nullptr);
    EXPECT_NE(binding->SyncHZPersonAccount, nullptr);
    EXPECT_NE(binding->GetHZOldNsrsbh, nullptr);
    EXPECT_NE(binding->ChangeNsrsbh, nullptr);
    EXPECT_EQ(CompanyDllChangeHYxx("1 or 1=1", "H9", "X"), -1);
    EXPECT_EQ(CompanyDllChangeHYxx(qyid, "H2", "Y"), 0);
    EXPECT_EQ(column("SELECT HYDM FROM KV_QYKZXX WHERE QYID=?", {qyid}), "H2");
    // The library's company service, obtained once and kept with the binding.
    ICompanyInterface* service = CompanyDllGetService();
    ASSERT_NE(service, nullptr);
    EXPECT_NE(service->AsInterface2(), nullptr);
    EXPECT_EQ(CompanyDllGetService(), service);
    // Releases the binding while the installation still exists. The service pointer belongs to the
    // binding and must not be used after this.
    FreeCompanyDllBinding();
}
