#include "CloudStoreFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace CloudTest {

CloudStoreFolder::CloudStoreFolder()
{
    EXPECT_TRUE(m_dir.isValid());
}

void CloudStoreFolder::failNext(const QString& operation, int count, int code) const
{
    const QString file = path() + QStringLiteral("faults.json");
    // The file is read and written back whole, so faults scripted for other operations stay. A
    // second script for the same operation replaces the first: a count of 2 followed by a count of
    // 1 leaves 1, not 3.
    QJsonObject faults = QJsonDocument::fromJson(KVTest::readFile(file)).object();
    faults.insert(operation,
                  QJsonObject{{QStringLiteral("count"), count}, {QStringLiteral("code"), code}});
    EXPECT_TRUE(KVTest::writeFile(file, QJsonDocument(faults).toJson()));
}

int CloudStoreFolder::faultsLeft(const QString& operation) const
{
    const QJsonObject faults =
        QJsonDocument::fromJson(KVTest::readFile(path() + QStringLiteral("faults.json"))).object();
    // An operation that was never scripted gives 0, just like one whose faults are used up.
    return faults.value(operation).toObject().value(QStringLiteral("count")).toInt();
}

QString CloudStoreFolder::smsTo(const QString& mobile) const
{
    return QString::fromLatin1(
        KVTest::readFile(path() + QStringLiteral("sms/") + mobile + QStringLiteral(".txt")));
}

void CloudStoreFolder::setOffline(bool offline) const
{
    const QString flag = path() + QStringLiteral("offline");
    if (offline)
        EXPECT_TRUE(KVTest::writeFile(flag, "1"));
    else
        QFile::remove(flag);
}

CloudMachine::CloudMachine(const QString& root, const CloudStoreFolder& store)
    : m_root(root.endsWith(u'/') ? root : root + u'/')
{
    // A copy of its own, so that each machine loads a library of its own.
    EXPECT_TRUE(QDir().mkpath(libraryFolder()));
    // QFile::copy does not overwrite, so a second machine on the same root fails here.
    EXPECT_TRUE(QFile::copy(QStringLiteral(KV_QUENZOR_CLOUD),
                            libraryFolder() + QStringLiteral("QuenzorCloud.so")));
    EXPECT_TRUE(KVTest::writeFile(libraryFolder() + QStringLiteral("QuenzorCloud.ini"),
                                  "[Store]\nFolder=" + store.path().toUtf8() + "\n"));
}

CompanyOnMachine::CompanyOnMachine(const KVTest::TempInstallation& installation,
                                   const QString& name, const CloudStoreFolder& store)
{
    // The name serves both as the machine's folder and as the database file beside it, so it can
    // be used once per installation. The members are destroyed in reverse order of declaration:
    // the manager goes before the database closes its connection.
    machine = std::make_unique<CloudMachine>(installation.file(name + QStringLiteral("/")), store);
    database = std::make_unique<CloudDatabase>(installation, name);
    const QString sub = machine->root() + QStringLiteral("sub/");
    // This manager is given a folder and not the bytes that MakeManager passes, so the
    // configuration is laid there as a file.
    EXPECT_TRUE(KVTest::writeFile(sub + QStringLiteral("CloudConfig.xml"), SchemaConfig()));
    mgnt = std::make_unique<Cloud::FileVerMgnt>();
    mgnt->setMainPath(machine->root());
    mgnt->setSubSysPath(sub);
    mgnt->setDBConnection(database->connection());
    mgnt->setAreaCode(QStringLiteral("4403"));
    mgnt->setSoftType(QStringLiteral("ZW"));
    mgnt->setNsrsbh(QString::fromLatin1(kTaxpayer));
    mgnt->setDjxh(QStringLiteral("D1"));
    mgnt->setSubSysCode(QStringLiteral("99"));
    // The account and password are the ones EnableCloud registers; change them together.
    mgnt->setAccount(QStringLiteral("001"));
    mgnt->setPassword(QStringLiteral("pw-1"));
}

::testing::AssertionResult EnableCloud(Cloud::FileVerMgnt& mgnt)
{
    QString message;
    // Returned as an AssertionResult, so that the caller chooses between ASSERT and EXPECT and
    // still gets the service's message printed.
    if (mgnt.updateUserStatus(true, QStringLiteral("13900000000"), QStringLiteral("001"),
                              QStringLiteral("pw-1"), message))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << message.toStdString();
}

} // namespace CloudTest
