// The operator management page, its add/edit and role dialogs, the operator rules behind them
// and the operator exports of the built modules library, on a real account store and portal
// database.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"
#include "ViewFiles.h"

#include "KVTestSupport.h"
#include "company/f_AgencyMgr.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "login/f_OperatorAuthority.h"
#include "login/f_OperatorEditDlg.h"
#include "login/f_OperatorInfoForm.h"
#include "login/f_OperatorMgrForm.h"
#include "login/f_RoleDeptDlgs.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "uikit/f_DialogKeys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QValidator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <tuple>

using KVTest::EditionInstallation;
using LoginTest::Dump;
using LoginTest::Exec;

namespace {

// The company that the fixture's operators belong to and log in under; the page lists operators of
// one company, so the two have to agree.
const QString kMain = QStringLiteral("M1");

// Copies the texts of the message boxes so far, oldest first, so last() is the newest. last()
// needs a non-empty list, which is why some tests check for a message before they call it.
QStringList texts(const KVTest::MessageBoxRecorder& boxes)
{
    QStringList list;
    for (const auto& request : boxes.requests())
        list << request.text;
    return list;
}

// Runs `fill` on the next modal dialog once it is open (the caller then opens it); the wait ends
// with its owner.
void onNextDialog(QObject& owner, const std::function<void(QWidget*)>& fill)
{
    // A modal dialog blocks the code that opens it, so the filling has to come from a timer that
    // runs inside the dialog's own event loop.
    auto* poll = new QTimer(&owner);
    poll->setInterval(10);
    // The lambda holds its own copy of `fill`, because this function has returned long before the
    // timer first fires.
    QObject::connect(poll, &QTimer::timeout, [poll, fill] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopped before `fill` runs: filling can open further windows with event loops of
            // their own, and a running timer would then call `fill` a second time.
            poll->stop();
            // The timer cannot be deleted outright inside its own timeout handler, so the deletion
            // waits for the event loop.
            poll->deleteLater();
            fill(dialog);
        }
    });
    poll->start();
}

// Gives the codes in the order of the rows on screen, so comparing with a list checks the order as
// well as the content.
QStringList shownCodes(const Tfrm_Operator& page)
{
    QStringList codes;
    for (int i = 0; i < page.vstOperator->topLevelItemCount(); ++i)
        codes << page.vstOperator->topLevelItem(i)->text(Tfrm_Operator::ColCode);
    return codes;
}

// The match is exact and minds case. A failing ASSERT leaves only this helper, so the calling test
// carries on with whatever row was current before.
void selectRow(Tfrm_Operator& page, const QString& code)
{
    const auto found = page.vstOperator->findItems(code, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << code.toStdString();
    page.vstOperator->setCurrentItem(found.first());
}

// Asks the table itself rather than the page or the manager, so a check sees what was really
// stored.
QString roleOf(const QString& code)
{
    return Dump(QStringLiteral("SELECT JS_DM FROM KV_CZYROLE WHERE CZY_DM=?"), {code});
}

// One fixture for all windows. The aliases further down give it other suite names, so that each
// group of tests is run with the edition it is meant for.
class OperatorWindows : public ::testing::TestWithParam<const char*>
{
protected:
    // Sets up one operator of each kind the tests need: role "0", BUSINESS and AUDITOR. The
    // capitals in "ZhangSan" let the searches prove that they ignore case.
    void SetUp() override
    {
        install.addOperator(QStringLiteral("admin"), QStringLiteral("admin123"), false, kMain,
                            QStringLiteral("0"));
        install.addOperator(QStringLiteral("ZhangSan"), QStringLiteral("zs123456"), false, kMain,
                            QStringLiteral("BUSINESS"));
        install.addOperator(QStringLiteral("lisi"), QStringLiteral("ls123456"), false, kMain,
                            QStringLiteral("AUDITOR"));
        logInAs(QStringLiteral("admin"), QStringLiteral("0"));
    }

    // The role is written after logIn so that the value given here is the one that counts. The
    // password passed is a plain "x" for every operator, so no test here may rely on the session's
    // password.
    void logInAs(const QString& code, const QString& role)
    {
        install.logIn(code, QStringLiteral("x"), kMain);
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"), role);
    }

    // The order of these members matters: the guard is built from `apps`, which therefore has to
    // exist before it and outlive it.
    EditionInstallation install{QLatin1String(GetParam())};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    // Answers every question with Yes, so a confirmation such as the one before a delete goes on
    // without help from the test.
    KVTest::MessageBoxRecorder boxes{KVMessageBox::Yes};
};

using OperatorPage = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(Enterprise, OperatorPage, ::testing::Values("10"));

TEST_P(OperatorPage, ListsAndFindsIgnoringCase)
{
    Tfrm_Operator page;
    page.show();
    // This is the order in which the operators were added; sorting by code would put "lisi" before
    // "ZhangSan".
    EXPECT_EQ(shownCodes(page), (QStringList{"admin", "ZhangSan", "lisi"}));
    // Posts and roles merged: the role column is titled with the post word, the post column hidden.
    EXPECT_EQ(page.vstOperator->headerItem()->text(Tfrm_Operator::ColRole), QStringLiteral("岗位"));
    EXPECT_TRUE(page.vstOperator->isColumnHidden(Tfrm_Operator::ColPost));
    EXPECT_EQ(page.tbRoleCfg->text(), QStringLiteral("岗位设置"));
    // The find panel shows once 查找... is pressed.
    EXPECT_FALSE(page.pnlFind->isVisible());
    // The click goes through the window, so it opens the panel only if the button can really be
    // reached there.
    KVTest::clickThroughWindow(page.tbtQuery);
    EXPECT_TRUE(page.pnlFind->isVisible());

    page.edtUserID->setText(QStringLiteral("ZHANG"));
    QTest::mouseClick(page.sBtnFind, Qt::LeftButton);
    EXPECT_EQ(shownCodes(page), QStringList{QStringLiteral("ZhangSan")});
    // The code box is emptied first; otherwise "ZHANG" would go on filtering along with the name.
    page.edtUserID->clear();
    page.edtUserName->setText(QStringLiteral("LI"));
    QTest::mouseClick(page.sBtnFind, Qt::LeftButton);
    EXPECT_EQ(shownCodes(page), QStringList{QStringLiteral("lisi")});
    page.edtUserName->setText(QStringLiteral("nobody"));
    QTest::mouseClick(page.sBtnFind, Qt::LeftButton);
    EXPECT_TRUE(shownCodes(page).isEmpty());
    // With no row in the list there is nothing to act on, so editing and deleting must both be
    // off.
    EXPECT_FALSE(page.actEditOperator->isEnabled());
    EXPECT_FALSE(page.actDelOperator->isEnabled());
}

// Posts merged into roles (the default) or kept apart: the page's role column, its post column
// and settings button, and the edit dialog's caption and post box follow the one switch.
TEST_P(OperatorPage, PostsMergedIntoRolesOrKeptApart)
{
    // Each row ties a value of the switch to what has to follow from it. With "1" there is one
    // merged column and no post box; with "0" the post column and the post box appear.
    const struct
    {
        const char* merged; // "MergePost"
        const char* word;
        const char* caption;
        bool postsApart;
    } cases[] = {
        {"1", "岗位", "岗      位：", false},
        {"0", "角色", "角      色：", true},
    };
    for (const auto& c : cases) {
        // Written before the windows are made. Page and dialog are built anew in each pass so that
        // both start from the value just set.
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "individuation", "MergePost",
                                   QLatin1String(c.merged)));
        Tfrm_Operator page;
        page.show();
        const QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(page.vstOperator->headerItem()->text(Tfrm_Operator::ColRole), word) << c.merged;
        EXPECT_EQ(page.vstOperator->isColumnHidden(Tfrm_Operator::ColPost), !c.postsApart)
            << c.merged;
        EXPECT_EQ(page.tbRoleCfg->text(), word + QStringLiteral("设置")) << c.merged;
        Tfrm_OperatorAddNew dialog(Tfrm_OperatorAddNew::Mode::Add, TOperatorInfo());
        dialog.show();
        EXPECT_EQ(dialog.lbl10->text(), QString::fromUtf8(c.caption)) << c.merged;
        EXPECT_EQ(dialog.cbb_gw->isVisible(), c.postsApart) << c.merged;
        EXPECT_EQ(dialog.lbl_gw->isVisible(), c.postsApart) << c.merged;
    }
}

