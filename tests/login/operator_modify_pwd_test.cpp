// The own-password window against the account library: the old password is proven before any
// change, the new one must be strong, and a change tells the portal and the settings centre.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"
#include "LoginTestSupport.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "login/f_ModifyPwdDialog.h"
#include "login/f_OperatorModifyPwd.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using KVTest::EditionInstallation;

namespace {

constexpr UINT kCopyData = 0x004A;

class OwnPasswordWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install.addOperator(QStringLiteral("zhang"), QStringLiteral("zhang123"), false);
        install.logIn(QStringLiteral("zhang"), QStringLiteral("zhang123"));
        mainFrame = KVWin::registerWindow(
            &owner, QLatin1String(KVRuntime::MainFrameClassName), QString(),
            [this](UINT message, WPARAM, LPARAM lParam) {
                // Pages also report their end; only the
                // password-change notices count here.
                if (message == kCopyData &&
                    reinterpret_cast<COPYDATASTRUCT*>(lParam)->dwData != KVMsg::PageDestroyed)
                    copyData << reinterpret_cast<COPYDATASTRUCT*>(lParam)->dwData;
                return LRESULT(0);
            });
        KVRuntime::SetMainFrameHandle(mainFrame);
        settingsCentre = KVWin::registerWindow(&owner, QStringLiteral("Tfrm_ConfigCenter"),
                                               QString(), [this](UINT message, WPARAM, LPARAM) {
                                                   centreMessages << message;
                                                   return LRESULT(0);
                                               });
    }
    void TearDown() override { KVRuntime::SetMainFrameHandle(0); }

    // Types the three boxes into a fresh window and presses OK.
    void save(const QString& oldPwd, const QString& newPwd, const QString& again)
    {
        Tfrm_OperatorModifyPwdInner form;
        form.setConfigCenterHandle(settingsCentre);
        form.show();
        form.edtOldPwd->setText(oldPwd);
        form.edtNewPwd->setText(newPwd);
        form.edtReNewPwd->setText(again);
        QTest::mouseClick(form.btnBtnConfirm, Qt::LeftButton);
    }

    int checkUser(const QString& password)
    {
        QString answer;
        return install.accounts().CheckUser(QStringLiteral("zhang"), GetMD5Str(password), answer);
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
    QObject owner;
    HWND mainFrame = 0;
    HWND settingsCentre = 0;
    QList<quintptr> copyData;
    QList<UINT> centreMessages;
};

// As a page of the main window the form shows its boxes and buttons below its tool bar.
TEST_F(OwnPasswordWindow, PageShowsItsBoxesAndButtons)
{
    QWidget host;
    host.resize(900, 600);
    auto* form = new Tfrm_OperatorModifyPwdInner(&host);
    form->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (QWidget* control : std::initializer_list<QWidget*>{form->edtOldPwd, form->edtNewPwd,
                                                            form->edtReNewPwd, form->btnBtnConfirm})
        EXPECT_TRUE(control->isVisible() && control->width() > 40 && control->height() > 15)
            << control->objectName().toStdString() << " " << control->geometry().width() << "x"
            << control->geometry().height();
    // Each caption stands left of what it names, on its row.
    const auto caption = [form](const char* text) -> QLabel* {
        for (QLabel* label : form->tbPwd->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(text))
                return label;
        return nullptr;
    };
    EXPECT_EQ(form->lblUserID->text(), QStringLiteral("zhang"));
    const std::pair<const char*, QWidget*> rows[] = {{"用户代码：", form->lblUserID},
                                                     {"姓名：", form->lblUserName},
                                                     {"请输入原密码：", form->edtOldPwd},
                                                     {"请输入新密码：", form->edtNewPwd},
                                                     {"请再次输入密码：", form->edtReNewPwd}};
    for (const auto& [text, named] : rows) {
        const QLabel* label = caption(text);
        ASSERT_NE(label, nullptr) << text;
        const QRect place = label->geometry();
        EXPECT_LT(place.right(), named->geometry().left()) << text;
        EXPECT_TRUE(named->geometry().contains(named->geometry().left(), place.center().y()))
            << text;
    }
    // Each password box has its length note on its row, right of it.
    int notes = 0;
    for (const QLabel* label : form->tbPwd->findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("(0-20个字符)"))
            continue;
        ++notes;
        EXPECT_TRUE(form->edtOldPwd->geometry().right() < label->geometry().left());
    }
    EXPECT_EQ(notes, 3);
    EXPECT_TRUE(host.grab().save(KVTest::outputFolder() + QStringLiteral("own_password_page.png")));
}

