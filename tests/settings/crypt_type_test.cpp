// The crypt-manage binding over the stand-in library, and the encryption types through the
// exports of the built modules library, bound by name as the portal binds them.
#include "CryptFixtures.h"

#include "core/f_GlobalDefine.h"
#include "foundation/f_SecurityMgrDll.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSharedServices.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptManageDll.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using CryptTest::cryptElement;
using CryptTest::TaxNo;

TEST(CryptInfoTest, SwitchesTakeTheirDefaultsAndOnlyAnExactOneCounts)
{
    // The same ex goes through both parses. CanRevokeCert is checked just with qxzs=1 present, so
    // this test does not show its value when that switch is absent.
    TCryptInfoEx ex;
    ParseCryptInfoEx(QStringLiteral("notupcert=1;qxzs=1;"), ex);
    EXPECT_FALSE(ex.CanUploadCert);
    EXPECT_TRUE(ex.CanDownloadCert);
    EXPECT_FALSE(ex.CanChangeKeyPwd);
    EXPECT_TRUE(ex.CanRevokeCert);
    EXPECT_TRUE(ex.ShowCertFiles);

    // ex still holds CanUploadCert=false from the first text, so its return to true shows that a
    // parse writes the switch anew instead of changing just what the text turns off. "true" is not
    // "1", and neither is " 1": the blank after "notdowncert=" is not trimmed, so downloading
    // stays allowed.
    ParseCryptInfoEx(QStringLiteral("notupcert=true;notdowncert= 1;updateEncPwd=1;NoConfigCert=1;"),
                     ex);
    EXPECT_TRUE(ex.CanUploadCert);
    EXPECT_TRUE(ex.CanDownloadCert);
    EXPECT_TRUE(ex.CanChangeKeyPwd);
    EXPECT_FALSE(ex.ShowCertFiles);
}

TEST(CryptInfoTest, CaFileParametersNameTheSigningPairOnlyForTwoPairs)
{
    TCryptInfo info;
    info.EncCertFile = QStringLiteral("e.cer");
    info.SignCertFile = QStringLiteral("s.cer");
    info.SignKeyPwd = QStringLiteral("p;w=d");
    // SignCertFile and SignKeyPwd are already filled in here, yet with CAIsMulti "0" they stay out
    // of the text, which has five items. With "1" three more join them, giving eight.
    info.CAIsMulti = QStringLiteral("0");
    QString single = BuildCaFileParams(info);
    EXPECT_EQ(GetParamItemCount(single), 5);
    EXPECT_TRUE(ReadParamValue(single, QStringLiteral("SignCertFile")).isEmpty());

    info.CAIsMulti = QStringLiteral("1");
    const QString both = BuildCaFileParams(info);
    EXPECT_EQ(GetParamItemCount(both), 8);
    // This password contains both characters that build the parameter text, ';' and '='. It must
    // come back whole, and the count of eight above shows that its ';' did not split it into
    // another item.
    EXPECT_EQ(ReadParamValue(both, QStringLiteral("SignKeyPwd")), u"p;w=d");

    // An empty user name contributes no item of its own, so the text for a password type shrinks
    // to a single one.
    info.UserName.clear();
    EXPECT_EQ(GetParamItemCount(BuildCryptPasswordParams(info)), 1);
}

class CryptManageTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so a test may delete or overwrite
    // files of this installation without the next one seeing it.
    CryptTest::CryptInstallation setup;
};

TEST_F(CryptManageTest, OwnLibraryIsPreferredOverTheTaskLibrary)
{
    EXPECT_EQ(GetCryptManageDllPath(), setup.file(QStringLiteral("KVCryptManage.so")));
    // The path is asked for again after the file is gone and the answer changes, so the lookup has
    // to go to the disk on each call. A path remembered from the first call would break the second
    // check.
    QFile::remove(setup.file(QStringLiteral("KVCryptManage.so")));
    EXPECT_EQ(GetCryptManageDllPath(), setup.file(QStringLiteral("KVtask.so")));
}

