// The company information dialog against a real keyed portal database: the tax groups shown as
// the company has them, what saving writes and when, the current company's value object, and
// the export through a real dlopen of the modules library.
#include "KVEditionInstallation.h"
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"

#include "company/f_CompanyDb.h"
#include "company/f_CompanyInfoDlg.h"
#include "company/f_CompanyInfoInner.h"
#include "company/f_CompanyMgr.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "runtime/KVSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using KVTest::EditionInstallation;

namespace {

// A table name cannot be bound as a value, so it is put into the statement text and must be a
// literal from the tests; the company id is bound. A company without a row in the table gives an
// empty string.
QString column(const char* table, const QString& qyid, const char* name)
{
    return CompanyDb::Text(
        QStringLiteral("select * from %1 where QYID=?").arg(QLatin1String(table)), {qyid},
        QLatin1String(name));
}

// GoogleTest constructs a new fixture for each test, so rows written by one test are not seen by
// the next. Within one test, repeated saves to the same company do add up.
class CompanyInfoDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        current = install.addCompany(QStringLiteral("N1"), QStringLiteral("甲公司"));
        other = install.addCompany(QStringLiteral("N2"), QStringLiteral("乙公司"));
    }

    // Writes only the requested tax rows; a row left out is what makes the dialog hide that group.
    // A failed ASSERT leaves this helper only, not the calling test.
    void addTaxRows(const QString& qyid, bool local, bool state)
    {
        QString message;
        if (local) {
            TDataVO ds;
            ds.setStringParameter(QStringLiteral("KJYWRBM"), QStringLiteral("K1"));
            ds.setStringParameter(QStringLiteral("NSRSBH"), QStringLiteral("DS1"));
            ds.setStringParameter(QStringLiteral("GSGBZE"), QStringLiteral("100"));
            // Starts at 0 because saving a change sets it to 1, so the tests can tell from this
            // flag whether the local-tax row was written.
            ds.setStringParameter(QStringLiteral("GXBZ"), QStringLiteral("0"));
            ASSERT_TRUE(mgr.WriteCompanyDSInfo(qyid, &ds, message)) << message.toStdString();
        }
        if (state) {
            TDataVO gs;
            gs.setStringParameter(QStringLiteral("NSRSBH"), QStringLiteral("GS1"));
            // Code 99 is in neither of the industry lists the tests write, so the dialog has to
            // show and keep a value its list does not know.
            gs.setStringParameter(QStringLiteral("SSHY"), QStringLiteral("99"));
            gs.setStringParameter(QStringLiteral("SSHYMC"), QStringLiteral("其他"));
            gs.setStringParameter(QStringLiteral("SSDLJG"), QStringLiteral("D1"));
            ASSERT_TRUE(mgr.WriteCompanyGSInfo(qyid, &gs, message)) << message.toStdString();
        }
    }

    // The dialog has no parent, so the returned pointer is its sole owner. It is loaded but not
    // shown; tests that need a visible window call show themselves.
    std::unique_ptr<Tfrm_CompanyInfo> open(const QString& qyid, bool readOnly = false)
    {
        auto dialog = std::make_unique<Tfrm_CompanyInfo>();
        EXPECT_TRUE(dialog->OpenCompany(qyid, readOnly));
        return dialog;
    }

    // Declared first, so the installation is set up before the company manager is constructed and
    // is destroyed after it.
    EditionInstallation install{QStringLiteral("10")};
    TCompanyMgr mgr;
    QString current;
    QString other;
};

