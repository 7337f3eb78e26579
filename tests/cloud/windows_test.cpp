// The cloud windows' rich texts and the enable window: its modes, the checks of its input and
// pictures of it for a look.
#include "KVTestSupport.h"
#include "cloud/CloudSvrConfigDialog.h"
#include "cloud/RtfSubset.h"
#include "uikit/f_MainFrameMsg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

namespace windows_test {

using namespace Cloud;

namespace {

TEST(CloudRtf, ColoursSizesStylesBreaksAndGbkBytesBecomeHtml)
{
    // RTF sizes are half points, so \fs22 must come out as 11pt and \fs24 as 12pt. The colour
    // numbers count from 1 after the empty first entry: \cf1 is 100,100,100, hex 64 each, hence
    // #646464, and \cf2 is 226,34,33, hence #e22221.
    const QString html = RtfToHtml(QStringLiteral(
        "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset134 \\'ce\\'a2\\'c8\\'ed;}} "
        "{\\colortbl ;\\red100\\green100\\blue100;\\red226\\green34\\blue33;}\\pard\\f0 "
        "\\cf1\\fs22 a<b\\par \\cf2\\b\\i\\fs24 \\'d6\\'d0\\cf1\\b0\\i0\\fs22 end\\u8364?"
        "\\cf0 plain}"));
    // The escaped bytes in the font table spell 微软 in GBK, so finding that word means the table's
    // content leaked into the visible text.
    EXPECT_FALSE(html.contains(QStringLiteral("微软"))) << html.toStdString();
    EXPECT_TRUE(html.contains(
        QStringLiteral("<span style=\"font-size:11pt;color:#646464;\">a&lt;b</span><br>")))
        << html.toStdString();
    // \'d6\'d0 is one character in two GBK bytes; both must be collected before decoding, or 中
    // would come out broken.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<span "
        "style=\"font-size:12pt;color:#e22221;font-weight:bold;font-style:italic;\">中</span>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("end€</span>"))) << html.toStdString();
    // The table's first entry, before its first ";", is the reader's own colour.
    EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"font-size:11pt;\">plain</span>")))
        << html.toStdString();
}

TEST(CloudRtf, TheRestoreRangeNamesYearsAndMonths)
{
    // A four-digit start is a year alone, a six-digit end is split into year and month: 201603
    // reads 2016年03月, with the month's leading zero kept.
    const QString range =
        RtfToHtml(RestoreRangeRtf(QStringLiteral("2015"), QStringLiteral("201603")));
    EXPECT_TRUE(range.contains(QStringLiteral("2015年"))) << range.toStdString();
    EXPECT_TRUE(range.contains(QStringLiteral("2016年03月")));
    EXPECT_TRUE(range.contains(QStringLiteral("至 ")));
    // Equal ends name a single period, so the joining word 至 must not appear.
    const QString single =
        RtfToHtml(RestoreRangeRtf(QStringLiteral("201603"), QStringLiteral("201603")));
    EXPECT_FALSE(single.contains(QStringLiteral("至")));
}

// Runs the dialog, types with `fill` and presses the enter button once it shows.
int RunEnableWindow(CloudSvrConfigDialog& dialog, const std::function<void()>& fill)
{
    // exec blocks, so the work is queued first: the zero timer fires once the dialog's own event
    // loop runs. Capturing by reference works because fill and dialog outlive exec.
    QTimer::singleShot(0, &dialog, [&] {
        fill();
        dialog.findChild<QPushButton*>("btnEnter")->click();
        // A refused input leaves the window open, and exec would not return. Ending it with -1,
        // which is neither Accepted (1) nor Rejected (0), lets the caller tell a refusal from a
        // real close.
        if (dialog.isVisible())
            dialog.done(-1);
    });
    return dialog.exec();
}