TEST_P(OperatorPage, ListsSystemAccountsToASystemAccountOnly)
{
    install.addOperator(QStringLiteral("sys"), QStringLiteral("sys12345"), true, kMain,
                        QStringLiteral("0"));
    // The role is "0" in both passes and only the system flag of the logged-in account differs, so
    // it is the flag that opens the list of system accounts, not the role.
    for (const bool system : {false, true}) {
        logInAs(system ? QStringLiteral("sys") : QStringLiteral("admin"), QStringLiteral("0"));
        Tfrm_Operator page;
        page.show();
        EXPECT_EQ(shownCodes(page).contains(QStringLiteral("sys")), system) << system;
        EXPECT_TRUE(shownCodes(page).contains(QStringLiteral("ZhangSan"))) << system;
    }
}

// A code typed into the open find panel and Enter: the list shows what matches.
TEST_P(OperatorPage, FindsOnEnter)
{
    Tfrm_Operator page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The panel has to be open before the focus is set, since a box in a hidden panel does not
    // take the keys.
    page.tbtQuery->setChecked(true);
    page.edtUserID->setFocus();
    for (const char key : std::string("zhang"))
        QTest::keyClick(page.windowHandle(), key);
    // The keys go to the window rather than to the box, so the test also proves that the focus
    // leads them there and that Enter starts the search.
    QTest::keyClick(page.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(shownCodes(page), QStringList{QStringLiteral("ZhangSan")});
}

// Carries one operator through adding, editing and deleting in the page's real dialogs. After each
// step it checks the message, the list and the store.
TEST_P(OperatorPage, AddsEditsAndDeletesWithTheirMessages)
{
    Tfrm_Operator page;
    page.resize(900, 500);
    page.show();

    // Has to be set up before the action is triggered, because trigger() comes back only after the
    // dialog has closed.
    onNextDialog(page, [](QWidget* widget) {
        auto* dialog = qobject_cast<Tfrm_OperatorAddNew*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->edt_uesr->setText(QStringLiteral("wangwu"));
        dialog->edt_xm->setText(QStringLiteral("王五"));
        dialog->cbb_js->setCurrentIndex(2); // 业务员
        dialog->edt_pwd->setText(QStringLiteral("Ww123456"));
        dialog->edt_pwd2->setText(QStringLiteral("Ww123456"));
        QTest::mouseClick(dialog->btnConfirm, Qt::LeftButton);
    });
    page.actAddOperator->trigger();
    EXPECT_TRUE(shownCodes(page).contains(QStringLiteral("wangwu")));
    EXPECT_EQ(roleOf(QStringLiteral("wangwu")), QStringLiteral("BUSINESS"));
    EXPECT_TRUE(texts(boxes).contains(QStringLiteral("新增用户成功！")));

    selectRow(page, QStringLiteral("wangwu"));
    onNextDialog(page, [](QWidget* widget) {
        auto* dialog = qobject_cast<Tfrm_OperatorAddNew*>(widget);
        ASSERT_NE(dialog, nullptr);
        // The code identifies the operator and stays locked while editing. The password boxes are
        // hidden, so the edit must keep the stored digest by itself.
        EXPECT_FALSE(dialog->edt_uesr->isEnabled());
        EXPECT_TRUE(dialog->pnl_pwd->isHidden());
        dialog->edt_xm->setText(QStringLiteral("王老五"));
        QTest::mouseClick(dialog->btnConfirm, Qt::LeftButton);
    });
    page.actEditOperator->trigger();
    EXPECT_TRUE(texts(boxes).contains(QStringLiteral("修改用户信息成功！")));
    EXPECT_EQ(page.vstOperator->findItems(QStringLiteral("wangwu"), Qt::MatchExactly)
                  .first()
                  ->text(Tfrm_Operator::ColName),
              QStringLiteral("王老五"));
    // The edit kept the password chosen at adding, in the store and in the record.
    for (const TOperatorInfo* rec : page.Shown()) {
        if (rec->CZY_DM == u"wangwu") {
            EXPECT_EQ(rec->PWD, GetMD5Str(QStringLiteral("Ww123456")));
        }
    }
    QString answer;
    // Asks the account library with the password typed at adding; 0 means that it is still
    // accepted after the edit.
    EXPECT_EQ(install.accounts().CheckUser(QStringLiteral("wangwu"),
                                           GetMD5Str(QStringLiteral("Ww123456")), answer),
              0);

    selectRow(page, QStringLiteral("wangwu"));
    // Called directly rather than through the action. The question is answered with Yes by the
    // recorder, so the delete runs to its end.
    page.actDelOperatorExecute();
    EXPECT_TRUE(texts(boxes).contains(QStringLiteral("确定要删除用户[wangwu]吗？")));
    EXPECT_TRUE(texts(boxes).contains(QStringLiteral("用户[wangwu]删除成功！")));
    EXPECT_FALSE(shownCodes(page).contains(QStringLiteral("wangwu")));
    EXPECT_TRUE(roleOf(QStringLiteral("wangwu")).isEmpty());

    // The logged-in operator and a role "0" operator stay.
    selectRow(page, QStringLiteral("admin"));
    EXPECT_FALSE(page.actDelOperator->isEnabled());
    // The action is already disabled; calling its handler directly shows that the handler refuses
    // on its own and does not rely on the button being grey.
    page.actDelOperatorExecute();
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("不能删除当前登录的用户！"));
    EXPECT_EQ(roleOf(QStringLiteral("admin")), QStringLiteral("0"));
}