TEST_F(CryptManageTest, CallsCarryTheBasePathAndBringTheAnswerAlsoOnFailure)
{
    // X has a DESC and P has none. The list check below relies on this difference: a described
    // type is listed as "X=证书", one without a description by its bare code "P".
    setup.addSubApp(
        QStringLiteral("A"), QStringLiteral("甲"),
        {cryptElement(QStringLiteral("X"), {QStringLiteral("DESC=证书"), QStringLiteral("MODE=1"),
                                            QStringLiteral("notupcert=1")}),
         cryptElement(QStringLiteral("P"), {QStringLiteral("MODE=2")})});
    TCryptManageDll& dll = GetCryptManageDll();
    ASSERT_TRUE(dll.Loaded()) << dll.LoadError().toStdString();
    EXPECT_EQ(dll.CryptCfgBasePath(), setup.root());

    // The leftover entry must be gone after the call: GetCryptList replaces the list it is given.
    // GetSubAppListByCryptType, tested further down, appends instead.
    QStringList list{QStringLiteral("stale")};
    QString params;
    ASSERT_TRUE(dll.GetCryptList(setup.cryptConfig(QStringLiteral("A")), list, params));
    EXPECT_EQ(list, (QStringList{QStringLiteral("X=证书"), QStringLiteral("P")}));
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("CryptCfgBasePath")), setup.root());

    // params carries the request in and the answer out in one string. The caller's own item must
    // still be there afterwards, next to MODE and notupcert from the configuration of X.
    params = QStringLiteral("Mine=1;");
    ASSERT_TRUE(dll.GetCryptInfo(setup.cryptConfig(QStringLiteral("A")), QStringLiteral("X"), TaxNo,
                                 params));
    TCryptInfo info;
    TCryptInfoEx ex;
    ParseCryptInfo(params, info);
    ParseCryptInfoEx(params, ex);
    EXPECT_EQ(info.Mode, u"1");
    EXPECT_FALSE(ex.CanUploadCert);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("Mine")), u"1");

    // Without the clear, the answer for X would be sent along as input, and the checks below could
    // pass on leftovers. After it, the base path and the message can come just from the failed
    // call.
    params.clear();
    EXPECT_FALSE(dll.GetCryptInfo(setup.cryptConfig(QStringLiteral("A")), QStringLiteral("none"),
                                  TaxNo, params));
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("CryptCfgBasePath")), setup.root());
    EXPECT_FALSE(ReadParamValue(params, QStringLiteral("ResultMsgStr")).isEmpty());

    // Parameters longer than the call's buffer are refused with the reason.
    params = QStringLiteral("Big=%1;").arg(QString(int(KVCryptManageAbi::ParamsCapacity), u'x'));
    // The value alone is as long as ParamsCapacity, and "Big=" with the closing ";" adds five
    // characters, so the text is over the limit even before the base path is counted.
    EXPECT_FALSE(dll.GetCryptInfo(setup.cryptConfig(QStringLiteral("A")), QStringLiteral("X"),
                                  TaxNo, params));
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")), u"参数过长");

    // A library without the entries answers false with a reason instead of calling nothing.
    TCryptManageDll missing(setup.file(QStringLiteral("nothing.so")), setup.root());
    params.clear();
    // The file named here does not exist, so construction has to succeed without a library behind
    // it. The failure shows up first in the call, through the same false and ResultMsgStr as a
    // refused request.
    EXPECT_FALSE(missing.GetCryptList(setup.cryptConfig(QStringLiteral("A")), list, params));
    EXPECT_FALSE(ReadParamValue(params, QStringLiteral("ResultMsgStr")).isEmpty());
}

