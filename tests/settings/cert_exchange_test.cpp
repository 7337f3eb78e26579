// Certificates and encryption settings exchanged with the tax bureau through the task library
// stand-in (the bureau's end) and stored by the crypt-manage stand-in: request documents,
// replies, failure texts, and nothing left on disk.
#include "CryptFixtures.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SecurityMgrDll.h"
#include "settings/f_CertExchange.h"
#include "settings/f_CryptManageDll.h"
#include "uikit/f_DispResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using CertExchange::TExchangeContext;
using CryptTest::cryptElement;
using CryptTest::TaxNo;

// Both documents are decoded from GBK before comparing, so a character lost in the encoding shows
// as a difference. The inputs carry < and & because raw copies would break the XML: 91<& has to
// arrive as 91&lt;&amp;.
TEST(CertRequestTest, DocumentsAreGbkWithTheirTextsEscaped)
{
    EXPECT_EQ(Gbk::decode(CertExchange::DownloadRequestXml(QStringLiteral("91<&"),
                                                           QStringLiteral("证书&<"))),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><REQUEST><NSRSBH>91&lt;&amp;"
                             "</NSRSBH><SSSQ>000000</SSSQ><SCRQ_Q></SCRQ_Q><SCRQ_Z></SCRQ_Z><QQWJ>"
                             "</QQWJ><YHQBZ></YHQBZ><KZBZ>证书&amp;&lt;</KZBZ></REQUEST>"));

    // The password in the settings is there to show that it stays out of the document. Only the
    // old and new passwords given as arguments appear in the expected text.
    TCryptInfo info;
    info.Mode = QStringLiteral("3");
    info.Password = QStringLiteral("stored");
    info.UserName = QStringLiteral("u<&");
    EXPECT_EQ(
        Gbk::decode(CertExchange::CryptInfoXml(info, QStringLiteral("P"), QStringLiteral("91"),
                                               true, QStringLiteral("o<ld"),
                                               QStringLiteral("n&w"))),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?><YWXX><YWLX>01</YWLX><NSRSBH>91"
                       "</NSRSBH><MMXX><CRYPT>P</CRYPT><XGBZ>Y</XGBZ><OLDPASS>o&lt;ld</OLDPASS>"
                       "<NEWPASS>n&amp;w</NEWPASS><USERNAME>u&lt;&amp;</USERNAME></MMXX><ZSXX>"
                       "<ZSLX>P</ZSLX><JMZS></JMZS><QMZS></QMZS></ZSXX></YWXX>"));

    // A certificate type sends no password change and no certificate contents.
    info.Mode = QStringLiteral("1");
    // The flag is still true, as in the call above, but Mode 1 decides: XGBZ turns to N and YWLX
    // to 02. The old and new passwords are not passed here.
    const QString caInfo = Gbk::decode(
        CertExchange::CryptInfoXml(info, QStringLiteral("X"), QStringLiteral("91"), true));
    EXPECT_TRUE(caInfo.contains(QStringLiteral("<YWLX>02</YWLX>")));
    EXPECT_TRUE(caInfo.contains(QStringLiteral("<XGBZ>N</XGBZ>")));
    EXPECT_TRUE(caInfo.contains(QStringLiteral("<JMZS></JMZS><QMZS></QMZS>")));
    // The user name is still set in info, so this shows that the whole element is dropped and not
    // just left empty.
    EXPECT_FALSE(caInfo.contains(QStringLiteral("USERNAME")));
}

