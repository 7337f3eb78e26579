// The security settings page offscreen, over the crypt-manage stand-in.
#include "CryptFixtures.h"
#include "KVModulesLibrary.h"
#include "ShownText.h"

#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CryptManageDll.h"
#include "settings/f_CryptType.h"
#include "settings/f_caConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using CryptTest::cryptElement;
using CryptTest::TaxNo;

// Gives each test a new installation with two sub-applications whose crypt types partly overlap,
// common mode switched on, and certificate and key files on disk. The helpers then work the page's
// widgets the way a user would.
class SecurityWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The same element goes into both sub-applications, so X counts as shared. A description
        // that differed between them, as with P, would take it off the common list.
        const QString certificates = cryptElement(
            QStringLiteral("X"),
            {QStringLiteral("DESC=文件证书"), QStringLiteral("MODE=1"), QStringLiteral("CAMODE=1"),
             QStringLiteral("CAISMULTI=1"), QStringLiteral("notupcert=1")});
        // With CAMODE=0 and neither CAISMULTI nor notupcert, this type shows the PIN rows alone
        // and has the upload button that X lacks.
        const QString usbKey = cryptElement(
            QStringLiteral("U"),
            {QStringLiteral("DESC=USB棒"), QStringLiteral("MODE=1"), QStringLiteral("CAMODE=0")});
        const QString hidden = cryptElement(QStringLiteral("H"), {QStringLiteral("display=FALSE")});
        // Stands in both sub-applications in the same form, so only the edition list 10,100, which
        // lacks the 50 set below, keeps it out.
        const QString otherEditions =
            cryptElement(QStringLiteral("V"), {QStringLiteral("AppVerType=10,100")});
        // Of these six types only X, U and V are in B in the same form, and V drops out by
        // edition, so common mode is left with two.
        setup.addSubApp(QStringLiteral("A"), QStringLiteral("申报"),
                        {certificates, usbKey, hidden, otherEditions,
                         cryptElement(QStringLiteral("P"),
                                      {QStringLiteral("DESC=口令"), QStringLiteral("MODE=2")}),
                         cryptElement(QStringLiteral("N"), {QStringLiteral("DESC=用户名口令"),
                                                            QStringLiteral("MODE=3")})});
        setup.addSubApp(QStringLiteral("B"), QStringLiteral("发票"),
                        {certificates, usbKey, otherEditions,
                         cryptElement(QStringLiteral("P"), {QStringLiteral("DESC=另一种口令"),
                                                            QStringLiteral("MODE=2")})});
        // The save test looks up the stored certificate settings under this same number.
        setup.setCompany(TaxNo);
        KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
        // One type for every sub-application unless a test switches.
        ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam("Crypt", "cryptComon", "-1"));
        // Writes in/enc.cer, in/enc.key, in/sign.cer and in/sign.key. The key files carry the
        // password k&1 that the library's check goes by, so a test that types another one is
        // refused.
        for (const char* pair : {"enc", "sign"}) {
            ASSERT_TRUE(KVTest::writeFile(file(pair, "cer"), "CERT"));
            ASSERT_TRUE(KVTest::writeFile(file(pair, "key"), "PWD=k&1\n"));
        }
    }

    QString file(const char* pair, const char* kind) const
    {
        return setup.file(QStringLiteral("in/%1.%2").arg(QLatin1String(pair), QLatin1String(kind)));
    }
    void choose(Tfrm_certConfig& page, const QString& type)
    {
        // The index is used as a combo box row, so CryptTypeNames has to keep the order of the
        // rows. For a type not on offer it is -1, and the assertion then ends only this helper,
        // not the calling test.
        const int index = int(page.CryptTypeNames().indexOf(type));
        ASSERT_GE(index, 0) << type.toStdString();
        page.cb_cryptType->setCurrentIndex(index);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the page
        // would not notice the choice without this.
        emit page.cb_cryptType->activated(index);
    }
    // The two encryption passwords come from the caller so that they can be wrong or differ. The
    // signing pair is always right, which ties a refusal to the encryption part.
    void fillCertificates(Tfrm_certConfig& page, const QString& pwd, const QString& pwd1)
    {
        page.cb_CCert->setText(file("enc", "cer"));
        page.cb_Ckey->setText(file("enc", "key"));
        page.CB_Cpwd->setText(pwd);
        page.CB_Cpwd1->setText(pwd1);
        page.cb_Scert->setText(file("sign", "cer"));
        page.cb_Skey->setText(file("sign", "key"));
        page.cb_Spwd->setText(QStringLiteral("k&1"));
        page.cb_Spwd1->setText(QStringLiteral("k&1"));
    }

    // Belongs to the fixture and so outlives the page, which each test creates as a local.
    CryptTest::CryptInstallation setup;
};