// The page as the main window shows it: the three boxes typed and Enter save, as 确定 does.
TEST_F(OwnPasswordWindow, EnterInABoxOfThePageSaves)
{
    QWidget host;
    host.resize(900, 600);
    auto* form = new Tfrm_OperatorModifyPwdInner(&host);
    form->setConfigCenterHandle(settingsCentre);
    form->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    for (const auto& [box, typed] : {std::pair{form->edtOldPwd, "zhang123"},
                                     {form->edtNewPwd, "NewPass99"},
                                     {form->edtReNewPwd, "NewPass99"}}) {
        box->setFocus();
        for (const char key : std::string(typed))
            QTest::keyClick(host.windowHandle(), key);
    }
    QTest::keyClick(host.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, ModuleGetMsg("104030", QString()));
    EXPECT_EQ(checkUser(QStringLiteral("NewPass99")), 0);
}

TEST_F(OwnPasswordWindow, RefusalsChangeNothing)
{
    const QString weak = QStringLiteral("密码强度校验不通过，请检查！");
    const struct
    {
        const char* oldPwd;
        const char* newPwd;
        const char* again;
        QString message;
    } cases[] = {
        {"zhang124", "NewPass99", "NewPass99", ModuleGetMsg("104028", QString())},
        {"zhang123", "NewPass99", "newpass99", ModuleGetMsg("104029", QString())},
        {"zhang123", "abcdefgh", "abcdefgh", weak},
        {"zhang123", "Ab1!xyz", "Ab1!xyz", weak},
        // An empty box is named as empty, the old password before the others.
        {"", "NewPass99", "NewPass99", QStringLiteral("请输入原密码！")},
        {"", "", "", QStringLiteral("请输入原密码！")},
        {"zhang123", "", "", QStringLiteral("请输入新密码！")},
        {"zhang123", "NewPass99", "", QStringLiteral("请再次输入密码！")},
    };
    for (const auto& c : cases) {
        save(QLatin1String(c.oldPwd), QLatin1String(c.newPwd), QLatin1String(c.again));
        ASSERT_FALSE(boxes.requests().empty());
        EXPECT_EQ(boxes.requests().back().text, c.message) << c.newPwd;
    }
    EXPECT_EQ(boxes.requests().size(), std::size(cases));
    EXPECT_EQ(checkUser(QStringLiteral("zhang123")), 0);
    EXPECT_TRUE(copyData.isEmpty());
    EXPECT_TRUE(centreMessages.isEmpty());
}

TEST_F(OwnPasswordWindow, WrongOldPasswordIsRefusedBeforeAnyChangeCall)
{
    // The session holds a stale digest: the account library still knows the old password,
    // but the window compares with what the login proved and asks nothing of the library.
    KVRuntime::SetLoginPasswordDigest(GetMD5Str(QStringLiteral("other123")));
    save(QStringLiteral("zhang123"), QStringLiteral("NewPass99"), QStringLiteral("NewPass99"));
    EXPECT_EQ(boxes.requests().back().text, ModuleGetMsg("104028", QString()));
    EXPECT_EQ(checkUser(QStringLiteral("zhang123")), 0);
    EXPECT_NE(checkUser(QStringLiteral("NewPass99")), 0);
}

TEST_F(OwnPasswordWindow, SuccessTellsPortalAndSettingsCentre)
{
    save(QStringLiteral("zhang123"), QStringLiteral("NewPass99"), QStringLiteral("NewPass99"));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, ModuleGetMsg("104030", QString()));
    EXPECT_EQ(checkUser(QStringLiteral("NewPass99")), 0);
    EXPECT_NE(checkUser(QStringLiteral("zhang123")), 0);
    EXPECT_EQ(KVRuntime::LoginPasswordDigest(), GetMD5Str(QStringLiteral("NewPass99")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !copyData.isEmpty() && !centreMessages.isEmpty(); }));
    EXPECT_EQ(copyData, QList<quintptr>{1364});
    EXPECT_EQ(centreMessages, QList<UINT>{Tfrm_OperatorModifyPwdInner::SettingsCentreClose});
}