TEST_P(OperatorPage, AddRefusesDifferingPasswordsAndEmptiesBoth)
{
    Tfrm_OperatorAddNew dialog(Tfrm_OperatorAddNew::Mode::Add, TOperatorInfo());
    dialog.show();
    // Code and name are filled in so that the differing passwords are the only thing left to
    // refuse.
    dialog.edt_uesr->setText(QStringLiteral("zhao"));
    dialog.edt_xm->setText(QStringLiteral("赵"));
    dialog.edt_pwd->setText(QStringLiteral("1"));
    dialog.edt_pwd2->setText(QStringLiteral("2"));
    QTest::mouseClick(dialog.btnConfirm, Qt::LeftButton);
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("两次输入的密码不一致，请重新输入！"));
    EXPECT_TRUE(dialog.edt_pwd->text().isEmpty());
    EXPECT_TRUE(dialog.edt_pwd2->text().isEmpty());
    // Only letters, digits, ".", "#", "$" and spaces reach the code box.
    dialog.edt_uesr->clear();
    // Of the typed "a_b.#$ 1" only the underscore is dropped. The box is cleared first, as the
    // typed characters would otherwise join "zhao".
    QTest::keyClicks(dialog.edt_uesr, QStringLiteral("a_b.#$ 1"));
    EXPECT_EQ(dialog.edt_uesr->text(), QStringLiteral("ab.#$ 1"));
    // validate() takes the text and the cursor position by non-const reference, so both need
    // variables of their own.
    QString chinese = QStringLiteral("张");
    int at = 0;
    EXPECT_EQ(dialog.edt_uesr->validator()->validate(chinese, at), QValidator::Invalid);
}

TEST_P(OperatorPage, TheHintsNameOnlyTheBoxesTheApplicationShows)
{
    // The switches are the current application's own.
    const KVTest::CurrentApplication app(install.root());
    const QString appHint = QStringLiteral(
        "若您勾选了\"使用移动电子税务局(手机App)\"，将可免费使用税局手机营业厅，建议勾选。");
    const QString reminderHint = QStringLiteral(
        "若您勾选了\"接收税务机关发送的业务提醒\"，将可及时免费获取最新的税局通知，建议勾选。");
    // One setting of the two switches together with the hints it must produce.
    struct Case
    {
        const char* displayApp;       // "DisplayKTZT"
        const char* displayReminders; // "DisplayJSSJXX"
        QString firstHint;
        QString secondHint;
    };
    // The hints move up: with only the reminders shown, their hint stands in the first label and
    // the second stays empty, so no gap is left above it.
    for (const Case& row : {Case{"1", "1", appHint, reminderHint}, Case{"1", "0", appHint, {}},
                            Case{"0", "1", reminderHint, {}}}) {
        SCOPED_TRACE(std::string("DisplayKTZT ") + row.displayApp + ", DisplayJSSJXX " +
                     row.displayReminders);
        // Both switches are written in every pass, because the values of the pass before stay in
        // the settings. The third pass, for example, has to turn "DisplayKTZT" from "1" back to
        // "0".
        for (const auto& [key, value] : {std::pair{"DisplayKTZT", row.displayApp},
                                         std::pair{"DisplayJSSJXX", row.displayReminders}})
            ASSERT_TRUE(
                app.set(QStringLiteral("individuation"), QLatin1String(key), QLatin1String(value)));
        Tfrm_OperatorAddNew dialog(Tfrm_OperatorAddNew::Mode::Add, TOperatorInfo());
        dialog.show();
        EXPECT_EQ(dialog.chk_ktzt->isVisible(), *row.displayApp == '1');
        EXPECT_EQ(dialog.chk_jstx->isVisible(), *row.displayReminders == '1');
        EXPECT_EQ(dialog.lbl_passhint1->text(), row.firstHint);
        EXPECT_EQ(dialog.lbl_passhint2->text(), row.secondHint);
    }
}