TEST_F(SecurityWindowTest, CommonModeOffersOnlyTypesEverySubApplicationSharesAndShowsThem)
{
    // The braces matter: with round brackets around QString() the line would declare a function
    // instead of creating a page.
    Tfrm_certConfig page{QString()};
    page.resize(760, 560);
    // isVisible is true only when the parents are shown as well, so the visibility checks below
    // need the page on screen.
    page.show();
    EXPECT_TRUE(page.rb_common->isChecked());
    // One type holds for every sub-application in this mode, so there is none to pick.
    EXPECT_FALSE(page.cb_system->isEnabled());
    // "P" differs in description, "H" is hidden, "V" is not for edition 50.
    EXPECT_EQ(page.CryptTypeNames(), (QStringList{QStringLiteral("X"), QStringLiteral("U")}));
    EXPECT_EQ(page.lab_cryptInfo->text(), QStringLiteral("请选择所需要的加解密方式。"));

    choose(page, QStringLiteral("X"));
    EXPECT_EQ(page.lab_cryptInfo->text(),
              QStringLiteral("“文件证书”用证书（文件、双证书）加解密数据。"));
    EXPECT_TRUE(page.gb_cryptCert->isVisible());
    EXPECT_TRUE(page.gb_signCert->isVisible());
    EXPECT_FALSE(page.Pnl_password->isVisible());
    fillCertificates(page, QStringLiteral("k&1"), QStringLiteral("k&1"));
    ASSERT_TRUE(page.grab().save(KVTest::outputFolder() + QStringLiteral("security_settings.png")));

    // A key that needs only its PIN: the PIN rows alone, under their own caption.
    choose(page, QStringLiteral("U"));
    EXPECT_EQ(page.gb_cryptCert->title(), QStringLiteral("加密证书设置"));
    EXPECT_FALSE(page.cb_CCert->isVisible());
    EXPECT_TRUE(page.CB_Cpwd->isVisible());
    EXPECT_FALSE(page.gb_signCert->isVisible());
    ASSERT_TRUE(
        page.grab().save(KVTest::outputFolder() + QStringLiteral("security_settings_pin.png")));
}

// The action buttons follow the chosen type: none of them before a type is chosen, and a button
// a type showed goes again with a type that has no use for it.
TEST_F(SecurityWindowTest, ToolBarShowsTheButtonsOfTheChosenTypeOnly)
{
    Tfrm_certConfig page{QString()};
    page.resize(760, 560);
    page.show();
    // Lets the posted show and layout events run, so that the buttons read next are the current
    // ones.
    QApplication::processEvents();
    EXPECT_EQ(KVTest::shownToolbarButtons(page.ModuleToolbar), QStringList{QStringLiteral("保存")});

    const struct
    {
        const char* type;
        QStringList buttons;
    } cases[] = {
        {"X", {QStringLiteral("获取服务器证书"), QStringLiteral("保存")}},
        {"U",
         {QStringLiteral("上传本地证书"), QStringLiteral("获取服务器证书"),
          QStringLiteral("保存")}},
        {"X", {QStringLiteral("获取服务器证书"), QStringLiteral("保存")}},
    };
    // All rows use one page, so the list has to go from two buttons to three and back to two. A
    // new page for each type could not show that the upload button goes away again.
    for (const auto& c : cases) {
        choose(page, QString::fromLatin1(c.type));
        QApplication::processEvents();
        EXPECT_EQ(KVTest::shownToolbarButtons(page.ModuleToolbar), c.buttons) << c.type;
    }
}

