// The cloud settings page: its two layouts, the action each button runs and what the user is
// told, the page's state from the company's remembered state, the "kv-CloudRegister" event sent
// once, and the agreement window with a local page, a page from 127.0.0.1 and none at all.
#include "CloudStoreFixture.h"
#include "KVRecordingEnvUpdate.h"
#include "KVTestSupport.h"
#include "PictureChecks.h"
#include "cloud/CloudAgreementDialog.h"
#include "cloud/CloudSetupPage.h"
#include "cloud/CloudUsageEvents.h"
#include "runtime/KVServices.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <span>

namespace setup_page_test {

using namespace Cloud;

namespace {

// Gives the texts in the order the recorder kept them. Tests compare the whole list, so a box too
// many fails as surely as a missing one.
QStringList setupBoxTexts(const KVTest::MessageBoxRecorder& boxes)
{
    QStringList texts;
    for (const auto& request : boxes.requests())
        texts << request.text;
    return texts;
}

// A settings page whose handlers record instead of act. The handler reads `succeed` and `failure`
// when it is called, so a test can change them between two clicks on the same page.
struct SetupPage
{
    QList<int> actions;
    bool succeed = true;
    QString failure;
    QList<QPair<qint64, bool>> events;
    CloudSetupPage page; // last: it sends its event into `events` when destroyed