TEST_F(CompanyInfoDialog, AbsentTaxGroupsLeaveTheDialogShorterAndAreNotWritten)
{
    struct Case
    {
        bool local;
        bool state;
    };
    // A company with both groups gives the reference heights against which the shorter dialogs are
    // measured.
    addTaxRows(current, true, true);
    const auto full = open(current);
    const int fullHeight = full->height();
    const int localHeight = full->gbDsxx->height();
    const int stateHeight = full->gbGsxx->height();
    // If a group had no height, hiding it would change nothing and the height comparison below
    // would prove nothing.
    ASSERT_GT(localHeight, 0);
    ASSERT_GT(stateHeight, 0);
    int n = 0;
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << c.local << c.state);
        ++n;
        // Each case gets a company of its own, so no tax row from an earlier case can turn up in a
        // later one.
        const QString qyid =
            install.addCompany(QStringLiteral("NX%1").arg(n), QStringLiteral("丙%1").arg(n));
        addTaxRows(qyid, c.local, c.state);
        KVTest::MessageBoxRecorder boxes;
        auto dialog = open(qyid);
        EXPECT_EQ(dialog->HasLocalGroup(), c.local);
        EXPECT_EQ(dialog->HasStateGroup(), c.state);
        // Asks isHidden rather than isVisible, because the dialog is never shown here and
        // isVisible would be false for its children in every case.
        EXPECT_EQ(dialog->gbDsxx->isHidden(), !c.local);
        EXPECT_EQ(dialog->gbGsxx->isHidden(), !c.state);
        // The dialog shrinks by exactly the height of each absent group: with local tax only it is
        // fullHeight - stateHeight, with neither group both heights are subtracted.
        EXPECT_EQ(dialog->height(),
                  fullHeight - (c.local ? 0 : localHeight) - (c.state ? 0 : stateHeight));

        // The phone number is stored in the main row and the state-tax row, and the save also
        // marks the local-tax row as changed. That makes one edit enough to check all three
        // tables. For an absent group the expected value is empty, as saving must not create its
        // row.
        dialog->edtDhhm->setText(QStringLiteral("010-1"));
        dialog->tbtnSaveClick();
        EXPECT_EQ(column("KV_QYKZXX", qyid, "QYDHHM"), u"010-1");
        EXPECT_EQ(column("KV_QYDSXX", qyid, "GXBZ"), c.local ? QStringLiteral("1") : QString());
        EXPECT_EQ(column("KV_QYGSXX", qyid, "DHHM"), c.state ? QStringLiteral("010-1") : QString());
    }
}

TEST_F(CompanyInfoDialog, NoChangeClosesWithOkAndWritesNothing)
{
    addTaxRows(other, true, true);
    KVTest::MessageBoxRecorder boxes;
    auto dialog = open(other);
    dialog->tbtnSaveClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.requests().empty());
    // Still the 0 that addTaxRows wrote; a save that touched this row would have made it 1.
    EXPECT_EQ(column("KV_QYDSXX", other, "GXBZ"), u"0");
}

TEST_F(CompanyInfoDialog, EveryEditableValueCountsAsAChange)
{
    addTaxRows(other, true, true);
    // Each line is a code, a bar and a name, encoded in GBK. The file must be there before a
    // dialog is opened, since the last case picks an entry from it.
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("AppComs/Dmzd/hy.txt")),
                                  Gbk::encode(QStringLiteral("01|农业\r\n02|工业\r\n"))));
    struct Case
    {
        const char* name;
        std::function<void(Tfrm_CompanyInfo&)> edit;
        const char* table;
        const char* column;
        const char* stored;
    };
    // Every case edits one field only, so a field missing from the comparison would make the save
    // close without writing and fail its case. The cases run in order on the same company, and
    // each dialog opens with what the earlier ones stored, so a new value must differ from the
    // stored one.
    const Case cases[] = {
        {"taxpayer id", [](auto& d) { d.edtQysbh->setText(QStringLiteral(" N9 ")); }, "KV_QYKZXX",
         "QYSBH", "N9"},
        {"fax", [](auto& d) { d.edtCzhm->setText(QStringLiteral("(010)2")); }, "KV_QYKZXX",
         "QYCZHM", "(010)2"},
        {"postal code", [](auto& d) { d.edtYzbm->setText(QStringLiteral("100000")); }, "KV_QYKZXX",
         "YZBM", "100000"},
        {"business address", [](auto& d) { d.edtYydz->setText(QStringLiteral("O'Neil 路")); },
         "KV_QYGSXX", "YYDZ", "O'Neil 路"},
        {"e-mail", [](auto& d) { d.edtMail->setText(QStringLiteral("a@b.cn")); }, "KV_QYDSXX",
         "DZXX", "a@b.cn"},
        {"capital", [](auto& d) { d.edtGsgbze->setText(QStringLiteral("12.5")); }, "KV_QYDSXX",
         "GSGBZE", "12.5"},
        {"registration number", [](auto& d) { d.edtDsSwdjzHm->setText(QStringLiteral("R2")); },
         "KV_QYDSXX", "NSRSBH", "R2"},
        {"tax agency", [](auto& d) { d.edtSsdljg->setText(QStringLiteral("D2")); }, "KV_QYGSXX",
         "SSDLJG", "D2"},
        {"industry",
         [](auto& d) {
             // The entry is found by its whole display text, while only the code before the bar,
             // 02, is stored.
             d.cbxGsSSHY->setCurrentIndex(d.cbxGsSSHY->findText(QStringLiteral("02|工业")));
         },
         "KV_QYGSXX", "SSHY", "02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the count of one box below covers this save alone.
        KVTest::MessageBoxRecorder boxes;
        auto dialog = open(other);
        c.edit(*dialog);
        dialog->tbtnSaveClick();
        EXPECT_EQ(column(c.table, other, c.column), QString::fromUtf8(c.stored));
        // Not the current company: saved and closed with OK.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("单位信息保存成功")));
    }
    // The industry the list did not know was kept by the saves before the industry changed.
    EXPECT_EQ(column("KV_QYGSXX", other, "SSHY"), u"02");
}

