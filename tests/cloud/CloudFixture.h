// Fixtures of the cloud tests: a temporary installation with keyed sub-application databases
// holding a small accounting schema (vouchers, their lines and the notes of the lines) and the
// cloud configuration that exports it.
#pragma once

#include "KVTestSupport.h"
#include "cloud/CloudDataMgnt.h"
#include "runtime/KVDatabase.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace CloudTest {

// The text of the CloudError a step raises; empty when it raises none.
QString FailureOf(const std::function<void()>& step);

// The CloudConfig.xml of the schema: vouchers (ID from the sequence table, taxpayer column)
// with lines (ID above the maximum) with notes (ID above the maximum), exported per month and
// taxpayer.
QByteArray SchemaConfig();

class CloudDatabase
{
public:
    // A keyed database file `name`.db in the installation, with the schema when asked.
    CloudDatabase(const KVTest::TempInstallation& installation, const QString& name,
                  bool withSchema = true);
    ~CloudDatabase();

    std::shared_ptr<KVDB::IDBConnection> connection() const { return m_connection; }
    // Runs statements; fails the test on the first error.
    void exec(const QStringList& statements);
    // Each row's columns joined by "|" (NULL as "<null>", blobs as hex).
    QStringList rows(const QString& sql, const QVariantList& params = {});
    QString scalar(const QString& sql) { return rows(sql).value(0); }

private:
    QString m_alias;
    std::shared_ptr<KVDB::IDBConnection> m_connection;
};

// A manager on the database, configured with SchemaConfig(), for sub-system "99" of the area
// "4403" and the given taxpayer.
std::unique_ptr<Cloud::CloudDataMgnt> MakeManager(CloudDatabase& database, const QString& base,
                                                  const QString& nsrsbh,
                                                  const QString& djxh = QStringLiteral("D1"));

// Adds a voucher of the taxpayer with two lines, the first of which has a note: the voucher
// under `id`, its lines under id*100 and id*100+1, the note under id*100+50.
void AddVoucher(CloudDatabase& database, int id, const QString& nsrsbh, const QString& month,
                const QString& summary);

// Vouchers, lines and notes as the text of their joined rows, without IDs, sorted.
QStringList VoucherTree(CloudDatabase& database, const QString& nsrsbh);

} // namespace CloudTest
