// The windows of external systems, grabbed offscreen to PNG for a look.
#include "ExternalFixtures.h"
#include "ShownText.h"

#include "core/f_DataVO.h"
#include "external/f_3rdAccountStore.h"
#include "external/f_3rdPartApp.h"
#include "external/f_3rdPartDialogs.h"
#include "external/f_ProgressBar.h"
#include "external/f_UserMgr.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace windows_test {

using namespace ExternalTest;

namespace {

// Events are processed between show() and the grab so that layout and styling have settled. Only
// the saving is checked; the picture is not compared with anything. The widget stays shown
// afterwards.
void grab(QWidget& widget, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(KVTest::outputFolder() + name + QStringLiteral(".png")));
}

// A sub-application whose users the account window manages, with a default account of each
// operator named.
void AddManagedSystem(const Installation& install, const QStringList& operators)
{
    TSubAppInfo info;
    info.code = QStringLiteral("12345678901234");
    info.name = QStringLiteral("增值税申报");
    info.path = install.root();
    // The name is relative to info.path, which is the installation's root, where the ini file is
    // written below.
    info.sysConfigFile = QStringLiteral("Sys3rd.ini");
    SubApps::RegisterSubApp(info);
    KVTest::writeFile(install.file(QStringLiteral("Sys3rd.ini")), "[thirdinfo]\nneedusermgr=1\n");
    // Each operator gets an account of the same system, for example acc-0002 for 0002. Each can be
    // a default because the accounts belong to different operators.
    for (const QString& op : operators) {
        TThirdAccount a;
        a.CZY_DM = op;
        a.XT_DM = info.code;
        a.A3RD_DM = QStringLiteral("acc-") + op;
        a.A3RD_PWD = QStringLiteral("secret");
        a.isDefault = true;
        QString error;
        ASSERT_TRUE(AccountStore::UpsertAccount(a, Taxpayer, error)) << error.toStdString();
    }
}

} // namespace

TEST(ExternalWindows, CatalogueListsVisibleDesktopSystemsInAlternatingRows)
{
    Installation install(false);
    AddSystem(QStringLiteral("D1"), QStringLiteral("增值税发票税控开票软件"),
              ConfigXml(QStringLiteral("<visittype>10</visittype>")));
    AddSystem(QStringLiteral("W1"), QStringLiteral("电子税务局"),
              ConfigXml(QStringLiteral("<visittype>20</visittype>")));
    // Registered with an empty configuration, D2 still counts as a desktop system, while W1 with
    // visittype 20 is left out. That makes two tiles out of three systems.
    AddSystem(QStringLiteral("D2"), QStringLiteral("个人所得税扣缴客户端"), QString());
    Tfrm_3rdPartApp page;
    page.resize(660, 360);
    ASSERT_EQ(page.tiles().size(), 2);
    EXPECT_EQ(page.tiles()[0]->appCode(), QStringLiteral("D1"));
    EXPECT_EQ(page.tiles()[0]->rowColour(), QColor(Qt::white));
    // The colour follows the position among the tiles shown: D2 was registered third but sits in
    // the second row.
    EXPECT_EQ(page.tiles()[1]->rowColour(), QColor(QRgb(Tfrm_3rdPartAppItem::OddRowColour)));
    // The count stands between two tags of the label's rich text, so the angle brackets make sure
    // that the whole number is 2 and not, say, 12.
    EXPECT_TRUE(page.lblAppCount->text().contains(QStringLiteral(">2<")));
    grab(page, QStringLiteral("external_catalogue"));
    // A narrower catalogue scrolls: its tiles keep their size.
    page.resize(500, 360);
    QApplication::processEvents();
    // At 603 pixels the tile is wider than the 500 of the page, so it was not squeezed to fit.
    EXPECT_EQ(page.tiles()[0]->size(), QSize(603, 70));

    SubApps::Clear3rdApps();
    page.BuildList();
    EXPECT_TRUE(page.tiles().isEmpty());
    EXPECT_TRUE(page.lblAppCount->text().contains(QStringLiteral(">0<")));
}

