// The CA check over a SoftHSM token: PIN, taxpayer number, signing, the bureau's CA status from
// the task library stand-in (reachable or not), and the PIN dialog.
#include "CryptFixtures.h"
#include "SettingsFixtures.h"
#include "SoftToken.h"

#include "core/f_GlobalDefine.h"
#include "login/f_CAKeyDevice.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "settings/f_CACheck.h"
#include "settings/f_CADialogs.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using CryptTest::TaxNo;
const char Pin[] = "246810";

// Takes the place of the dialogs that the check would open, giving prepared answers and counting
// the calls. The check owns this object through a unique_ptr, so answers and counters live in a
// Record outside it, which a test can change and read between two calls.
struct ScriptedPrompts : ICAPrompts
{
    struct Record
    {
        QStringList pins; // answers of the PIN dialog in turn; cancelled when none is left
        int notice = CADeclaration;
        bool useCAWhenUnknown = true;
        QStringList newPins; // answers of the new-PIN dialog; declined when none is left
        int newPinsAsked = 0;
        int pinsAsked = 0;
        int notices = 0;
        int driverHelps = 0;
        int unknownAsked = 0;
    };
    explicit ScriptedPrompts(Record& record) : r(record) {}
    bool AskPin(const QString&, const QString&, QString& pin) override
    {
        // The counter goes up before the answers are looked at, so a dialog that ends up cancelled
        // counts as asked too.
        ++r.pinsAsked;
        if (r.pins.isEmpty())
            return false;
        pin = r.pins.takeFirst();
        return true;
    }
    int ShowCANotice() override
    {
        ++r.notices;
        return r.notice;
    }
    bool ShowDriverHelp() override
    {
        ++r.driverHelps;
        return true;
    }
    bool AskNewPin(QString& newPin) override
    {
        ++r.newPinsAsked;
        if (r.newPins.isEmpty())
            return false;
        newPin = r.newPins.takeFirst();
        return true;
    }
    bool UseCAWhenStatusUnknown(const QString&, const QString&) override
    {
        ++r.unknownAsked;
        return r.useCAWhenUnknown;
    }
    Record& r;
};

class CACheckTest : public ::testing::Test
{
protected:
    // A token whose certificate names certificateNumber; CA switched on for the portal and
    // required for the login taxpayer by the bureau.
    void prepare(const QString& certificateNumber, bool enabled = true,
                 const QString& pin = QLatin1String(Pin))
    {
        token = std::make_unique<KVTest::SoftToken>(certificateNumber, pin);
        ASSERT_TRUE(token->ready);
        SettingsTest::registerSubApp(
            setup.root(), QStringLiteral("MAIN"), QStringLiteral("门户"),
            {QStringLiteral("[CAValidate]"),
             enabled ? QStringLiteral("Enabled=1") : QStringLiteral("Enabled=0")},
            {});
        SubApps::SetMainFrameCode(QStringLiteral("MAIN"));
        // The path of the token's library comes from the system configuration, so it has to be
        // there before the check is used.
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
            QLatin1String(TCACheck_XJ::ModuleKey), QLatin1String(KVTest::SoftToken::Module)));
        ASSERT_TRUE(KVTest::writeFile(setup.file(QStringLiteral("castatus/%1").arg(TaxNo)), "N"));
        check = std::make_unique<TCACheck_XJ>(std::make_unique<ScriptedPrompts>(record));
    }

    // Members are destroyed from the last to the first, so the check goes before the record its
    // prompts refer to, then the token, and the installation last. Keep this order when adding
    // members.
    CryptTest::CryptInstallation setup;
    std::unique_ptr<KVTest::SoftToken> token;
    ScriptedPrompts::Record record;
    std::unique_ptr<TCACheck_XJ> check;
};