    SetupPage()
    {
        // The numbers the buttons pass are, as the tests below expect them, 0 backup, 1 restore, 2
        // enable and 3 disable. The message is filled in on success too; it stays empty unless a
        // test sets `failure`.
        page.setActionHandler(
            [this](int action, const QString&, QString& message, const QString&, const QString&) {
                actions << action;
                message = failure;
                return succeed;
            });
        page.setOpenEvent([this](qint64 time, bool enabled) { events.append({time, enabled}); });
    }
    QPushButton* button(const char* name) { return page.findChild<QPushButton*>(name); }
    // Asks isHidden() because isVisible() is false for a child as long as the page itself is not
    // on screen. The name must be an object name on the page, since the found widget is used
    // without a null check.
    bool shown(const char* name) { return !page.findChild<QWidget*>(name)->isHidden(); }
};

// One page passes through all four combinations, so the enabled layout has to undo what the other
// one set. btnSetup is the one control that depends on both flags: it shows for true/true and
// stays hidden for true/false.
TEST(CloudSetupPage, TheLayoutsShowTheirButtonsAndSecuritySettingsNeedARegistrationNumber)
{
    SetupPage setup;
    const char* enabledOnly[] = {"btnBackup", "btnRestore", "btnCloseFun", "lblHint"};
    for (const bool enabled : {false, true})
        for (const bool djxhKnown : {false, true}) {
            setup.page.showState(enabled, djxhKnown);
            for (const char* name : enabledOnly)
                EXPECT_EQ(setup.shown(name), enabled) << name;
            EXPECT_EQ(setup.shown("pnlAgreement"), !enabled);
            EXPECT_EQ(setup.shown("btnSetEnable"), !enabled);
            EXPECT_EQ(setup.shown("btnSetup"), enabled && djxhKnown);
            EXPECT_EQ(setup.page.findChild<QTextBrowser*>("rchContent")
                          ->toPlainText()
                          .contains(QStringLiteral("您已开通云备份服务，")),
                      enabled);
        }
}

TEST(CloudSetupPage, EnablingNeedsTheAgreementAndTellsTheOutcome)
{
    // The failed rows differ only in the message the action hands back. An empty one leaves the
    // bare prefix "开通失败：", "取消" opens no box, and the connection text appears as it is, without
    // the prefix.
    const struct
    {
        bool agreed, succeed;
        const char* failure;
        const char* told; // empty: nothing
        bool enabledAfter;
    } rows[] = {
        {false, true, "", "请同意《数据服务协议》", false},
        {true, true, "", "开通成功，历史数据请使用“数据备份”功能手工备份！", true},
        {true, false, "", "开通失败：", false},
        {true, false, "取消", "", false},
        {true, false, "无法连接云服务器，开通失败。", "无法连接云服务器，开通失败。", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.told);
        // Recorder and page are new for each row, so neither texts nor actions carry over from the
        // row before.
        KVTest::MessageBoxRecorder boxes;
        SetupPage setup;
        setup.succeed = row.succeed;
        setup.failure = QString::fromUtf8(row.failure);
        setup.page.findChild<QCheckBox*>("chkAgreement")->setChecked(row.agreed);
        setup.button("btnSetEnable")->click();
        // Without the agreement the click must stop before the action handler, so not even a
        // failed attempt is recorded.
        EXPECT_EQ(setup.actions, row.agreed ? QList<int>{2} : QList<int>{});
        const QString told = QString::fromUtf8(row.told);
        EXPECT_EQ(setupBoxTexts(boxes), told.isEmpty() ? QStringList() : QStringList{told});
        EXPECT_EQ(setup.page.enabledLayout(), row.enabledAfter);
    }
}

TEST(CloudSetupPage, DisablingIsConfirmedAndBackupAndRestoreRunTheirActions)
{
    {
        // The block ends this recorder, which answers No, before the one answering Yes is made.
        KVTest::MessageBoxRecorder no(KVMessageBox::No);
        SetupPage setup;
        setup.page.showState(true, true);
        setup.button("btnCloseFun")->click();
        EXPECT_TRUE(setup.actions.isEmpty());
        EXPECT_EQ(setupBoxTexts(no), QStringList{QStringLiteral("您确定要关闭云备份功能吗？")});
    }
    KVTest::MessageBoxRecorder yes(KVMessageBox::Yes);
    SetupPage setup;
    setup.page.showState(true, true);
    setup.succeed = false;
    setup.button("btnCloseFun")->click();
    EXPECT_TRUE(setup.page.enabledLayout());
    // Takes the last text because the confirmation question was recorded first, in the same list.
    EXPECT_EQ(setupBoxTexts(yes).last(), QStringLiteral("关闭云备份失败："));
    setup.succeed = true;
    setup.button("btnCloseFun")->click();
    EXPECT_FALSE(setup.page.enabledLayout());
    // The successful disabling has just switched the layout, so the enabled one is set again
    // before its backup and restore buttons are used.
    setup.page.showState(true, true);
    setup.button("btnBackup")->click();
    setup.button("btnRestore")->click();
    // The failed and the successful disabling give 3, 3, then backup gives 0 and restore 1. The
    // refused attempt ran on another page and is not in this list.
    EXPECT_EQ(setup.actions, (QList<int>{3, 3, 0, 1}));
}

TEST(CloudSetupPage, TheOpenEventGoesOutOnceWithTheSummedAgreementTime)
{
    // Its texts are not read here; it takes the box that a successful enabling shows.
    KVTest::MessageBoxRecorder boxes;
    QList<QPair<qint64, bool>> events;
    {
        SetupPage setup;
        qint64 nextReading = 1200;
        // Stands in for the agreement window and returns how long it was read: 1200 + 100 = 1300
        // at the first link, 1400 at the second, 2700 in all.
        setup.page.setAgreementWindow([&] { return nextReading += 100; });
        auto* link = setup.page.findChild<QLabel*>("lblCloudAgreement");
        emit link->linkActivated(QStringLiteral("#"));
        emit link->linkActivated(QStringLiteral("#"));
        EXPECT_EQ(setup.page.agreementTime(), 1300 + 1400);
        // The test does not tick chkAgreement itself, yet the true in the expected event depends
        // on this click getting through.
        setup.button("btnSetEnable")->click();
        setup.page.show();
        setup.page.close();
        // Copied out because setup.events dies with the block. The handler set next appends to the
        // outer list, so a second event sent on destruction would show up as a second entry.
        events = setup.events;
        // Destroyed after the close: still one event.
        setup.page.setOpenEvent([&](qint64 time, bool enabled) { events.append({time, enabled}); });
    }
    EXPECT_EQ(events, (QList<QPair<qint64, bool>>{{2700, true}}));
}

TEST(CloudSetupPage, WithoutAnEntryTheRememberedStateOrTheSwitchDecides)
{
    CloudTest::OneEntry entries; // none valid, cloud not allowed
    entries.allowed = false;
    CloudTest::NoUser user;
    // A remembered state beats the switch: 2 keeps the page not enabled although the switch says
    // true. With nothing remembered the switch decides, and with neither the page shows the
    // failure text.
    const struct
    {
        int state;           // remembered, 0 none
        const char* switch_; // the cloud switch, "" none
        int layout;          // 1 enabled, 0 not enabled, -1 the failure text
    } rows[] = {{1, "", 1}, {2, "true", 0}, {0, "true", 1}, {0, "false", 0}, {0, "", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        KVTest::TempInstallation installation;
        const QString config = installation.file("AppComs/Main/UserConfig.ini");
        const CloudRegStateStore store(config);
        CloudCompany company;
        company.nsrsbh = QStringLiteral("91440300CLOUD01");
        company.djxh = QStringLiteral("10014403000012345678");
        if (*row.switch_) {
            // Written before the state is saved: the store works on this same path, so writing the
            // file afterwards could lose what it remembered.
            ASSERT_TRUE(KVTest::writeFile(config, QByteArray("[QuenzorCloud]\n91440300CLOUD01=") +
                                                      row.switch_ + '\n'));
        }
        if (row.state)
            store.save(company.nsrsbh, QString(), QString(), QString(), row.state);
        CloudDataAccess access(entries, user, store, [&] { return company; });
        SetupPage setup;
        // Starts in the layout opposite to the expected one, with the registration number unknown,
        // so the checks below cannot pass on what the page showed beforehand.
        setup.page.showState(row.layout != 1, false);
        InitCloudSetupPage(setup.page, access, entries, store, company, QString());
        // The page's own waiting text, closed again once the page knows its state.
        ASSERT_GE(user.splash.size(), 2);
        // Only the last two entries are compared, which leaves room for others recorded before
        // them.
        EXPECT_EQ(user.splash.mid(user.splash.size() - 2),
                  (QStringList{QStringLiteral("正在请求业务数据，请稍候..."), QString()}));
        // `user` is shared by all rows, so its entries are cleared for the next row's size check.
        user.splash.clear();
        const QString content = setup.page.findChild<QTextBrowser*>("rchContent")->toPlainText();
        EXPECT_EQ(content.startsWith(QStringLiteral("当前云服务未能生效！")), row.layout == -1);
        if (row.layout != -1) {
            EXPECT_EQ(setup.page.enabledLayout(), row.layout == 1);
            EXPECT_EQ(setup.shown("btnSetup"), row.layout == 1); // the company's djxh is known
        }
    }
}

TEST(CloudOpenEvent, EveryCloudEventReachesTheEnvironmentUpdateWithItsTitleAndFacts)
{
    auto recorder = std::make_shared<KVTest::RecordingEnvUpdate>();
    KVRuntime::Services::SetEnvUpdate(recorder);
    EXPECT_TRUE(GatherUsageEvent(QStringLiteral("kv_ColudException"),
                                 {{QStringLiteral("OptType"), QStringLiteral("获取文件摘要")},
                                  {QStringLiteral("ErrMsg"), QStringLiteral("连接错误")}}));
    // Taken out before the assertions, because a failing ASSERT returns at once and would leave
    // the recorder installed for later tests.
    KVRuntime::Services::SetEnvUpdate(nullptr);
    ASSERT_EQ(recorder->sent.size(), 1u);
    EXPECT_EQ(recorder->sent[0].event, QStringLiteral("kv_ColudException"));
    const QString request = recorder->sent[0].request;
    EXPECT_TRUE(request.contains(QStringLiteral("云备份异常")));
    const int kind =
        request.indexOf(QString::fromUtf8(R"("key":"OptType","value":"获取文件摘要")"));
    const int message = request.indexOf(QString::fromUtf8(R"("key":"ErrMsg","value":"连接错误")"));
    // indexOf gives -1 for a missing text. Once the first position is known to be at least 0, each
    // "less than" proves both that the next key is present and that it comes later.
    EXPECT_GE(kind, 0) << request.toStdString();
    EXPECT_LT(kind, message);
    EXPECT_LT(message, request.indexOf(QString::fromUtf8(R"("key":"MAC")")));
}

TEST(CloudOpenEvent, TheGatheringRecordNamesHowItWasOpenedInOrder)
{
    auto recorder = std::make_shared<KVTest::RecordingEnvUpdate>();
    KVRuntime::Services::SetEnvUpdate(recorder);
    // The first argument selects the OpenType text, false for "手工点击" and true for "自动弹出".
    // IsOpenAgreement goes with the time: 2700 gives 1, and 0 in the second call gives 0.
    SendCloudOpenEvent(false, 2700, true);
    SendCloudOpenEvent(true, 0, false);
    KVRuntime::Services::SetEnvUpdate(nullptr);
    ASSERT_EQ(recorder->sent.size(), 2u);
    EXPECT_EQ(recorder->sent[0].event, QStringLiteral("kv-CloudRegister"));
    const QString first = recorder->sent[0].request;
    EXPECT_TRUE(first.contains(QStringLiteral("云备份开通情况")));
    const auto at = [&](const QString& text, const char* pair) {
        return text.indexOf(QString::fromUtf8(pair));
    };
    const int openType = at(first, R"("key":"OpenType","value":"手工点击")");
    const int isOpen = at(first, R"("key":"IsOpenAgreement","value":"1")");
    const int time = at(first, R"("key":"OpenAgreementTime","value":"2700")");
    const int enabled = at(first, R"("key":"IsEnable","value":"1")");
    EXPECT_GE(openType, 0) << first.toStdString();
    EXPECT_LT(openType, isOpen);
    EXPECT_LT(isOpen, time);
    EXPECT_LT(time, enabled);
    // QYSBH is not among the values passed in; it has to follow the four facts about the opening.
    EXPECT_LT(enabled, at(first, R"("key":"QYSBH")"));
    const QString second = recorder->sent[1].request;
    EXPECT_GE(at(second, R"("key":"OpenType","value":"自动弹出")"), 0);
    EXPECT_GE(at(second, R"("key":"IsOpenAgreement","value":"0")"), 0);
    EXPECT_GE(at(second, R"("key":"IsEnable","value":"0")"), 0);
}

TEST(CloudAgreementWindow, WithoutAWebViewItOffersTheRefreshAndMeasuresHowLongItWasOpen)
{
    // This program has no browser library: the page cannot be shown.
    KVTest::TempInstallation installation;
    // The dialog reads this variable as its clock, so the test sets the elapsed time without
    // waiting.
    qint64 now = 5000;
    CloudAgreementDialog dialog(CloudAgreementUrl(), nullptr, [&] { return now; });
    // exec() blocks until the dialog closes, so the checks and the closing click are queued to run
    // inside its event loop.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.offline());
        // Still 0 while the window is open. After the click the clock stands at 9321, and 9321 -
        // 5000 gives the 4321 checked at the end.
        EXPECT_EQ(dialog.openTime(), 0);
        EXPECT_EQ(dialog.Title(), QStringLiteral("数据服务协议"));
        now += 4321;
        dialog.findChild<QPushButton*>("btnCancel")->click();
    });
    dialog.exec();
    EXPECT_EQ(dialog.openTime(), 4321);
}

TEST(CloudSetupPage, PicturesOfBothLayouts)
{
    SetupPage setup;
    // At least 560 by 420, and larger in whichever direction the page's own size hint asks for
    // more.
    setup.page.resize(setup.page.sizeHint().expandedTo(QSize(560, 420)));
    for (const bool enabled : {false, true}) {
        setup.page.showState(enabled, true);
        const QImage picture = setup.page.grab().toImage();
        // Saved before the checks, so the picture is there to look at when one of them fails.
        picture.save(KVTest::outputFolder() +
                     (enabled ? "/cloud_setup_enabled.png" : "/cloud_setup_not_enabled.png"));
        EXPECT_EQ(KVTest::whyControlsNotInPicture(setup.page, picture), QString()) << enabled;
        // The layout's own buttons are among what the picture shows.
        const char* shownButtons[] = {"btnSetEnable"};
        const char* enabledButtons[] = {"btnBackup", "btnRestore", "btnCloseFun", "btnSetup"};
        // The two arrays have different lengths, so both become spans to give the conditional one
        // type. btnSetup belongs in the enabled list only because showState was told the
        // registration number is known.
        for (const char* name : enabled ? std::span<const char*>(enabledButtons)
                                        : std::span<const char*>(shownButtons))
            EXPECT_EQ(KVTest::whyNotInPicture(setup.page, picture, *setup.button(name)), QString())
                << name;
    }
}

} // namespace

} // namespace setup_page_test
