/*
 * Gives the cloud tests a small database to export from and restore into, and a way to compare the
 * result as text. A CloudDatabase opens the file under an alias of its own and creates the tables
 * that SchemaConfig() describes. MakeManager ties a manager to that connection, AddVoucher fills
 * the tables and VoucherTree reads them back through rows(). The table definitions, the
 * configuration and the inserts of AddVoucher must agree, so a changed column has to be followed
 * through all three. Database errors are reported as failures of the running test, not as
 * exceptions.
 */
#include "CloudFixture.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace CloudTest {

QString FailureOf(const std::function<void()>& step)
{
    try {
        // Only a CloudError becomes text; any other exception goes on to the test. An empty result
        // can also come from a CloudError whose text is empty.
        step();
    } catch (const Cloud::CloudError& error) {
        return error.text();
    }
    return QString();
}

QByteArray SchemaConfig()
{
    // Each link field names the parent's column it follows: pzmx.pzid holds pz.id, and mxfz.mxid
    // holds pzmx.id. The main table is written PZ and its key ID, while the schema creates pz and
    // id, so the tests also run with names that differ in case.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<CloudConfig ExportPath="CloudWork" ConnectName="ZwCon" MonthAmount="0">
  <SeqTable TableName="t_seq" TableField="tname" SeqField="seq"/>
  <NsrsbhSeqTable TableName="t_nsr" NsrsbhField="nsrsbh" SeqField="nsrid" djxhField="djxh"/>
  <ExportConfig PackFileName="ZwData">
    <Table TableName="PZ">
      <Fields>
        <Field FieldName="ID" IptType="2" IsKeyField="1"/>
        <Field FieldName="nsrsbh" IptType="3"/>
        <Field FieldName="skip" IptType="1"/>
      </Fields>
      <DataExpRule>
        <Rule BusinessMonth="kjny" PackName="zwdata" subGroupName=""
              Filter="nsrsbh='@nsrsbh' and kjny='@kjny'" RestoreFilter="-"/>
      </DataExpRule>
      <SubTables>
        <SubTable TableName="pzmx">
          <Fields>
            <Field FieldName="id" IptType="4"/>
            <Field FieldName="pzid" ParentFieldName="id" IsLinkField="1"/>
          </Fields>
          <SubTables>
            <SubTable TableName="mxfz">
              <Fields>
                <Field FieldName="id" IptType="4"/>
                <Field FieldName="mxid" ParentFieldName="id" IsLinkField="1"/>
              </Fields>
            </SubTable>
          </SubTables>
        </SubTable>
      </SubTables>
    </Table>
  </ExportConfig>
</CloudConfig>)";
}

// The random part of the alias keeps databases of the same name in different installations apart
// within one process. The file name has no such part, so the same name in one installation means
// the same file.
CloudDatabase::CloudDatabase(const KVTest::TempInstallation& installation, const QString& name,
                             bool withSchema)
    : m_alias(QStringLiteral("cloudtest_") + name + QUuid::createUuid().toString(QUuid::Id128))
{
    QString error;
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(KVRuntime::OpenSuiteDatabase(m_alias, installation.file(name + ".db"), error))
        << error.toStdString();
    m_connection = KVRuntime::GetDBConnection(m_alias, error);
    // AddVoucher inserts by position, so the number and order of the columns here bind its value
    // lists.
    if (withSchema)
        exec({"CREATE TABLE t_seq (tname varchar(50), seq integer)",
              "CREATE TABLE t_nsr (nsrsbh varchar(30), nsrid integer, djxh varchar(30))",
              "CREATE TABLE pz (id integer primary key, nsrsbh varchar(30), kjny varchar(6), zy "
              "varchar(100), je real, rq date, sh boolean, fj blob, bz varchar(50), skip "
              "varchar(10))",
              "CREATE TABLE pzmx (id integer primary key, pzid integer, kmdm varchar(20), je real)",
              "CREATE TABLE mxfz (id integer primary key, mxid integer, xm varchar(50), czsj "
              "datetime)"});
}

CloudDatabase::~CloudDatabase()
{
    // This object's share goes first, so that it no longer holds the connection when the alias is
    // closed.
    m_connection.reset();
    KVRuntime::CloseDBConnection(m_alias);
}

void CloudDatabase::exec(const QStringList& statements)
{
    auto command = m_connection->database()->newCommand();
    // A failed ASSERT leaves only this function: the remaining statements are skipped, but the
    // calling test goes on.
    for (const QString& sql : statements)
        ASSERT_TRUE(command->execute(sql))
            << sql.toStdString() << ": " << command->lastError().toStdString();
}