// Letter case and spaces at the ends do not count, but the rest must be equal in full. The refused
// rows cover a number that is only the beginning, only the end, or one character longer than the
// other. Two empty numbers do not match either, so a certificate without a number fits no login.
TEST(TaxpayerNumberTest, OnlyTheSameNumberMatches)
{
    struct Case
    {
        const char* certificate;
        const char* login;
        bool same;
    };
    for (const Case& c :
         {Case{"91110000MA01CRYPT9", "91110000ma01crypt9", true},
          Case{" 91110000MA01CRYPT9", "91110000MA01CRYPT9 ", true},
          Case{"91110000MA01", "91110000MA01CRYPT9", false},
          Case{"CRYPT9", "91110000MA01CRYPT9", false},
          Case{"91110000MA01CRYPT99", "91110000MA01CRYPT9", false}, Case{"", "", false}})
        EXPECT_EQ(SameTaxpayerNumber(c.certificate, c.login), c.same)
            << c.certificate << " / " << c.login;
}

TEST_F(CACheckTest, WrongPinIsRefusedRightPinPassesAndIsKeptForSigning)
{
    prepare(TaxNo);
    // Each check takes one answer. The first gets the wrong PIN and ends with 1 without asking
    // again in the same call, the second gets the right one.
    record.pins = QStringList{QStringLiteral("000000"), QLatin1String(Pin)};
    QString params;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 1);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("CA口令错误，请重新输入。"));
    EXPECT_TRUE(check->Info(TaxNo)->PinCode.isEmpty());

    params.clear();
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    EXPECT_EQ(check->Info(TaxNo)->PinCode, QLatin1String(Pin));
    EXPECT_EQ(record.notices, 1); // answered once, not asked again
    EXPECT_EQ(record.pinsAsked, 2);

    // Signing takes the kept PIN without asking.
    QString data = QStringLiteral("申报数据"), signature, certificate;
    params.clear();
    ASSERT_EQ(check->CASignData(TaxNo, data, signature, certificate, params), 0)
        << ReadParamValue(params, QStringLiteral("ResultMsgStr")).toStdString();
    EXPECT_EQ(record.pinsAsked, 2);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("isSignData")), u"1");
    // CASignData replaces the caller's text with the Base64 form of its UTF-8 bytes, and the
    // signature covers those Base64 characters. That is why verifies below gets data as it stands
    // after the call and not the original text.
    EXPECT_EQ(data, QString::fromLatin1(QStringLiteral("申报数据").toUtf8().toBase64()));
    EXPECT_EQ(QByteArray::fromBase64(certificate.toLatin1()), token->certificateDer());
    EXPECT_TRUE(token->verifies(data.toUtf8(), signature.toLatin1()));

    // A failed signature forgets the PIN: the next one asks again.
    token->pull();
    params.clear();
    EXPECT_EQ(check->CASignData(TaxNo, data, signature, certificate, params), -1);
    EXPECT_TRUE(check->Info(TaxNo)->PinCode.isEmpty());
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("isSignData")), u"0");
    params.clear();
    // No scripted PIN is left, so this request is cancelled. The count goes from 2 to 3 and the
    // message is now that of a cancelled operation.
    EXPECT_EQ(check->CASignData(TaxNo, data, signature, certificate, params), -1);
    EXPECT_EQ(record.pinsAsked, 3);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("用户操作已取消。"));
}

// A successful change of the PIN still ends the check with 1, and the user logs in once more with
// the new one. The second entry in pins is for that login.
TEST_F(CACheckTest, TheFactoryPinIsChangedOnTheKeyOnceAndTheNewOneLogsIn)
{
    const QString factory = QLatin1String(TCACheck_XJ::DefaultFactoryPin);
    prepare(TaxNo, true, factory);
    record.pins = QStringList{factory, QStringLiteral("13572468")};
    record.newPins = QStringList{QStringLiteral("13572468")};
    QString params;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 1);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("修改密码成功！"));
    EXPECT_EQ(record.newPinsAsked, 1);
    // The key itself holds the new PIN now.
    TCAKeyDevice key(QLatin1String(KVTest::SoftToken::Module));
    // This device object talks to the token directly, so the answer does not depend on the PIN
    // that the check may have kept.
    EXPECT_FALSE(key.VerifyPin(factory));
    EXPECT_TRUE(key.VerifyPin(QStringLiteral("13572468")));

    params.clear();
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0)
        << ReadParamValue(params, QStringLiteral("ResultMsgStr")).toStdString();
    EXPECT_EQ(record.newPinsAsked, 1);
}

