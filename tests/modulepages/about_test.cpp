// The About box filled from ini fixtures (grabbed offscreen), its upgrade check on a worker
// thread with the links that follow it, the licence page shown from a filled copy, and the
// choice between web help and help files.
#include "KVTestSupport.h"

#include "modulepages/f_HelpFiles.h"
#include "modulepages/f_KVAbout.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>

namespace about_test {

using namespace AboutBox;

namespace {

// Runs the About box and the help openers against a small installation in a temporary folder and
// compares what they show or open with the ini values behind it. AboutInstallation fills the
// process-wide application registry and runtime settings, so it must exist before content is read
// or a box is built. Showing a box starts one upgrade check on a worker thread; ScriptedService
// answers it, and the result reaches the labels through the event loop. Waiting until IsChecking
// is false therefore comes before reading the outcome. The help tests swap the functions that open
// pages and documents for recorders.
void writeIni(const QString& file, const QString& section, const QString& key, const QString& value)
{
    // A fatal assertion needs a function returning void; it leaves this helper only, and the
    // caller goes on with the test marked failed.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(file, section, key, value));
}

TSubAppInfo app(const QString& code, const QString& shortCode, const QString& name,
                const QString& folder)
{
    TSubAppInfo info;
    info.code = code;
    info.shortCode = shortCode;
    info.name = name;
    info.version = QStringLiteral("V1.0.000");
    info.path = folder;
    info.aboutConfig = QStringLiteral("about.ini");
    info.sysConfigFile = QStringLiteral("sys.ini");
    return info;
}

// An installation with the portal's record, a micro portal, a hidden and a plain application.
class AboutInstallation
{
public:
    // The install member is built before this body runs, so the records and ini files below can
    // rest on its root.
    AboutInstallation()
    {
        const QString root = install.root();
        TSubAppInfo frame = app(QStringLiteral("07000000000000"), QStringLiteral("01000"),
                                QStringLiteral("瀚舟云台"), root);
        // Differs from the V3.0.002 written to about.ini below, so a test can tell which source
        // won.
        frame.version = QStringLiteral("V3.0.001");
        frame.sysConfigFile.clear();
        // Written with a backslash as in a Windows path; the help tests expect it to resolve to
        // help/main.chm under the root.
        frame.help = QStringLiteral("help\\main.chm");
        SubApps::SetMainFrameInfo(frame);
        SubApps::RegisterSubApp(app(QStringLiteral("07010100010000"), QStringLiteral("01011"),
                                    QStringLiteral("微门户"), root + QStringLiteral("portal/")));
        SubApps::SetMicroPortalCode(QStringLiteral("01011"));
        SubApps::RegisterSubApp(app(QStringLiteral("07020100010000"), QStringLiteral("01021"),
                                    QStringLiteral("隐藏应用"), root + QStringLiteral("hidden/")));
        SubApps::RegisterSubApp(app(QStringLiteral("07030100010000"), QStringLiteral("01031"),
                                    QStringLiteral("电子税务"), root + QStringLiteral("etax/")));

        writeIni(root + QStringLiteral("about.ini"), QStringLiteral("About"),
                 QStringLiteral("DevStatement"), QStringLiteral("主程序开发声明"));
        writeIni(root + QStringLiteral("about.ini"), QStringLiteral("About"),
                 QStringLiteral("CopyRightStatement"), QStringLiteral("版权所有 主程序"));
        writeIni(root + QStringLiteral("about.ini"), QStringLiteral("About"),
                 QStringLiteral("版本"), QStringLiteral("V3.0.002"));
        const QString portalIni = root + QStringLiteral("portal/about.ini");
        writeIni(portalIni, QStringLiteral("About"), QStringLiteral("DevStatement"),
                 QStringLiteral("微门户开发声明"));
        writeIni(portalIni, QStringLiteral("About"), QStringLiteral("CopyRightStatement"),
                 QStringLiteral("  "));
        // The portal's AppAbout section renames an application by its short code: the row for
        // 01031 reads 电子税务局客户端 instead of 电子税务.
        writeIni(portalIni, QStringLiteral("AppAbout"), QStringLiteral("01031"),
                 QStringLiteral("电子税务局客户端"));
        writeIni(root + QStringLiteral("hidden/sys.ini"), QStringLiteral("individuation"),
                 QStringLiteral("ShowInAbout"), QStringLiteral("0"));
        writeIni(root + QStringLiteral("etax/about.ini"), QStringLiteral("About"),
                 QStringLiteral("版本"), QStringLiteral(" V2.5.010 "));
        writeIni(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                 QStringLiteral("title"), QStringLiteral("瀚舟云台"));
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    }
    // These settings belong to the process, not to the fixture, and would leak into the next test.
    // The current function and the edition are set by a help test, not by the constructor.
    ~AboutInstallation()
    {
        SubApps::Clear();
        KVRuntime::SetFrameAppCode(QString());
        KVRuntime::SetCurFunc(QString(), QString());
        KVRuntime::SetAppVerTypeCode(QString());
    }

