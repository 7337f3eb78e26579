// The monthly contact-record check: the due rule, the XML texts, and whole runs through the
// task library stand-in with the dialog answered on the main thread.
#include "KVEditionInstallation.h"
#include "KVTestSupport.h"

#include "company/f_CommonSettings.h"
#include "company/f_ContactConfirm.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomProgress.h"
#include "uikit/f_DispResult.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <functional>

namespace {

TEST(ContactRecord, DueOnlyWhenTheLastStampLiesInAnEarlierMonth)
{
    // The rule compares calendar months with their year, not days elapsed: 31 January to 1
    // February is one day and due, 1 to 28 February is not. The pair 20251231 and 1 January 2026
    // would fail if only month numbers were compared, since 1 is less than 12. A stamp that is no
    // date, such as "0", the empty text or "abc", counts as due.
    const struct
    {
        const char* stamp;
        QDate today;
        bool due;
    } cases[] = {
        {"20260131", QDate(2026, 2, 1), true}, {"20260201", QDate(2026, 2, 28), false},
        {"20251231", QDate(2026, 1, 1), true}, {"20260115", QDate(2026, 1, 15), false},
        {"0", QDate(2026, 1, 1), true},        {"", QDate(2026, 1, 1), true},
        {"abc", QDate(2026, 1, 1), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsContactDue(QLatin1String(c.stamp), c.today), c.due) << c.stamp;
}

TEST(ContactRecord, XmlTextsEscapeValuesAndReadBack)
{
    TCompanyContact contact;
    // Each field gets a text of its own, so two fields swapped on the way out or back would break
    // the equality further down.
    for (int i = 0; i < TCompanyContact::FieldCount; ++i)
        contact.values[i] = QStringLiteral("值%1").arg(i);
    contact.set("NSRMC", QStringLiteral("A&B<C>"));
    const QByteArray record = ContactXml::Record(contact);
    const QStringList lines = Gbk::decode(record).split(QStringLiteral("\r\n"));
    // Three lines stand before the fields and two after them, with one line per field. No line
    // break follows the closing tag, or the split would yield one more, empty entry.
    ASSERT_EQ(lines.size(), 3 + TCompanyContact::FieldCount + 2);
    EXPECT_EQ(lines[0], u"<?xml version=\"1.0\" encoding=\"GBK\"?>");
    EXPECT_EQ(lines[4], u"<NSRMC>A&amp;B&lt;C&gt;</NSRMC>");
    EXPECT_EQ(lines.last(), u"</JBXX>");

    TCompanyContact back;
    // A record text has the form of a download answer, so it can be read straight back, and the
    // escaped characters must return as plain ones.
    ASSERT_TRUE(ContactXml::ParseAnswer(record, back));
    EXPECT_EQ(back, contact);
    // Being well-formed XML is not enough: a document without the expected structure is refused
    // just like text that is no XML.
    EXPECT_FALSE(ContactXml::ParseAnswer("<a><b/></a>", back));
    EXPECT_FALSE(ContactXml::ParseAnswer("not xml", back));

    // The whole request is compared, so the order of the elements and the empty ones count too.
    // Only the taxpayer id varies, and it is escaped: N<1 goes out as N&lt;1.
    EXPECT_EQ(
        Gbk::decode(ContactXml::Request(QStringLiteral("N<1"))).split(QStringLiteral("\r\n")),
        (QStringList{QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"),
                     QStringLiteral("<REQUEST>"), QStringLiteral("<NSRSBH>N&lt;1</NSRSBH>"),
                     QStringLiteral("<SSSQ>000000</SSSQ>"), QStringLiteral("<SCRQ_Q></SCRQ_Q>"),
                     QStringLiteral("<SCRQ_Z></SCRQ_Z>"), QStringLiteral("<QQWJ></QQWJ>"),
                     QStringLiteral("<YHQBZ></YHQBZ>"), QStringLiteral("</REQUEST>")}));
}

// Notes, as each progress window shows, whether it offers its cancel button, and then the
// values its step's bar shows.
class ProgressWatch : public QObject
{
public:
    // Filtering on the application object reaches windows that the code under test creates itself
    // and to which the test holds no pointer.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    QList<bool> cancelOffered;
    QList<int> stepShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* progress = qobject_cast<Tfrm_CustomProgress*>(watched);
        if (progress && event->type() == QEvent::Show) {
            // isVisibleTo asks whether the button would show within its window, so the answer does
            // not depend on the state of that window's own parents.
            cancelOffered << (progress->sBtnClose->isVisibleTo(progress) &&
                              progress->sBtnClose->isEnabled());
            // The connection starts when the window is shown, so values set earlier are not noted,
            // and valueChanged reports only real changes. Passing this as context ends the
            // connection together with the watch.
            connect(progress->ProgressBar_item, &QProgressBar::valueChanged, this,
                    [this](int value) { stepShown << value; });
        }
        // False lets the event go on to its receiver; the watch only observes.
        return false;
    }
};

class ContactCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(KVTest::buildTree() + QStringLiteral("KVtask.so"),
                                install.file(QStringLiteral("KVtask.so"))));
        // Builds a sub-application that qualifies for the check: registered and enabled, with
        // NeedContactPop set in its ini file and a task component configuration in its folder. The
        // last test takes away just that configuration and then expects none to be found.
        TSubAppInfo info;
        info.code = QStringLiteral("12345678901234");
        info.shortCode = QStringLiteral("01");
        info.version = QStringLiteral("V1.0.000");
        info.path = install.file(QStringLiteral("Apps/01/"));
        info.sysConfigFile = QStringLiteral("Sys.ini");
        info.enabled = true;
        SubApps::RegisterSubApp(info);
        ASSERT_TRUE(KVTest::writeFile(info.path + QStringLiteral("Sys.ini"),
                                      "[individuation]\nNeedContactPop=1\n"));
        ASSERT_TRUE(KVTest::writeFile(info.path + QStringLiteral("AppComs/Task/ComponentCfg.xml"),
                                      "<cfg/>"));
        // The company's number carries a suffix after the @ here, while the checks, the contact
        // file and the stamp's section go by the bare N1.
        KVRuntime::GetCompanyInfoVO()->setStringParameter(QStringLiteral("QYSBH"),
                                                          QStringLiteral("N1@branch"));
        TCompanyContact answer;
        for (int i = 0; i < TCompanyContact::FieldCount; ++i)
            answer.values[i] = QStringLiteral("内容%1").arg(i);
        answer.set("NSRSBH", QStringLiteral("N1"));
        // The dialog tests mobile numbers before it accepts an answer, so these three fields get
        // eleven digits in place of filler text.
        for (const char* mobile : {"FRYDDH", "CWFZRYDDH", "BSRYDDH"})
            answer.set(mobile, QStringLiteral("13800000000"));
        downloaded = answer;
        ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("contacts/N1.xml")),
                                      ContactXml::Record(answer)));
    }
    void TearDown() override
    {
        // The wait comes first because a check still running could need the registered
        // sub-application, and the installation and the clock are destroyed right after TearDown.
        WaitForContactChecks();
        SubApps::Clear();
    }

    // Runs a check of N1; `act` answers the contact dialog, result windows are closed.
    void runCheck(const std::function<void(Tfrm_UpdateContactnew&)>& act)
    {
        bool acted = false;
        QTimer driver;
        // The lambda refers to locals of runCheck, which works because the wait below ends before
        // they go out of scope.
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<Tfrm_UpdateContactnew*>(modal); dialog && !acted) {
                // Set before the answer is given: the dialog can stay the active modal window for
                // several ticks and must be answered only once.
                acted = true;
                // Answered from a timer of its own: the upload's windows open modal loops, and
                // this timer must stay free to close the result window meanwhile.
                QTimer::singleShot(0, dialog, [&act, dialog] { act(*dialog); });
            } else if (auto* result = qobject_cast<Tfrm_DispResult*>(modal)) {
                // A result window is modal and would otherwise keep the run waiting for a user.
                result->reject();
            }
        });
        // The timer must run before the wait begins, because from then on only its ticks can
        // answer the windows.
        driver.start(20);
        StartContactCheck(QStringLiteral("N1"));
        StartContactCheck(QStringLiteral("N1")); // while the first runs: nothing
        WaitForContactChecks();
        // Assigned on each run, so a second run without a dialog turns an earlier true back to
        // false.
        dialogShown = acted;
    }

    QString stamp() const
    {
        return KVRuntime::ReadIniValueStr(GetSubAppUserConfigFile(), QStringLiteral("Contact_N1"),
                                          QStringLiteral("LastUploadTime"));
    }
    // Counts log lines with the task name between two tabs, so a longer name containing it does
    // not match. The log is not emptied between runs, so within one test the counts add up.
    int transfers(const char* task) const
    {
        return int(KVTest::readLines(install.file(QStringLiteral("KVtask.log")))
                       .filter(QStringLiteral("\t%1\t").arg(QLatin1String(task)))
                       .size());
    }
    QString uploaded() const
    {
        return Gbk::decode(KVTest::readFile(install.file(QStringLiteral("uploads/N1.xml"))));
    }

    KVTest::EditionInstallation install{QStringLiteral("10"), {false, false}};
    // Holds the date at 1 February 2026, so the expected stamp is 20260201 and a second run falls
    // in the same month, whatever the real date is.
    KVTest::FixedClockScope clock{QDateTime(QDate(2026, 2, 1), QTime(2, 0), Qt::UTC)};
    TCompanyContact downloaded;
    bool dialogShown = false;
};