// The company's passwords never lie in clear in the library's store; a store an earlier version
// wrote in clear still reads, and is sealed as soon as a call opens it.
TEST_F(CryptManageTest, PasswordsAreKeptSealedAndAnEarlierClearStoreStillReads)
{
    setup.addSubApp(
        QStringLiteral("A"), QStringLiteral("甲"),
        {cryptElement(QStringLiteral("PASSWORD"), {QStringLiteral("MODE=3")}),
         cryptElement(QStringLiteral("K"), {QStringLiteral("MODE=1"), QStringLiteral("CAMODE=1")}),
         cryptElement(QStringLiteral("OLD"), {QStringLiteral("MODE=2")})});
    TCryptManageDll& dll = GetCryptManageDll();
    ASSERT_TRUE(dll.Loaded()) << dll.LoadError().toStdString();
    const QString cfg = setup.cryptConfig(QStringLiteral("A"));
    // Reads the raw bytes of the store without going through the library, so a password left in
    // clear would be seen. Both %1 take the type: "K" gives CA/K/UserCa_K.ini.
    const auto storeOf = [&](const char* type) {
        return KVTest::readFile(setup.file(QStringLiteral("CA/%1/UserCa_%1.ini").arg(type)));
    };
    // Starts from empty parameters on each call, so the value returned was read from the store and
    // is not an echo of what an earlier call was given. A failed call is reported here and the
    // lambda still returns.
    const auto info = [&](const char* type, const char* key) {
        QString params;
        EXPECT_TRUE(dll.GetCryptInfo(cfg, QLatin1String(type), TaxNo, params));
        return ReadParamValue(params, QLatin1String(key));
    };

    QString params = QStringLiteral("Password=enc-Pw1;UserName=zhang;");
    ASSERT_TRUE(dll.SetCryptParams(cfg, QStringLiteral("PASSWORD"), TaxNo, params));
    params.clear();
    // CreateCAFile puts the key password it made into params, and SetCaFile below stores what
    // params holds. The string must therefore pass from one call to the other uncleared.
    ASSERT_TRUE(dll.CreateCAFile(cfg, QStringLiteral("K"), TaxNo, params));
    const QString keyPassword = ReadParamValue(params, QStringLiteral("EncKeyPwd"));
    // An empty password has to stop the test here, because an empty byte string is contained in
    // any content and the search of the store below would then say nothing about sealing.
    ASSERT_FALSE(keyPassword.isEmpty());
    ASSERT_TRUE(dll.SetCaFile(cfg, QStringLiteral("K"), TaxNo, params));
    // The store must be shown to have content first: a missing or empty file would also not
    // contain the password. The user name is expected in clear, so just the password is sealed.
    EXPECT_FALSE(storeOf("PASSWORD").isEmpty());
    EXPECT_FALSE(storeOf("PASSWORD").contains("enc-Pw1"));
    EXPECT_TRUE(storeOf("PASSWORD").contains("zhang"));
    EXPECT_FALSE(storeOf("K").isEmpty());
    EXPECT_FALSE(storeOf("K").contains(keyPassword.toUtf8()));
    EXPECT_EQ(info("PASSWORD", "Password"), u"enc-Pw1");
    EXPECT_EQ(info("PASSWORD", "UserName"), u"zhang");
    EXPECT_EQ(info("K", "EncKeyPwd"), keyPassword);
    // The password is changed against the one kept.
    params = QStringLiteral("EncKeyPwd=%1;NewEncKeyPwd=new-Pw5;").arg(keyPassword);
    ASSERT_TRUE(dll.ChangeCAPassword(cfg, QStringLiteral("K"), TaxNo, params));
    EXPECT_FALSE(storeOf("K").contains("new-Pw5"));
    EXPECT_EQ(info("K", "EncKeyPwd"), u"new-Pw5");

    // An earlier version's store, every company's passwords in clear.
    ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("CA/OLD/UserCa_OLD.ini")),
                                  QStringLiteral("[%1]\nPassword=old-Pw2\nEncKeyPwd=old-k3\n"
                                                 "UserName=li\n[91OTHER]\nPassword=other-4\n")
                                      .arg(QLatin1String(TaxNo))
                                      .toUtf8()));
    // This call has to come before the raw reads below, since opening the store is what seals it.
    // The value is returned correctly although it was still in clear when the call began.
    EXPECT_EQ(info("OLD", "Password"), u"old-Pw2");
    // "other-4" belongs to section 91OTHER, which the call did not name. Sealing therefore covers
    // the whole file and not just the section of the current company.
    for (const char* secret : {"old-Pw2", "old-k3", "other-4"})
        EXPECT_FALSE(storeOf("OLD").contains(secret)) << secret;
    EXPECT_TRUE(storeOf("OLD").contains("UserName=li"));
    // The same question again, now answered from sealed values. It shows that sealing in place
    // lost nothing, where the first answer could still have come from the clear text.
    EXPECT_EQ(info("OLD", "Password"), u"old-Pw2");
    EXPECT_EQ(info("OLD", "EncKeyPwd"), u"old-k3");
}