TEST_F(CompanyInfoDialog, AnUnknownOrMissingIndustryIsKeptWhenOtherDataIsSaved)
{
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("AppComs/Dmzd/hy.txt")),
                                  Gbk::encode(QStringLiteral("199|其他制造\r\n01|农业\r\n"))));
    // The stored pair is 99 and 其他, while the list offers only 199 and 01. The code has to match
    // as a whole, and when it does not, the dialog shows the stored code and name as an entry of
    // its own.
    addTaxRows(other, false, true);
    KVTest::MessageBoxRecorder boxes;
    auto dialog = open(other);
    EXPECT_EQ(dialog->cbxGsSSHY->currentText(), u"99|其他"); // "199" only contains the code
    dialog->edtDhhm->setText(QStringLiteral("1"));
    dialog->tbtnSaveClick();
    EXPECT_EQ(column("KV_QYGSXX", other, "SSHY"), u"99");

    TSimAdoQuery query;
    QString error;
    // Without a stored industry the box must have no selection. Were the first entry preselected,
    // the next save for an unrelated phone change would write an industry nobody chose.
    ASSERT_TRUE(CompanyDb::Run(QStringLiteral("UPDATE KV_QYGSXX SET SSHY=NULL where QYID=?"),
                               {other}, query, error, false));
    auto again = open(other);
    EXPECT_EQ(again->cbxGsSSHY->currentIndex(), -1);
    again->edtDhhm->setText(QStringLiteral("2"));
    again->tbtnSaveClick();
    EXPECT_TRUE(column("KV_QYGSXX", other, "SSHY").isEmpty());
}