    KVTest::TempInstallation install;
};

QStringList rowTexts(const QList<TAboutRow>& rows)
{
    QStringList texts;
    for (const TAboutRow& row : rows)
        texts << row.name + u'|' + row.version;
    return texts;
}

// A check answering on the worker thread with a scripted result; the upgrade is counted.
struct ScriptedService
{
    // Left as it is, the script answers 0 with an empty reply, which InterpretCheck reads as up to
    // date.
    int checkResult = 0;
    QString answer;
    QString checkMessage;
    int upgradeResult = -1;
    QString upgradeMessage;
    // Atomic because the worker thread counts while the test thread reads; upgrades is a plain
    // int, as the click runs the upgrade before it returns.
    std::atomic<int> checks{0};
    int upgrades = 0;

    // Both functions keep a pointer to this object, so it must outlive the box and a running
    // check. For that reason the tests declare it before the box and wait for the check to end.
    TUpgradeService service()
    {
        return {[this](QString& reply, QString& params) {
                    ++checks;
                    reply = answer;
                    if (!checkMessage.isEmpty())
                        params = QStringLiteral("ResultMsgStr=") + checkMessage + u';';
                    return checkResult;
                },
                [this](QString& params) {
                    ++upgrades;
                    if (!upgradeMessage.isEmpty())
                        params = QStringLiteral("ResultMsgStr=") + upgradeMessage + u';';
                    return upgradeResult;
                }};
    }
};

} // namespace

TEST(AboutBox, ContentComesMicroPortalFirstAndHidesWhatIsNotShownInAbout)
{
    AboutInstallation fixture;
    const TAboutContent content = ReadAboutContent();
    EXPECT_EQ(content.title, u"瀚舟云台");
    EXPECT_EQ(content.companyName, u"睿衡软件集团股份有限公司");
    EXPECT_TRUE(content.agreementVisible);
    EXPECT_EQ(content.devStatement, u"微门户开发声明");
    EXPECT_EQ(content.copyRightStatement, u"版权所有 主程序"); // a blank value does not replace
    EXPECT_FALSE(content.companyLogoVisible);                  // frame A01, no switch
    // The main application leads and the micro portal closes the list, though it was registered
    // before the tax application. The hidden one is absent. The first two versions come from their
    // about.ini; the portal's has none, so V1.0.000 of its record remains.
    EXPECT_EQ(rowTexts(content.apps), (QStringList{QStringLiteral("瀚舟云台|V3.0.002"),
                                                   QStringLiteral("电子税务局客户端|V2.5.010"),
                                                   QStringLiteral("微门户|V1.0.000")}));

    // No ini sets the logo switch here, so the frame code decides alone: A02 shows the logo, A01
    // does not.
    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    EXPECT_TRUE(ReadAboutContent().companyLogoVisible);

    // The other way round: the micro portal's copyright, trimmed, wins; its blank statement not.
    const QString portalIni = fixture.install.file(QStringLiteral("portal/about.ini"));
    writeIni(portalIni, QStringLiteral("About"), QStringLiteral("DevStatement"),
             QStringLiteral(" "));
    writeIni(portalIni, QStringLiteral("About"), QStringLiteral("CopyRightStatement"),
             QStringLiteral(" 版权所有 微门户 "));
    const TAboutContent swapped = ReadAboutContent();
    EXPECT_EQ(swapped.devStatement, u"主程序开发声明");
    EXPECT_EQ(swapped.copyRightStatement, u"版权所有 微门户");
}

TEST(AboutBox, TheAgreementLinkAndTheCompanyLogoFollowTheirSwitches)
{
    struct Case
    {
        const char* frameCode;
        const char* companyLogoVisible; // the micro portal's "CompanyLogoVisble"
        const char* agreementVisible;   // "AgreementVisible"
        bool logoShown;
        bool agreementShown;
    };
    // The logo shows for a switch of 1 or for frame A02, where even 0 does not hide it. The
    // agreement shows when its switch is absent or 1; both 0 and 2 hide it. A null pointer leaves
    // the key unwritten, which is a case apart from writing a value.
    for (const Case& row :
         {Case{"A01", nullptr, nullptr, false, true}, Case{"A01", "1", "0", true, false},
          Case{"A01", "0", "1", false, true}, Case{"A02", "0", "2", true, false}}) {
        SCOPED_TRACE(std::string(row.frameCode) + " CompanyLogoVisble " +
                     (row.companyLogoVisible ? row.companyLogoVisible : "-") +
                     " AgreementVisible " + (row.agreementVisible ? row.agreementVisible : "-"));
        AboutInstallation fixture;
        KVRuntime::SetFrameAppCode(QLatin1String(row.frameCode));
        if (row.companyLogoVisible)
            writeIni(fixture.install.file(QStringLiteral("portal/about.ini")),
                     QStringLiteral("About"), QStringLiteral("CompanyLogoVisble"),
                     QLatin1String(row.companyLogoVisible));
        if (row.agreementVisible)
            writeIni(KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                     QStringLiteral("AgreementVisible"), QLatin1String(row.agreementVisible));
        ScriptedService scripted;
        TfrmKVAbout box(scripted.service());
        box.show();
        // isVisible is true only while the parents are shown too, so the box must be shown first.
        EXPECT_EQ(box.ImgQZLogo->isVisible(), row.logoShown);
        EXPECT_EQ(box.lblAgreement->isVisible(), row.agreementShown);
        // The service ends with this loop pass, so the worker must be done with it by then. The
        // wait stops as soon as the check is over and gives up after ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
    }
}

TEST(AboutBox, CheckResultsChooseTextAndLink)
{
    struct Case
    {
        int result;
        const char* answer;
        const char* params;
        bool succeeded;
        bool newVersion;
        const char* text;
    };
    // A new version needs both result 0 and at least one entry in urls; an empty list, a missing
    // list or an empty reply means up to date. A result other than 0 is a failure even with urls
    // present, as the last row shows with 2. Its text is the ResultMsgStr value up to the
    // semicolon, or a standard sentence when there is none.
    for (const Case& row : {
             Case{0, R"({"urls":["https://u/p.zip"]})", "", true, true, "发现新版本. "},
             Case{0, R"({"urls":[]})", "", true, false, "当前已是最新版本."},
             Case{0, R"({"version":"V3"})", "", true, false, "当前已是最新版本."},
             Case{0, "", "", true, false, "当前已是最新版本."},
             Case{-1, "", "ResultMsgStr=服务器无响应;", false, false, "服务器无响应"},
             Case{2, R"({"urls":["x"]})", "", false, false, "获取升级信息失败。"},
         }) {
        const TCheckOutcome outcome = InterpretCheck(row.result, QString::fromUtf8(row.answer),
                                                     QString::fromUtf8(row.params));
        EXPECT_EQ(outcome.succeeded, row.succeeded) << row.answer;
        EXPECT_EQ(outcome.newVersion, row.newVersion) << row.answer;
        EXPECT_EQ(outcome.text, QString::fromUtf8(row.text)) << row.answer;
    }
}

TEST(AboutBox, NewVersionOffersTheUpgradeAndIsGrabbed)
{
    AboutInstallation fixture;
    ScriptedService scripted;
    scripted.answer = QStringLiteral(R"({"urls":["https://u/p.zip"]})");
    scripted.upgradeResult = 0;
    TfrmKVAbout box(scripted.service());
    box.show();
    // The wait also runs the event loop, without which the worker's result would not reach the
    // labels on this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
    EXPECT_EQ(box.lblCheckUpdate->text(), u"发现新版本. ");
    EXPECT_TRUE(box.lblUpdate->isVisible());
    EXPECT_EQ(box.lblUpdate->text(), u"立即升级");
    EXPECT_EQ(box.lblDev->text(), u"微门户开发声明");
    // Row labels are found by object name with the row's index, inside the widget that the scroll
    // area holds; index 1 is the tax application.
    const auto* firstName =
        box.pnlAppVer->widget()->findChild<QLabel*>(QStringLiteral("lblAppName0"));
    ASSERT_NE(firstName, nullptr);
    EXPECT_EQ(firstName->text(), u"瀚舟云台");
    EXPECT_TRUE(firstName->isVisible());
    EXPECT_EQ(box.pnlAppVer->widget()->findChild<QLabel*>(QStringLiteral("lblVer1"))->text(),
              u"V2.5.010");
    ASSERT_TRUE(box.grab().save(KVTest::outputFolder() + "about_box.png"));

    // A successful upgrade closes the box as accepted, within the click. The check count stays 1,
    // since the link starts the upgrade and not another check.
    QTest::mouseClick(box.lblUpdate, Qt::LeftButton);
    EXPECT_EQ(scripted.upgrades, 1);
    EXPECT_EQ(box.result(), int(QDialog::Accepted));
    EXPECT_EQ(scripted.checks.load(), 1);
}

TEST(AboutBox, FailedCheckOffersRetryWhichStartsTheUpgrade)
{
    AboutInstallation fixture;
    ScriptedService scripted;
    scripted.checkResult = -1;
    scripted.upgradeMessage = QStringLiteral("升级程序不存在");
    TfrmKVAbout box(scripted.service());
    box.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
    EXPECT_EQ(box.lblCheckUpdate->text(), u"获取升级信息失败。");
    EXPECT_EQ(box.lblUpdate->text(), u"重试");
    EXPECT_TRUE(box.lblUpdate->isVisible());

    // Retry does not repeat the check: it goes straight to the upgrade, whose result is still the
    // default -1. A failed upgrade puts its own message in place of the first, keeps the retry
    // link and leaves the box open.
    QTest::mouseClick(box.lblUpdate, Qt::LeftButton);
    EXPECT_EQ(scripted.upgrades, 1);
    EXPECT_EQ(scripted.checks.load(), 1);
    EXPECT_EQ(box.lblCheckUpdate->text(), u"升级程序不存在");
    EXPECT_EQ(box.lblUpdate->text(), u"重试");
    EXPECT_TRUE(box.isVisible());
}

TEST(AboutBox, ClosingBeforeTheCheckEndsIsSafe)
{
    AboutInstallation fixture;
    // Holds the worker inside the check until the box is gone. Both flags are atomic because two
    // threads use them.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // The function refers to the test's locals, so the test may not end before the worker has left
    // them. The upgrade half is empty because nothing here clicks the link.
    TUpgradeService service{[&](QString& answer, QString&) {
                                while (!release)
                                    QThread::msleep(5);
                                answer = QStringLiteral(R"({"urls":["x"]})");
                                // This is the last local of the test that the worker touches, so
                                // once it reads true the test may end.
                                finished = true;
                                return 0;
                            },
                            {}};
    {
        // The inner block destroys the box while its worker is still looping. The destructor must
        // not wait for that worker: release turns true only after the block, so waiting here would
        // hang.
        TfrmKVAbout box(service);
        box.show();
        EXPECT_TRUE(box.IsChecking());
    }
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 10000));
    QTest::qWait(50); // the finish queued for the gone box runs and must touch nothing
}

TEST(AboutBox, ShowsTheRecordedVersionAndTheLicenceFromAFilledCopy)
{
    AboutInstallation fixture;
    // The placeholders differ in case, and the expected text has each of them replaced, so
    // matching ignores case. SystemName becomes the title and companyname the company name.
    const QByteArray installed =
        QByteArrayLiteral("<h1>%SystemName%</h1><p>%companyname% 与 %systemName%</p>");
    ASSERT_TRUE(KVTest::writeFile(fixture.install.file(QStringLiteral("license.html")), installed));
    QPixmap logo(120, 40);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(fixture.install.file(QStringLiteral("logo.png"))));
    writeIni(fixture.install.file(QStringLiteral("about.ini")), QStringLiteral("About"),
             QStringLiteral("AboutLogoImg"), QStringLiteral("logo.png"));
    ScriptedService scripted;
    TfrmKVAbout box(scripted.service());
    QString shown;
    box.openLicence = [&](const QString& file) {
        shown = file;
        return true;
    };
    box.show();
    // The logo shows whole also without a back picture around it.
    EXPECT_EQ(box.ImgLogo->size(), QSize(120, 40));
    // The main application's ini records the version over the one of its record.
    EXPECT_EQ(box.lblInnerVersion->text(), u"系统内部版本号：V3.0.002");
    EXPECT_TRUE(box.lblAgreement->isVisible());
    QTest::mouseClick(box.lblAgreement, Qt::LeftButton);
    ASSERT_FALSE(shown.isEmpty());
    // The box must open a filled copy elsewhere; filling the installed file in place would lose
    // the placeholders, and a later change of title could no longer show.
    EXPECT_NE(QFileInfo(shown).absoluteFilePath(),
              QFileInfo(fixture.install.file(QStringLiteral("license.html"))).absoluteFilePath());
    EXPECT_EQ(QString::fromUtf8(KVTest::readFile(shown)),
              QStringLiteral("<h1>瀚舟云台</h1><p>睿衡软件集团股份有限公司 与 瀚舟云台</p>"));
    EXPECT_EQ(KVTest::readFile(fixture.install.file(QStringLiteral("license.html"))), installed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
}

TEST(AboutBox, TheLicenceOpensFromItsInstalledFileEvenWhenEmpty)
{
    struct Case
    {
        const char* name;
        // No value means that the file does not exist, while an empty array is a file of zero
        // bytes. The first must open nothing, the second must still open.
        std::optional<QByteArray> installed;
    };
    for (const Case& row :
         {Case{"no licence installed", std::nullopt}, Case{"an empty licence", QByteArray()}}) {
        SCOPED_TRACE(row.name);
        AboutInstallation fixture;
        const QString installed = fixture.install.file(QStringLiteral("license.html"));
        ASSERT_TRUE(!QFile::exists(installed) || QFile::remove(installed));
        if (row.installed) {
            ASSERT_TRUE(KVTest::writeFile(installed, *row.installed));
        }
        ScriptedService scripted;
        TfrmKVAbout box(scripted.service());
        // Optional, to tell an opener that was not called from one called with an empty path.
        std::optional<QString> shown;
        box.openLicence = [&](const QString& file) {
            shown = file;
            return true;
        };
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        KVTest::clickThroughWindow(box.lblAgreement);
        EXPECT_EQ(shown.has_value(), row.installed.has_value());
        if (shown) {
            EXPECT_EQ(KVTest::readFile(*shown), *row.installed);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
    }
}

TEST(AboutBox, TheMicroPortalsPicturesComeBeforeTheMainOnes)
{
    struct Case
    {
        const char* name;
        const char* portalLogo; // as the micro portal's ini names it, relative to its folder
        QSize logoShown;
    };
    // The picture sizes tell which file won: 80 by 30 is the portal's, 120 by 40 the main one.
    // Naming a file that is not there falls back just like naming none.
    for (const Case& row : {Case{"the micro portal names none", "", QSize(120, 40)},
                            Case{"the micro portal's own", "own_logo.png", QSize(80, 30)},
                            Case{"the micro portal's is missing", "gone.png", QSize(120, 40)}}) {
        SCOPED_TRACE(row.name);
        AboutInstallation fixture;
        QPixmap mainLogo(120, 40);
        mainLogo.fill(Qt::blue);
        ASSERT_TRUE(mainLogo.save(fixture.install.file(QStringLiteral("logo.png"))));
        writeIni(fixture.install.file(QStringLiteral("about.ini")), QStringLiteral("About"),
                 QStringLiteral("AboutLogoImg"), QStringLiteral("logo.png"));
        QPixmap portalLogo(80, 30);
        portalLogo.fill(Qt::red);
        ASSERT_TRUE(portalLogo.save(fixture.install.file(QStringLiteral("portal/own_logo.png"))));
        writeIni(fixture.install.file(QStringLiteral("portal/about.ini")), QStringLiteral("About"),
                 QStringLiteral("AboutLogoImg"), QString::fromUtf8(row.portalLogo));
        ScriptedService scripted;
        TfrmKVAbout box(scripted.service());
        box.show();
        EXPECT_EQ(box.ImgLogo->size(), row.logoShown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
    }
}

TEST(AboutBox, AListLongerThanItsBoxScrollsToItsLastRow)
{
    AboutInstallation fixture;
    // Six more applications join the three rows the fixture already gives (main, tax and portal;
    // the hidden one does not count), which makes nine.
    for (int n = 4; n <= 9; ++n)
        SubApps::RegisterSubApp(app(QStringLiteral("070%10100010000").arg(n),
                                    QStringLiteral("010%11").arg(n),
                                    QStringLiteral("应用%1").arg(n), fixture.install.root()));
    const qsizetype rows = ReadAboutContent().apps.size();
    ASSERT_GE(rows, 9);
    ScriptedService scripted;
    TfrmKVAbout box(scripted.service());
    box.show();
    QScrollBar* bar = box.pnlAppVer->verticalScrollBar();
    // At its maximum the bar must bring the last row fully into view; a content widget too short
    // for its rows would leave that label cut off.
    bar->setValue(bar->maximum());
    const auto* last =
        box.pnlAppVer->widget()->findChild<QLabel*>(QStringLiteral("lblAppName%1").arg(rows - 1));
    ASSERT_NE(last, nullptr);
    QWidget* viewport = box.pnlAppVer->viewport();
    EXPECT_TRUE(
        viewport->rect().contains(QRect(last->mapTo(viewport, QPoint(0, 0)), last->size())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));

    // Shown again, the box keeps its rows and does not ask again.
    const qsizetype labels = box.pnlAppVer->widget()->findChildren<QLabel*>().size();
    // Were the rows built at every show, the label count would grow here, and a second check would
    // raise the counter to 2.
    box.hide();
    box.show();
    EXPECT_EQ(box.pnlAppVer->widget()->findChildren<QLabel*>().size(), labels);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsChecking(); }, 10000));
    EXPECT_EQ(scripted.checks.load(), 1);
}

