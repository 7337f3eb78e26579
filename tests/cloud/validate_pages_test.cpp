// The validation window's registration, recovery, security-mobile and security-settings pages:
// what each mode shows, the input each page refuses, the operation each button runs, the
// verification-code countdown, and that no secret is kept in a widget property.
#include "KVTestSupport.h"
#include "PictureChecks.h"
#include "cloud/CloudValidateDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace validate_pages_test {

using namespace Cloud;

namespace {

// Kept as one distinctive text, so that finding it in a widget property can only mean the
// remembered password got there.
const QString kSecret = QStringLiteral("remembered-secret");

// Keeps the remembered account, password and flag in memory in place of real storage, and counts
// the saves so tests can tell "not saved" from "saved with the same values".
struct Remembered
{
    QString account = QStringLiteral("001"), password = kSecret;
    bool flag = true;
    int saves = 0;
    // Both functions capture this object's address, so it must stay where it is and live as long
    // as the dialog that received them.
    RememberedPasswordAccess access()
    {
        return {[this](QString& act, QString& pwd) {
                    act = account;
                    pwd = password;
                    return flag;
                },
                [this](const QString& act, const QString& pwd, bool remember) {
                    ++saves;
                    account = act;
                    password = pwd;
                    flag = remember;
                }};
    }
};

// Bundles the dialog with its remembered data. The order of the members matters: the dialog's
// initialiser calls remembered.access(), so that member has to be built first and destroyed last.
struct ValidateWindow
{
    Remembered remembered;
    CloudValidateDialog dialog{QStringLiteral("91440300CLOUD01"), QStringLiteral("云测试公司"),
                               remembered.access()};