// The password and mobile typed as a person does and Enter: the window opens the service as its
// enter button does.
TEST(CloudEnableWindow, EnterInAFieldPressesTheEnterButton)
{
    KVTest::MessageBoxRecorder boxes;
    CloudSvrConfigDialog dialog(QStringLiteral("测试企业"));
    dialog.setMode(CloudSvrConfigDialog::ExistingUser);
    QTimer::singleShot(0, &dialog, [&dialog] {
        // findChildren lists the fields in child order, and the indexes rest on it: 1 is the
        // password, 2 the mobile.
        const auto edits = dialog.findChildren<QLineEdit*>();
        for (const auto& [edit, typed] :
             {std::pair{edits.at(1), "pw"}, {edits.at(2), "13900000000"}}) {
            // The keys go to the window, not to the field, so Qt hands them to whichever widget
            // has the focus; without setFocus they could land elsewhere.
            edit->setFocus();
            for (const char key : std::string(typed))
                QTest::keyClick(dialog.windowHandle(), key);
        }
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        if (dialog.isVisible())
            dialog.done(-1);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.mobile(), QStringLiteral("13900000000"));
    EXPECT_TRUE(boxes.requests().empty());
}

TEST(CloudEnableWindow, ChecksAgreementPasswordAndMobileBeforeOk)
{
    // Each refused row breaks one rule and keeps the others, so the text shows which check fired.
    // The two wrong mobiles both start with 2; the second has the full 11 digits, so length alone
    // is not enough. In the last row the blanks around the mobile are cut off, while a blank in
    // the password is refused.
    const struct
    {
        bool agreed;
        const char* password;
        const char* mobile;
        const char* problem; // empty: accepted
    } rows[] = {
        {false, "pw", "13900000000", "请同意《数据服务协议》"},
        {true, "p w", "13900000000", "密码不能包空格，请重新设置！"},
        {true, "", "13900000000", "请设置云备份密码！"},
        {true, "pw", "", "手机号码不能为空！"},
        {true, "pw", "2390000000", "手机号码不正确，请重新输入！"},
        {true, "pw", "23900000000", "手机号码不正确，请重新输入！"},
        {true, "pw", " 13900000000 ", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.problem);
        KVTest::MessageBoxRecorder boxes;
        CloudSvrConfigDialog dialog(QStringLiteral("测试企业"));
        dialog.setMode(CloudSvrConfigDialog::ExistingUser);
        const int result = RunEnableWindow(dialog, [&] {
            dialog.findChild<QCheckBox*>()->setChecked(row.agreed);
            const auto edits = dialog.findChildren<QLineEdit*>();
            edits.at(1)->setText(QString::fromUtf8(row.password));
            edits.at(2)->setText(QString::fromUtf8(row.mobile));
        });
        const QString problem = QString::fromUtf8(row.problem);
        if (problem.isEmpty()) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_TRUE(dialog.okPressed());
            EXPECT_EQ(dialog.mobile(), QStringLiteral("13900000000"));
            EXPECT_EQ(dialog.account(), QStringLiteral("001"));
            EXPECT_TRUE(boxes.requests().empty());
        } else {
            EXPECT_EQ(result, -1);
            ASSERT_EQ(boxes.requests().size(), 1u);
            EXPECT_EQ(boxes.requests()[0].text, problem);
        }
        // The password is never kept in a widget property.
        for (const QByteArray& name : dialog.dynamicPropertyNames())
            EXPECT_NE(dialog.property(name).toString(), QString::fromUtf8(row.password));
    }
}

TEST(CloudEnableWindow, ModesAndPictures)
{
    CloudSvrConfigDialog dialog(QStringLiteral("测试企业"));
    dialog.setMode(CloudSvrConfigDialog::NewUser);
    ShowSplashStatus(QStringLiteral("正在请求业务数据，请稍候..."));
    dialog.show();
    EXPECT_EQ(CurrentSplashStatusWindow(), nullptr) << "the window closes the waiting text";
    EXPECT_EQ(dialog.Title(), QStringLiteral("开通云备份"));
    const QList<QPushButton*> buttons{dialog.findChild<QPushButton*>("btnEnter"),
                                      dialog.findChild<QPushButton*>("btnCancel")};
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("立即开通"));
    EXPECT_EQ(buttons.at(1)->text(), QStringLiteral("暂不开通"));
    // Each field stands on its label's line, right of it, and the fields form one column.
    auto placeOf = [&dialog](const char* name) {
        // Maps to the dialog's coordinates, since a child's own position counts from its parent
        // and the widgets need not share one.
        const auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        return QRect(widget->mapTo(&dialog, QPoint()), widget->size());
    };
    const QRect account = placeOf("edtAccount");
    for (const auto& [label, field] :
         {std::pair{"lbl1", "edtAccount"}, {"lbl2", "edtPassword"}, {"lblMobile", "edtMobile"}}) {
        SCOPED_TRACE(field);
        EXPECT_LT(placeOf(label).right(), placeOf(field).left());
        EXPECT_EQ(placeOf(label).center().y(), placeOf(field).center().y());
        EXPECT_EQ(placeOf(field).left(), account.left());
        EXPECT_EQ(placeOf(field).width(), account.width());
    }
    EXPECT_EQ(placeOf("chkRemember").left(), account.left());
    EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + "/cloud_enable_new.png"));

    // The mode changes while the window is open, and the button pointers fetched earlier are used
    // again, so setMode has to relabel the existing buttons, not replace them.
    dialog.setMode(CloudSvrConfigDialog::FirstRestore);
    dialog.setRestoreRange(QStringLiteral("2015"), QStringLiteral("201603"));
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("开始恢复"));
    // isVisible is also false for children of a hidden window; this check means something because
    // the dialog is still shown.
    EXPECT_FALSE(dialog.findChildren<QLineEdit*>().at(1)->isVisible());
    EXPECT_TRUE(
        dialog.findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("2015年")));
    EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + "/cloud_enable_restore.png"));

    // "暂不恢复" answers No.
    buttons.at(1)->click();
    EXPECT_EQ(dialog.result(), 7);
    EXPECT_FALSE(dialog.okPressed());
}

} // namespace

} // namespace windows_test