// The exports as the portal binds them, on the built modules library.
class CryptTypeExportsTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test calls into a library
    // that did not load. The three sub-applications differ on purpose: A offers X and Y, B offers
    // X and names it as its default, C offers nothing and so must end up without a type.
    void SetUp() override
    {
        ASSERT_TRUE(dll.Loaded()) << dll.LoadError().toStdString();
        const QString offers = cryptElement(QStringLiteral("X"), {QStringLiteral("MODE=2")}) +
                               cryptElement(QStringLiteral("Y"), {QStringLiteral("MODE=2")});
        setup.addSubApp(QStringLiteral("A"), QStringLiteral("甲"), {offers});
        setup.addSubApp(QStringLiteral("B"), QStringLiteral("乙"),
                        {cryptElement(QStringLiteral("X"), {QStringLiteral("MODE=2")})},
                        {QStringLiteral("[individuation]"), QStringLiteral("defaultCryptType=X")});
        setup.addSubApp(QStringLiteral("C"), QStringLiteral("丙"), {});
        setup.setCompany(TaxNo);
    }

    QString type(bool common, const char* code)
    {
        // The preset text makes a call that writes nothing visible. A sub-application without a
        // type has to yield an empty string, and a buffer left alone would return "unchanged" and
        // fail that check.
        char buffer[64] = "unchanged";
        EXPECT_TRUE(dll.GetCryptType(common, code, buffer, int(sizeof buffer)));
        return QString::fromUtf8(buffer);
    }
    QString subAppValue(const char* code, const QString& section, const char* key)
    {
        // The code is appended to root() directly, so root() has to end with a slash: "A" gives
        // the file A/UserConfig.ini below it.
        return setup.read(setup.root() + code + QStringLiteral("/UserConfig.ini"), section,
                          QLatin1String(key));
    }
    QString mainValue(const QString& section, const char* key)
    {
        return setup.read(setup.file(QStringLiteral("AppComs/Main/UserConfig.ini")), section,
                          QLatin1String(key));
    }

    // Order matters: setup is constructed before dll and destroyed after it, so the installation
    // is in place for the whole time the library object exists.
    CryptTest::CryptInstallation setup;
    TSecurityMgrDll dll{KVTest::buildTree() + QStringLiteral("Modules/KVModules.so")};
};