    explicit ValidateWindow(CloudValidateDialog::Mode mode) { dialog.setMode(mode); }
    // Controls are found by their object names. An unknown name gives a null pointer, so renaming
    // a control in the dialog breaks the tests that use it.
    QLineEdit* edit(const char* name) { return dialog.findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return dialog.findChild<QPushButton*>(name); }
    QString page() { return dialog.findChild<QStackedWidget*>()->currentWidget()->objectName(); }
    // Shows the window, lets `act` work in it, and closes it unless `act` ended it.
    int run(const std::function<void()>& act)
    {
        // exec() blocks until the window closes, so the work is queued beforehand and runs as soon
        // as the dialog's own event loop starts.
        QTimer::singleShot(0, &dialog, [&] {
            act();
            // If the work already ended the dialog, its result must stand. Otherwise it is closed
            // with -1, which is neither Accepted nor Rejected, so tests can see that the window
            // had stayed open.
            if (dialog.isVisible())
                dialog.done(-1);
        });
        return dialog.exec();
    }
    // Fills the page and presses the confirming button inside the running dialog. Accepted comes
    // back if the page took the input, and -1 if it refused and stayed open.
    int enter(const std::function<void()>& fill)
    {
        return run([&] {
            fill();
            button("btnEnter")->click();
        });
    }
};

// Collects the message texts in the order they were shown, so one comparison checks their number,
// order and wording.
QStringList Texts(const KVTest::MessageBoxRecorder& boxes)
{
    QStringList texts;
    for (const auto& request : boxes.requests())
        texts << request.text;
    return texts;
}

// The hint and title belong to the mode, not to the page: two modes can share a page, as both
// registration modes do, and still have to set everything themselves.
TEST(CloudValidatePages, EachModeShowsItsPageTitleAndHint)
{
    const struct
    {
        CloudValidateDialog::Mode mode;
        const char* page;
        const char* title;
        const char* hint;
    } rows[] = {
        {CloudValidateDialog::Register, "tabRegNewUser", "注册",
         "提醒：为保证您的数据安全，建议设置密码时请包含字母、数字、符号等!"},
        {CloudValidateDialog::RegisterAgain, "tabRegNewUser", "注册",
         "提醒：为保证您的数据安全，建议设置密码时请包含字母、数字、符号等!"},
        {CloudValidateDialog::FindPassword, "tabFindPwd", "找回密码",
         "找回密码功能需要向您注册的手机号码发送验证码，请注意查收！"},
        {CloudValidateDialog::SecurityMobile, "tabInputPhone", "注意",
         "请及时设置您的密保手机，在您忘记备份密码时可通过此手机重置！"},
        {CloudValidateDialog::SecuritySettings, "TabStyle2", "设置", ""},
        {CloudValidateDialog::SecuritySettingsAgain, "TabStyle2", "设置", ""},
        {CloudValidateDialog::Password, "TabInputPwd", "备份密码",
         "为确保云数据安全，请输入云备份密码，验证身份。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.page);
        // Starting from the settings mode means a title, hint or button text left over from it
        // would be noticed. The confirming button is such a case, as it reads differently on the
        // settings page.
        ValidateWindow window(CloudValidateDialog::SecuritySettings);
        window.dialog.setMode(row.mode); // from another mode: nothing of it stays
        EXPECT_EQ(window.page(), QLatin1String(row.page));
        EXPECT_EQ(window.dialog.windowTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(window.dialog.hint(), QString::fromUtf8(row.hint));
        const bool settings = QLatin1String(row.page) == QLatin1String("TabStyle2");
        EXPECT_EQ(window.button("btnEnter")->text(),
                  settings ? QStringLiteral("保存") : QStringLiteral("确定"));
    }
}

// Each refused row breaks one rule and is otherwise acceptable, so the message shown can only come
// from that rule. The mobile rows cover an empty field, the field's prompt text, a number starting
// with 2, and one with ten digits.
TEST(CloudValidatePages, RegistrationRefusesBadPasswordsAndMobiles)
{
    const struct
    {
        const char* password;
        const char* confirmation;
        const char* mobile;
        const char* problem; // empty: accepted
    } rows[] = {
        {"", "", "13900000000", "密码不能为空，请设置密码！"},
        {"a b", "a b", "13900000000", "密码不能包空格，请重新设置！"},
        {"pw-1", "pw-2", "13900000000", "您两次输入的密码不一致，请重新输入！"},
        {"pw-1", "pw-1", "", "手机号码不能为空！"},
        {"pw-1", "pw-1", "用于找回密码", "手机号码不能为空！"},
        {"pw-1", "pw-1", "23900000000", "手机号码不正确，请重新输入！"},
        {"pw-1", "pw-1", "1390000000", "手机号码不正确，请重新输入！"},
        {"pw-1", "pw-1", " 13900000000 ", ""},
    };
    for (const auto& row : rows) {
        // The accepted row has an empty problem text, so its trace is empty too.
        SCOPED_TRACE(row.problem);
        KVTest::MessageBoxRecorder boxes;
        ValidateWindow window(CloudValidateDialog::Register);
        const int result = window.enter([&] {
            window.edit("edtPassword2")->setText(QString::fromUtf8(row.password));
            window.edit("edtPassword22")->setText(QString::fromUtf8(row.confirmation));
            window.edit("edtMobile")->setText(QString::fromUtf8(row.mobile));
        });
        const QString problem = QString::fromUtf8(row.problem);
        // A refused page keeps the window open, run() then closes it with -1, and the result
        // differs from Accepted.
        EXPECT_EQ(result == QDialog::Accepted, problem.isEmpty());
        // Exactly one message is expected: checking stops at the first problem and accepted input
        // shows no message.
        EXPECT_EQ(Texts(boxes), problem.isEmpty() ? QStringList() : QStringList{problem});
        if (problem.isEmpty()) {
            EXPECT_EQ(window.dialog.password(), QStringLiteral("pw-1"));
            // The number was typed with blanks around it, and the dialog hands it out without
            // them.
            EXPECT_EQ(window.dialog.mobile(), QStringLiteral("13900000000"));
        }
    }
}

TEST(CloudValidatePages, TheSecurityMobileIsCheckedBeforeOk)
{
    // Two numbers that must be refused, one empty and one with a wrong start and a letter at its
    // end, and one that must pass.
    for (const char* mobile : {"", "2390000000x", "13900000000"}) {
        SCOPED_TRACE(mobile);
        KVTest::MessageBoxRecorder boxes;
        ValidateWindow window(CloudValidateDialog::SecurityMobile);
        const bool good = QLatin1String(mobile) == QLatin1String("13900000000");
        EXPECT_EQ(window.enter([&] {
            window.edit("edtMobile2")->setText(QLatin1String(mobile));
        }) == QDialog::Accepted,
                  good);
        // Refused input must not leak out: mobile() stays empty although the edit still holds what
        // was typed.
        EXPECT_EQ(window.dialog.mobile(), good ? QLatin1String(mobile) : QString());
    }
}

TEST(CloudValidatePages, RecoveryNeedsTheCodeAndEndsOnlyWhenTheResetSucceeds)
{
    // The same input runs twice, and only the service's answer differs, so a different ending can
    // come only from that answer.
    for (const bool resetWorks : {false, true}) {
        KVTest::MessageBoxRecorder boxes;
        ValidateWindow window(CloudValidateDialog::FindPassword);
        // Must come before the window is shown, to match how the recovery uses the dialog; the
        // account is then the one set below and not the remembered "001".
        window.dialog.setRememberedHandling(false); // as the recovery opens it
        window.dialog.setAccount(QStringLiteral("acc-9"));
        window.dialog.setMobile(QStringLiteral("13912345678"));
        QStringList calls;
        ValidateAccountOperations operations;
        operations.resetPassword = [&](const QString& account, const QString& code,
                                       const QString& password) {
            // The three values are joined into one line, so a swapped argument is noticed as well
            // as a wrong one.
            calls << account + u'|' + code + u'|' + password;
            return resetWorks;
        };
        window.dialog.setAccountOperations(operations);
        const int result = window.run([&] {
            // The number is shown with its first three and last four digits only: 13912345678
            // becomes 139****5678.
            EXPECT_EQ(window.dialog.findChild<QLabel*>("lblTelphone")->text(),
                      QStringLiteral("139****5678"));
            window.edit("edtPassword3")->setText(QStringLiteral("new-pw"));
            window.edit("edtPassword33")->setText(QStringLiteral("new-pw"));
            // The passwords are already valid, so the missing code is the only thing that can stop
            // this click, and the reset must not be called.
            window.button("btnEnter")->click(); // no code yet
            // The blanks around the code are cut off before it is sent, so the operation receives
            // "4711".
            window.edit("edtTheVCode")->setText(QStringLiteral(" 4711 "));
            window.button("btnEnter")->click();
        });
        // One message for both runs: it comes from the first click. When the reset fails, the
        // dialog adds no message of its own.
        EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("请输入您手机收到的验证码！")});
        EXPECT_EQ(calls, QStringList{QStringLiteral("acc-9|4711|new-pw")});
        // After a failed reset the window stays open for another try, so only the successful run
        // ends with Accepted.
        EXPECT_EQ(result == QDialog::Accepted, resetWorks);
    }
}

TEST(CloudValidatePages, TheCodeButtonCountsDownFromThirtyAfterTheCodeWentOut)
{
    ValidateWindow window(CloudValidateDialog::FindPassword);
    window.dialog.setAccount(QStringLiteral("acc-9"));
    // The operation captures this flag by reference, so changing it later turns the same button
    // from a failing request into a successful one.
    bool sent = false;
    QStringList requested;
    ValidateAccountOperations operations;
    operations.requestCode = [&](const QString& account) {
        requested << account;
        return sent;
    };
    window.dialog.setAccountOperations(operations);
    QPushButton* button = window.button("btnGetVCode");
    button->click(); // the request failed: no countdown
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_FALSE(window.dialog.countdownTimer()->isActive());

    sent = true;
    button->click();
    // The account is requested at both clicks: a failed request leaves the button ready for use.
    EXPECT_EQ(requested, (QStringList{QStringLiteral("acc-9"), QStringLiteral("acc-9")}));
    EXPECT_EQ(button->text(), QStringLiteral("30秒"));
    // Disabled for the whole countdown, so no second code can be requested with it in the
    // meantime.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(window.dialog.countdownTimer()->isActive());
    EXPECT_EQ(window.dialog.countdownTimer()->interval(), 1000);
    // The ticks are called directly, so the test need not wait half a minute. No event loop runs
    // here, so the timer cannot add ticks of its own. From 30, the 29 calls lead down to "1秒".
    for (int left = 29; left >= 1; --left) {
        window.dialog.countdownTick();
        ASSERT_EQ(button->text(), QString::number(left) + QStringLiteral("秒"));
    }
    // The thirtieth tick would reach zero. It ends the countdown instead of showing "0秒": the
    // timer stops and the button can be used again under its second text.
    window.dialog.countdownTick();
    EXPECT_EQ(button->text(), QStringLiteral("重新获取"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(window.dialog.countdownTimer()->isActive());
}

TEST(CloudValidatePages, SavingWithEmptyPasswordsKeepsOnlyTheRememberChoice)
{
    KVTest::MessageBoxRecorder boxes;
    ValidateWindow window(CloudValidateDialog::SecuritySettings);
    // Counts calls to the service, which must not happen while the password fields are empty.
    int changes = 0;
    ValidateAccountOperations operations;
    operations.changePassword = [&](const QString&, const QString&, const QString&) {
        ++changes;
        return true;
    };
    window.dialog.setAccountOperations(operations);
    const int result = window.run([&] {
        // The box starts from the remembered flag, which is true, so clearing it is a real change.
        EXPECT_TRUE(window.dialog.findChild<QCheckBox*>("chkRemb2")->isChecked());
        window.dialog.findChild<QCheckBox*>("chkRemb2")->setChecked(false);
        window.button("btnEnter")->click();
        // Saving on the settings page does not end the window; that is why the result below is not
        // Accepted.
        EXPECT_TRUE(window.dialog.isVisible());
    });
    EXPECT_NE(result, QDialog::Accepted);
    EXPECT_EQ(Texts(boxes), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(window.remembered.saves, 1);
    // The remembered password is written back unchanged; only the flag follows the check box.
    EXPECT_EQ(window.remembered.password, kSecret);
    EXPECT_FALSE(window.remembered.flag);
}

TEST(CloudValidatePages, AChangedPasswordBecomesTheRememberedOneOnlyWhenTheServiceTookIt)
{
    // Runs the same steps with a service that refuses and one that accepts. The remembered
    // password may change only in the second case, otherwise it would no longer match the account.
    for (const bool serviceTakesIt : {false, true}) {
        KVTest::MessageBoxRecorder boxes;
        ValidateWindow window(CloudValidateDialog::SecuritySettings);
        QStringList calls;
        ValidateAccountOperations operations;
        operations.changePassword = [&](const QString& account, const QString& oldPassword,
                                        const QString& newPassword) {
            calls << account + u'|' + oldPassword + u'|' + newPassword;
            return serviceTakesIt;
        };
        window.dialog.setAccountOperations(operations);
        window.run([&] {
            // The old password loses the blanks around it before it is sent, as the recorded call
            // with "old" shows.
            window.edit("edtOldPwd")->setText(QStringLiteral(" old "));
            window.edit("edtPwd1")->setText(QStringLiteral("new-1"));
            window.edit("edtPwd2")->setText(QStringLiteral("new-2"));
            // The confirmation is compared before the service is asked, so this click leaves no
            // entry in calls.
            window.button("btnEnter")->click(); // confirmation differs
            window.edit("edtPwd2")->setText(QStringLiteral("new-1"));
            window.button("btnEnter")->click();
            // After success the fields are emptied; after a refusal the typed text stays so the
            // user can correct it.
            EXPECT_EQ(window.edit("edtPwd1")->text().isEmpty(), serviceTakesIt);
        });
        // Both runs show only the message of the first click. The dialog itself says nothing about
        // the outcome of the service call.
        EXPECT_EQ(Texts(boxes),
                  QStringList{QStringLiteral("您两次输入的密码不一致，请重新输入！")});
        // The account "001" comes from the remembered data, since the test sets none.
        EXPECT_EQ(calls, QStringList{QStringLiteral("001|old|new-1")});
        EXPECT_EQ(window.remembered.saves, serviceTakesIt ? 1 : 0);
        EXPECT_EQ(window.remembered.password, serviceTakesIt ? QStringLiteral("new-1") : kSecret);
    }
}

TEST(CloudValidatePages, TheMobileTabChecksItsInputAndShowsTheNewNumberMasked)
{
    // Each refused row breaks a single rule: no password, a password with a blank, a number that
    // is too short, and a code made of one blank, which counts as none.
    const struct
    {
        const char* password;
        const char* mobile;
        const char* code;
        const char* problem; // empty: the change is asked of the service
    } rows[] = {
        {"", "13900000000", "1", "请输入云备份密码！"},
        {"p w", "13900000000", "1", "密码不能包空格，请重新输入！"},
        {"pw", "139", "1", "手机号码不正确，请重新输入！"},
        {"pw", "13900000000", " ", "请输入您的新手机收到的验证码！"},
        {"pw", "13900001234", "88", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.problem);
        KVTest::MessageBoxRecorder boxes;
        ValidateWindow window(CloudValidateDialog::SecuritySettings);
        QStringList calls;
        ValidateAccountOperations operations;
        // Supplies the number the page shows as the present one, before the user has changed
        // anything.
        operations.registeredMobile = [](const QString&) { return QStringLiteral("13811112222"); };
        operations.changeMobile = [&](const QString& account, const QString& password,
                                      const QString& mobile, const QString& code) {
            calls << account + u'|' + password + u'|' + mobile + u'|' + code;
            return true;
        };
        window.dialog.setAccountOperations(operations);
        QString before, after;
        window.run([&] {
            // The mobile page has to be opened first, because the confirming button acts on the
            // part of the settings that is showing.
            window.button("LblModiMobile")->click();
            before = window.dialog.findChild<QLabel*>("lblOldMobile")->text();
            window.edit("edtOldPwd2")->setText(QString::fromUtf8(row.password));
            window.edit("edtNewMobile")->setText(QString::fromUtf8(row.mobile));
            window.edit("edtNewPhoneVCode")->setText(QString::fromUtf8(row.code));
            window.button("btnEnter")->click();
            // Read right after the click while the window is still open, so a change shows that
            // the label was renewed without opening the page again.
            after = window.dialog.findChild<QLabel*>("lblOldMobile")->text();
        });
        EXPECT_EQ(before, QStringLiteral("138****2222"));
        const QString problem = QString::fromUtf8(row.problem);
        EXPECT_EQ(Texts(boxes), problem.isEmpty() ? QStringList() : QStringList{problem});
        // Refused input must not reach the service at all, and accepted input must reach it once.
        EXPECT_EQ(calls.size(), problem.isEmpty() ? 1 : 0);
        if (problem.isEmpty()) {
            EXPECT_EQ(calls.first(), QStringLiteral("001|pw|13900001234|88"));
            // The label now masks the new number: 13900001234 becomes 139****1234.
            EXPECT_EQ(after, QStringLiteral("139****1234"));
            // The password is cleared once it has served, so the next change has to be confirmed
            // with it again.
            EXPECT_TRUE(window.edit("edtOldPwd2")->text().isEmpty());
        }
    }
}

TEST(CloudValidatePages, TheMobileCodeNeedsAValidNewNumberFirst)
{
    KVTest::MessageBoxRecorder boxes;
    ValidateWindow window(CloudValidateDialog::SecuritySettings);
    QStringList sent;
    ValidateAccountOperations operations;
    operations.sendMobileCode = [&](const QString& account, const QString& mobile) {
        sent << account + u'|' + mobile;
        return true;
    };
    window.dialog.setAccountOperations(operations);
    window.button("LblModiMobile")->click();
    QPushButton* button = window.button("btnGetVCode2");
    // Three clicks follow: with no number, with one of ten digits starting with 2, and with a
    // valid one. The first two end in different messages, and only the third asks the service.
    button->click();
    window.edit("edtNewMobile")->setText(QStringLiteral("2390000000"));
    button->click();
    window.edit("edtNewMobile")->setText(QStringLiteral("13900000000"));
    button->click();
    EXPECT_EQ(Texts(boxes), (QStringList{QStringLiteral("请先输入新手机号码！"),
                                         QStringLiteral("手机号码不正确，请重新输入！")}));
    EXPECT_EQ(sent, QStringList{QStringLiteral("001|13900000000")});
    // The countdown starts only once a code went out. Had a refused click started it, the button
    // would have been disabled and the later clicks would have done nothing.
    EXPECT_EQ(button->text(), QStringLiteral("30秒"));
}

// The remembered password lives in the window only as long as it is open and never in a
// property anyone can read from the widget tree (help keyword, tooltip, accessible text).
TEST(CloudValidatePages, NoSecretIsKeptInAWidgetProperty)
{
    ValidateWindow window(CloudValidateDialog::SecuritySettings);
    // The search has to run while the window is open, since that is when the dialog works with the
    // remembered password.
    window.run([&] {
        auto widgets = window.dialog.findChildren<QWidget*>();
        // findChildren does not include the object it is called on, so the dialog itself is added
        // by hand.
        widgets << &window.dialog;
        for (QWidget* widget : widgets) {
            const QMetaObject* meta = widget->metaObject();
            for (int i = 0; i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                // Only the property "text" of a line edit is left out. Its other properties, such
                // as the displayed text, are still searched.
                if (QLatin1String(property.name()) == QLatin1String("text") &&
                    qobject_cast<QLineEdit*>(widget))
                    continue; // an edit's own typed text
                // A property whose value has no text form converts to an empty string and simply
                // passes.
                EXPECT_FALSE(property.read(widget).toString().contains(kSecret))
                    << widget->objectName().toStdString() << "." << property.name();
            }
            // Properties added at run time are not part of the meta object, so the loop above
            // cannot see them and they are searched separately.
            for (const QByteArray& name : widget->dynamicPropertyNames())
                EXPECT_FALSE(widget->property(name).toString().contains(kSecret))
                    << widget->objectName().toStdString() << "." << name.toStdString();
        }
        // The old password's field was left out of the search through its "text" property, so it
        // is checked here: the remembered password must not be filled in for the user.
        EXPECT_TRUE(window.edit("edtOldPwd")->text().isEmpty());
    });
}

TEST(CloudValidatePages, PicturesOfTheAccountPages)
{
    const struct
    {
        CloudValidateDialog::Mode mode;
        const char* file;
    } rows[] = {{CloudValidateDialog::Register, "cloud_validate_register.png"},
                {CloudValidateDialog::FindPassword, "cloud_validate_find.png"},
                {CloudValidateDialog::SecurityMobile, "cloud_validate_mobile.png"},
                {CloudValidateDialog::SecuritySettings, "cloud_validate_settings.png"}};
    for (const auto& row : rows) {
        ValidateWindow window(row.mode);
        // Gives the recovery page a number to show; without it the label for the masked number
        // would have nothing to display.
        window.dialog.setMobile(QStringLiteral("13912345678"));
        // The picture is taken inside the running dialog, when the window has been shown and laid
        // out.
        window.run([&] {
            const QImage picture = window.dialog.grab().toImage();
            // Saved before the checks, so a failing page leaves its picture behind to look at.
            picture.save(KVTest::outputFolder() + u'/' + QLatin1String(row.file));
            // The helper returns its reason as text, and an empty text means that nothing was
            // found wrong. Comparing with an empty string puts the reason into the failure
            // message.
            EXPECT_EQ(KVTest::whyControlsNotInPicture(window.dialog, picture), QString())
                << row.file;
            // Every page answers with the button that carries it out.
            EXPECT_EQ(KVTest::whyNotInPicture(window.dialog, picture, *window.button("btnEnter")),
                      QString())
                << row.file;
        });
    }
}

} // namespace

} // namespace validate_pages_test