// Clicks a check box's mark through its window: a box stretched over its row takes no click on
// the empty rest of it.
void clickMarkThroughWindow(QCheckBox* box)
{
    // The style needs the box's present size and state to tell where it draws the mark.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The click is sent to the window, so the centre of the mark is converted from the box's
    // coordinates to the window's.
    QTest::mouseClick(box->window()->windowHandle(), Qt::LeftButton, {},
                      box->mapTo(box->window(), mark.center()));
}

// The edit dialog ticks each application box by what the operator was saved with, the one
// application apart from the other.
TEST_P(OperatorPage, TheEditDialogTicksTheApplicationsTheOperatorWasSavedWith)
{
    const KVTest::CurrentApplication app(install.root());
    for (const char* key : {"DisplayKTZT", "DisplayJSSJXX"})
        ASSERT_TRUE(
            app.set(QStringLiteral("individuation"), QLatin1String(key), QStringLiteral("1")));
    Tfrm_Operator page;
    page.resize(900, 500);
    page.show();
    // Opens the edit dialog for ZhangSan and runs `work` on it. Holding `work` by reference is
    // sound because trigger() does not return before the dialog has closed.
    const auto edit = [&page](const std::function<void(Tfrm_OperatorAddNew&)>& work) {
        selectRow(page, QStringLiteral("ZhangSan"));
        onNextDialog(page, [&work](QWidget* widget) {
            auto* dialog = qobject_cast<Tfrm_OperatorAddNew*>(widget);
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
        });
        page.actEditOperator->trigger();
    };
    // Each pass starts from what the pass before saved. Going from {true, false} to {false, true}
    // flips both boxes at once, which would show if one were stored in place of the other.
    const struct
    {
        bool mobileApp;
        bool reminders;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        edit([&c](Tfrm_OperatorAddNew& dialog) {
            // A click toggles a box, so only a box that differs from the wanted state is clicked.
            for (QCheckBox* box : {dialog.chk_ktzt, dialog.chk_jstx})
                if (box->isChecked() != (box == dialog.chk_ktzt ? c.mobileApp : c.reminders))
                    clickMarkThroughWindow(box);
            KVTest::clickThroughWindow(dialog.btnConfirm);
        });
        // Starts with the opposite of the expected values, so the checks fail if the second dialog
        // never opens and nothing is read.
        bool mobileApp = !c.mobileApp;
        bool reminders = !c.reminders;
        edit([&](Tfrm_OperatorAddNew& dialog) {
            mobileApp = dialog.chk_ktzt->isChecked();
            reminders = dialog.chk_jstx->isChecked();
            // The second dialog only reads; leaving it by reject() keeps it from saving again.
            dialog.reject();
        });
        EXPECT_EQ(mobileApp, c.mobileApp) << c.mobileApp << c.reminders;
        EXPECT_EQ(reminders, c.reminders) << c.mobileApp << c.reminders;
    }
}

TEST_P(OperatorPage, AddRefusesPasswordsThePasswordRuleRefusesTheEmptyOneFirst)
{
    Tfrm_OperatorAddNew dialog(Tfrm_OperatorAddNew::Mode::Add, TOperatorInfo());
    dialog.show();
    dialog.edt_uesr->setText(QStringLiteral("zhao"));
    dialog.edt_xm->setText(QStringLiteral("赵"));
    // Empty, too short, and digits only. Both boxes get the same text each time, so the refusal
    // cannot come from differing passwords.
    for (const QString& password : {QString(), QStringLiteral("Ab1"), QStringLiteral("12345678")}) {
        SCOPED_TRACE(password.toStdString());
        // Filled again in each pass, since a refusal empties the password box.
        dialog.edt_pwd->setText(password);
        dialog.edt_pwd2->setText(password);
        QTest::mouseClick(dialog.btnConfirm, Qt::LeftButton);
        ASSERT_FALSE(boxes.requests().empty());
        EXPECT_EQ(texts(boxes).last(), QStringLiteral("密码强度校验不通过，请检查！"));
        EXPECT_TRUE(dialog.edt_pwd->text().isEmpty());
        EXPECT_TRUE(dialog.isVisible());
        // The refusal has to come before anything is stored, so no account "zhao" may be active
        // afterwards.
        EXPECT_FALSE(TOperatorMgr().IsAccountActive(QStringLiteral("zhao")));
    }
}

TEST_P(OperatorPage, OperatorsBelowAdministratorCannotManageOthers)
{
    logInAs(QStringLiteral("ZhangSan"), QStringLiteral("BUSINESS"));
    Tfrm_Operator page;
    page.show();
    selectRow(page, QStringLiteral("lisi"));
    EXPECT_FALSE(page.actEditOperator->isEnabled());
    EXPECT_FALSE(page.actDelOperator->isEnabled());
    // The same right is checked below the page: TGuardedOperatorMgr refuses the delete itself, so
    // a caller that does not go through the disabled buttons is stopped too.
    TOperatorMgr store;
    QString reply;
    EXPECT_FALSE(
        TGuardedOperatorMgr(store).DeleteOperator(QStringLiteral("lisi"), QString(), reply));
    EXPECT_EQ(roleOf(QStringLiteral("lisi")), QStringLiteral("AUDITOR"));
}