TEST_F(CompanyInfoDialog, TheCurrentCompanysValueObjectFollowsAnEmailChange)
{
    addTaxRows(current, true, false);
    // Fills the global value object from the database, which the dialog is then expected to keep
    // up to date. The local-tax object fetched below is part of it and is not owned by the test.
    ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(current));
    TDataVO* vo = KVRuntime::GetCompanyInfoVO();
    auto* ds = static_cast<TDataVO*>(vo->getObjectParameter(QStringLiteral("QYDSXX")));
    ASSERT_NE(ds, nullptr);
    // Resets the flag and the date in memory only, so the 1 and today's date expected later can
    // only come from the save.
    ds->setStringParameter(QStringLiteral("GXBZ"), QStringLiteral("0"));
    ds->setStringParameter(QStringLiteral("GXSJ"), QString());

    KVTest::MessageBoxRecorder boxes;
    auto dialog = open(current);
    // A phone change found first must not hide the local-tax change from the value object.
    dialog->edtDhhm->setText(QStringLiteral("88"));
    dialog->edtMail->setText(QStringLiteral("x@y.cn"));
    dialog->tbtnSaveClick();
    // One e-mail edit goes to two tables, under EMAIL in the main row and DZXX in the local-tax
    // row.
    EXPECT_EQ(column("KV_QYKZXX", current, "EMAIL"), u"x@y.cn");
    EXPECT_EQ(column("KV_QYDSXX", current, "DZXX"), u"x@y.cn");
    EXPECT_EQ(vo->getStringParameter(QStringLiteral("QYDHHM")), u"88");
    EXPECT_EQ(ds->getStringParameter(QStringLiteral("GXBZ")), u"1");
    EXPECT_EQ(ds->getStringParameter(QStringLiteral("GXSJ")), CompanyDb::Today());
    // A value the edit did not touch stays in the object; the capital written as 100 is held there
    // with two decimals.
    EXPECT_EQ(ds->getStringParameter(QStringLiteral("GSGBZE")), u"100.00");
    // The current company's dialog closes after saving, but not as OK.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("单位信息保存成功")));
}

TEST_F(CompanyInfoDialog, InvalidInputIsRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* name;
        // A pointer to member lets the table name a box before any dialog exists; it is resolved
        // against the new dialog of each case.
        QLineEdit* Tfrm_CompanyInfo::*edit;
        const char* text;
        const char* message;
        bool cleared;
    };
    const Case cases[] = {
        // Blanks never stand in the taxpayer-id box.
        {"taxpayer id", &Tfrm_CompanyInfo::edtQysbh, "  ", "纳税人识别号不能为空", true},
        {"phone", &Tfrm_CompanyInfo::edtDhhm, "01a", "联系电话只能由", true},
        {"fax", &Tfrm_CompanyInfo::edtCzhm, "x", "传真号码只能由", true},
        {"e-mail", &Tfrm_CompanyInfo::edtMail, "nobody", "电子邮箱格式不正确", true},
        {"postal code", &Tfrm_CompanyInfo::edtYzbm, "10000", "请输入的正确的邮政编码", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVTest::MessageBoxRecorder boxes;
        auto dialog = open(other);
        QLineEdit* edit = (*dialog).*c.edit;
        edit->setText(QString::fromUtf8(c.text));
        // A second, valid change goes with each invalid one. If the save wrote anything before all
        // checks had passed, this address would turn up in the database.
        dialog->edtYydz->setText(QStringLiteral("changed"));
        dialog->tbtnSaveClick();
        // Exactly one message: the save stops at the first invalid field. The offending box is
        // emptied, and the save button stays enabled so that the user can correct the entry and
        // try again.
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_TRUE(boxes.requests()[0].text.contains(QString::fromUtf8(c.message)))
            << boxes.requests()[0].text.toStdString();
        EXPECT_EQ(edit->text().isEmpty(), c.cleared);
        EXPECT_TRUE(column("KV_QYKZXX", other, "YYDZ").isEmpty());
        EXPECT_TRUE(dialog->tbtnSave->isEnabled());
    }
    // An empty postal code is none, and accepted.
    KVTest::MessageBoxRecorder boxes;
    auto dialog = open(other);
    dialog->edtYzbm->clear();
    dialog->edtYydz->setText(QStringLiteral("changed"));
    dialog->tbtnSaveClick();
    // The same address edit that was held back above is stored once the input is valid, so the
    // empty column in the loop was due to the refusal.
    EXPECT_EQ(column("KV_QYKZXX", other, "YYDZ"), u"changed");
}

