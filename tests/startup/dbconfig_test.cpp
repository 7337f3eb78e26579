// The database configuration document: typed binding, indented writer, and the change service
// that points its files into the user-data folder (real encrypted files, a real keyed database).
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVLog.h"
#include "startup/ConfigFileCipher.h"
#include "startup/TDBCChangeService.h"
#include "startup/TXMLDBCONFIGType.h"
#include "startup/f_pubfuncs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Fills config as a typed view of the document and returns the document itself. A failure is only
// noted with EXPECT, because the ASSERT macros need a function that returns nothing.
QDomDocument parse(const QString& xml, TXMLDBCONFIGType& config)
{
    QDomDocument doc;
    QString error;
    EXPECT_TRUE(LoadDBCONFIGBYXML(xml, doc, config, error)) << error.toStdString();
    return doc;
}

// Encodes to GBK before encrypting, in line with the encoding the document's header declares. A
// failed ASSERT leaves only this function, not the test that called it.
void writeEncrypted(const QString& file, const QString& xml)
{
    QString error;
    ASSERT_TRUE(FileEncrypt(file, Gbk::encode(xml), error)) << error.toStdString();
}

QString readEncrypted(const QString& file)
{
    QByteArray plain;
    QString error;
    EXPECT_TRUE(FileDecrypt(file, plain, error)) << error.toStdString();
    return Gbk::decode(plain);
}

// A file that cannot be opened gives an empty array, so "unchanged" can also be checked for a file
// that does not exist.
QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString database(const QString& inner)
{
    return QStringLiteral("<DATABASE>") + inner + QStringLiteral("</DATABASE>");
}

// The databases are inserted as raw XML. DATABACKUP_PATH holds "bak" so that tests can see whether
// elements outside the list survive a change.
QString document(const QString& databases)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<DBCONFIG><DATABASES>") +
           databases +
           QStringLiteral(
               "</DATABASES><DATABACKUP_PATH>bak</DATABACKUP_PATH><DATABACKUP_LOG/></DBCONFIG>");
}

} // namespace

TEST(DBConfigBinding, ReadsOptionalElementsAndAppendsMissingOnes)
{
    TXMLDBCONFIGType config;
    QDomDocument doc = parse(
        document(database("<DISPLAY>主库</DISPLAY><CONTYPE>sqlite</CONTYPE><LOCALDB>a.db</LOCALDB>"
                          "<DETAILS><PROVIDER>p</PROVIDER><EXTRA>keep</EXTRA></DETAILS>") +
                 database("<CONTYPE>SQLITE</CONTYPE>")),
        config);
    ASSERT_FALSE(config.isNull());
    EXPECT_EQ(config.DATABACKUP_PATH(), u"bak");
    TXMLDATABASESType list = config.DATABASES();
    ASSERT_EQ(list.count(), 2);
    TXMLDATABASEType first = list.DATABASE(0);
    EXPECT_EQ(first.DISPLAY(), u"主库");
    // An element that is absent reads as empty text and is not created by the reading.
    EXPECT_EQ(first.LOCALDB_BAKUP(), QString());
    // The type is compared with regard to case: "sqlite" does not count as a SQLite file, "SQLITE"
    // in the second database does.
    EXPECT_FALSE(first.isSQLiteFile());
    EXPECT_TRUE(list.DATABASE(1).isSQLiteFile());
    // An index past the end gives a null object instead of failing; with two databases the last
    // valid index is 1.
    EXPECT_TRUE(list.DATABASE(2).isNull());

    first.setLOCALDB_BAKUP(QStringLiteral("\\DB\\a.db"));
    // Setting an absent element creates it and appends it after the existing ones.
    EXPECT_EQ(first.element().lastChildElement().tagName(), u"LOCALDB_BAKUP");
    // DETAILS() gives a view and not a copy, so a value set through this temporary object lands in
    // the document.
    first.DETAILS().setPASSWORD(QStringLiteral("pw"));
    QStringList detailTags;
    for (QDomElement e = first.DETAILS().element().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        detailTags << e.tagName();
    // EXTRA is unknown to the typed view and yet keeps its place; the new PASSWORD comes last.
    EXPECT_EQ(detailTags, (QStringList{"PROVIDER", "EXTRA", "PASSWORD"}));

    // The new element takes position 1 and the former second database moves to 2, as the SQLite
    // check below confirms.
    TXMLDATABASEType inserted = list.Insert(1);
    inserted.setNAME(QStringLiteral("mid"));
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.DATABASE(1).NAME(), u"mid");
    EXPECT_TRUE(list.DATABASE(2).isSQLiteFile());

    TXMLDBCONFIGType other;
    QDomDocument otherDoc;
    QString error;
    // The root element is not closed: the load fails and gives a text.
    EXPECT_FALSE(LoadDBCONFIGBYXML(QStringLiteral("<DBCONFIG>"), otherDoc, other, error));
    EXPECT_FALSE(error.isEmpty());
    // Well-formed XML with a different root loads successfully but leaves the typed view null, so
    // a caller has to check isNull() as well as the result.
    ASSERT_TRUE(LoadDBCONFIGBYXML(QStringLiteral("<OTHER/>"), otherDoc, other, error));
    EXPECT_TRUE(other.isNull());
}