TEST_F(ContactCheck, AChangedRecordIsUploadedWholeAndStampsTheMonth)
{
    KVTest::MessageBoxRecorder boxes;
    const ProgressWatch progress;
    runCheck([&](Tfrm_UpdateContactnew& dialog) {
        EXPECT_EQ(dialog.edt_nsrmc->text(), downloaded.value("NSRMC"));
        EXPECT_TRUE(
            dialog.grab().save(KVTest::outputFolder() + QStringLiteral("contact_dialog.png")));
        // A blank and ten digits make eleven characters, so a rule that looked only at the length
        // would accept it. The refusal leaves the dialog open, and the same dialog is then
        // corrected and closed again.
        dialog.edt_fryddh->setText(QStringLiteral(" 1380000000"));
        dialog.sBtnCloseClick();
        dialog.edt_fryddh->setText(QStringLiteral("13900000000"));
        dialog.edt_scjydz->setText(QStringLiteral("新址&<号>"));
        dialog.sBtnCloseClick();
    });
    ASSERT_TRUE(dialogShown);
    ASSERT_FALSE(boxes.requests().empty());
    EXPECT_EQ(boxes.requests()[0].text, u"法人移动电话不符合移动电话规则！");
    // One download, although runCheck starts the check twice.
    EXPECT_EQ(transfers("DownloadCompanyInfo"), 1);
    EXPECT_EQ(transfers("UploadCompanyInfo"), 1);
    // The upload cannot be cancelled half way; its bar stands at a tenth while it runs.
    EXPECT_EQ(progress.cancelOffered, QList<bool>{false});
    // value(0) yields 0 for an empty list, so a bar that never moved fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(progress.stepShown.value(0), 10) << progress.stepShown.size();
    EXPECT_TRUE(KVTest::readLines(install.file(QStringLiteral("KVtask.log")))
                    .contains(QStringLiteral("DataTransmit\tUploadCompanyInfo\tN1")));
    TCompanyContact sent;
    // The text was decoded for reading, so it is encoded to GBK again for the parser, which takes
    // bytes.
    ASSERT_TRUE(ContactXml::ParseAnswer(Gbk::encode(uploaded()), sent));
    TCompanyContact expected = downloaded;
    expected.set("FRYDDH", QStringLiteral("13900000000"));
    expected.set("SCJYDZ", QStringLiteral("新址&<号>"));
    // Comparing with the full downloaded record shows that unchanged fields are sent as well, not
    // just the two edits.
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(uploaded().contains(QStringLiteral("<SCJYDZ>新址&amp;&lt;号&gt;</SCJYDZ>")));
    EXPECT_EQ(stamp(), u"20260201");
    EXPECT_TRUE(QDir(install.file(QStringLiteral("Temp"))).isEmpty());

    // Stamped this month: the next call downloads nothing.
    runCheck([](Tfrm_UpdateContactnew&) {});
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(transfers("DownloadCompanyInfo"), 1);
}