// One page goes through three saves: the first fails on differing passwords, the second on the
// library's check, and the third succeeds. The type stays unset after the first refusal and is X
// only after the success.
TEST_F(SecurityWindowTest, SavingStoresOnlyCheckedInputAndThenTheType)
{
    // Has to exist before the first save so that it receives the page's message boxes and keeps
    // their texts.
    KVTest::MessageBoxRecorder boxes;
    Tfrm_certConfig page{QString()};
    choose(page, QStringLiteral("X"));
    // The two entries differ only in the case of one letter, so the comparison must not ignore
    // case.
    fillCertificates(page, QStringLiteral("k&1"), QStringLiteral("K&1"));
    EXPECT_FALSE(page.SaveConfig());
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().back().text,
              QStringLiteral("加密私钥密码两次输入不一致，请重新输入。"));
    // The mismatch has to be caught before the certificates are handed over. A SetCaFile entry in
    // the library's log would mean they had already gone there.
    EXPECT_FALSE(KVTest::readLines(setup.file(QStringLiteral("KVCryptManage.log")))
                     .join(u'\n')
                     .contains(QStringLiteral("SetCaFile")));
    // The common type belongs to no sub-application, hence true with an empty code.
    EXPECT_TRUE(CryptType::GetCryptType(true, QString()).isEmpty());

    // A password the key file does not open is refused by the library's check.
    fillCertificates(page, QStringLiteral("wrong"), QStringLiteral("wrong"));
    // Both fields hold the same wrong text, so the comparison of the two passes and the refusal
    // comes from the check behind it.
    EXPECT_FALSE(page.SaveConfig());
    EXPECT_TRUE(
        boxes.requests().back().text.startsWith(QStringLiteral("证书无效，或者密码不正确:")));

    fillCertificates(page, QStringLiteral("k&1"), QStringLiteral("k&1"));
    // On failure the last message box tells why the page refused.
    ASSERT_TRUE(page.SaveConfig()) << boxes.requests().back().text.toStdString();
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("安全设置保存成功。"));
    EXPECT_EQ(CryptType::GetCryptType(true, QString()), u"X");
    QString answer;
    // Reads the settings back from the configuration of sub-application A, although they were
    // saved in common mode. The & in the password has to survive the way there and back.
    ASSERT_TRUE(GetCryptManageDll().GetCryptInfo(setup.cryptConfig(QStringLiteral("A")),
                                                 QStringLiteral("X"), TaxNo, answer));
    EXPECT_EQ(ReadParamValue(answer, QStringLiteral("EncKeyPwd")), u"k&1");
    // After a successful save the typed values equal the stored ones, so the page no longer counts
    // as changed.
    EXPECT_FALSE(page.IsModified());
    // A password differing only in letter case is a change.
    page.CB_Cpwd1->setText(QStringLiteral("K&1"));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(SecurityWindowTest, CancelledSwitchKeepsModeAndSelection)
{
    Tfrm_certConfig page{QString()};
    choose(page, QStringLiteral("X"));
    // Leaves the page with an unsaved change, which is what makes the switch below ask first.
    page.CB_Cpwd->setText(QStringLiteral("typed"));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Cancel);
    // Qt checks a radio button before its click handlers run. After Cancel the page therefore has
    // to put the check mark back on rb_common itself.
    page.rb_single->click();
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text,
              QStringLiteral("安全设置信息已经发生改变，您要保存么？"));
    EXPECT_TRUE(page.rb_common->isChecked());
    EXPECT_FALSE(page.rb_single->isChecked());
    EXPECT_EQ(page.SelectedCryptType(), u"X");
    // The typed text is still there, so cancelling must not reload the stored values.
    EXPECT_EQ(page.CB_Cpwd->text(), u"typed");
}

// Another program switched to one type per sub-application: the modules library's refresh
// brings the open page round to it.
TEST_F(SecurityWindowTest, TheRefreshExportReloadsTheOpenPage)
{
    Tfrm_certConfig page{QString()};
    ASSERT_TRUE(page.rb_common->isChecked());
    // Changes the stored setting behind the page's back; the page still shows common mode until
    // the refresh.
    CryptType::SetCryptType(false, QStringLiteral("B"), QStringLiteral("U"));
    KVTest::ModulesLibrary modules;
    auto* refresh = modules.entry<void()>("RefreshConfig");
    ASSERT_NE(refresh, nullptr);
    // The export takes no arguments, so it has to find the open page by itself. The page must
    // still exist at this point.
    refresh();
    EXPECT_TRUE(page.rb_single->isChecked());
    EXPECT_FALSE(page.rb_common->isChecked());
    EXPECT_TRUE(page.cb_system->isEnabled());
}