TEST(DBConfigWriter, IndentsEscapesAndSplitsCData)
{
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<R a=\"x&amp;'y\">\n  <!--note-->\n"
        "  <T>1 &lt; 2 &amp; \"q\" 'a'</T>\n  <C/>\n  <E/>\n"
        "  <N><M>v</M></N>\n</R>")));
    // One CDATA section holding "]]>" (a parser never yields one, an edit can).
    doc.documentElement()
        .firstChildElement(QStringLiteral("C"))
        .appendChild(doc.createCDATASection(QStringLiteral("a]]>b")));
    // Nesting costs eight spaces a level and lines end in CR LF. An element holding only text
    // stays on one line, and an empty one is written as a single tag. The double quote is escaped
    // in text, the apostrophe is left alone.
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                                            "<R a=\"x&amp;'y\">\r\n"
                                            "        <!--note-->\r\n"
                                            "        <T>1 &lt; 2 &amp; &quot;q&quot; 'a'</T>\r\n"
                                            "        <C><![CDATA[a]]]><![CDATA[]>b]]></C>\r\n"
                                            "        <E/>\r\n"
                                            "        <N>\r\n"
                                            "                <M>v</M>\r\n"
                                            "        </N>\r\n"
                                            "</R>\r\n");
    EXPECT_EQ(GetFormatXmlData(doc), expected);
    // A section must not contain "]]>", so each occurrence is divided after its first bracket. The
    // parts here are "a]", "]>b]" and "]>", which read one after another give "a]]>b]]>" again.
    EXPECT_EQ(XmlCData(QStringLiteral("a]]>b]]>")),
              u"<![CDATA[a]]]><![CDATA[]>b]]]><![CDATA[]>]]>");
}

