// Company data synchronisation between the account store with the portal database and the
// device's taxpayer list (the device library stand-in).
#include "KVEditionInstallation.h"
#include "device_standin.h"

#include "company/f_CompanyDataSync.h"
#include "company/f_CompanyDb.h"
#include "company/f_CompanyMgr.h"
#include "company/f_CompanyOperations.h"
#include "company/f_GuidePageTaxPerson.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_LoadCompany.h"
#include "company/f_NewCompanyGuide.h"
#include "company/f_TaxOfficeCodes.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"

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
    // Members are initialised in the order of their declaration, so the library is in its folder
    // and the drives exist before process uses them. A constructor cannot use ASSERT, so the
    // outcome is kept in placed, and each test checks that first.
    explicit Device(const QString& installRoot)
        : root(installRoot), folder(installRoot + QStringLiteral("Wanderbook/")),
          placed(DeviceTest::placeLibrary(folder, QStringLiteral("WNBAppSafeguard.so"))),
          process(std::make_unique<TWNBExtInterface>(TWNBLibraryPlaces{QString(), root},
                                                     drives.provider(), nullptr))
    {
    }

    void add(const QString& nsrsbh, const QString& name, const QString& zone)
    {
        // The form of arg with several arguments fills all places in one pass, so a percent sign
        // in a name is not taken for a place. C3 gives nsrsbh=C3;nsrmc=丙;zonecode=13201000000; in
        // a buffer of 10240 bytes.
        QByteArray buffer = ParamBuffer(
            QStringLiteral("nsrsbh=%1;nsrmc=%2;zonecode=%3;").arg(nsrsbh, name, zone), 10240);
        EXPECT_EQ(WNBAddTaxpayer(buffer), 0);
    }
    // Taxpayer id -> tax-office code.
    QMap<QString, QString> taxpayers() const
    {
        // The call does not return the list itself: the buffer comes back with the name of a file,
        // and that file holds the taxpayers as JSON. Since WNBGetTaxpayer is used, this method is
        // no help in a test that makes that entry fail.
        QByteArray buffer(20480, '\0');
        EXPECT_EQ(WNBGetTaxpayer(buffer), 0);
        const QString file = GetFuncParamsValue(BufferText(buffer), QStringLiteral("taxpayerfile"));
        // The map sorts its keys with upper case before lower case, so the expected lists read A1,
        // C3, D4, b2.
        QMap<QString, QString> result;
        for (const QJsonValue& v : QJsonDocument::fromJson(KVTest::readFile(file))
                                       .object()
                                       .value(QLatin1String("taxpayers"))
                                       .toArray())
            result.insert(v[QLatin1String("nsrsbh")].toString(),
                          v[QLatin1String("zonecode")].toString());
        return result;
    }
    // An empty marker file in the library's folder makes the named entry fail from then on, until
    // the file is removed.
    void fail(const char* entry) const
    {
        ASSERT_TRUE(KVTest::writeFile(folder + QStringLiteral("WNBFail_") + entry, ""));
    }

    QString root;
    QString folder;
    bool placed;
    // Declared before process, which is handed its provider, and so also destroyed after it.
    DeviceTest::Drives drives;
    DeviceTest::ProcessDevice process;
};

// Sorted, so the comparisons do not depend on the order in which the account library lists the
// companies.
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

// Writes the tax-office code directly into the row, so a test can store codes that the
// synchronisation has to replace.
void setTaxOffice(const QString& qyid, const QString& code)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(CompanyDb::Run(QStringLiteral("UPDATE KV_QYKZXX SET SSSWJG=? WHERE QYID=?"),
                               {code, qyid}, query, error, false))
        << error.toStdString();
}

// Runs one synchronisation with the local side first and the device second. The helper owns both
// sides and lives only for this call, so its error text is copied out before it goes.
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