TEST(ExternalWindows, CatalogueTextsShowAsPlainText)
{
    TSubAppInfo info;
    info.code = info.shortCode = QStringLiteral("W1");
    info.name = QStringLiteral("<b>名</b>");
    info.desc = QStringLiteral("<img src=file:///etc/hostname>说明");
    // Declared before the tile so that it is destroyed after it. The other way round, the parent
    // would try to delete a child that lives on the stack.
    QWidget parent;
    Tfrm_3rdPartAppItem tile(0, info, &parent);
    // If the label took the name for rich text, the tags would vanish and just 名 would show; the
    // description would even make it load an image.
    EXPECT_EQ(KVTest::shownText(tile.lblAppCaption), info.name);
    EXPECT_EQ(KVTest::shownText(tile.lblAppDescription), info.desc);
}

TEST(ExternalWindows, AccountDialogsShowTheirFieldsAndRules)
{
    Installation install(false);
    T3rdPartConfig config;
    config.apppartname = QStringLiteral("电子税务局");
    // The marker #13 parts the hint into two lines, which go to lblHint1 and lblHint2.
    config.info = QStringLiteral("请填写税务局网站的登录账号#13密码区分大小写");
    config.webLoginAction.captions = {QStringLiteral("密码登录"), QStringLiteral("证书登录")};
    TThirdAccount a;
    a.CZY_DM = Operator;
    a.A3RD_DM = QStringLiteral("user1");
    a.A3RD_PWD = QStringLiteral("pw");
    a.dlfs = QStringLiteral("证书登录");

    Tfrm_PopupUser popup(1, a, false, &config);
    EXPECT_EQ(popup.Title(), QStringLiteral("请输入[电子税务局]的用户名和密码"));
    EXPECT_FALSE(popup.edtUserCode->isEnabled());
    EXPECT_EQ(popup.lblHint2->text(), QStringLiteral("密码区分大小写"));
    EXPECT_TRUE(popup.cbxLoginAction->isEnabled());
    grab(popup, QStringLiteral("external_popup_user"));
    // Only the lines the configuration gives show, with their heading over them.
    const struct
    {
        const char* info;
        bool first, second;
    } hints[] = {
        {"甲#13乙", true, true}, {"#13乙", false, true}, {"甲", true, false}, {"", false, false}};
    for (const auto& row : hints) {
        config.info = QString::fromUtf8(row.info);
        Tfrm_PopupUser shown(0, a, true, &config);
        const QList<QLabel*> labels = shown.findChildren<QLabel*>();
        const auto heading = std::find_if(labels.cbegin(), labels.cend(), [](const QLabel* l) {
            return l->text() == QStringLiteral("填写说明：");
        });
        ASSERT_NE(heading, labels.cend());
        // These windows are built but not shown, and isVisible() would be false for each label.
        // isHidden() tells whether the label itself was hidden, which is what the rule is about.
        EXPECT_EQ(!shown.lblHint1->isHidden(), row.first) << row.info;
        EXPECT_EQ(!shown.lblHint2->isHidden(), row.second) << row.info;
        EXPECT_EQ(!(*heading)->isHidden(), row.first || row.second) << row.info;
    }

    Tfrm_LoginUserAdd add;
    // A mode that is not among the captions falls back to the first one, 密码登录, instead of leaving
    // the box without a choice.
    a.dlfs = QStringLiteral("unknown");
    add.Prepare(a, true, true, &config);
    EXPECT_EQ(add.cbxLoginAction->currentText(), QStringLiteral("密码登录"));
    EXPECT_FALSE(add.edtUserCode->isEnabled());
    grab(add, QStringLiteral("external_login_user"));

    KVTest::MessageBoxRecorder boxes;
    Tfrm_LoginUserAdd blank;
    // Blanks alone count as no user code: saving is refused with a message and the dialog stays
    // open.
    blank.edtUserCode->setText(QStringLiteral("   "));
    blank.sBtnSaveClick();
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("您没有输入用户代码！"));
    EXPECT_NE(blank.result(), QDialog::Accepted);
}