// newPins is left empty, so AskNewPin declines. The login goes on with the factory PIN, and the
// same check object remembers the refusal: the count is still 1 after the second login.
TEST_F(CACheckTest, DecliningTheFactoryPinsChangeLogsInAndIsNotAskedAgain)
{
    const QString factory = QLatin1String(TCACheck_XJ::DefaultFactoryPin);
    prepare(TaxNo, true, factory);
    record.pins = QStringList{factory, factory};
    QString params;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    EXPECT_EQ(record.newPinsAsked, 1);
    EXPECT_TRUE(TCAKeyDevice(QLatin1String(KVTest::SoftToken::Module)).VerifyPin(factory));
    params.clear();
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    EXPECT_EQ(record.newPinsAsked, 1);
}

TEST_F(CACheckTest, TheFactoryPinIsASettingAndAnotherPinIsLeftAlone)
{
    // The default factory PIN is an ordinary PIN of a key that names another one.
    const QString factory = QLatin1String(TCACheck_XJ::DefaultFactoryPin);
    prepare(TaxNo, true, factory);
    // This is written after prepare has already made the check and still takes effect, so the
    // setting is read when a login is checked and not when the object is built.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("SysCofig"),
        QLatin1String(TCACheck_XJ::FactoryPinKey), QStringLiteral("11111111")));
    record.pins = QStringList{factory};
    QString params;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    // pins holds the default factory PIN, but the setting now names another, so the dialog for a
    // new PIN must not come up at all.
    EXPECT_EQ(record.newPinsAsked, 0);
}

TEST_F(CACheckTest, AFailedLoginCheckForgetsThePinKeptBefore)
{
    // After a check that kept the PIN: a wrong PIN, and a key pulled out.
    for (const bool pullKey : {false, true}) {
        SCOPED_TRACE(pullKey ? "key pulled" : "wrong PIN");
        // The second round needs a fresh token, and the old check goes before the token it works
        // with. The record is emptied in place before prepare hands it to the new check.
        check.reset();
        token.reset();
        record = {};
        prepare(TaxNo);
        // In the round with the wrong PIN the second entry makes the check fail. In the other
        // round the missing key does that, whatever is typed.
        record.pins = QStringList{QLatin1String(Pin), QStringLiteral("000000")};
        QString params;
        ASSERT_EQ(check->CAValidateLogin(TaxNo, params), 0);
        ASSERT_EQ(check->Info(TaxNo)->PinCode, QLatin1String(Pin));

        if (pullKey)
            token->pull();
        params.clear();
        EXPECT_NE(check->CAValidateLogin(TaxNo, params), 0);
        EXPECT_TRUE(check->Info(TaxNo)->PinCode.isEmpty());

        // Signing asks for the PIN again rather than use the forgotten one.
        QString data = QStringLiteral("申报数据"), signature, certificate;
        params.clear();
        EXPECT_EQ(check->CASignData(TaxNo, data, signature, certificate, params), -1);
        // One question for each call: the login that passed, the login that failed and the
        // signing, which finds no answer left and is cancelled. The PIN is thus asked for even
        // when the key has been pulled out.
        EXPECT_EQ(record.pinsAsked, 3);
    }
}