TEST(HelpFiles, EditionChoosesAddressOverFileAndTopicsAreAppended)
{
    AboutInstallation fixture;
    const QString help = fixture.install.file(QStringLiteral("help/main.chm"));
    const QString helpIni = fixture.install.file(QStringLiteral("help/Help.ini"));
    ASSERT_TRUE(KVTest::writeFile(help, "chm"));
    ASSERT_TRUE(KVTest::writeFile(fixture.install.file(QStringLiteral("help/mul_main.chm")), "m"));
    writeIni(helpIni, QStringLiteral("Help"), QStringLiteral("mul_url"),
             QStringLiteral("https://help.example/mul?v=1"));
    writeIni(helpIni, QStringLiteral("HelpList"), QStringLiteral("F001"), QStringLiteral("T7"));

    // Edition 50 finds its own file by the mul_ prefix next to the given one; edition 100 gets the
    // given path back.
    EXPECT_EQ(HelpFiles::EditionHelpFile(help, QStringLiteral("50")),
              fixture.install.file(QStringLiteral("help/mul_main.chm")));
    EXPECT_EQ(HelpFiles::EditionHelpFile(help, QStringLiteral("100")), help);
    const HelpFiles::THelpChoice choice =
        HelpFiles::ReadHelpChoice(help, QStringLiteral("F001"), QStringLiteral("50"));
    EXPECT_EQ(choice.url, u"https://help.example/mul?v=1");
    EXPECT_EQ(choice.topic, u"T7");
    // The topic is joined with & when the address already has a query, and with ? when it has
    // none.
    EXPECT_EQ(HelpFiles::WithTopic(choice.url, choice.topic),
              u"https://help.example/mul?v=1&funccode=T7");
    EXPECT_EQ(HelpFiles::WithTopic(QStringLiteral("https://h/p"), QStringLiteral("T7")),
              u"https://h/p?funccode=T7");
    // "agency_url" defaults to "url"; without either the choice has no address.
    EXPECT_TRUE(HelpFiles::ReadHelpChoice(help, QString(), QStringLiteral("100")).url.isEmpty());
    writeIni(helpIni, QStringLiteral("Help"), QStringLiteral("url"), QStringLiteral("https://h/u"));
    EXPECT_EQ(HelpFiles::ReadHelpChoice(help, QString(), QStringLiteral("100")).url,
              u"https://h/u");
    // Each edition reads its own address only.
    writeIni(helpIni, QStringLiteral("Help"), QStringLiteral("agency_url"),
             QStringLiteral("https://h/agency"));
    // Edition 10 reads url, 50 reads mul_url and 100 reads agency_url, now that all three are
    // present.
    for (const auto& [edition, url] :
         {std::pair{"10", "https://h/u"}, std::pair{"50", "https://help.example/mul?v=1"},
          std::pair{"100", "https://h/agency"}})
        EXPECT_EQ(HelpFiles::ReadHelpChoice(help, QString(), QString::fromUtf8(edition)).url,
                  QString::fromUtf8(url))
            << edition;
}