// The role stored for an operator decides, not the one the changed record claims: a system
// administrator cannot make the super administrator a clerk by sending the clerk's role.
TEST_P(OperatorPage, AnUpdateIsJudgedByTheStoredRole)
{
    install.addOperator(QStringLiteral("sys"), QStringLiteral("sys12345"), false, kMain,
                        QStringLiteral("SYSTEM"));
    logInAs(QStringLiteral("sys"), QStringLiteral("SYSTEM"));
    TOperatorMgr store;
    const struct
    {
        const char* code;
        bool allowed;
        const char* roleAfter;
    } cases[] = {{"admin", false, "0"}, {"lisi", true, "BUSINESS"}};
    // For "admin" the stored "0" outranks the caller's SYSTEM, so the update is refused although
    // the record claims BUSINESS. For "lisi" the stored role is AUDITOR and the same change goes
    // through.
    for (const auto& c : cases) {
        TOperatorInfo rec;
        ASSERT_TRUE(LoadOperatorInfo(store, QLatin1String(c.code), rec));
        rec.JS_DM = QStringLiteral("BUSINESS");
        QString reply;
        EXPECT_EQ(TGuardedOperatorMgr(store).UpdateOperator(rec, rec.PWD, reply, false), c.allowed)
            << c.code << " " << reply.toStdString();
        EXPECT_EQ(roleOf(QLatin1String(c.code)), QLatin1String(c.roleAfter)) << c.code;
    }
}

// Edition "50" offers no add and no delete, nor the role and assignment actions.
using AccountingFirmPage = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(AccountingFirm, AccountingFirmPage, ::testing::Values("50"));

// Editing has to stay available here, which shows that the page hides chosen actions and not the
// whole set.
TEST_P(AccountingFirmPage, HidesAddAndDelete)
{
    Tfrm_Operator page;
    page.show();
    EXPECT_FALSE(page.actAddOperator->isVisible());
    EXPECT_FALSE(page.actDelOperator->isVisible());
    EXPECT_FALSE(page.actPrivAssign->isVisible());
    EXPECT_TRUE(page.actEditOperator->isVisible());
}

// A tax agent's posts are those of the agency the company value object holds.
using TaxAgentDialog = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(TaxAgent, TaxAgentDialog, ::testing::Values("100"));

TEST_P(TaxAgentDialog, OffersTheAgencysPosts)
{
    QString agent = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), QStringLiteral("AG1"));
    agent = SetFuncParamsValue(agent, QStringLiteral("qymc"), QStringLiteral("甲代理"));
    ASSERT_EQ(install.accounts().AddAgent(agent), 0);
    // AddAgent writes the new agency's id back into the text it was given, which is why `agent` is
    // a variable and is read again after the call.
    const QString agencyId = GetFuncParamsValue(agent, QStringLiteral("QyID"));
    ASSERT_FALSE(agencyId.isEmpty());
    // The agency has to be published before the dialog is made, because the dialog takes its posts
    // from there.
    ASSERT_NE(PublishAgencyManager(QStringLiteral("DLJGXX"), agencyId), nullptr);
    // Two posts are stored, one of this agency and one of the owner "99". The second must not
    // appear in the box.
    for (const auto& [id, owner, name] :
         {std::tuple{"P1", agencyId, QStringLiteral("代理岗位")},
          std::tuple{"P2", QStringLiteral("99"), QStringLiteral("别家岗位")}}) {
        QString post = SetFuncParamsValue(QString(), QStringLiteral("PostID"), QLatin1String(id));
        post = SetFuncParamsValue(post, QStringLiteral("QyID"), owner);
        post = SetFuncParamsValue(post, QStringLiteral("PostName"), name);
        ASSERT_EQ(install.accounts().AddPost(post), 0);
    }
    Tfrm_OperatorAddNew dialog(Tfrm_OperatorAddNew::Mode::Add, TOperatorInfo());
    dialog.show();
    QStringList posts;
    for (int i = 0; i < dialog.cbb_gw->count(); ++i)
        posts << dialog.cbb_gw->itemText(i);
    // The first entry is a prompt and not a post, so the agency's single post makes two lines.
    EXPECT_EQ(posts, (QStringList{QStringLiteral("请选择岗位"), QStringLiteral("代理岗位")}));
}