TEST(CertRequestTest, WorkFolderIsTheOwnersAloneAndGoesAway)
{
    // The installation outlives the inner block, so its own cleanup cannot be what makes the path
    // disappear before the last check.
    KVTest::TempInstallation install;
    QString path;
    {
        const CertExchange::TPrivateWorkFolder folder;
        ASSERT_TRUE(folder.IsValid());
        // File gives a path even for a file that does not exist yet, and cutting off its name
        // leaves the folder. The path is kept outside the block to be looked up once the folder
        // object is gone.
        path = QFileInfo(folder.File(QStringLiteral("x"))).absolutePath();
        // Owner bits only; nothing for the group or others.
        EXPECT_EQ(int(QFile::permissions(path) & 0x7077), 0x7000);
        // With a file inside, removing the folder has to include its contents; deleting an empty
        // directory would not be enough.
        ASSERT_TRUE(KVTest::writeFile(folder.File(QStringLiteral("x")), "secret"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Gives each test an installation with one sub-application, A, one company and three encryption
// types. X and L work with certificates, P<& with a password, and its name also needs escaping
// wherever it is written into XML. Tests set the type and the settings in the context themselves,
// since SetUp fills in only what they share.
class CertExchangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // X names exchange functions but no library of its own to hold them: its exchanges
        // still go through the task library.
        setup.addSubApp(
            QStringLiteral("A"), QStringLiteral("甲"),
            {cryptElement(QStringLiteral("X"),
                          {QStringLiteral("MODE=1"), QStringLiteral("CAMODE=1"),
                           QStringLiteral("CAISMULTI=1"),
                           QStringLiteral("DownloadRevenueCert=FetchCerts"),
                           QStringLiteral("uploadCert=SendCerts")}),
             cryptElement(QStringLiteral("L"),
                          {QStringLiteral("MODE=1"), QStringLiteral("CAMODE=1"),
                           QStringLiteral("CAISMULTI=1"),
                           QStringLiteral("LibPath=") + KVTest::buildTree() +
                               QStringLiteral("../tests/fixtures/custom_crypt_library.so"),
                           QStringLiteral("DownloadRevenueCert=FetchCerts")}),
             cryptElement(QStringLiteral("P<&"),
                          {QStringLiteral("MODE=2"), QStringLiteral("DESC=口令")})});
        setup.setCompany(TaxNo);
        // Entries are written as code=name and match the code and name registered with addSubApp
        // above.
        context.subApps = QStringList{QStringLiteral("A=甲")};
        context.subAppCode = QStringLiteral("A");
        context.taxNo = TaxNo;
    }
    // Runs after a failed test body too, while the installation still exists, because the members
    // are destroyed later. Hidden entries count as leftovers. A temp folder that was never made
    // gives an empty list and passes.
    void TearDown() override
    {
        // Request, reply and working files never stay behind.
        EXPECT_TRUE(QDir(setup.file(QStringLiteral("temp")))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty());
    }

    // Reads the copy of a request kept under uploads, named after the task and the tax number,
    // such as downloadCert_ followed by TaxNo. An empty result is taken by one test as the sign
    // that no request was sent.
    QString keptRequest(const QString& task) const
    {
        return Gbk::decode(KVTest::readFile(
            setup.file(QStringLiteral("uploads/%1_%2.xml").arg(task, QLatin1String(TaxNo)))));
    }
    // Asks the crypt-manage library for the settings of a type in A's configuration and picks one
    // key from the returned parameter string. A failed lookup is recorded with EXPECT, because
    // gtest's ASSERT cannot be used in a method that returns a value.
    QString stored(const QString& type, const QString& key) const
    {
        QString params;
        EXPECT_TRUE(GetCryptManageDll().GetCryptInfo(setup.cryptConfig(QStringLiteral("A")), type,
                                                     TaxNo, params));
        return ReadParamValue(params, key);
    }
    // The contents of the bureau's certificates the type stored.
    void expectRevenueCerts(const QString& type, const QByteArray& enc, const QByteArray& sign)
    {
        // The stored value is a path, so the file behind it is read and its contents are compared.
        EXPECT_EQ(KVTest::readFile(stored(type, QStringLiteral("RevenueEncCertFile"))), enc);
        EXPECT_EQ(KVTest::readFile(stored(type, QStringLiteral("RevenueSignCertFile"))), sign);
    }
    // A certificate pair of the company stored through the crypt-manage library.
    void storeCompanyCertificates()
    {
        // A failing ASSERT in this helper leaves only the helper, and the calling test carries on.
        TCryptInfo info;
        info.CAIsMulti = QStringLiteral("1");
        // The pair name drives everything in the loop. For enc it gives in/enc.cer holding
        // CERT-enc and fills the Enc fields, for sign the Sign fields; the first letter is enough
        // to tell the two apart.
        for (const char* pair : {"enc", "sign"}) {
            const QString cert = setup.file(QStringLiteral("in/%1.cer").arg(QLatin1String(pair)));
            const QString key = setup.file(QStringLiteral("in/%1.key").arg(QLatin1String(pair)));
            ASSERT_TRUE(KVTest::writeFile(cert, QByteArray("CERT-") + pair));
            ASSERT_TRUE(KVTest::writeFile(key, "PWD=k<&y\n"));
            (pair[0] == 'e' ? info.EncCertFile : info.SignCertFile) = cert;
            (pair[0] == 'e' ? info.EncKeyFile : info.SignKeyFile) = key;
        }
        // The same password as in the PWD line of both key files, again with characters that need
        // escaping in XML.
        info.EncKeyPwd = info.SignKeyPwd = QStringLiteral("k<&y");
        // The string goes in with the certificate settings and comes back with the outcome, so it
        // must be a variable, and the failure text is read from it.
        QString params = BuildCaFileParams(info);
        ASSERT_TRUE(GetCryptManageDll().SetCaFile(setup.cryptConfig(QStringLiteral("A")),
                                                  QStringLiteral("X"), TaxNo, params))
            << ReadParamValue(params, QStringLiteral("ResultMsgStr")).toStdString();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    CryptTest::CryptInstallation setup;
    TExchangeContext context;
    TDispResultList results;
    qint16 progress = 0;
};

TEST_F(CertExchangeTest, BureauCertificatesAreFetchedAndStored)
{
    // The reply carries the certificates in Base64, and the first is padded with spaces on
    // purpose. The stored file must hold the decoded BUREAU-ENC, with neither the spaces nor the
    // encoding left.
    ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("certs/reply.xml")),
                                  "<REPLY><JMZS> " + QByteArray("BUREAU-ENC").toBase64() +
                                      " </JMZS><QMZS>" + QByteArray("BUREAU-SIGN").toBase64() +
                                      "</QMZS></REPLY>"));
    QString params = QStringLiteral("Caller=1;");
    ASSERT_TRUE(CertExchange::DownloadRevenueCert(QStringLiteral("A"), QStringLiteral("X"), params))
        << ReadParamValue(params, QStringLiteral("ResultMsgStr")).toStdString();
    expectRevenueCerts(QStringLiteral("X"), "BUREAU-ENC", "BUREAU-SIGN");
    // Only the delivery is checked here: the task must have received just what DownloadRequestXml
    // builds. The text of that document is fixed by the first test.
    EXPECT_EQ(keptRequest(QStringLiteral("downloadCert")),
              Gbk::decode(CertExchange::DownloadRequestXml(TaxNo, QStringLiteral("X"))));

    // The same fetch through DoGetServerCert, which takes the type from the context and reports in
    // the result list. The reply written above serves again.
    context.cryptType = QStringLiteral("X");
    ASSERT_TRUE(CertExchange::DoGetServerCert(context, results, progress));
    EXPECT_EQ(results.Texts(), QStringList{QStringLiteral("子系统[甲]服务器证书获取成功。")});
    EXPECT_EQ(progress, 100);

    // No sub-application uses certificates: nothing to fetch, and the list says so.
    context.subApps.clear();
    // Cleared so that only the lines of the next call are compared.
    results.Clear();
    ASSERT_TRUE(CertExchange::DoGetServerCert(context, results, progress));
    EXPECT_EQ(results.Texts(),
              QStringList{QStringLiteral("没有使用证书的子系统，无需获取服务器证书！")});
    // A certificate the library cannot keep (a folder stands in its place) fails the download
    // with the library's reason.
    const QString kept = stored(QStringLiteral("X"), QStringLiteral("RevenueSignCertFile"));
    // The file has to go first, since a folder cannot be made under a name that a file still
    // holds. The path was read beforehand, while the certificate was properly stored.
    ASSERT_TRUE(QFile::remove(kept));
    ASSERT_TRUE(KVTest::writeFile(kept + QStringLiteral("/in-the-way"), "x"));
    params.clear();
    EXPECT_FALSE(
        CertExchange::DownloadRevenueCert(QStringLiteral("A"), QStringLiteral("X"), params));
    // The text before the colon names the step that failed, and the text after it is the library's
    // own reason.
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("保存服务器证书失败：服务器证书文件不存在"));
}