TEST_F(CryptTypeExportsTest, CommonTypeGoesEverywhereAndKeepsTheFirstOldType)
{
    EXPECT_TRUE(type(false, "").isEmpty());
    dll.SetCryptType(true, "", "X");
    EXPECT_TRUE(dll.IsCryptCommon());
    EXPECT_EQ(type(true, ""), u"X");
    // The choice is written twice, under "Crypt" and under the company's tax number, so that it is
    // there whichever section is read. Common mode is stored as "-1" and single mode as "0".
    for (const QString& section : {QStringLiteral("Crypt"), QString::fromLatin1(TaxNo)}) {
        EXPECT_EQ(mainValue(section, "cryptType"), u"X") << section.toStdString();
        EXPECT_EQ(mainValue(section, "cryptComon"), u"-1");
        EXPECT_EQ(subAppValue("A", section, "cryptType"), u"X");
        EXPECT_EQ(subAppValue("B", section, "cryptType"), u"X");
        EXPECT_TRUE(subAppValue("C", section, "cryptType").isEmpty());
    }
    // The key has to exist even though its value is empty, because no type was set before X. That
    // it exists is what the next step builds on.
    EXPECT_TRUE(IniFile(setup.file(QStringLiteral("AppComs/Main/UserConfig.ini")))
                    .valueExists("Crypt", "OldCryptType"));

    dll.SetCryptType(true, "", "Y");
    // X was in force before Y, yet the empty value written first stays: the main file's
    // OldCryptType is not replaced once it is there. The sub-application's own file behaves
    // differently below, where A records Y when it goes from Y to X.
    EXPECT_TRUE(mainValue(QStringLiteral("Crypt"), "OldCryptType").isEmpty());

    // Single mode for one sub-application switches the whole suite to single mode.
    dll.SetCryptType(false, "A", "X");
    EXPECT_FALSE(dll.IsCryptCommon());
    EXPECT_EQ(subAppValue("A", QStringLiteral("Crypt"), "OldCryptType"), u"Y");
    EXPECT_EQ(type(false, "A"), u"X");
    EXPECT_EQ(mainValue(QStringLiteral("Crypt"), "cryptComon"), u"0");

    // A size of 1 has room for the terminator alone, and "X" needs two bytes. The call must report
    // this as false and not hand back a shortened type.
    char small[2] = "";
    EXPECT_FALSE(dll.GetCryptType(false, "A", small, 1));
}

TEST_F(CryptTypeExportsTest, AccountingEditionReadsTheCompanySectionFirst)
{
    struct Case
    {
        const char* edition;
        const char* companyMode;
        bool common;
    };
    // The general section says common ("-1") in all three cases. Edition 50 lets the company's "0"
    // win, and with an empty company value falls back to the general one. Edition 10 ignores the
    // company's "0". One dll object answers all three, so neither edition nor mode may be cached.
    for (const Case& c : {Case{"50", "0", false}, Case{"50", "", true}, Case{"10", "0", true}}) {
        KVRuntime::SetAppVerTypeCode(QLatin1String(c.edition));
        ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam("Crypt", "cryptComon", "-1"));
        ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam(TaxNo, "cryptComon", c.companyMode));
        EXPECT_EQ(dll.IsCryptCommon(), c.common) << c.edition << " [" << c.companyMode << "]";
    }
}

TEST_F(CryptTypeExportsTest, CompanyChangeBringsTheCompanyTypesAndDefaultsFillGaps)
{
    KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
    ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam("Crypt", "cryptComon", "0"));
    ASSERT_TRUE(
        KVTest::writeFile(setup.root() + "A/UserConfig.ini",
                          QStringLiteral("[Crypt]\r\ncryptType=Y\r\n[%1]\r\ncryptType=X\r\n")
                              .arg(QLatin1String(TaxNo))
                              .toUtf8()));
    // A holds Y in the general section and X in the company's, so reading X afterwards shows that
    // the company's value was brought over. C has no default to fall back on and stays empty.
    dll.InitCurCompanyCryptType();
    EXPECT_EQ(type(false, "A"), u"X");
    // B had no type: single mode gives it its default.
    EXPECT_EQ(type(false, "B"), u"X");
    EXPECT_TRUE(type(false, "C").isEmpty());

    // In common mode the defaults are left alone.
    ASSERT_TRUE(SubApps::SetSubAppUserConfigParam("B", "Crypt", "cryptType", ""));
    ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam("Crypt", "cryptComon", "-1"));
    // The company section has to be emptied too, because edition 50 reads it first and a "0" left
    // there would keep single mode in force despite the "-1" above.
    ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam(TaxNo, "cryptComon", ""));
    dll.AutoSetCryptType();
    EXPECT_TRUE(type(false, "B").isEmpty());
}

