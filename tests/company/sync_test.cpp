// Company data synchronisation between the account store with the portal database and the
// device's taxpayer list (the device library stand-in).
#include "KVEditionInstallation.h"
#include "device_standin.h"

#include "company/f_CompanyDataSync.h"
#include "company/f_CompanyDb.h"
#include "company/f_GuidePageTaxPerson.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_NewCompanyGuide.h"
#include "company/f_TaxOfficeCodes.h"
#include "core/f_GlobalDefine.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

// The suite's installation with the device library stand-in, made the process's device.
struct Device
{
    explicit Device(const QString& installRoot)
        : root(installRoot), folder(installRoot + QStringLiteral("Wanderbook/")),
          placed(DeviceTest::placeLibrary(folder, QStringLiteral("WNBAppSafeguard.so"))),
          process(std::make_unique<TWNBExtInterface>(TWNBLibraryPlaces{QString(), root},
                                                     drives.provider(), nullptr))
    {
    }

    void add(const QString& nsrsbh, const QString& name, const QString& zone)
    {
        QByteArray buffer = ParamBuffer(
            QStringLiteral("nsrsbh=%1;nsrmc=%2;zonecode=%3;").arg(nsrsbh, name, zone), 10240);
        EXPECT_EQ(WNBAddTaxpayer(buffer), 0);
    }
    // Taxpayer id -> tax-office code.
    QMap<QString, QString> taxpayers() const
    {
        QByteArray buffer(20480, '\0');
        EXPECT_EQ(WNBGetTaxpayer(buffer), 0);
        const QString file = GetFuncParamsValue(BufferText(buffer), QStringLiteral("taxpayerfile"));
        QMap<QString, QString> result;
        for (const QJsonValue& v : QJsonDocument::fromJson(KVTest::readFile(file))
                                       .object()
                                       .value(QLatin1String("taxpayers"))
                                       .toArray())
            result.insert(v[QLatin1String("nsrsbh")].toString(),
                          v[QLatin1String("zonecode")].toString());
        return result;
    }
    void fail(const char* entry) const
    {
        ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("WNBFail_") + entry, ""));
    }

    QString root;
    QString folder;
    bool placed;
    DeviceTest::Drives drives;
    DeviceTest::ProcessDevice process;
};

QStringList localTaxpayers(IKvAccountInterFace& accounts)
{
    QString list;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyType"), QStringLiteral("10"));
    EXPECT_EQ(accounts.GetCompanyList(list, params), 0);
    QStringList ids;
    for (const QJsonValue& v : QJsonDocument::fromJson(list.toUtf8()).array())
        ids << v[QLatin1String("nsrsbh")].toString();
    ids.sort();
    return ids;
}

void setTaxOffice(const QString& qyid, const QString& code)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(CompanyDb::Run(QStringLiteral("UPDATE KV_QYKZXX SET SSSWJG=? WHERE QYID=?"),
                               {code, qyid}, query, error, false))
        << error.toStdString();
}

int syncPair(QString* lastError = nullptr)
{
    TSyncCompanyDataHelper helper(std::make_unique<TLocalCompanySync>(),
                                  std::make_unique<TQdkCompanySync>());
    const int result = helper.DoSyncCompanyData();
    if (lastError)
        *lastError = helper.LastError;
    return result;
}

} // namespace

TEST(CompanySync, MissingCompaniesAreAddedBothWaysWithTaxpayerIdsComparedWithoutCase)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    const QString a1 = install.addCompany(QStringLiteral("A1"), QStringLiteral("甲"));
    const QString b2 = install.addCompany(QStringLiteral("B2"), QStringLiteral("乙"));
    const QString d4 = install.addCompany(QStringLiteral("D4"), QStringLiteral("丁"));
    setTaxOffice(a1, QStringLiteral("31320000000")); // starts with 3: replaced
    setTaxOffice(b2, QStringLiteral("13201000000"));
    setTaxOffice(d4, QStringLiteral("1320100000")); // even length: replaced
    device.add(QStringLiteral("b2"), QStringLiteral("乙"), QStringLiteral("13201000000"));
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));

    ASSERT_EQ(syncPair(), 0);

    EXPECT_EQ(localTaxpayers(install.accounts()),
              QStringList({QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"),
                           QStringLiteral("D4")}));
    EXPECT_FALSE(CompanyDb::Text(QStringLiteral("SELECT QYID FROM KV_QYKZXX WHERE QYSBH=?"),
                                 {QStringLiteral("C3")}, QStringLiteral("QYID"))
                     .isEmpty());
    const QMap<QString, QString> onDevice = device.taxpayers();
    EXPECT_EQ(onDevice.keys(), QStringList({QStringLiteral("A1"), QStringLiteral("C3"),
                                            QStringLiteral("D4"), QStringLiteral("b2")}));
    EXPECT_EQ(onDevice.value(QStringLiteral("A1")), GetDefaultSWJGDM());
    EXPECT_EQ(onDevice.value(QStringLiteral("D4")), GetDefaultSWJGDM());
}