// The company's certificates saved again as they were read back (the files the library keeps)
// stay as they were.
TEST_F(CertExchangeTest, CertificatesSavedAgainAsReadBackAreKept)
{
    storeCompanyCertificates();
    QString info;
    ASSERT_TRUE(GetCryptManageDll().GetCryptInfo(setup.cryptConfig(QStringLiteral("A")),
                                                 QStringLiteral("X"), TaxNo, info));
    // The parameters go back unchanged, so each certificate is both the source and the target of
    // the save. Emptying or deleting the target before copying would lose it.
    ASSERT_TRUE(GetCryptManageDll().SetCaFile(setup.cryptConfig(QStringLiteral("A")),
                                              QStringLiteral("X"), TaxNo, info))
        << ReadParamValue(info, QStringLiteral("ResultMsgStr")).toStdString();
    EXPECT_EQ(KVTest::readFile(stored(QStringLiteral("X"), QStringLiteral("EncCertFile"))),
              "CERT-enc");
    EXPECT_EQ(KVTest::readFile(stored(QStringLiteral("X"), QStringLiteral("SignCertFile"))),
              "CERT-sign");
}

// A type whose own library holds the download function fetches the certificates through it,
// and no request goes to the bureau's task.
TEST_F(CertExchangeTest, ATypesOwnLibraryFetchesTheBureauCertificates)
{
    // No reply.xml is prepared in this test, so the CUSTOM contents below can only come from the
    // type's own library.
    QString params;
    ASSERT_TRUE(CertExchange::DownloadRevenueCert(QStringLiteral("A"), QStringLiteral("L"), params))
        << ReadParamValue(params, QStringLiteral("ResultMsgStr")).toStdString();
    expectRevenueCerts(QStringLiteral("L"), "CUSTOM-ENC", "CUSTOM-SIGN");
    EXPECT_TRUE(keptRequest(QStringLiteral("downloadCert")).isEmpty());

    // Parameters longer than the library's buffer are refused with the reason.
    params = QStringLiteral("Big=%1;").arg(QString(600, u'x'));
    // The string is 605 characters long: four for the name and equals sign, 600 of filling and the
    // semicolon.
    EXPECT_FALSE(
        CertExchange::DownloadRevenueCert(QStringLiteral("A"), QStringLiteral("L"), params));
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")), u"参数过长");
}