// Checks the rules on their own, without a window or a store. Each rule returns the reason for
// refusing, and an empty text means that the change is allowed.
TEST(OperatorRules, WhoMayChangeWhom)
{
    const TOperatorCaller zero{QStringLiteral("root"), QStringLiteral("0")};
    const TOperatorCaller system{QStringLiteral("sys"), QStringLiteral("SYSTEM")};
    const TOperatorCaller business{QStringLiteral("biz"), QStringLiteral("BUSINESS")};
    // Fills in just the code and the role, the two things these cases vary in the operator to be
    // changed.
    const auto stored = [](const char* code, const char* role) {
        TOperatorInfo rec;
        rec.CZY_DM = QLatin1String(code);
        rec.JS_DM = QLatin1String(role);
        return rec;
    };
    // The caller is held by reference to one of the three above, so they have to outlive the
    // table.
    struct Case
    {
        const TOperatorCaller& caller;
        TOperatorInfo target;
        const char* newRole;
        bool allowed;
    };
    // Each row reads: who asks, whom he changes as stored, the role asked for, and whether it is
    // allowed. SYSTEM may turn another's AUDITOR into BUSINESS but not into "0", and may not touch
    // an operator who is stored as "0".
    const Case updates[] = {
        {business, stored("biz", "BUSINESS"), "BUSINESS", true}, // own data, same role
        {business, stored("biz", "BUSINESS"), "SYSTEM", false},  // own role raised
        {system, stored("sys", "SYSTEM"), "0", false},           // own role raised
        {business, stored("other", "AUDITOR"), "AUDITOR", false},
        {system, stored("other", "AUDITOR"), "BUSINESS", true},
        {system, stored("other", "AUDITOR"), "0", false},
        {system, stored("other", "0"), "0", false},
        {zero, stored("other", "SYSTEM"), "0", true},
        {zero, stored("ROOT", "0"), "SYSTEM", false}, // own role, his code in capitals
    };
    for (const Case& c : updates) {
        EXPECT_EQ(RefuseUpdate(c.caller, c.target, QLatin1String(c.newRole)).isEmpty(), c.allowed)
            << c.caller.role.toStdString() << " -> " << c.target.CZY_DM.toStdString() << " "
            << c.newRole;
    }
    // Adding follows the role to be given: BUSINESS may add nobody, SYSTEM may not hand out "0"
    // but may give a self-made role such as GW00001.
    EXPECT_FALSE(RefuseAdd(business, QStringLiteral("BUSINESS")).isEmpty());
    EXPECT_FALSE(RefuseAdd(system, QStringLiteral("0")).isEmpty());
    EXPECT_TRUE(RefuseAdd(system, QStringLiteral("GW00001")).isEmpty());
    // Deleting is stricter than updating: an operator of role "0" stays even when another "0"
    // asks, and SYSTEM cannot remove another SYSTEM, only roles below it.
    EXPECT_FALSE(RefuseDelete(zero, stored("root", "0")).isEmpty());
    EXPECT_FALSE(RefuseDelete(zero, stored("other", "0")).isEmpty());
    EXPECT_FALSE(RefuseDelete(system, stored("other", "SYSTEM")).isEmpty());
    EXPECT_TRUE(RefuseDelete(system, stored("other", "BUSINESS")).isEmpty());
}

using RoleDialog = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(Enterprise, RoleDialog, ::testing::Values("10"));

TEST_P(RoleDialog, TakesTheFirstFreeCodeAndKeepsRolesInUse)
{
    Exec(QStringLiteral("INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES('GW00001', '开票岗')"));
    // With 1 and 3 taken the new post gets 2: the first gap is filled rather than counting on from
    // the highest code. The small letters check that a code in either case counts as taken.
    Exec(QStringLiteral("INSERT INTO KV_ROLES(JS_DM, JS_MC) VALUES('gw00003', '申报岗')"));
    TfrmUserPost dialog;
    dialog.show();
    dialog.cbxPostName->setEditText(QStringLiteral("财务岗"));
    QTest::mouseClick(dialog.btnAdd, Qt::LeftButton);
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("新增岗位成功。"));
    EXPECT_EQ(Dump(QStringLiteral("SELECT JS_DM FROM KV_ROLES WHERE JS_MC=?"), {"财务岗"}),
              QStringLiteral("GW00002"));
    // "gw00002" in small letters also blocks its number, so the next free code is GW00003.
    EXPECT_EQ(NextRoleCode({{"GW00001", "a", false}, {"gw00002", "b", false}}),
              QStringLiteral("GW00003"));

    // A built-in role can be neither changed nor deleted.
    dialog.cbxPostName->setCurrentIndex(dialog.cbxPostName->findText(QStringLiteral("业务员")));
    // Qt sends activated() only when a user picks an entry, not for setCurrentIndex(), so the test
    // sends it to make the dialog follow the choice.
    dialog.cbxPostName->activated(dialog.cbxPostName->currentIndex());
    EXPECT_EQ(dialog.lblRoleTip->text(), QStringLiteral("系统内置岗位，不能修改。"));
    EXPECT_FALSE(dialog.btnDel->isEnabled());

    // Gives the post to an operator behind the dialog's back. The delete button stays enabled,
    // since the post is not built in, and the refusal comes only when it is pressed.
    Exec(QStringLiteral("UPDATE KV_CZYROLE SET JS_DM='GW00001' WHERE CZY_DM='lisi'"));
    dialog.cbxPostName->setCurrentIndex(dialog.cbxPostName->findText(QStringLiteral("开票岗")));
    dialog.cbxPostName->activated(dialog.cbxPostName->currentIndex());
    ASSERT_TRUE(dialog.btnDel->isEnabled());
    QTest::mouseClick(dialog.btnDel, Qt::LeftButton);
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("删除岗位[开票岗]失败：该岗位已分配给用户。"));
    EXPECT_EQ(Dump(QStringLiteral("SELECT JS_MC FROM KV_ROLES WHERE JS_DM='GW00001'")),
              QStringLiteral("开票岗"));
}

// The dialog opens with the keys on the post's name: a name typed at once is kept, and Tab and
// Enter on 增加 add it.
TEST_P(RoleDialog, OpensWithTheKeysOnTheName)
{
    DialogKeys::Install();
    TfrmUserPost dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Typed into the window without setting a focus first, so the letters arrive in the name box
    // only if the dialog put the focus there itself.
    for (const char key : std::string("Post1"))
        QTest::keyClick(dialog.windowHandle(), key);
    EXPECT_EQ(dialog.cbxPostName->currentText(), QStringLiteral("Post1"));
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    // Stops the test if Tab led elsewhere, because Enter would then prove nothing about the add
    // button.
    ASSERT_EQ(dialog.focusWidget(), dialog.btnAdd);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    ASSERT_FALSE(texts(boxes).isEmpty());
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("新增岗位成功。"));
    // Exactly one row: Enter must not add the post twice.
    EXPECT_EQ(Dump(QStringLiteral("SELECT COUNT(*) FROM KV_ROLES WHERE JS_MC=?"), {"Post1"}),
              QStringLiteral("1"));
}

