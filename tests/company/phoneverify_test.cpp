// The monthly mobile-number confirmation: the day and closing rules on a fixed date, the
// encrypted number list, and the dialog's code request throttle and save rules.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "SmsCodes.h"

#include "company/f_KvAccountInterface.h"
#include "company/f_PhoneVerify.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// AdvancePhoneCheck both decides and updates the state it is given, so the calls build on each
// other and their order matters.
TEST(PhoneCheckRule, ShownFromTheEighteenthWhileFewerThanThreeClosings)
{
    TPhoneCheckState state; // never checked before
    EXPECT_FALSE(AdvancePhoneCheck(state, QDate(2026, 3, 17)));
    // The date is stored even though the dialog is not due, so the next call can tell whether a
    // new month has begun.
    EXPECT_EQ(state.sjyzTime, u"2026-03-17");
    EXPECT_TRUE(AdvancePhoneCheck(state, QDate(2026, 3, 18)));
    // The number of closings is kept as text. With "2" the dialog is still due on the 31st, with
    // "3" it is not.
    state.sjyzNumber = QStringLiteral("2");
    EXPECT_TRUE(AdvancePhoneCheck(state, QDate(2026, 3, 31)));
    state.sjyzNumber = QStringLiteral("3");
    EXPECT_FALSE(AdvancePhoneCheck(state, QDate(2026, 3, 31)));
    // A new month starts the count again; its 18th shows the dialog.
    EXPECT_FALSE(AdvancePhoneCheck(state, QDate(2026, 4, 1)));
    EXPECT_EQ(state.sjyzNumber, u"0");
    EXPECT_TRUE(AdvancePhoneCheck(state, QDate(2026, 4, 18)));
    // The same month of another year is a new month too.
    state.sjyzNumber = QStringLiteral("3");
    // The stored date is 2026-04-18 and the new one 2027-04-18. A comparison of the month number
    // alone would keep the count at 3 and hide the dialog.
    EXPECT_TRUE(AdvancePhoneCheck(state, QDate(2027, 4, 18)));
}

// Gives each test its own installation, a logged operator's data in the session and a clock fixed
// on the 18th, the first day on which the dialog may appear.
class PhoneVerify : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDataVO* user = KVRuntime::GetUserInfoVO();
        user->setStringParameter(QStringLiteral("DHHM"), QStringLiteral("13800000000"));
        user->setStringParameter(QStringLiteral("USERID"), QStringLiteral("U1"));
        user->setStringParameter(QStringLiteral("XM"), QStringLiteral("张三"));
        user->setStringParameter(QStringLiteral("CZY_DM"), QStringLiteral("CZ01"));
    }
    // A test may install a callback that refers to its own local variables, so it must be removed
    // before the next test runs.
    void TearDown() override { SetModifyBsyUser({}); }

    void writeList(const QString& lines)
    {
        // The text is encoded as GBK first and then encrypted with the configuration file key,
        // which is the form LoadPhoneList has to undo.
        ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("Configs/Phone.app")),
                                      f_VundDESCryptFile::EncryptCfgData(
                                          Gbk::encode(lines), CipherSettings::ConfigFileKey())));
    }

    // Runs the check; a shown dialog is closed at once. True when it was shown.
    bool runCheck()
    {
        // RunPhoneVerifyCheck does not return while its modal dialog is open. The timer fires
        // inside the dialog's event loop and clicks Cancel, without which the test would hang. If
        // no dialog opens, shown stays false.
        bool shown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog =
                    qobject_cast<Tfrm_ConfirmPhone*>(QApplication::activeModalWidget())) {
                shown = true;
                dialog->btnCancel->click();
            }
        });
        closer.start(20);
        RunPhoneVerifyCheck();
        return shown;
    }

    KVTest::EditionInstallation install{QStringLiteral("10")};
    // Two o'clock UTC is 10:00 on the same day at UTC+8, so the local date there is the 18th as
    // well.
    KVTest::FixedClockScope clock{QDateTime(QDate(2026, 3, 18), QTime(2, 0), Qt::UTC)};
};

TEST_F(PhoneVerify, ListedOperatorIsAskedAtMostThreeTimesAMonth)
{
    // The operator's number is the second of two lines, so the match must look beyond the first
    // entry and cope with the line endings.
    writeList(QStringLiteral("13911111111\r\n13800000000\r\n"));
    EXPECT_TRUE(runCheck());
    EXPECT_TRUE(runCheck());
    EXPECT_TRUE(runCheck());
    EXPECT_FALSE(runCheck());
    // Each Cancel counts as one closing and the count is kept in the user configuration, which is
    // how the fourth run knows to stay silent.
    EXPECT_EQ(KVRuntime::GetUserConfigParam(QStringLiteral("sjyz"), QStringLiteral("sjyzNumber")),
              u"3");
    clock.set(QDateTime(QDate(2026, 4, 18), QTime(2, 0), Qt::UTC));
    EXPECT_TRUE(runCheck());

    // Only one closing has been counted in April, so it is the number's absence from the list that
    // keeps the dialog away.
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("DHHM"),
                                                   QStringLiteral("13700000000"));
    EXPECT_FALSE(runCheck());
}

TEST_F(PhoneVerify, NoListOrAnUnreadableOneAsksNobody)
{
    // Nothing has written the list file yet.
    EXPECT_FALSE(runCheck());
    // The plain text contains the operator's own number, so a reader that accepted it unencrypted
    // would show the dialog.
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("Configs/Phone.app")),
                                  "13800000000\r\n")); // not encrypted
    EXPECT_TRUE(LoadPhoneList().isEmpty());
    EXPECT_FALSE(runCheck());
}