TEST_F(CertExchangeTest, BadRepliesAndMissingTypesAreReportedInTheBuffer)
{
    struct Case
    {
        QByteArray reply; // certs/reply.xml; empty: none
        bool noFile;
        QString message;
    };
    // The first and third rows both have no reply.xml. The no-file marker alone separates a reply
    // file that never came from a reply without certificates.
    const QList<Case> cases{
        {QByteArray(), true, QStringLiteral("没有找到反馈文件")},
        {"not <xml", false, QStringLiteral("反馈文件不符合格式")},
        {QByteArray(), false, QStringLiteral("没有服务器证书")},
    };
    for (const Case& c : cases) {
        // The rows share one installation, so what an earlier row wrote must go first; the marker
        // of the first row would otherwise spoil the others. Removing a file that is not there
        // does no harm.
        QFile::remove(setup.file(QStringLiteral("certs/reply.xml")));
        QFile::remove(setup.file(QStringLiteral("certs/no-file")));
        if (!c.reply.isEmpty()) {
            ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("certs/reply.xml")), c.reply));
        }
        if (c.noFile) {
            ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("certs/no-file")), ""));
        }
        QString params;
        EXPECT_FALSE(
            CertExchange::DownloadRevenueCert(QStringLiteral("A"), QStringLiteral("X"), params));
        EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")), c.message);
    }

    // Through the export: no type anywhere, the reason in the caller's buffer.
    TSecurityMgrDll dll(KVTest::buildTree() + QStringLiteral("Modules/KVModules.so"));
    // Calling an export that was not found would crash the whole test program, so the test stops
    // here instead.
    ASSERT_TRUE(dll.DownloadRevenueCert);
    char buffer[512] = "Keep=1;";
    EXPECT_FALSE(dll.DownloadRevenueCert("A", "", buffer, int(sizeof buffer)));
    EXPECT_EQ(ReadParamValue(QString::fromUtf8(buffer), QStringLiteral("ResultMsgStr")),
              QStringLiteral("请在安全设置里设置加解密类型,才能下载服务器证书。"));
    // The reason is added beside the caller's own entries, which must survive the failure.
    EXPECT_EQ(ReadParamValue(QString::fromUtf8(buffer), QStringLiteral("Keep")), u"1");
}