TEST(CompanySync, ASideThatCannotBeReadLeavesThePairAlone)
{
    {
        EditionInstallation install(QStringLiteral("10"));
        Device device(install.root());
        ASSERT_TRUE(device.placed);
        install.addCompany(QStringLiteral("A1"), QStringLiteral("甲"));
        device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
        device.fail("WNBGetTaxpayer");
        QString error;
        EXPECT_EQ(syncPair(&error), -1);
        EXPECT_TRUE(error.contains(QStringLiteral("WNBGetTaxpayer"))) << error.toStdString();
        EXPECT_EQ(localTaxpayers(install.accounts()), QStringList{QStringLiteral("A1")});
        EXPECT_TRUE(KVTest::readLines(device.folder + QStringLiteral("WNBCalls.log"))
                        .filter(QStringLiteral("WNBAddTaxpayer nsrsbh=A1"))
                        .isEmpty());
    }
    {
        EditionInstallation::Options noAccounts;
        noAccounts.withAccountLibrary = false;
        EditionInstallation install(QStringLiteral("10"), noAccounts);
        Device device(install.root());
        ASSERT_TRUE(device.placed);
        device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
        EXPECT_EQ(syncPair(), -1);
        EXPECT_EQ(device.taxpayers().keys(), QStringList{QStringLiteral("C3")});
    }
}

TEST(CompanySync, AFailedDeviceWriteIsLoggedAndTheRunStillSucceeds)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    install.addCompany(QStringLiteral("A1"), QStringLiteral("甲"));
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
    device.fail("WNBAddTaxpayer");
    QString error;
    EXPECT_EQ(syncPair(&error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(localTaxpayers(install.accounts()),
              QStringList({QStringLiteral("A1"), QStringLiteral("C3")}));
}

TEST(CompanySync, EditionsOtherThanEnterpriseAndAccountingFirmWriteNothingLocally)
{
    EditionInstallation install(QStringLiteral("100"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    install.addCompany(QStringLiteral("A1"), QStringLiteral("甲"));
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
    EXPECT_EQ(syncPair(), 0);
    EXPECT_EQ(localTaxpayers(install.accounts()), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(device.taxpayers().keys(), QStringList({QStringLiteral("A1"), QStringLiteral("C3")}));
}

TEST(CompanySync, AccountingFirmWithoutTaxPersonAsksTheGuideForOneAndStopsWhenItIsCancelled)
{
    EditionInstallation install(QStringLiteral("50"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes); // "yes, leave the guide"
    int shownPages = -1;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }));
        auto* guide = qobject_cast<Tfrm_UnitMain*>(QApplication::activeModalWidget());
        ASSERT_TRUE(guide);
        shownPages = guide->PageCount();
        EXPECT_TRUE(dynamic_cast<TTaxPerson*>(guide->CurrentPage()));
        guide->Cancel();
    });
    QString error;
    EXPECT_EQ(syncPair(&error), -1);
    EXPECT_GT(shownPages, 0) << "the tax person guide was not shown";
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(localTaxpayers(install.accounts()).isEmpty());
}

TEST(CompanySync, WithoutTheDeviceSetUpNothingRunsAndTheResultIsSuccess)
{
    EditionInstallation install(QStringLiteral("10"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
    EXPECT_TRUE(DoSyncCompanyBusiness());
    EXPECT_TRUE(localTaxpayers(install.accounts()).isEmpty());
}