TEST_F(SecurityWindowTest, SingleModeOpensOnTheInputSubApplicationAndType)
{
    // The stored choice is B with U, while the input below asks for A with P. The input has to
    // win.
    CryptType::SetCryptType(false, QStringLiteral("B"), QStringLiteral("U"));
    // The code is given in lower case and still has to find sub-application A.
    Tfrm_certConfig page(QStringLiteral("InputSubAppCode=a;InputCrptyType=P;"));
    page.SelectInputSubApp();
    EXPECT_TRUE(page.rb_single->isChecked());
    EXPECT_EQ(page.cb_system->currentText(), QStringLiteral("申报"));
    EXPECT_EQ(page.SelectedCryptType(), u"P");
    // The page is never shown, so isVisible would be false for all its widgets. isVisibleTo tells
    // whether the panel would appear once the page does.
    EXPECT_TRUE(page.Pnl_password->isVisibleTo(&page));
    EXPECT_FALSE(page.cb_user->isVisibleTo(&page));
}

// The password of a password type (with or without a user name) is a change once it differs
// from the stored one in either field.
TEST_F(SecurityWindowTest, APasswordTypesTypedPasswordIsAChange)
{
    // P asks for a password only, N for a user name as well. Each type gets a new page, so no
    // typed text carries over.
    for (const char* type : {"P", "N"}) {
        CryptType::SetCryptType(false, QStringLiteral("A"), QLatin1String(type));
        Tfrm_certConfig page(
            QStringLiteral("InputSubAppCode=a;InputCrptyType=%1;").arg(QLatin1String(type)));
        page.SelectInputSubApp();
        ASSERT_EQ(page.SelectedCryptType(), QLatin1String(type));
        // The page must start unchanged, otherwise the checks in the loop below would prove
        // nothing.
        EXPECT_FALSE(page.IsModified()) << type;
        for (QLineEdit* field : {page.cb_pwd, page.cb_pwd1}) {
            const QString stored = field->text();
            field->setText(QStringLiteral("typed"));
            EXPECT_TRUE(page.IsModified()) << type;
            // Puts the stored text back before the other field is tried, so each field has to
            // count as a change on its own.
            field->setText(stored);
        }
    }
}

// The password change dialog hands back the new password once the old one matches and the new
// one is typed twice alike.
TEST(UpdatePasswordDialogTest, TheNewPasswordTypedTwiceIsHandedBack)
{
    QString oldPassword = QStringLiteral("old"), newPassword;
    const QObject answerer; // no answer outlives the test
    // ShowUpdatePwdDialog blocks until the dialog closes, so the answer has to be queued
    // beforehand. The timer fires inside the dialog's own event loop, when the dialog is the
    // active modal window.
    QTimer::singleShot(0, &answerer, [] {
        auto* dialog = qobject_cast<Tfrm_updatePwd*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->cb_oldpwd->setText(QStringLiteral("old"));
        dialog->cb_pwd->setText(QStringLiteral("new1"));
        dialog->cb_pwd1->setText(QStringLiteral("new1"));
        KVTest::clickThroughWindow(dialog->btn_ok);
    });
    EXPECT_TRUE(ShowUpdatePwdDialog(oldPassword, newPassword, QStringLiteral("修改口令")));
    EXPECT_EQ(newPassword, QStringLiteral("new1"));
}