TEST_F(CACheckTest, CertificateOfAShorterNumberInsideTheLoginNumberIsRefused)
{
    // This number is the beginning of the login number, so a search for one inside the other would
    // accept it. The PIN is right, which shows that opening the key is not enough: the number is
    // compared too, and the PIN is dropped if it differs.
    prepare(QStringLiteral("91110000MA01"));
    record.pins = QStringList{QLatin1String(Pin)};
    QString params;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 1);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultMsgStr")),
              QStringLiteral("当前USBKEY纳税人识别号[91110000MA01]与当前登录的纳税人识别号不符，"
                             "请检查。"));
    EXPECT_TRUE(check->Info(TaxNo)->PinCode.isEmpty());
}

TEST_F(CACheckTest, UnreachableBureauLeavesTheChoiceToTheUserAndLogsIt)
{
    prepare(TaxNo);
    ASSERT_TRUE(QDir(setup.file(QStringLiteral("castatus"))).removeRecursively());

    // Choosing to go without CA lets the login pass with 0 and without a PIN, so the log entry is
    // what remains to tell this from a login checked with the key.
    record.useCAWhenUnknown = false;
    QString params;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    EXPECT_EQ(record.unknownAsked, 1);
    EXPECT_EQ(record.pinsAsked, 0);
    EXPECT_TRUE(KVTest::readLines(KVRuntime::FrameworkLogFile())
                    .join(u'\n')
                    .contains(QStringLiteral("用户选择不使用CA")));

    // Not remembered as "no CA needed": the next check asks again, and CA is then used.
    record.useCAWhenUnknown = true;
    record.pins = QStringList{QLatin1String(Pin)};
    params.clear();
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    EXPECT_EQ(record.unknownAsked, 2);
    EXPECT_EQ(record.pinsAsked, 1);
}

// The notice is answered once, ordinary declaration included: a later check whose unknown
// status the user again answers with CA does not show it again.
TEST_F(CACheckTest, AnOrdinaryDeclarationAnswersTheNoticeForLaterChecks)
{
    prepare(TaxNo);
    ASSERT_TRUE(QDir(setup.file(QStringLiteral("castatus"))).removeRecursively());
    record.notice = ICAPrompts::OrdinaryDeclaration;
    // The result of the login is left aside, as only the counters matter here. The status is
    // unknown both times, so that question comes twice while the notice comes once.
    for (int login = 0; login < 2; ++login) {
        QString params;
        check->CAValidateLogin(TaxNo, params);
    }
    EXPECT_EQ(record.unknownAsked, 2);
    EXPECT_EQ(record.notices, 1);
}

// With the switch off, signing returns 0 although nothing was signed. A caller has to read
// isSignData, which is 0 here, to know whether there is a signature. The sum at the end can be 0
// only if each counter is, since they only go up.
TEST_F(CACheckTest, SwitchedOffNeedsNothingAndShowsNothing)
{
    prepare(TaxNo, false);
    QString params, data, signature, certificate;
    EXPECT_FALSE(check->CheckTaxpayerCAStatus(TaxNo));
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    EXPECT_EQ(check->CASignData(TaxNo, data, signature, certificate, params), 0);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("isSignData")), u"0");
    EXPECT_EQ(record.notices + record.pinsAsked + record.unknownAsked, 0);
}

TEST_F(CACheckTest, ForcedNoticeWithoutKeyOffersTheDriverHelp)
{
    prepare(TaxNo);
    token->pull();
    record.pins = QStringList{QLatin1String(Pin)};
    // params carries entries both ways: the caller's wish to force the notice goes in, and the
    // message comes back out.
    QString params = QStringLiteral("NeedCANoticeForce=1;");
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), -1);
    // The driver help has already told the user what to do, so the result is -1 with no message
    // for the caller to show.
    EXPECT_TRUE(ReadParamValue(params, QStringLiteral("ResultMsgStr")).isEmpty());
    EXPECT_EQ(record.driverHelps, 1);

    // Ordinary declaration chosen in the forced notice passes, and once chosen without force,
    // later checks pass silently.
    record.notice = ICAPrompts::OrdinaryDeclaration;
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    params.clear();
    EXPECT_EQ(check->CAValidateLogin(TaxNo, params), 0);
    // The two forced checks show the notice once each. The third runs with empty params and relies
    // on the answer already given, so the count stays at 2.
    EXPECT_EQ(record.notices, 2);
}