TEST_F(PhoneVerify, CodeRequestsAreThrottledAndAnExpiredCodeCannotSave)
{
    ASSERT_TRUE(CompanyTest::SwitchOnSmsGateway());
    KVTest::MessageBoxRecorder boxes;
    Tfrm_ConfirmPhone dialog;
    dialog.show();
    auto lastText = [&] {
        return boxes.requests().empty() ? QString() : boxes.requests().back().text;
    };

    // The code field appears once the number differs from the stored one; saving the unchanged
    // number is answered with a request to confirm it.
    EXPECT_TRUE(dialog.edtValidCode->isHidden());
    dialog.btnSaveClick();
    EXPECT_EQ(lastText(), u"请确认或修改为您的真实手机号。");

    dialog.edtPhone->clear();
    // The event is sent directly, so the test does not depend on the window really having the
    // focus. Leaving the field empty puts the hint into it as ordinary text.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dialog.edtPhone, &out);
    EXPECT_EQ(dialog.edtPhone->text(), u"请输入手机号码");
    // Typing has to remove the hint, and the letter is dropped: twelve keys leave the eleven
    // digits 13900000000.
    QTest::keyClicks(dialog.edtPhone, QStringLiteral("1390000000a0"));
    EXPECT_EQ(dialog.edtPhone->text(), u"13900000000");
    EXPECT_FALSE(dialog.edtValidCode->isHidden());

    dialog.btnGetValidCodeClick();
    ASSERT_TRUE(dialog.CodeRequested()) << lastText().toStdString();
    EXPECT_EQ(dialog.btnGetValidCode->text(), u"剩余60秒");
    dialog.btnGetValidCodeClick();
    EXPECT_EQ(lastText(), u"60秒内只能获取一次验证码。");
    dialog.tmrClickTimer(); // sixty seconds later
    EXPECT_FALSE(dialog.CodeRequested());

    dialog.edtValidCode->setText(QStringLiteral("123456"));
    // Saving looks at whether this timer is still running, so stopping it has the effect of an
    // expired code without waiting.
    dialog.tmrValidate->stop(); // the code has run out
    dialog.btnSaveClick();
    EXPECT_EQ(lastText(), u"验证码已经过期，请重新获取。");

    QStringList sent;
    // Takes the place of the company service and reports success with 0. The user id and name come
    // from the session set in SetUp, the number and code from the dialog.
    SetModifyBsyUser([&](const QString& user, const QString& mobile, QString&, const QString&,
                         const QString&, const QString& name, const QString& code) {
        sent << user << mobile << name << code;
        return 0;
    });
    dialog.tmrValidate->start();
    dialog.btnSaveClick();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("U1"), QStringLiteral("13900000000"),
                                 QStringLiteral("张三"), QStringLiteral("123456")}));
    EXPECT_EQ(lastText(), u"手机号码认证成功。");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PhoneVerify, TheNumberIsStoredThroughTheCompanyService)
{
    ASSERT_TRUE(CompanyTest::SwitchOnSmsGateway());
    // No callback is installed in this test, so the service needs a real account. Its id replaces
    // the "U1" from SetUp.
    const QString userId = install.addOperator(QStringLiteral("CZ01"), QStringLiteral("pw"), false);
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter(QStringLiteral("USERID"), userId);
    KVTest::MessageBoxRecorder boxes;
    Tfrm_ConfirmPhone dialog;
    dialog.show();
    dialog.edtPhone->setText(QStringLiteral("13900000000"));
    dialog.btnGetValidCodeClick();
    ASSERT_TRUE(dialog.CodeRequested());
    // A made-up code is refused; the code sent to the number is taken.
    dialog.edtValidCode->setText(QStringLiteral("000000"));
    // A refused code must leave the dialog usable: the right one is entered next without
    // requesting another.
    dialog.btnSaveClick();
    ASSERT_FALSE(boxes.requests().empty());
    EXPECT_NE(boxes.requests().back().text, u"手机号码认证成功。");
    dialog.edtValidCode->setText(
        CompanyTest::SmsCodeSentTo(install.accounts(), QStringLiteral("13900000000")));
    dialog.btnSaveClick();
    EXPECT_EQ(boxes.requests().back().text, u"手机号码认证成功。");
    // The text serves as input and output: it goes in with the user id and comes back with the
    // account's fields. The session's number must change along with the stored one.
    QString stored = SetFuncParamsValue(QString(), QStringLiteral("userID"), userId);
    ASSERT_EQ(install.accounts().GetUser(stored), 0);
    EXPECT_EQ(GetFuncParamsValue(stored, QStringLiteral("mobile")), u"13900000000");
    EXPECT_EQ(user->getStringParameter(QStringLiteral("DHHM")), u"13900000000");
}

TEST_F(PhoneVerify, DialogPicture)
{
    Tfrm_ConfirmPhone dialog;
    dialog.edtPhone->setText(QStringLiteral("13900000000"));
    // Shown before measuring, because the layout gives the buttons their final sizes only then.
    dialog.show();
    // "保存" is a button of the same height as its neighbour, not a highlighted word.
    EXPECT_GE(dialog.btnSave->width(), 75);
    EXPECT_EQ(dialog.btnSave->height(), dialog.btnCancel->height());
    EXPECT_TRUE(
        dialog.grab().save(KVTest::outputFolder() + QStringLiteral("phoneverify_dialog.png")));
}

} // namespace