TEST_F(CryptTypeExportsTest, SubApplicationsAreFoundByTheTypesTheyOffer)
{
    QStringList list{QStringLiteral("kept")};
    const char* both[] = {"x", "Y"};
    // The second argument is the highest index, not the count: 1 covers both entries. An
    // application must offer all the types named, so B, which has X alone, is left out. Taken as a
    // count, 1 would have matched "x" alone and added B. Case does not matter.
    dll.GetSubAppListByCryptType(both, 1, &list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("A")}));
    const char* one[] = {"X"};
    dll.GetSubAppListByCryptType(one, 0, &list);
    // Results are appended without removing duplicates. The list is now kept, A, A, B, and mid(2)
    // skips the two entries that were there before this call.
    EXPECT_EQ(list.mid(2), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // Both use and offer X: the later one in the list wins; no match leaves the buffers alone.
    dll.SetCryptType(false, "A", "X");
    dll.SetCryptType(false, "B", "X");
    char code[32] = "in";
    char file[512] = "in";
    ASSERT_TRUE(dll.GetCryptConfigFileByCryptType("x", code, sizeof code, file, sizeof file));
    EXPECT_STREQ(code, "B");
    EXPECT_EQ(QString::fromUtf8(file), setup.cryptConfig(QStringLiteral("B")));
    char other[32] = "in";
    // No match is not a failure: the call returns true. The caller can tell the difference just by
    // presetting the buffer, as done here with "in".
    ASSERT_TRUE(dll.GetCryptConfigFileByCryptType("Z", other, sizeof other, file, sizeof file));
    EXPECT_STREQ(other, "in");

    char configFile[512] = "";
    // C offers no types and gets an empty path, again with a true result. An empty code is
    // answered with the file of A, the first sub-application added.
    ASSERT_TRUE(dll.GetSubAppCryptConfigFile("C", configFile, sizeof configFile));
    EXPECT_STREQ(configFile, "");
    ASSERT_TRUE(dll.GetSubAppCryptConfigFile("", configFile, sizeof configFile));
    EXPECT_EQ(QString::fromUtf8(configFile), setup.cryptConfig(QStringLiteral("A")));
}

TEST_F(CryptTypeExportsTest, DeletingACompanyRemovesOnlyItsCertificates)
{
    const QString folder = setup.file(QStringLiteral("CA/X/"));
    ASSERT_TRUE(KVTest::writeFile(folder + "UserCa_X.ini",
                                  "[91A]\r\nEncKeyPwd=1\r\n[91B]\r\nEncKeyPwd=2\r\n"));
    ASSERT_TRUE(KVTest::writeFile(folder + "91A/enc.cer", "a"));
    ASSERT_TRUE(KVTest::writeFile(folder + "91B/enc.cer", "b"));

    // Appended to CA/X/, several of these lead to a folder that must stay: "" and "91A/.." to CA/X
    // itself, ".." to CA, and "../X" back to CA/X. "nobody" is a plain name without certificates.
    // Both the folder of 91A and the shared ini file must outlast them all.
    for (const char* harmless : {"", " ", "..", "nobody", "91A/..", "../X"})
        dll.DeleteUserCAFile(harmless);
    EXPECT_TRUE(QFile::exists(folder + "91A/enc.cer"));
    EXPECT_TRUE(QFile::exists(folder + "UserCa_X.ini"));

    // The blanks around the number are trimmed before it is used. Folder and ini section of 91A go
    // together, while 91B keeps both its certificate and its entry in the shared file.
    dll.DeleteUserCAFile(" 91A ");
    EXPECT_FALSE(QDir(folder + "91A").exists());
    EXPECT_TRUE(QFile::exists(folder + "91B/enc.cer"));
    EXPECT_FALSE(IniFile(folder + "UserCa_X.ini").sectionExists("91A"));
    EXPECT_EQ(setup.read(folder + "UserCa_X.ini", "91B", "EncKeyPwd"), u"2");
}

} // namespace