TEST(CAInputDialogTest, PinNeedsFourCharactersAndIsMasked)
{
    Tfrm_Input dialog;
    dialog.Setup(QStringLiteral("请输入"), QString(), true, false, 4);
    EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
    // These lengths end just below the limit: three characters keep the button off and the fourth
    // turns it on.
    for (const char* typed : {"", "1", "123"}) {
        dialog.Edit()->setText(QLatin1String(typed));
        EXPECT_FALSE(dialog.ConfirmButton()->isEnabled()) << typed;
    }
    dialog.Edit()->setText(QStringLiteral("1234"));
    EXPECT_TRUE(dialog.ConfirmButton()->isEnabled());
}

// Enter in the one-line edit is swallowed: the keys move on to 确定, and the dialog stays open
// until 确定 itself is pressed.
TEST(CAInputDialogTest, EnterInTheEditMovesOnToConfirm)
{
    KVTest::TempInstallation install;
    Tfrm_Input dialog;
    dialog.Setup(QStringLiteral("请输入"), QString(), true, false, 4);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The keys below are sent to the window and not to a widget, so they land wherever the focus
    // is. This makes sure that it is the edit.
    ASSERT_EQ(dialog.focusWidget(), dialog.Edit());
    for (const char key : std::string("1234"))
        QTest::keyClick(dialog.windowHandle(), key);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // QDialog::Rejected is 0 as well, so this value alone does not tell an open dialog from a
    // cancelled one; the visibility check before it does.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialog.focusWidget(), dialog.ConfirmButton());
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("1234"));
}

// AskNewPin takes the six answers in pairs. The first pair is the factory PIN twice and is
// refused, the second pair differs and is refused, and the third is alike and becomes the result.
// Each refusal shows one box and starts over with a new pair.
TEST(CAInputDialogTest, TheNewPinIsTypedTwiceAlikeAndIsNotTheFactoryOne)
{
    KVTest::TempInstallation install;
    KVTest::MessageBoxRecorder boxes;
    // Each input dialog that comes takes the next answer; without one left it is cancelled.
    QStringList answers{QLatin1String(TCACheck_XJ::DefaultFactoryPin),
                        QLatin1String(TCACheck_XJ::DefaultFactoryPin),
                        QStringLiteral("13572468"),
                        QStringLiteral("24681357"),
                        QStringLiteral("13572468"),
                        QStringLiteral("13572468")};
    // AskNewPin does not return while its dialogs are open, so the answers have to come from a
    // timer that runs inside their event loops. It repeats, because one call opens several dialogs
    // in turn.
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Tfrm_Input*>(QApplication::activeModalWidget());
        // A tick between two dialogs, or before one is visible, does nothing, so no answer is used
        // up without a dialog to take it.
        if (!dialog || !dialog->isVisible())
            return;
        // This ends the last call of the test, which would otherwise wait for input without end.
        if (answers.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->Edit()->setText(answers.takeFirst());
        dialog->ConfirmButton()->click();
    });
    typist.start(20);
    const std::unique_ptr<ICAPrompts> prompts = NewDialogPrompts();
    QString pin;
    EXPECT_TRUE(prompts->AskNewPin(pin));
    EXPECT_EQ(pin, QStringLiteral("13572468"));
    QStringList shown;
    for (const KVMessageBox::Request& request : boxes.requests())
        shown << request.text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("新的密码不能是出厂密码。"),
                                  QStringLiteral("两次输入的密码不一致，请重新输入。")}));
    // Cancelled: the user keeps the factory PIN.
    EXPECT_FALSE(prompts->AskNewPin(pin));
}

} // namespace