TEST(NewKeyPasswordsTest, PasswordsStayMaskedUntilRevealed)
{
    Tfrm_NewKeyPasswords shown(QStringLiteral("生成证书成功"),
                               {{QStringLiteral("加密密码："), QStringLiteral("12345678")}});
    // One caption and password pair gives one field. The checks below take the first field, which
    // an empty list would not have.
    ASSERT_EQ(shown.Fields().size(), 1);
    EXPECT_EQ(shown.Fields().first()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(shown.Fields().first()->isReadOnly());
    shown.RevealButton()->click();
    EXPECT_EQ(shown.Fields().first()->echoMode(), QLineEdit::Normal);
    shown.RevealButton()->click();
    EXPECT_EQ(shown.Fields().first()->echoMode(), QLineEdit::Password);
}

// A crypt type whose module brings its own configuration panel.
class SecurityCustomPanelTest : public ::testing::Test
{
protected:
    // Sets up the chain from a crypt type to its panel: type C names function 77777-01, that
    // function names module M1 of CFG, and the module names the library that exports
    // ShowCustomCryptPanel.
    void SetUp() override
    {
        setup.addSubApp(QStringLiteral("A"), QStringLiteral("申报"),
                        {cryptElement(QStringLiteral("C"),
                                      {QStringLiteral("DESC=自定义"), QStringLiteral("MODE=9"),
                                       QStringLiteral("CustomConfigFuncCode=77777-01")}),
                         cryptElement(QStringLiteral("P"),
                                      {QStringLiteral("DESC=口令"), QStringLiteral("MODE=2")})});
        setup.setCompany(TaxNo);
        ASSERT_TRUE(KVRuntime::SetCommonUserConfigParam("Crypt", "cryptComon", "-1"));
        // The function of the panel lives in a module of another sub-application.
        TSubAppInfo app;
        app.code = QStringLiteral("CFG");
        TAppModuleInfo module;
        module.moduleCode = QStringLiteral("M1");
        module.appCode = app.code;
        // The panel library lies beside the build tree and has to be built before this test runs.
        module.dllPath =
            KVTest::buildTree() + QStringLiteral("../tests/fixtures/custom_crypt_panel.so");
        module.enabled = true;
        app.modules.push_back(module);
        SubApps::RegisterSubApp(app);
        TFuncConfig func;
        func.funcCode = QStringLiteral("77777-01");
        // Must equal the name the library exports, while funcCode above must equal
        // CustomConfigFuncCode of type C.
        func.funcName = QStringLiteral("ShowCustomCryptPanel");
        func.moduleCode = module.moduleCode;
        func.appCode = app.code;
        func.enabled = func.visible = true;
        ASSERT_TRUE(SubApps::PublishFuncConfigs(app.code, {func}));
    }
    // Works like the helper of the same name above, but also runs pending events so that the panel
    // and the tool bar are up to date on return.
    void choose(Tfrm_certConfig& page, const char* type)
    {
        const int index = int(page.CryptTypeNames().indexOf(QLatin1String(type)));
        ASSERT_GE(index, 0) << type;
        page.cb_cryptType->setCurrentIndex(index);
        emit page.cb_cryptType->activated(index);
        QApplication::processEvents();
    }

    CryptTest::CryptInstallation setup;
};

TEST_F(SecurityCustomPanelTest, TheTypesOwnPanelStandsInForTheInputsAndGoesWithTheType)
{
    Tfrm_certConfig page{QString()};
    page.resize(760, 560);
    page.show();
    choose(page, "C");
    ASSERT_TRUE(page.pnl_custom->isVisible());
    // The label is created inside the module, so it can only be found by its object name. Its text
    // shows the parameters the panel was given.
    const auto* label = page.pnl_custom->findChild<QLabel*>(QStringLiteral("customCryptLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(ReadParamValue(label->text(), QStringLiteral("CommonCrypt")), u"-1");
    EXPECT_EQ(ReadParamValue(label->text(), QStringLiteral("CAType")), u"C");
    // Only the key is looked for; its value is left open.
    EXPECT_TRUE(label->text().contains(QStringLiteral("Appcode="))) << label->text().toStdString();
    // The panel saves for itself.
    EXPECT_TRUE(KVTest::shownToolbarButtons(page.ModuleToolbar).isEmpty());
    ASSERT_TRUE(
        page.grab().save(KVTest::outputFolder() + QStringLiteral("security_settings_custom.png")));

    choose(page, "P");
    EXPECT_FALSE(page.pnl_custom->isVisible());
    // findChild searches all levels, so a null result means the module's widget has left the panel
    // and is not merely hidden.
    EXPECT_EQ(page.pnl_custom->findChild<QLabel*>(QStringLiteral("customCryptLabel")), nullptr);
    EXPECT_TRUE(page.Pnl_password->isVisible());
    EXPECT_EQ(KVTest::shownToolbarButtons(page.ModuleToolbar),
              (QStringList{QStringLiteral("修改密码"), QStringLiteral("保存")}));
}

} // namespace