using DepartmentDialog = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(Enterprise, DepartmentDialog, ::testing::Values("10"));

TEST_P(DepartmentDialog, AddsRenamesAndDeletesWithTheirMessages)
{
    TfrmDepartmentMgr dialog;
    dialog.show();
    // The steps share one dialog and one table, so each builds on the one before and their order
    // cannot be changed. An empty `stored` means that the table has no rows.
    const struct
    {
        const char* code;
        const char* name;
        // A pointer to a member, so that the table can name the button to press before it is
        // applied to the dialog.
        QPushButton* TfrmDepartmentMgr::*button;
        const char* message;
        const char* stored; // "code|name" rows afterwards
    } steps[] = {
        {"", "财务部", &TfrmDepartmentMgr::btnAdd, "请输入部门编码！", ""},
        {"D01", "", &TfrmDepartmentMgr::btnAdd, "请输入部门名称！", ""},
        {"D01", "财务部", &TfrmDepartmentMgr::btnAdd, "新增部门成功。", "D01|财务部"},
        {"D02", "财务部", &TfrmDepartmentMgr::btnAdd, "新增部门失败：该部门名称已存在。",
         "D01|财务部"},
        // A code typed in another case is the listed department's.
        {"d01", "会计部", &TfrmDepartmentMgr::btnEdit, "修改部门成功。", "D01|会计部"},
        {"d01", nullptr, &TfrmDepartmentMgr::btnDel, "删除部门[D01]成功。", ""},
    };
    for (const auto& step : steps) {
        // A known code brings its name into the name field.
        dialog.cbxDeprtCode->setEditText(QString::fromUtf8(step.code));
        // A null name leaves the box as the code filled it, while an empty text really empties it.
        // The delete step uses the first and the step with the missing name the second.
        if (step.name)
            dialog.edtDeprtName->setText(QString::fromUtf8(step.name));
        KVTest::clickThroughWindow(dialog.*step.button);
        EXPECT_EQ(texts(boxes).last(), QString::fromUtf8(step.message)) << step.message;
        // Compares the whole table, so a refused step that still wrote something is noticed too.
        EXPECT_EQ(Dump(QStringLiteral("SELECT BM_DM, BM_MC FROM KV_BMXX")),
                  QString::fromUtf8(step.stored))
            << step.message;
    }
}

// 新增用户 widens itself to its controls as it shows, and opens in the middle of the screen all
// the same.
TEST_P(OperatorPage, TheAddDialogOpensInTheMiddle)
{
    Tfrm_OperatorAddNew dialog(Tfrm_OperatorAddNew::Mode::Add, TOperatorInfo());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The centre of the usable screen area, without the space kept for panels. One pixel of
    // difference is allowed, since the centre of an even width has to be rounded.
    const QPoint middle = dialog.screen()->availableGeometry().center();
    EXPECT_LE(std::abs(dialog.geometry().center().x() - middle.x()), 1)
        << dialog.geometry().x() << "+" << dialog.width() << " " << middle.x();
}

// ---- Exports of the built modules library ----

// The exports through the binding other modules reach them with.
const TPrivilegeInterfaceMgr& operatorExports()
{
    // Bound on first use and kept until the program ends, so the tests share one binding.
    static const TPrivilegeInterfaceMgr binding(KVTest::modulesLibrary());
    return binding;
}

using OperatorExportsTest = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(Enterprise, OperatorExportsTest, ::testing::Values("10"));

TEST_P(OperatorExportsTest, NonAdministratorCannotRaiseHisOwnRole)
{
    // The binding holds function pointers, so the test stops here rather than call a null one.
    ASSERT_NE(operatorExports().EditOperator, nullptr);
    logInAs(QStringLiteral("ZhangSan"), QStringLiteral("BUSINESS"));
    TOperatorMgr store;
    TOperatorInfo rec;
    ASSERT_TRUE(LoadOperatorInfo(store, QStringLiteral("ZhangSan"), rec));
    // The operator crosses the library's border in the fixed form, not as the class with its Qt
    // texts.
    TOperatorInfoRecord record = ToRecord(rec);
    QObject owner;
    onNextDialog(owner, [](QWidget* widget) {
        // The controls are found by their object names, so renaming "cbb_js", "btnConfirm" or
        // "btn_cancle" in the dialog breaks this test.
        auto* combo = widget->findChild<QComboBox*>(QStringLiteral("cbb_js"));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(combo->findText(QStringLiteral("系统管理员")));
        QTest::mouseClick(widget->findChild<QPushButton*>(QStringLiteral("btnConfirm")),
                          Qt::LeftButton);
        // The refusal leaves the dialog open; the user gives up.
        QTest::mouseClick(widget->findChild<QPushButton*>(QStringLiteral("btn_cancle")),
                          Qt::LeftButton);
    });
    EXPECT_FALSE(operatorExports().EditOperator(&record));
    EXPECT_EQ(roleOf(QStringLiteral("ZhangSan")), QStringLiteral("BUSINESS"));
    EXPECT_TRUE(texts(boxes).contains(
        QStringLiteral("[70018518]修改用户信息操作失败：不能修改自己的角色。")));
}