TEST(OwnPasswordFrame, EmbeddedExportReplacesTheCallersText)
{
    const QString params = OperatorModifyPwdFrameParams();
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("width")), "436");
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("height")), "324");
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("canResize")), "0");
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("caption")), QStringLiteral("修改密码"));
}

} // namespace

namespace {

// The forced change typed as a person does, into the dialog's window: an empty old password is
// told as empty, the keys go back to it, and Enter in a box saves.
TEST_F(OwnPasswordWindow, ForcedChangeTellsAnEmptyBoxAsEmpty)
{
    Tfrm_ModifyPwd dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.focusWidget(), dialog.edtOldPwd);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    for (const char key : std::string("Strong#99"))
        QTest::keyClick(dialog.windowHandle(), key);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("请输入原密码！"));
    EXPECT_NE(boxes.requests().back().text, ModuleGetMsg("104028", QString()));
    EXPECT_EQ(dialog.focusWidget(), dialog.edtOldPwd);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(checkUser(QStringLiteral("zhang123")), 0);
}

TEST_F(OwnPasswordWindow, ForcedChangeDialogClosesOnlyOnAStrongNewPassword)
{
    Tfrm_ModifyPwd dialog;
    dialog.show();
    dialog.edtOldPwd->setText(QStringLiteral("zhang123"));
    dialog.edtNewPwd->setText(QStringLiteral("abcdefgh"));
    dialog.edtReNewPwd->setText(QStringLiteral("abcdefgh"));
    dialog.sBtnSaveClick();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.edtNewPwd->text().isEmpty());
    EXPECT_EQ(checkUser(QStringLiteral("zhang123")), 0);

    dialog.edtNewPwd->setText(QStringLiteral("Strong#99"));
    dialog.edtReNewPwd->setText(QStringLiteral("Strong#99"));
    dialog.sBtnSaveClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(checkUser(QStringLiteral("Strong#99")), 0);
    EXPECT_EQ(boxes.requests().back().text, ModuleGetMsg("104030", QString()));
}

} // namespace

namespace {

// The forced password change as the login makes it: from its factory, modal. The dialog is laid
// out by its layouts: every box and the explanation fit inside, the boxes take the width, and
// "确定" is a push button of its own size in the bottom bar, not a word on a coloured strip.
TEST_F(OwnPasswordWindow, ForcedChangeDialogIsLaidOutWithAButton)
{
    SetModifyPwdDialogFactory(ModifyPwdDialogFactory());
    std::unique_ptr<IModifyPwdDialog> dialog = NewModifyPwdDialog();
    ASSERT_NE(dialog, nullptr);
    bool looked = false;
    QObject owner;
    QTimer::singleShot(0, &owner, [&looked] {
        auto* form = qobject_cast<Tfrm_ModifyPwd*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        looked = true;
        const QRect inside = form->rect();
        for (QWidget* box :
             {static_cast<QWidget*>(form->edtOldPwd), static_cast<QWidget*>(form->edtNewPwd),
              static_cast<QWidget*>(form->edtReNewPwd)}) {
            const QRect place(box->mapTo(form, QPoint(0, 0)), box->size());
            EXPECT_TRUE(inside.contains(place)) << box->objectName().toStdString();
            EXPECT_GE(box->width(), 200) << box->objectName().toStdString();
            EXPECT_GE(box->height(), box->sizeHint().height()) << box->objectName().toStdString();
        }
        auto* rules = form->findChild<QLabel*>(QStringLiteral("lblRules"));
        ASSERT_NE(rules, nullptr);
        EXPECT_GE(rules->height(), rules->heightForWidth(rules->width()));
        EXPECT_TRUE(inside.contains(QRect(rules->mapTo(form, QPoint(0, 0)), rules->size())));
        QPushButton* ok = form->sBtnSave;
        EXPECT_GE(ok->width(), 70);
        EXPECT_GE(ok->height(), 28);
        EXPECT_LT(ok->width(), form->width() / 2);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_TRUE(form->grab().save(KVTest::outputFolder() +
                                      QStringLiteral("forced_password_change.png")));
        form->reject();
    });
    EXPECT_FALSE(dialog->ExecModifyPwd());
    EXPECT_TRUE(looked);
    SetModifyPwdDialogFactory({});
}

} // namespace