// Takes one type through three outcomes: the upload is accepted, the bureau refuses it, and a type
// without certificates has nothing to send.
TEST_F(CertExchangeTest, CompanyCertificatesAreUploadedForEverySubApplication)
{
    storeCompanyCertificates();
    context.cryptType = QStringLiteral("X");
    // These repeat by hand the MODE=1 and CAISMULTI=1 that X is registered with, since the test
    // does not load them into the context.
    context.info.Mode = QStringLiteral("1");
    context.info.CAIsMulti = QStringLiteral("1");
    ASSERT_TRUE(CertExchange::DoUploadCert(context, results, progress))
        << results.Texts().join(u'\n').toStdString();
    EXPECT_EQ(results.Texts(), QStringList{QStringLiteral("子系统[甲]上传本地证书成功。")});
    // The expected document is built from the contents of the two certificates alone; no key or
    // key password is given to it.
    EXPECT_EQ(
        keptRequest(QStringLiteral("uploadCert")),
        Gbk::decode(CertExchange::UploadCertXml(QStringLiteral("X"), "CERT-enc", "CERT-sign")));

    // The bureau refusing: a red line with its reason.
    ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("uploads/uploadCert-refused")), ""));
    results.Clear();
    EXPECT_FALSE(CertExchange::DoUploadCert(context, results, progress));
    // Stops on an empty list, because first() below must not be called on one.
    ASSERT_EQ(results.Count(), 1);
    EXPECT_EQ(results.Items().first().text,
              QStringLiteral("子系统[甲]上传本地证书失败：税务机关拒绝了请求"));
    EXPECT_EQ(results.Items().first().color, QColor(255, 0, 0));

    results.Clear();
    // The refusal marker is still in place, so success here means that the bureau was not asked.
    // Having nothing to upload counts as success and is explained in the list.
    context.info.Mode = QStringLiteral("2");
    EXPECT_TRUE(CertExchange::DoUploadCert(context, results, progress));
    EXPECT_EQ(results.Texts(), QStringList{QStringLiteral("非CA模式不需要上传本地证书。")});
}

TEST_F(CertExchangeTest, PasswordChangeIsSentThenStoredAndAFailedStoreIsSaid)
{
    context.common = false;
    context.cryptType = QStringLiteral("P<&");
    context.info.Mode = QStringLiteral("2");
    context.info.Desc = QStringLiteral("口令");
    context.info.Password = QStringLiteral("o<&");
    ASSERT_TRUE(CertExchange::DoChangePassword(context, QStringLiteral("o<&"),
                                               QStringLiteral("n>&"), results))
        << results.Texts().join(u'\n').toStdString();
    EXPECT_EQ(results.Texts(), QStringList{QStringLiteral("修改口令成功。")});
    EXPECT_EQ(stored(context.cryptType, QStringLiteral("Password")), u"n>&");
    // The old password is set explicitly, so the expected document does not depend on what the
    // call left in context.info.
    TCryptInfo sent = context.info;
    sent.Password = QStringLiteral("o<&");
    EXPECT_EQ(
        keptRequest(QStringLiteral("updateCryptInfo")),
        Gbk::decode(CertExchange::CryptInfoXml(sent, context.cryptType, TaxNo, true,
                                               QStringLiteral("o<&"), QStringLiteral("n>&"))));

    // The marker makes the local store fail. The second change starts from n>&, the password that
    // the first one stored.
    ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("refuse-store")), ""));
    results.Clear();
    EXPECT_FALSE(CertExchange::DoChangePassword(context, QStringLiteral("n>&"),
                                                QStringLiteral("third"), results));
    ASSERT_EQ(results.Count(), 1);
    EXPECT_TRUE(
        results.Texts().first().startsWith(QStringLiteral("修改口令失败：新密码未能保存到本机")));
    // The failed store must leave the earlier password whole: still n>&, not third and not empty.
    EXPECT_EQ(stored(context.cryptType, QStringLiteral("Password")), u"n>&");
}

} // namespace