TEST_P(OperatorExportsTest, DeleteRefusesTheLoggedInOperatorAndListsAll)
{
    ASSERT_NE(operatorExports().DelOperator, nullptr);
    install.addOperator(QStringLiteral("sys"), QStringLiteral("sys12345"), true, kMain,
                        QStringLiteral("0"));
    EXPECT_FALSE(operatorExports().DelOperator("admin"));
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("不能删除当前登录的用户！"));
    // The same caller may delete "lisi", so the refusal before was about the logged-in operator
    // and not about a missing right.
    EXPECT_TRUE(operatorExports().DelOperator("lisi"));
    EXPECT_TRUE(roleOf(QStringLiteral("lisi")).isEmpty());

    size_t count = 0;
    // Called with no buffer, the export returns false but still reports how many records there
    // are. The second call then passes a buffer of just that size.
    EXPECT_FALSE(operatorExports().GetOperatorList(nullptr, 0, &count));
    ASSERT_GE(count, 2u);
    std::vector<TOperatorInfoRecord> records(count);
    ASSERT_TRUE(operatorExports().GetOperatorList(records.data(), records.size(), &count));
    QStringList codes;
    for (const TOperatorInfoRecord& record : records) {
        codes << FromRecord(record).CZY_DM;
        // Other modules get no password digests, and which accounts are the system's.
        EXPECT_TRUE(FromRecord(record).PWD.isEmpty()) << FromRecord(record).CZY_DM.toStdString();
        // The flag must be set for "sys" alone; `codes.last()` is the code of the record in hand,
        // appended just above.
        EXPECT_EQ(int(record.ISSysUser), codes.last() == u"sys" ? 1 : 0)
            << codes.last().toStdString();
    }
    EXPECT_TRUE(codes.contains(QStringLiteral("sys")));
    EXPECT_TRUE(codes.contains(QStringLiteral("ZhangSan")));
    EXPECT_TRUE(codes.contains(QStringLiteral("admin")));
}

// ---- Own information page ----

using OperatorInfoPage = OperatorWindows;
INSTANTIATE_TEST_SUITE_P(Enterprise, OperatorInfoPage, ::testing::Values("10"));

TEST_P(OperatorInfoPage, NewPhoneAsksForACodeWhoseCountdownLastsAtMostAMinute)
{
    ASSERT_TRUE(
        KVTest::writeFile(GetAccountDBDir() + QStringLiteral("SmsGateway"), "")); // gateway up
    const QDateTime start(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);
    // Stops the clock at a chosen moment, so the countdown can be checked to the second without
    // waiting.
    KVTest::FixedClockScope clock(start);
    Tfrm_OperatorInfo page;
    page.show();
    // The division list of thousands of lines drops down as a scrolled list, not as the style's
    // menu, which measures every line at each opening.
    QStyleOptionComboBox dropDown;
    dropDown.initFrom(page.cbxCantonCode);
    EXPECT_EQ(page.cbxCantonCode->style()->styleHint(QStyle::SH_ComboBox_Popup, &dropDown,
                                                     page.cbxCantonCode),
              0);
    // The code is asked for only while the number in the box differs from the stored one, so it
    // appears with the next line and goes away once the old number is back.
    EXPECT_FALSE(page.VerificationShown());
    page.edt_Phone->setText(QStringLiteral("13912345678"));
    EXPECT_TRUE(page.VerificationShown());
    // The account service offers 300 seconds; the button waits 60.
    QTest::mouseClick(page.btn_verifyphone, Qt::LeftButton);
    EXPECT_EQ(page.btn_verifyphone->text(), QStringLiteral("剩余60秒"));
    EXPECT_FALSE(page.btn_verifyphone->isEnabled());
    // 59 seconds after the request, 60 - 59 leaves 1. The timer's handler is called by hand
    // because no real time passes here.
    clock.set(start.addSecs(59));
    page.tmr1Timer();
    EXPECT_EQ(page.btn_verifyphone->text(), QStringLiteral("剩余1秒"));
    // At 60 seconds nothing is left: the button gets its first text back and can be pressed again,
    // although the service's 300 seconds are not over.
    clock.set(start.addSecs(60));
    page.tmr1Timer();
    EXPECT_EQ(page.btn_verifyphone->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(page.btn_verifyphone->isEnabled());

    // Without the code the save stops; back to the stored number nothing is asked.
    QTest::mouseClick(page.tbtnSave, Qt::LeftButton);
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("请输入6位验证码！"));
    // The stored number comes from the page's own record, which typing into the box has not
    // changed.
    page.edt_Phone->setText(page.Record().DHHM);
    EXPECT_FALSE(page.VerificationShown());
    page.edtBsyBGDZ->setText(QStringLiteral("北京市"));
    QTest::mouseClick(page.tbtnSave, Qt::LeftButton);
    EXPECT_EQ(texts(boxes).last(), QStringLiteral("个人基础信息设置成功！"));
    TOperatorMgr store;
    TOperatorInfo rec;
    ASSERT_TRUE(LoadOperatorInfo(store, QStringLiteral("admin"), rec));
    EXPECT_EQ(rec.ZZ, QStringLiteral("北京市"));
    // Saving one's own information must leave the role as it was.
    EXPECT_EQ(roleOf(QStringLiteral("admin")), QStringLiteral("0"));
}

// ---- Picture ----

TEST_P(OperatorPage, PageLooksRight)
{
    Tfrm_Operator page;
    page.resize(900, 400);
    page.show();
    // The buttons of the actions the page hides are gone as soon as it shows, not greyed until
    // a later layout pass.
    for (QAction* hidden : {page.actSettingDeprt, page.ToolButton4})
        EXPECT_FALSE(page.ModuleToolbar->widgetForAction(hidden)->isVisible());
    // Opens the find panel and marks a row so that the picture shows both.
    page.tbtQuery->setChecked(true);
    selectRow(page, QStringLiteral("ZhangSan"));
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(KVTest::outputFolder());
    EXPECT_TRUE(page.grab().save(KVTest::outputFolder() + QStringLiteral("/operator_mgr.png")));
}

} // namespace