// The taxpayer-id boxes of both company information windows keep what a typed id may hold, as
// the new-company guide's box does.
TEST_F(CompanyInfoDialog, TheTaxpayerIdBoxesRefuseWhatNoIdHolds)
{
    auto dialog = open(other);
    dialog->show();
    Tfrm_CompanyInfoInner page;
    page.edtQysbh->setEnabled(true); // as a company-information key enables it
    page.show();
    for (QLineEdit* box : {dialog->edtQysbh, page.edtQysbh}) {
        SCOPED_TRACE(box->window()->objectName().toStdString());
        // The first id loses its blank, quote, semicolon, equals sign, backslash and slash,
        // leaving 18 characters. The second shows that hyphen, @ and underscore are kept. The
        // third has 28 valid characters and stops at 25, that is 18 plus 0123456.
        const struct
        {
            QString typed;
            QString kept;
        } cases[] = {
            {QStringLiteral("9135 0100'MA;2X=K\\4/Q71B"), QStringLiteral("91350100MA2XK4Q71B")},
            {QStringLiteral("A-1@_#\"x"), QStringLiteral("A-1@_x")},
            {QStringLiteral("91350100MA2XK4Q71B0123456789"),
             QStringLiteral("91350100MA2XK4Q71B0123456")},
        };
        for (const auto& c : cases) {
            box->clear();
            QTest::keyClicks(box, c.typed);
            EXPECT_EQ(box->text(), c.kept) << c.typed.toStdString();
        }
        // Pasted text is filtered as typed text is.
        box->clear();
        // Filtering has to come before cutting to length. Cut first, the 25 characters would
        // include the blank and 中 and leave only 23 valid ones, ending in 01234; filtered first,
        // the text fills all 25 and ends in 0123456.
        box->insert(QStringLiteral("9135 0100MA2XK4Q71B中0123456789"));
        EXPECT_EQ(box->text(), QStringLiteral("91350100MA2XK4Q71B0123456"));
    }
}

TEST_F(CompanyInfoDialog, ReadOnlyOffersNoSaveAndGrabsBothModes)
{
    addTaxRows(other, true, true);
    auto editable = open(other);
    editable->show();
    // Waits until the window is on screen, so that the picture is taken of a finished layout.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(editable.get()));
    EXPECT_TRUE(
        editable->grab().save(KVTest::outputFolder() + QStringLiteral("company_info_dialog.png")));
    auto dialog = open(other, true);
    dialog->show();
    // Read-only hides the button altogether instead of disabling it, and the phone box is both
    // disabled and read-only.
    EXPECT_TRUE(dialog->tbtnSave->isHidden());
    EXPECT_FALSE(dialog->cbxGsSSHY->isEnabled());
    EXPECT_FALSE(dialog->edtDhhm->isEnabled());
    EXPECT_TRUE(dialog->edtDhhm->isReadOnly());
    EXPECT_TRUE(dialog->grab().save(KVTest::outputFolder() +
                                    QStringLiteral("company_info_dialog_readonly.png")));
}

using ShowCompanyInfo = bool(const char*, int);

TEST_F(CompanyInfoDialog, ExportShowsKnownCompaniesOnly)
{
    KVTest::ModulesLibrary library;
    // The entry is looked up by this exact text at run time, so the spelling must match the
    // exported name; the compiler cannot notice a difference.
    auto* show = library.entry<ShowCompanyInfo>("ShowComapnayInfoProc");
    ASSERT_NE(show, nullptr);
    // Unknown or malformed ids are refused without a dialog.
    for (const char* id : {"", "999999", "1 or 1=1"})
        EXPECT_FALSE(show(id, 0)) << id;

    // The dialog of a known company, left unchanged and saved: closed with OK.
    bool seen = false;
    // The export returns only after its dialog has closed, so the click has to come from a timer
    // that runs in the dialog's own event loop. The timer is declared after the flag its handler
    // sets and is therefore destroyed before it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // The dialog is created inside the library and the test holds no pointer to it, so it
            // is searched for by object name among the visible top-level windows, and its save
            // button by its label.
            if (window->objectName() != u"frm_CompanyInfo" || !window->isVisible())
                continue;
            for (auto* button : window->findChildren<QToolButton*>())
                if (button->text() == u"保存") {
                    seen = true;
                    button->click();
                }
        }
    });
    // Must be started before the call below, which blocks; otherwise nothing would ever press the
    // button and the test would hang.
    poll.start(20);
    EXPECT_TRUE(show(other.toUtf8().constData(), 0));
    // Proves that the true result came from a dialog that was really shown and saved.
    EXPECT_TRUE(seen);
}

} // namespace