// The text labels of the window that show.
QStringList shownLabels(const QWidget& window)
{
    // Goes by isVisible(), so the window must be shown before this is called; otherwise the list
    // comes back empty.
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

// Returns null after recording a failure, so callers have to test the pointer before they use it.
QPushButton* bottomButton(const Tfrm_CustomDlgNew& dialog, const QString& caption)
{
    for (QPushButton* button : dialog.pnl_bottom->findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    ADD_FAILURE() << caption.toStdString();
    return nullptr;
}

TEST(ExternalWindows, AccountQuestionCanBeCancelledAndHeadsOnlyTheHintsItHas)
{
    Installation install(false);
    KVTest::MessageBoxRecorder boxes;
    T3rdPartConfig config;
    config.apppartname = QStringLiteral("开票软件");
    TThirdAccount account;
    account.CZY_DM = Operator;
    // Cancelled as the sign-on asks: the account stays as it was.
    bool shown = false;
    QTimer cancel;
    // AskThirdPartyUser() does not return while its dialog is open. The timer fires inside the
    // dialog's event loop and plays the person, returning at once until the dialog can be seen.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Tfrm_PopupUser*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        cancel.stop();
        // Checked after the call; without it the test would also pass if the question was refused
        // without a dialog ever opening.
        shown = true;
        EXPECT_FALSE(shownLabels(*dialog).contains(QStringLiteral("填写说明：")))
            << "a heading over no hint";
        for (const QString& caption : {QStringLiteral("确定"), QStringLiteral("取消")})
            if (const QPushButton* button = bottomButton(*dialog, caption)) {
                EXPECT_GE(button->width(), 80) << caption.toStdString();
                EXPECT_GE(button->height(), 30) << caption.toStdString();
            }
        dialog->edtUserCode->setText(QStringLiteral("clerk01"));
        // The dialog has to be closed on either path. With the button missing and no reject(), the
        // modal loop would run on and the test would hang.
        if (const QPushButton* button = bottomButton(*dialog, QStringLiteral("取消")))
            KVTest::clickThroughWindow(button);
        else
            dialog->reject();
    });
    cancel.start(20);
    EXPECT_FALSE(AskThirdPartyUser(0, account, false, &config));
    EXPECT_TRUE(shown);
    // The handler typed clerk01 before cancelling, so an empty code shows that the input was not
    // copied into the account.
    EXPECT_TRUE(account.A3RD_DM.isEmpty());

    config.info = QStringLiteral("请填写开票软件的操作员#13密码区分大小写");
    Tfrm_PopupUser hinted(0, account, false, &config);
    hinted.show();
    EXPECT_TRUE(shownLabels(hinted).contains(QStringLiteral("填写说明：")));
    EXPECT_TRUE(shownLabels(hinted).contains(QStringLiteral("密码区分大小写")));
}

TEST(ExternalWindows, OtherParametersKeepPresetValuesOnly)
{
    Installation install(false);
    T3rdPartConfig config;
    // Type 7 is not among the choices of the box. The dialog shows index 0 for it, and saving
    // writes that 0 back to the configuration.
    config.SetOtherParm(0,
                        {QStringLiteral("地区"), QStringLiteral("9"), 7, QStringLiteral("杭州")});
    config.SetOtherParm(1, {QStringLiteral("类别"), QString(), 0, QStringLiteral("A")});
    Tfrm_LoginOtherParms dialog(config);
    EXPECT_EQ(dialog.cbxType[0]->currentIndex(), 0);
    grab(dialog, QStringLiteral("external_other_parms"));
    dialog.cbxType[1]->setCurrentIndex(1);
    EXPECT_FALSE(dialog.edtValue[1]->isEnabled());
    EXPECT_TRUE(dialog.edtValue[1]->text().isEmpty());
    // Saving writes into the config object passed to the constructor, which is why the results are
    // read from config and not from the dialog.
    dialog.btnSaveClick();
    EXPECT_EQ(config.GetOtherParm(1).type, 1);
    EXPECT_TRUE(config.GetOtherParm(1).value.isEmpty());
    EXPECT_EQ(config.GetOtherParm(0).type, 0);
}