// Each side starts with a company the other lacks, and one is on both under different spellings:
// B2 here and b2 on the device. That one must not be added again on either side.
TEST(CompanySync, MissingCompaniesAreAddedBothWaysWithTaxpayerIdsComparedWithoutCase)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    // The login sets the main id, without which a company from the device cannot be registered
    // locally.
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
    // Being in the account list is not enough: the company taken from the device also needs its
    // row in the portal database.
    EXPECT_FALSE(CompanyDb::Text(QStringLiteral("SELECT QYID FROM KV_QYKZXX WHERE QYSBH=?"),
                                 {QStringLiteral("C3")}, QStringLiteral("QYID"))
                     .isEmpty());
    const QMap<QString, QString> onDevice = device.taxpayers();
    // The device keeps its own spelling b2, and no B2 has been added beside it.
    EXPECT_EQ(onDevice.keys(), QStringList({QStringLiteral("A1"), QStringLiteral("C3"),
                                            QStringLiteral("D4"), QStringLiteral("b2")}));
    // 31320000000 starts with 3 and 1320100000 has ten digits, so the device received the default
    // code for both companies.
    EXPECT_EQ(onDevice.value(QStringLiteral("A1")), GetDefaultSWJGDM());
    EXPECT_EQ(onDevice.value(QStringLiteral("D4")), GetDefaultSWJGDM());
}

// If one side's list is unknown, its companies would look missing and be added again, so a failed
// read on either side ends the run with -1 before anything is written.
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
        // Now it is the local side that cannot be read, and C3 must remain the device's only
        // taxpayer.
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
    // The result stays 0, so only LastError and the log tell of the company that was not written.
    // The other direction is not held up: C3 still arrives locally.
    EXPECT_EQ(syncPair(&error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(localTaxpayers(install.accounts()),
              QStringList({QStringLiteral("A1"), QStringLiteral("C3")}));
}

// In this edition the copying goes one way: A1 reaches the device, C3 is not taken over, and the
// run counts as a success.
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
    // Stays -1 unless the callback gets as far as the guide, which lets the check at the end tell
    // a guide that was shown from one that was not.
    int shownPages = -1;
    QObject owner;
    // The guide is modal and keeps syncPair from returning until it is closed. The callback must
    // therefore be queued beforehand; it runs inside the guide's own event loop.
    QTimer::singleShot(0, &owner, [&] {
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }));
        auto* guide = qobject_cast<Tfrm_UnitMain*>(QApplication::activeModalWidget());
        ASSERT_TRUE(guide);
        shownPages = guide->PageCount();
        EXPECT_TRUE(dynamic_cast<TTaxPerson*>(guide->CurrentPage()));
        // Cancelling asks for confirmation, and the recorder above answers yes.
        guide->Cancel();
    });
    QString error;
    EXPECT_EQ(syncPair(&error), -1);
    EXPECT_GT(shownPages, 0) << "the tax person guide was not shown";
    // The empty text marks a cancelled run: the result is -1, as after a failed read, but there is
    // no error to show.
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(localTaxpayers(install.accounts()).isEmpty());
}