TEST(DBConfigPaths, RelativeAndTargetPaths)
{
    struct Case
    {
        const char* path;
        const char* relative;
    };
    // What is kept is the last folder and the file name. Doubled backslashes count as one and
    // slashes become backslashes. A path that is relative already is returned unchanged, without a
    // leading backslash, and a file directly at a drive's root gives an empty result.
    const Case cases[] = {{"D:\\App\\Sub\\DB\\data.db", "\\DB\\data.db"},
                          {"C:\\\\App\\\\DB\\\\a.db", "\\DB\\a.db"},
                          {"C:/App/DB/a.db", "\\DB\\a.db"},
                          {"/opt/app/DB/a.db", "\\DB\\a.db"},
                          {"DB\\a.db", "DB\\a.db"},
                          {"C:\\a.db", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TDBCChangeService::RelativeDbPath(QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.relative))
            << c.path;
    EXPECT_EQ(
        TDBCChangeService::PathUnder(QStringLiteral("E:\\User\\Sub\\"), QStringLiteral("DB\\a.db")),
        u"E:\\User\\Sub\\DB\\a.db");
    // The separators follow the root: a root with slashes turns "\DB\a.db" into DB/a.db, and the
    // leading backslash does not produce a second separator.
    EXPECT_EQ(
        TDBCChangeService::PathUnder(QStringLiteral("/home/u/Sub/"), QStringLiteral("\\DB\\a.db")),
        u"/home/u/Sub/DB/a.db");
    // With no relative path there is no target; the root alone is not returned.
    EXPECT_EQ(TDBCChangeService::PathUnder(QStringLiteral("/x"), QString()), QString());
}

TEST(DBConfigChange, RewritesPathsOnceAndKeepsSecretsOutOfTheLog)
{
    KVTest::TempInstallation install;
    const QString file = install.file(QStringLiteral("Sub/AppComs/DBConfig.xml"));
    writeEncrypted(
        file,
        document(
            database("<DISPLAY>主库</DISPLAY><CONTYPE>SQLITE</CONTYPE>"
                     "<LOCALDB>D:\\App\\Sub\\DB\\data.db</LOCALDB><CONSTR>Password=s3cret</CONSTR>"
                     "<DETAILS><DATASOURCE>192.168.1.10</DATASOURCE><PASSWORD>s3cret</PASSWORD>"
                     "<VENDOR>x</VENDOR></DETAILS>") +
            database("<LOCALDB>C:\\\\App\\\\DB\\\\a.db</LOCALDB>") +
            database("<LOCALDB>DB\\b.db</LOCALDB>") + database("<LOCALDB>C:\\root.db</LOCALDB>") +
            database("<LOCALDB></LOCALDB><DETAILS><DATASOURCE>D:\\Old\\Data\\c.mdb</DATASOURCE>"
                     "<JET_OLEDB_PASSWORD>s3cret</JET_OLEDB_PASSWORD></DETAILS>")));

    // SetCopyDB is not called here, so the paths are rewritten although none of these database
    // files exists.
    TDBCChangeService service;
    service.SetConfigFile(file);
    service.SetUserDataPath(QStringLiteral("E:\\User\\Sub\\"));
    service.SetAppSubPath(QStringLiteral("D:\\App\\Sub\\"));
    ASSERT_TRUE(service.ChangeDBC()) << service.LastErr().toStdString();

    TXMLDBCONFIGType config;
    QDomDocument doc = parse(readEncrypted(file), config);
    TXMLDATABASESType list = config.DATABASES();
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.DATABASE(0).DISPLAY(), u"主库");
    EXPECT_EQ(list.DATABASE(0).LOCALDB(), u"E:\\User\\Sub\\DB\\data.db");
    // The relative part is kept beside the new path. D:\App\Sub\DB\data.db gives \DB\data.db here
    // and, below the user folder, E:\User\Sub\DB\data.db.
    EXPECT_EQ(list.DATABASE(0).LOCALDB_BAKUP(), u"\\DB\\data.db");
    // This data source names a server and not a file, so it is left alone and gets no backup
    // element.
    EXPECT_EQ(list.DATABASE(0).DETAILS().DATASOURCE(), u"192.168.1.10");
    EXPECT_FALSE(list.DATABASE(0).DETAILS().hasChild(QStringLiteral("DATASOURCE_BAKUP")));
    // An element that the service does not know must survive the rewriting.
    EXPECT_TRUE(list.DATABASE(0).DETAILS().hasChild(QStringLiteral("VENDOR")));
    EXPECT_EQ(list.DATABASE(1).LOCALDB(), u"E:\\User\\Sub\\DB\\a.db");
    EXPECT_EQ(list.DATABASE(2).LOCALDB(), u"E:\\User\\Sub\\DB\\b.db");
    // Kept as it was written, without a leading backslash, while the full path above still gets
    // exactly one separator.
    EXPECT_EQ(list.DATABASE(2).LOCALDB_BAKUP(), u"DB\\b.db");
    // A file at a drive's root has no place below the sub-application folder: kept.
    EXPECT_EQ(list.DATABASE(3).LOCALDB(), u"C:\\root.db");
    EXPECT_EQ(list.DATABASE(4).LOCALDB(), QString());
    // An empty LOCALDB does not stop the service from treating the data source of the same
    // database. The path has nothing to do with the application folder; only its last folder and
    // name are used.
    EXPECT_EQ(list.DATABASE(4).DETAILS().DATASOURCE(), u"E:\\User\\Sub\\Data\\c.mdb");
    EXPECT_EQ(list.DATABASE(4).DETAILS().DATASOURCE_BAKUP(), u"\\Data\\c.mdb");
    EXPECT_EQ(config.DATABACKUP_PATH(), u"bak");

    const QString log = KVTest::readLines(KVRuntime::DebugLogFile()).join(u'\n');
    // The log shows -1 when a change is needed and 0 when none is, as the second run below
    // expects.
    EXPECT_TRUE(log.contains(QStringLiteral("is Need change:[-1].")));
    // Shows that the document did reach the log, which gives weight to the next check: the
    // password stood in CONSTR, PASSWORD and JET_OLEDB_PASSWORD.
    EXPECT_TRUE(log.contains(QStringLiteral("before ChangeXML:")));
    EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));

    // A second run finds every relative path and changes nothing.
    const QByteArray once = fileBytes(file);
    TDBCChangeService again;
    again.SetConfigFile(file);
    again.SetUserDataPath(QStringLiteral("E:\\User\\Sub\\"));
    again.SetAppSubPath(QStringLiteral("D:\\App\\Sub\\"));
    EXPECT_TRUE(again.ChangeDBC());
    // The encrypted bytes are compared, not the decrypted text, so the file has to be exactly the
    // same.
    EXPECT_EQ(fileBytes(file), once);
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile())
                    .join(u'\n')
                    .contains(QStringLiteral("is Need change:[0].")));
}