QStringList CloudDatabase::rows(const QString& sql, const QVariantList& params)
{
    auto query = m_connection->database()->newQuery();
    EXPECT_TRUE(query->open(sql, params))
        << sql.toStdString() << ": " << query->lastError().toStdString();
    QStringList out;
    for (; !query->eof(); query->next()) {
        QStringList cells;
        for (int i = 0; i < query->fields()->count(); ++i) {
            // NULL gets a mark of its own to differ from an empty text, and blobs are turned to
            // hex before toString() could read their bytes as characters. The values 7, NULL and
            // the bytes 01 FF give "7|<null>|01ff".
            const QVariant v = query->fields()->field(i)->asVariant();
            cells << (v.isNull() ? QStringLiteral("<null>")
                      : v.typeId() == QMetaType::QByteArray
                          ? QString::fromLatin1(v.toByteArray().toHex())
                          : v.toString());
        }
        out << cells.join(u'|');
    }
    return out;
}

std::unique_ptr<Cloud::CloudDataMgnt> MakeManager(CloudDatabase& database, const QString& base,
                                                  const QString& nsrsbh, const QString& djxh)
{
    // The database must outlive the work of the manager, since its destructor closes the
    // connection's alias.
    auto manager = std::make_unique<Cloud::CloudDataMgnt>();
    manager->setDBConnection(database.connection());
    manager->loadConfig(SchemaConfig());
    manager->setSoftType(QStringLiteral("ZW"));
    manager->setSubSysCode(QStringLiteral("99"));
    manager->setAreaCode(QStringLiteral("4403"));
    manager->setNsrsbh(nsrsbh);
    manager->setDjxh(djxh);
    manager->setBaseFolder(base);
    return manager;
}

void AddVoucher(CloudDatabase& database, int id, const QString& nsrsbh, const QString& month,
                const QString& summary)
{
    // The blob holds each byte value once, zero included, starting at a place that depends on the
    // ID: for ID 3 it runs from 03 to FF and ends with 00 01 02. A blob cut at a zero byte or
    // swapped between vouchers therefore shows.
    QByteArray blob;
    for (int b = 0; b < 256; ++b)
        blob.append(static_cast<char>((b + id) % 256));
    auto command = database.connection()->database()->newCommand();
    ASSERT_TRUE(command->execute(
        QStringLiteral("insert into pz values (?, ?, ?, ?, ?, ?, ?, ?, NULL, 'x')"),
        {id, nsrsbh, month, summary, 12.5 + id, QStringLiteral("2024-01-15"), id % 2 == 1, blob}))
        << command->lastError().toStdString();
    for (int line = 0; line < 2; ++line)
        ASSERT_TRUE(command->execute(
            QStringLiteral("insert into pzmx values (?, ?, ?, ?)"),
            {id * 100 + line, id, QStringLiteral("1001.0%1").arg(line), 100.25 * (line + 1)}));
    // The note hangs on the first line only, so the tree holds both a line with a note and one
    // without.
    ASSERT_TRUE(command->execute(QStringLiteral("insert into mxfz values (?, ?, ?, ?)"),
                                 {id * 100 + 50, id * 100, summary + QStringLiteral("附注"),
                                  QStringLiteral("2024-01-16 08:30:00")}));
}

QStringList VoucherTree(CloudDatabase& database, const QString& nsrsbh)
{
    // IDs are left out so that trees can be compared even when the rows have been given new ones.
    // A voucher without lines does not appear, because pzmx is joined inner; a line without a note
    // appears with "-" in both note columns. One voucher of AddVoucher thus gives two rows.
    QStringList tree = database.rows(
        QStringLiteral("select pz.nsrsbh, pz.kjny, pz.zy, pz.je, pz.rq, pz.sh, hex(pz.fj), "
                       "ifnull(pz.bz, '<null>'), pzmx.kmdm, pzmx.je, ifnull(mxfz.xm, '-'), "
                       "ifnull(mxfz.czsj, '-') from pz join pzmx on pzmx.pzid = pz.id left join "
                       "mxfz on mxfz.mxid = pzmx.id where pz.nsrsbh = ?"),
        {nsrsbh});
    // The query sets no order, so sorting makes two trees with the same content equal.
    tree.sort();
    return tree;
}

} // namespace CloudTest