// Here the program does not run from a removable drive and the switch is not set. That is no
// error: the answer is true, and C3 stays on the device alone.
TEST(CompanySync, WithoutTheDeviceSetUpNothingRunsAndTheResultIsSuccess)
{
    EditionInstallation install(QStringLiteral("10"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
    EXPECT_TRUE(DoSyncCompanyBusiness());
    EXPECT_TRUE(localTaxpayers(install.accounts()).isEmpty());
}

namespace {

// The main frame's device switch ("VOVI_SyncQdk") set for as long as the object lives.
struct SyncSwitch
{
    explicit SyncSwitch(const QString& value) { set(value); }
    // Sets an empty value and does not bring back an earlier one, so two of these objects should
    // not overlap.
    ~SyncSwitch() { set(QString()); }
    static void set(const QString& value)
    {
        KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("VOVI_SyncQdk"), value);
    }
};

// The installation on a removable drive that carries the device software of the version.
void runFromDevice(Device& device, const QByteArray& version)
{
    // Registering the installation's root as a removable drive is what makes the program count as
    // running from the device. The version is read from a file in the library's folder.
    device.drives.addExisting(device.root, TDriveInfo::Kind::Removable);
    ASSERT_TRUE(KVTest::writeFile(device.folder + QStringLiteral("WNBVersion.txt"), version));
}

// The tax-office code has eleven digits and starts with 1, so it reaches the device unchanged.
TUnitInfo unit(const QString& qyid, const QString& nsrsbh, const QString& name)
{
    TUnitInfo info;
    info.QYID = qyid;
    info.QYSBH = nsrsbh;
    info.QYMC = name;
    info.SSSWJG = QStringLiteral("13201000000");
    return info;
}

} // namespace

TEST(CompanyDeviceSync, SupportedOnlyOnAFifthGenerationDeviceOfV520OrNewerWithTheSwitchOn)
{
    // Each unsupported case differs from the first one in a single condition, so that condition
    // alone explains the refusal. Versions are compared number by number: 5.10.0 is newer than
    // 5.2.000 because 10 is more than 2, although it would sort earlier as text. The leading V may
    // be missing.
    struct Case
    {
        const char* name;
        const char* version;
        const char* switchValue;
        bool installationOnDevice;
        // The library entry to make fail, or null for none.
        const char* failingEntry;
        bool supported;
    } const cases[] = {
        {"exactly V5.2.000", "V5.2.000", "1", true, nullptr, true},
        {"newer by number", "5.10.0", "1", true, nullptr, true},
        {"older", "V5.1.999", "1", true, nullptr, false},
        {"switch off", "V5.2.000", "0", true, nullptr, false},
        {"program not on the device", "V5.2.000", "1", false, nullptr, false},
        {"not the fifth generation", "V5.2.000", "1", true, "GetWNB5Sign", false},
        {"version not answered", "V5.2.000", "1", true, "GetWNBVersion", false},
    };
    // The installation, the device and the switch are built anew for each case, so no marker or
    // drive carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditionInstallation install(QStringLiteral("10"));
        Device device(install.root());
        ASSERT_TRUE(device.placed);
        SyncSwitch on(QLatin1String(c.switchValue));
        if (c.installationOnDevice) {
            runFromDevice(device, c.version);
        } else {
            // A removable drive with the device's folder is present, but the installation is not
            // on it. A drive that merely looks right must not be enough.
            const QString stick =
                device.drives.add(QStringLiteral("stick"), TDriveInfo::Kind::Removable);
            ASSERT_TRUE(QDir().mkpath(stick + QStringLiteral("Wanderbook")));
            // The version is written here too, so a missing version cannot be the cause of the
            // refusal.
            ASSERT_TRUE(
                KVTest::writeFile(device.folder + QStringLiteral("WNBVersion.txt"), c.version));
        }
        if (c.failingEntry)
            device.fail(c.failingEntry);
        EXPECT_EQ(IsQdkSyncSupported(), c.supported);
    }
}

