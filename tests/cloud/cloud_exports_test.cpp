// The portal's cloud exports, found with dlsym in this program (it exports them as the portal
// does), and the registry of interface objects behind them.
#include "CloudStoreFixture.h"
#include "cloud/CloudInfObj.h"
#include "cloud/CloudSupport.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <QDate>
#include <QDir>
#include <dlfcn.h>

#include <gtest/gtest.h>

namespace cloud_exports_test {

using namespace Cloud;

namespace {

// Looks `name` up among the symbols of the running program and casts the address to `Fn`. Nothing
// checks the cast, so `Fn` has to match the exported signature exactly. A name the program does
// not export gives null.
template <typename Fn> Fn ProgramExport(const char* name)
{
    // A null file name makes dlopen return the main program itself, so dlsym sees only what the
    // program puts in its dynamic symbol table.
    void* program = dlopen(nullptr, RTLD_LAZY);
    return program ? reinterpret_cast<Fn>(dlsym(program, name)) : nullptr;
}

class CloudExports : public ::testing::Test
{
protected:
    // The registry and the data store are single objects shared by the whole process, so whatever
    // a test leaves in them would reach the next one. This runs before `installation` is
    // destroyed.
    void TearDown() override
    {
        CloudRegistry::instance().clear();
        CloudRegistry::instance().setEnabledCheck(nullptr);
        PubDataStore::instance().clear();
    }
    KVTest::TempInstallation installation;
};

TEST_F(CloudExports, WithoutCompanyNumbersNoInterfaceIsHandedOut)
{
    const auto getCloudInf = ProgramExport<GetCloudInfProc>("GetCloudInf");
    ASSERT_NE(getCloudInf, nullptr);
    EXPECT_NE(ProgramExport<bool (*)(QString*)>("UploadDataToCloud"), nullptr);
    // A non-null junk pointer, never dereferenced: the null check below passes only if the export
    // writes the out parameter when it refuses.
    IQuenzorCloudInf* intf = reinterpret_cast<IQuenzorCloudInf*>(0x1);
    const QString code = QStringLiteral("99");
    // Neither `qysbh` nor `djxh` is among the parameters, which is what brings the message about
    // missing numbers. The second half supplies both, so there only the enabled check can refuse.
    QString params = QStringLiteral("qymc=A;"), message;
    getCloudInf(&intf, &code, &params, &message);
    EXPECT_EQ(intf, nullptr);
    EXPECT_EQ(message, QStringLiteral("未找到有效的税号及登记序号,云功能暂未启用"));

    // The modules library says no: nothing, and no message.
    params = QStringLiteral("qysbh=N1;djxh=D1;");
    // Old text, so that the empty message afterwards proves the export cleared it.
    message = QStringLiteral("old");
    CloudRegistry::instance().setEnabledCheck([](const QString&) { return false; });
    getCloudInf(&intf, &code, &params, &message);
    EXPECT_EQ(intf, nullptr);
    EXPECT_EQ(message, QString());
}

TEST_F(CloudExports, TheManagementObjectRefusesTheCompanyOperations)
{
    const auto getMgnt = ProgramExport<GetCloudMgntInfProc>("GetCloudMgntInf");
    ASSERT_NE(getMgnt, nullptr);
    ICloudMgntInf* first = nullptr;
    ICloudMgntInf* second = nullptr;
    getMgnt(&first);
    getMgnt(&second);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The management object also implements the company interface. A caller can therefore reach
    // the company operations by a cast, and each one tried here has to refuse.
    auto* company = dynamic_cast<IQuenzorCloudInf*>(first);
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(CloudTest::FailureOf([&] { company->Initialize(); }),
              QStringLiteral("当前为主管理接口，不支持当前Initialize调用"));
    EXPECT_EQ(CloudTest::FailureOf([&] { company->uploadData(nullptr); }),
              QStringLiteral("当前为主管理接口，不支持当前uploadData调用"));
    QString message;
    // This one refuses through its return value, where the two calls above fail with a text.
    EXPECT_FALSE(company->SendCloudLog(0, "x"));
    // The event is null here too, yet the taxpayer number is reported, so the number is checked
    // first. The next call fills the number in and gets to the event check.
    EXPECT_EQ(CloudTest::FailureOf([&] { first->SetMainInfo("", "D", "", "", "", nullptr); }),
              QStringLiteral("纳税人识别号不能为空!"));
    EXPECT_EQ(CloudTest::FailureOf([&] { first->SetMainInfo("N", "D", "", "", "", nullptr); }),
              QStringLiteral("onGetDBEvent不能为空!"));
    // The kind is read from the bracketed code at the head of a message text.
    EXPECT_EQ(first->GetErrorKind("[88880041]"), 4);
}

TEST_F(CloudExports, OneObjectPerCompanyAndSubApplicationRefreshedWhenTheCompanyChanges)
{
    ASSERT_TRUE(QDir().mkpath(KVRuntime::GetLogFolder()));
    CloudTest::CloudDatabase database(installation, QStringLiteral("zw"));
    ASSERT_TRUE(KVTest::writeFile(installation.file("CloudConfig.xml"), CloudTest::SchemaConfig()));
    // Without a check that agrees, the registry would hand out nothing, as the first test shows.
    CloudRegistry::instance().setEnabledCheck([](const QString&) { return true; });
    ICloudMgntInf* mgnt = nullptr;
    ProgramExport<GetCloudMgntInfProc>("GetCloudMgntInf")(&mgnt);
    ASSERT_NE(mgnt, nullptr);
    QStringList asked;
    ASSERT_TRUE(mgnt->SetMainInfo("N1", "D1", "Co", "001", "pw",
                                  [&](const QString& name, const QString& code, QString&) {
                                      // Keeps a name/code entry for each connection the registry
                                      // asks for, so the test can count the preparations.
                                      asked << name + u'/' + code;
                                      return database.connection();
                                  }));
    const auto getCloudInf = ProgramExport<GetCloudInfProc>("GetCloudInf");
    const QString code = QStringLiteral("99");
    // `params` stays empty: the company numbers now come from SetMainInfo.
    QString params, message;
    IQuenzorCloudInf* first = nullptr;
    IQuenzorCloudInf* second = nullptr;
    getCloudInf(&first, &code, &params, &message);
    ASSERT_NE(first, nullptr) << message.toStdString();
    getCloudInf(&second, &code, &params, &message);
    EXPECT_EQ(first, second);
    // Not initialised yet, so not active: the second call prepares the entry again.
    EXPECT_EQ(asked, QStringList({"ZwCon/99", "ZwCon/99"}));

    // Only the second number changes, D1 to D2. The log line expected below prints the first
    // number, hence "N1 -> N1" for a real change.
    ASSERT_TRUE(mgnt->SetMainInfo(
        "N1", "D2", "Co", "001", "pw",
        [&](const QString&, const QString&, QString&) { return database.connection(); }));
    getCloudInf(&second, &code, &params, &message);
    // The object survives the change of company, so a pointer handed out earlier stays the current
    // one.
    EXPECT_EQ(second, first);
    const QStringList log =
        KVTest::readLines(KVRuntime::GetLogFolder() + CloudLogFileName(QDate::currentDate()));
    EXPECT_TRUE(log.join('\n').contains(QStringLiteral("[99]税号变更：N1 -> N1")));
    // One success line for each of the three getCloudInf calls.
    EXPECT_EQ(log.filter(QStringLiteral("云备份99调GetCloudInf Result=1")).size(), 3);
}

// A listed city keeps four digits, and a longer code is cut first: "440300" becomes "4403". Others
// shrink to two digits, "4401" to "44", and an empty area becomes "00".
TEST(CloudAreaCode, KeepsFourDigitsOnlyForTheListedCities)
{
    const struct
    {
        const char* area;
        const char* cloud;
    } cases[] = {{"3302", "3302"}, {"4403", "4403"}, {"440300", "4403"}, {"4401", "44"},
                 {"", "00"},       {"21", "21"},     {"2102", "2102"}};
    for (const auto& c : cases)
        EXPECT_EQ(CloudAreaCodeOf(c.area), QString::fromLatin1(c.cloud)) << c.area;
}

} // namespace

} // namespace cloud_exports_test