TEST_F(ContactCheck, ARefusedUploadLeavesTheStampAndAConfirmedRecordStampsWithoutTransfer)
{
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Yes);
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("contacts/refuse-upload")), ""));
    runCheck([](Tfrm_UpdateContactnew& dialog) {
        dialog.edt_zcdz->setText(QStringLiteral("改"));
        dialog.sBtnCloseClick();
    });
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(transfers("UploadCompanyInfo"), 1);
    EXPECT_TRUE(stamp().isEmpty());

    // With no stamp written, the check is still due. Closing without an edit brings up the
    // question, which the recorder answers with Yes; the month is then stamped and the upload
    // count stays at the one refused attempt.
    runCheck([](Tfrm_UpdateContactnew& dialog) { dialog.sBtnCloseClick(); });
    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(boxes.requests().back().text, u"您的联系人信息没做任何修改，您确定不做任何修改么？");
    EXPECT_EQ(transfers("UploadCompanyInfo"), 1);
    EXPECT_EQ(stamp(), u"20260201");
}

// A record the tax office does not have, or answers in another form, shows no dialog and stamps
// nothing; the debug log says which it was.
TEST_F(ContactCheck, ARecordNotHadOrNotReadableShowsNothingAndLogsWhy)
{
    const QString record = install.file(QStringLiteral("contacts/N1.xml"));
    const struct
    {
        bool kept;
        const char16_t* logged;
    } cases[] = {{false, u"[PopContactToRevenue]没有联系人信息"},
                 {true, u"[PopContactToRevenue]反馈文件不符合格式"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        QFile::remove(record);
        if (c.kept)
            ASSERT_TRUE(KVTest::writeFile(record, "<a><b/></a>"));
        runCheck([](Tfrm_UpdateContactnew&) {});
        EXPECT_FALSE(dialogShown);
        EXPECT_TRUE(stamp().isEmpty());
        const QStringList log = KVTest::readLines(KVRuntime::DebugLogFile());
        ASSERT_FALSE(log.isEmpty());
        // Only the end of the line is compared, since other text may stand before the message.
        EXPECT_TRUE(log.last().endsWith(QStringView(c.logged))) << log.last().toStdString();
    }
    // One download for each case: as neither run stamped the month, the second was still due.
    EXPECT_EQ(transfers("DownloadCompanyInfo"), 2);
}

TEST_F(ContactCheck, AnIdOfAnotherFormStartsNoCheck)
{
    // A quote with an equals sign, path steps, a blank and an empty id: each is turned away before
    // any transfer, so none reaches the task's arguments or a file name.
    for (const QString& id : {QStringLiteral("N1'=XY"), QStringLiteral("/../../../N1"),
                              QStringLiteral("N1 2"), QString()})
        StartContactCheck(id);
    WaitForContactChecks();
    EXPECT_EQ(transfers("DownloadCompanyInfo"), 0);
}

TEST_F(ContactCheck, WithoutAQualifyingSubApplicationNothingHappens)
{
    // The ini switch and the registration stay as they were, so the missing configuration alone
    // decides.
    ASSERT_TRUE(
        QFile::remove(install.file(QStringLiteral("Apps/01/AppComs/Task/ComponentCfg.xml"))));
    EXPECT_TRUE(TContactBusiness::FindContactSubApp().isEmpty());
    runCheck([](Tfrm_UpdateContactnew&) {});
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(transfers("DownloadCompanyInfo"), 0);
}

} // namespace