TEST(HelpFiles, ExportsOpenWebHelpTheHelpFileOrTellWhy)
{
    AboutInstallation fixture;
    const auto saved = HelpFiles::Openers();
    QStringList opened;
    // Each recorder writes its own prefix or layout, so the list shows which opener ran as well as
    // what it got. Returning true reports success.
    HelpFiles::Openers() = {[&](const QUrl& url) {
                                opened << QStringLiteral("document ") + url.toLocalFile();
                                return true;
                            },
                            [&](const QUrl& page, const QString& title) {
                                opened << QStringLiteral("page ") + page.toString() + u' ' + title;
                                return true;
                            },
                            [&](const QString& url, const QString& options) {
                                opened << url + u' ' + options;
                                return true;
                            }};
    KVTest::MessageBoxRecorder boxes;
    const QString help = fixture.install.file(QStringLiteral("help/main.chm"));
    ASSERT_TRUE(KVTest::writeFile(help, "chm"));
    HelpFiles::OpenHelpFile(); // base application, no Help.ini: the help page itself
    ASSERT_EQ(opened.size(), 1);
    const QString page = QStringLiteral("page ") +
                         QUrl::fromLocalFile(QFileInfo(help).absoluteFilePath()).toString();
    // takeFirst empties the list again, so a later size of 1 proves exactly one new opening.
    EXPECT_EQ(opened.takeFirst(), page + QStringLiteral(" 系统帮助"));

    // A page of the portal's own: the main help at its section.
    writeIni(fixture.install.file(QStringLiteral("help/Help.ini")), QStringLiteral("HelpList"),
             QStringLiteral("01002-01-03"), QStringLiteral("operator"));
    // For a local help page the HelpList entry becomes the fragment, here #operator, whereas
    // WithTopic adds it to a web address as funccode.
    KVRuntime::SetCurFunc(QString(), QStringLiteral("01002-01-03"));
    HelpFiles::OpenHelpFile();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.takeFirst(), page + QStringLiteral("#operator 系统帮助"));

    // A function of another application without a help of its own: the main help at the
    // function's topic.
    writeIni(fixture.install.file(QStringLiteral("help/Help.ini")), QStringLiteral("HelpList"),
             QStringLiteral("01031-01-01"), QStringLiteral("etax"));
    KVRuntime::SetCurFunc(QStringLiteral("01031"), QStringLiteral("01031-01-01"));
    HelpFiles::OpenHelpFile();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.takeFirst(), page + QStringLiteral("#etax 系统帮助"));
    // With a help of its own, that application's help.
    TSubAppInfo etax = *SubApps::GetpSubAppInfo(QStringLiteral("01031"));
    etax.help = QStringLiteral("help\\etax.chm");
    SubApps::RegisterSubApp(etax);
    const QString etaxHelp = fixture.install.file(QStringLiteral("etax/help/etax.chm"));
    ASSERT_TRUE(KVTest::writeFile(etaxHelp, "chm"));
    // The tax application's help folder has no Help.ini, so no topic is added and the page opens
    // at its start.
    HelpFiles::OpenHelpFile();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.takeFirst(),
              QStringLiteral("page ") +
                  QUrl::fromLocalFile(QFileInfo(etaxHelp).absoluteFilePath()).toString() +
                  QStringLiteral(" 系统帮助"));
    KVRuntime::SetCurFunc(QString(), QString());

    // Edition 50 now has both a file and a web address, and the address wins. It goes to the third
    // opener with display options, not to the page opener.
    KVRuntime::SetAppVerTypeCode(QStringLiteral("50"));
    ASSERT_TRUE(KVTest::writeFile(fixture.install.file(QStringLiteral("help/mul_main.chm")), "m"));
    writeIni(fixture.install.file(QStringLiteral("help/Help.ini")), QStringLiteral("Help"),
             QStringLiteral("mul_url"), QStringLiteral("https://help.example/m?x=1"));
    HelpFiles::OpenHelpFile();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.takeFirst(),
              u"https://help.example/m?x=1 HidePageControl=0;HideToolBar=1;FullScreen=1");

    // The tutorial: told when none is configured or its file is missing, opened when there.
    HelpFiles::OpenMovieFile();
    TSubAppInfo frame = *SubApps::GetMainFrameInfo();
    frame.tutorial = QStringLiteral("help\\tour.mp4");
    SubApps::SetMainFrameInfo(frame);
    HelpFiles::OpenMovieFile();
    ASSERT_EQ(boxes.requests().size(), 2u);
    for (const auto& box : boxes.requests())
        EXPECT_EQ(box.text, u"动画文件不存在！");
    EXPECT_TRUE(opened.isEmpty());
    const QString tour = fixture.install.file(QStringLiteral("help/tour.mp4"));
    ASSERT_TRUE(KVTest::writeFile(tour, "mp4"));
    HelpFiles::OpenMovieFile();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.takeFirst(), QStringLiteral("document ") + QFileInfo(tour).absoluteFilePath());
    ASSERT_EQ(boxes.requests().size(), 2u);
    {
        // A tutorial another program holds open is not opened twice.
        QFile held(tour);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        // flock binds the lock to this open file, so a second opening conflicts with it even in
        // the same process, which lets held play the other program. LOCK_NB makes a failed attempt
        // return at once instead of blocking. The lock ends with the block, when held closes.
        ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        HelpFiles::OpenMovieFile();
        ASSERT_EQ(boxes.requests().size(), 3u);
        EXPECT_EQ(boxes.requests().back().text, u"动画文件已经打开");
        EXPECT_TRUE(opened.isEmpty());
    }

    // Without a help file the user is told so.
    for (const char* file : {"help/main.chm", "help/mul_main.chm", "help/Help.ini"})
        ASSERT_TRUE(QFile::remove(fixture.install.file(QLatin1String(file)))) << file;
    // The edition is still 50, so the mul_ file or the address in Help.ini would have served if
    // only main.chm were gone.
    HelpFiles::OpenHelpFile();
    ASSERT_EQ(boxes.requests().size(), 4u);
    EXPECT_EQ(boxes.requests().back().text, u"系统帮助文件不存在！");
    EXPECT_TRUE(opened.isEmpty());
    // Nor without the main application's record, nor its tutorial.
    SubApps::Clear();
    HelpFiles::OpenHelpFile();
    ASSERT_EQ(boxes.requests().size(), 5u);
    EXPECT_EQ(boxes.requests().back().text, u"系统帮助文件不存在！");
    HelpFiles::OpenMovieFile();
    ASSERT_EQ(boxes.requests().size(), 6u);
    EXPECT_EQ(boxes.requests().back().text, u"动画文件不存在！");
    // The recorders refer to locals of this test, so the saved openers must be back before those
    // go out of scope.
    HelpFiles::Openers() = saved;
}

} // namespace about_test