TEST(DBConfigChange, CopiesAMissingKeyedDatabaseWithItsWriteAheadLog)
{
    KVTest::TempInstallation install;
    // The database really lies here, while the configuration names it as D:\App\Sub\DB\data.db.
    // The service has to look for the relative part \DB\data.db below the application folder it is
    // given.
    const QString app = install.file(QStringLiteral("App/Sub/"));
    const QString user = install.file(QStringLiteral("User/Sub/"));
    // Source and copy are opened with the same key, so the copied file has to stay readable
    // without being converted.
    const QByteArray key = KVRuntime::DatabaseKey();
    QString error;
    ASSERT_TRUE(KVRuntime::OpenDBConnection(QStringLiteral("source"),
                                            app + QStringLiteral("DB/data.db"), key, error))
        << error.toStdString();
    const auto source = KVRuntime::GetDBConnection(QStringLiteral("source"), error);
    auto command = source->database()->newCommand();
    // In this mode SQLite puts new rows into a separate -wal file first. A copy of the main file
    // alone could therefore lack them.
    ASSERT_TRUE(command->execute(QStringLiteral("PRAGMA journal_mode=WAL")));
    ASSERT_TRUE(command->execute(QStringLiteral("CREATE TABLE t(v TEXT)")));
    ASSERT_TRUE(
        command->execute(QStringLiteral("INSERT INTO t VALUES(?)"), {QStringLiteral("行")}));
    // The source stays open, so its rows are still in the -wal file when it is copied.
    ASSERT_TRUE(QFileInfo::exists(app + QStringLiteral("DB/data.db-wal")));

    const QString file = app + QStringLiteral("AppComs/DBConfig.xml");
    writeEncrypted(
        file,
        document(database("<CONTYPE>SQLITE</CONTYPE><LOCALDB>D:\\App\\Sub\\DB\\data.db</LOCALDB>") +
                 database("<LOCALDB>D:\\App\\Sub\\DB\\missing.db</LOCALDB>")));
    TDBCChangeService service;
    service.SetConfigFile(file);
    service.SetUserDataPath(user);
    service.SetAppSubPath(app);
    // Makes the service bring the database file to the user folder as well, instead of changing
    // the path only.
    service.SetCopyDB(true);
    ASSERT_TRUE(service.ChangeDBC()) << service.LastErr().toStdString();
    KVRuntime::CloseDBConnection(QStringLiteral("source"));

    const QString copy = user + QStringLiteral("DB/data.db");
    // Both companion files are expected beside the copy; the row read below may exist only in the
    // write-ahead log.
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("-wal")));
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("-shm")));
    ASSERT_TRUE(KVRuntime::OpenDBConnection(QStringLiteral("copy"), copy, key, error))
        << error.toStdString();
    auto query = KVRuntime::GetDBConnection(QStringLiteral("copy"), error)->database()->newQuery();
    ASSERT_TRUE(query->open(QStringLiteral("SELECT v FROM t")));
    // Checked before the field is read, since an empty result would have no row to read from.
    ASSERT_FALSE(query->eof());
    EXPECT_EQ(query->fields()->field(0)->asString(), u"行");
    // The query is released before the connection that it belongs to is closed.
    query.reset();
    KVRuntime::CloseDBConnection(QStringLiteral("copy"));

    TXMLDBCONFIGType config;
    QDomDocument doc = parse(readEncrypted(file), config);
    EXPECT_EQ(config.DATABASES().DATABASE(0).LOCALDB(), copy);
    // The database that could not be copied keeps pointing where it was.
    EXPECT_EQ(config.DATABASES().DATABASE(1).LOCALDB(), u"D:\\App\\Sub\\DB\\missing.db");

    // With the copy present nothing is copied again.
    const QByteArray copied = fileBytes(copy);
    ASSERT_TRUE(KVRuntime::OpenDBConnection(QStringLiteral("source"),
                                            app + QStringLiteral("DB/data.db"), key, error));
    // One more row makes the source differ from the copy, so copying again would show in the
    // bytes.
    ASSERT_TRUE(KVRuntime::GetDBConnection(QStringLiteral("source"), error)
                    ->database()
                    ->newCommand()
                    ->execute(QStringLiteral("INSERT INTO t VALUES('later')")));
    // Closing the last connection lets SQLite move the row from the write-ahead log into the main
    // file.
    KVRuntime::CloseAllDBConn();
    EXPECT_TRUE(service.ChangeDBC());
    EXPECT_EQ(fileBytes(copy), copied);
}