TEST(ExternalWindows, AccountWindowLetsOnlyOwnersAndAdministratorsChangeRows)
{
    Installation install;
    AddManagedSystem(install, {Operator, QStringLiteral("0002")});
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"), QStringLiteral("1"));
    Tfrm_UserMgr page;
    page.resize(760, 420);
    ASSERT_EQ(page.rows().size(), 2);
    EXPECT_EQ(page.edtSysName->text(), QStringLiteral("增值税申报"));
    // With CZY_LB at 1 the operator may change the own row but not that of 0002.
    EXPECT_TRUE(page.CanChange(page.rows()[0]));
    EXPECT_FALSE(page.CanChange(page.rows()[1]));
    // The first row opens for editing as any other the operator may change.
    KVTest::MessageBoxRecorder boxes;
    page.show();
    page.vstUserList->setCurrentItem(page.vstUserList->topLevelItem(0));
    QString editing;
    int asked = 0;
    QTimer answer;
    // Answers the account dialog for both clicks below. It stops itself each time, so it has to be
    // started again before the next click; the code shown is read before reject() closes the
    // dialog.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Tfrm_PopupUser*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        ++asked;
        editing = dialog->edtUserCode->text();
        dialog->reject();
    });
    answer.start(20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    KVTest::clickThroughWindow(page.lblEdit);
    EXPECT_EQ(editing, page.rows()[0].A3RD_DM);
    // 增加 asks for a new account of the system shown.
    answer.start(20);
    KVTest::clickThroughWindow(page.lblAdd);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(editing.isEmpty());
    page.vstUserList->setCurrentItem(page.vstUserList->topLevelItem(1));
    EXPECT_FALSE(page.lblDelete->isEnabled());
    EXPECT_EQ(page.vstUserList->topLevelItem(1)->text(2), QStringLiteral("******"));
    grab(page, QStringLiteral("external_user_mgr"));
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"), QStringLiteral("0"));
    // The same page object answers differently now, so CanChange() goes by the session's current
    // CZY_LB and not by a value kept from when the page was built.
    EXPECT_TRUE(page.CanChange(page.rows()[1]));
}

// Sending or fetching the mapping without a connection says it failed and why; nothing sent is
// left behind.
TEST(ExternalWindows, AMappingExchangeWithoutAConnectionIsReportedAsFailed)
{
    Installation install;
    AddManagedSystem(install, {Operator});
    Tfrm_UserMgr page;
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QString unreachable = QStringLiteral("与服务器连接不通，请检查网络环境");
    const struct
    {
        QString button;
        QString told;
    } cases[] = {{QStringLiteral("上传"), QStringLiteral("上传失败：") + unreachable},
                 {QStringLiteral("下载"), QStringLiteral("下载失败：") + unreachable}};
    for (const auto& c : cases) {
        // The buttons are found by their caption, so a renamed button fails the ASSERT below
        // instead of being skipped.
        const QList<QToolButton*> buttons = page.findChildren<QToolButton*>();
        const auto button = std::find_if(buttons.cbegin(), buttons.cend(),
                                         [&](QToolButton* b) { return b->text() == c.button; });
        ASSERT_NE(button, buttons.cend()) << c.button.toStdString();
        KVTest::clickThroughWindow(*button);
        ASSERT_FALSE(boxes.requests().empty());
        // The last box is compared because others may come before it; a question among them is
        // answered with Yes by the recorder.
        EXPECT_EQ(boxes.requests().back().text, c.told) << c.button.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(install.file(QStringLiteral("Temp/export.xml"))));
}

// The download's progress window takes clicks while the window it belongs to is disabled.
TEST(ExternalWindows, TheProgressWindowStaysUsableOverTheWindowItBlocks)
{
    QWidget behind;
    behind.show();
    int closes = 0;
    {
        TProcBar progress(QStringLiteral("正在下载"), &behind);
        progress.SetCloseHandler([&] { ++closes; });
        progress.Start(100, 0);
        EXPECT_FALSE(behind.isEnabled());
        KVTest::clickThroughWindow(progress.Form()->btnClose);
        // One click on the close button must reach the handler exactly once. A window blocked
        // along with the one behind it would leave the count at 0.
        EXPECT_EQ(closes, 1);
    }
    EXPECT_TRUE(behind.isEnabled());
}

} // namespace windows_test