// The last argument of SaveUnitInfo and DeleteCompanyData asks for the same change on the device.
// Without it only the portal's own data changes.
TEST(CompanyDeviceSync, RegisteredAndDeletedCompaniesFollowOnTheDeviceWhenAsked)
{
    EditionInstallation install(QStringLiteral("10"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    runFromDevice(device, "V5.2.000");
    SyncSwitch on(QStringLiteral("1"));
    const QString a1 = install.addCompany(QStringLiteral("A1"), QStringLiteral("甲"));
    const QString b2 = install.addCompany(QStringLiteral("B2"), QStringLiteral("乙"));

    EXPECT_TRUE(
        TCompanyMgr().SaveUnitInfo(unit(a1, QStringLiteral("A1"), QStringLiteral("甲")), true));
    EXPECT_TRUE(
        TCompanyMgr().SaveUnitInfo(unit(b2, QStringLiteral("B2"), QStringLiteral("乙")), false));
    // Only A1 was saved with the device asked for. B2 is missing, which also shows that adding a
    // company to the installation does not touch the device.
    EXPECT_EQ(device.taxpayers().keys(), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(device.taxpayers().value(QStringLiteral("A1")), QStringLiteral("13201000000"));

    // A refusing device is logged; the portal's answer stays the database's.
    device.fail("WNBAddTaxpayer");
    EXPECT_TRUE(
        TCompanyMgr().SaveUnitInfo(unit(b2, QStringLiteral("B2"), QStringLiteral("乙")), true));
    EXPECT_FALSE(KVTest::readLines(KVRuntime::FrameworkLogFile())
                     .filter(QStringLiteral("同步新增企业数据到岚芯匣上未成功"))
                     .isEmpty());

    // Removing the marker lets the entry work again. SaveUnitInfo answered true during the failure
    // as well, so only the device's list further down proves that B2 has arrived this time.
    ASSERT_TRUE(QFile::remove(device.folder + QStringLiteral("WNBFail_WNBAddTaxpayer")));
    EXPECT_TRUE(
        TCompanyMgr().SaveUnitInfo(unit(b2, QStringLiteral("B2"), QStringLiteral("乙")), true));

    // B2 is deleted locally without asking for the device and stays there, while A1 is deleted
    // with it and goes from both.
    EXPECT_TRUE(DeleteCompanyData(b2, false, false));
    EXPECT_EQ(device.taxpayers().keys(), QStringList({QStringLiteral("A1"), QStringLiteral("B2")}));
    EXPECT_TRUE(DeleteCompanyData(a1, false, true));
    EXPECT_EQ(device.taxpayers().keys(), QStringList{QStringLiteral("B2")});
}

// The device may hold the only record of C3. As it cannot be registered locally without a main id,
// the run must not take its absence here for a deletion and remove it there.
TEST(CompanyDeviceSync, ACompanyThatCannotBeCopiedFromTheDeviceStaysOnTheDevice)
{
    EditionInstallation install(QStringLiteral("10")); // nobody logged in: no main id is set
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    runFromDevice(device, "V5.2.000");
    SyncSwitch on(QStringLiteral("1"));
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));

    // The result is not looked at, because this test is about what is left on both sides.
    syncPair();

    EXPECT_TRUE(localTaxpayers(install.accounts()).isEmpty());
    EXPECT_EQ(device.taxpayers().keys(), QStringList{QStringLiteral("C3")});
}

// With the switch off nothing is registered. With it on, the device's taxpayer becomes the local
// company and its id is set as the user's main id.
TEST(CompanyDeviceSync, TheEnterpriseRegistersTheDevicesFirstTaxpayerAtLogin)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    runFromDevice(device, "V5.2.000");
    device.add(QStringLiteral("C3"), QStringLiteral("丙"), QStringLiteral("13201000000"));
    QString qyid;
    {
        // The block ends this setting before the next one is made, as its destructor empties the
        // shared parameter.
        SyncSwitch off(QStringLiteral("0"));
        EXPECT_FALSE(AddDeviceCompany(qyid));
        EXPECT_TRUE(localTaxpayers(install.accounts()).isEmpty());
    }
    SyncSwitch on(QStringLiteral("1"));

    ASSERT_TRUE(AddDeviceCompany(qyid));

    EXPECT_EQ(localTaxpayers(install.accounts()), QStringList{QStringLiteral("C3")});
    EXPECT_EQ(GetQysbhByQyid(qyid), QStringLiteral("C3"));
    // The id handed back and the main id of the session must be the same company, since later
    // registrations depend on the main id.
    EXPECT_EQ(KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("MainID")), qyid);
    // Taking the company over must not write it back to the device a second time.
    EXPECT_EQ(device.taxpayers().keys(), QStringList{QStringLiteral("C3")});
}

TEST(CompanyDeviceSync, TheGuideWatchesForTheDevicesRemovalOnlyWhenRunningFromIt)
{
    EditionInstallation install(QStringLiteral("10"));
    Device device(install.root());
    ASSERT_TRUE(device.placed);
    const auto watches = [&] {
        return KVTest::readLines(device.folder + QStringLiteral("WNBCalls.log"))
            .filter(QStringLiteral("WNBUDiskMonit"))
            .size();
    };
    {
        // Creating the guide and letting it go is enough for this test; it is not shown.
        Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=0;")));
    }
    EXPECT_EQ(watches(), 0);
    // The only change between the two guides is the drive. The switch is not set for either, so
    // the watch does not depend on it.
    device.drives.addExisting(device.root, TDriveInfo::Kind::Removable);
    {
        Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=0;")));
    }
    EXPECT_EQ(watches(), 1);
}