TEST(DBConfigChange, ReportsUnreadableFiles)
{
    KVTest::TempInstallation install;
    const QString file = install.file(QStringLiteral("cfg.xml"));
    // Each row puts the file into one unusable state. The expected text is only the beginning of
    // the message, as the rest can hold details from lower layers; an empty one asks for failure
    // alone.
    struct Case
    {
        const char* label;
        std::function<void()> prepare;
        QString expectedError;
    };
    const Case cases[] = {
        {"missing", [] {}, QStringLiteral("File [%1] not found!").arg(file)},
        {"not encrypted",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("plain text that is no configuration file");
         },
         QStringLiteral("FileDecrypt File [%1]  ErrInfo:[").arg(file)},
        {"other root", [&] { writeEncrypted(file, QStringLiteral("<OTHER/>")); },
         QStringLiteral("LoadDBCONFIGBYXML Err  dbcXml is Nil.")},
        {"no databases",
         [&] { writeEncrypted(file, QStringLiteral("<DBCONFIG><DATABACKUP_PATH/></DBCONFIG>")); },
         QStringLiteral("waring File[%1] DATABASES Node is Nil .").arg(file)},
        {"not xml", [&] { writeEncrypted(file, QStringLiteral("<DBCONFIG><DATABASES>")); },
         QString()},
    };
    for (const Case& c : cases) {
        // Each case starts without a file; the "missing" case depends on it, as it prepares
        // nothing.
        QFile::remove(file);
        c.prepare();
        // Taken after the preparation, so that it holds the state the service meets.
        const QByteArray before = fileBytes(file);
        TDBCChangeService service;
        service.SetConfigFile(file);
        service.SetUserDataPath(QStringLiteral("E:\\U\\"));
        EXPECT_FALSE(service.ChangeDBC()) << c.label;
        if (!c.expectedError.isEmpty()) {
            EXPECT_TRUE(service.LastErr().startsWith(c.expectedError))
                << c.label << ": " << service.LastErr().toStdString();
        }
        // A failed run must not touch the file. For the missing one both sides are empty, so it
        // must not be filled either.
        EXPECT_EQ(fileBytes(file), before) << c.label;
    }
}

TEST(EncryptedConfig, LoadEncryptConfigReadsTheRealFormat)
{
    KVTest::TempInstallation install;
    const QString file = install.file(QStringLiteral("AppComs/Main/view.cfg"));
    writeEncrypted(file,
                   QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><v t=\"纳税人\"/>"));
    QString plain;
    QString error;
    // The spaces around the path are trimmed before the file is looked for. The result is 1 for
    // success and 0 otherwise.
    EXPECT_EQ(LoadEncryptConfig(QStringLiteral("  ") + file + QStringLiteral(" "), plain, error),
              1);
    EXPECT_TRUE(plain.contains(QStringLiteral("纳税人")));
    EXPECT_TRUE(error.isEmpty());

    // A blank path gives 0 without a text, unlike a path that names no file: with 0 alone a caller
    // cannot tell the two apart.
    EXPECT_EQ(LoadEncryptConfig(QStringLiteral("   "), plain, error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(LoadEncryptConfig(install.file(QStringLiteral("none.cfg")), plain, error), 0);
    EXPECT_EQ(error, u"该文件不存在！");

    QByteArray bytes = fileBytes(file);
    // XOR with a value other than zero changes the byte whatever it was, so the file is certainly
    // damaged.
    bytes[40] = char(bytes[40] ^ 0x55);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // The text about the missing file is still in the variable and would satisfy the check below
    // by itself.
    error.clear();
    EXPECT_EQ(LoadEncryptConfig(file, plain, error), 0);
    EXPECT_FALSE(error.isEmpty());
    // Damage is also written to the debug log, where the line names the loading function and its
    // return code.
    EXPECT_TRUE(KVTest::readLines(KVRuntime::DebugLogFile())
                    .join(u'\n')
                    .contains(QStringLiteral("解密文件失败 LoadEncryptConfig RetCode: [")));
}
