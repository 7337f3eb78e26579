// The company selection, management and agency switch windows offscreen on a real installation,
// and the sub-applications' extra list columns from a real library.
#include "KVEditionInstallation.h"

#include "company/f_AgencyMgr.h"
#include "company/f_AgencySwitchDlg.h"
#include "company/f_CompanyListColumns.h"
#include "company/f_CompanyListMgr.h"
#include "company/f_CompanyLoginServices.h"
#include "company/f_CompanyMgr.h"
#include "company/f_CompanyMgrForm.h"
#include "company/f_CompanyOperations.h"
#include "company/f_CompanyRecords.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_SelectCompanyDlg.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_PrivilegeInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_ShadowFrame.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

using KVTest::EditionInstallation;

namespace {

// The operator's session as far as the windows use it: the company permits.
class RecordingSession final : public TPSession
{
public:
    // Both lists keep every id in call order, duplicates included. The tests compare them with a
    // one-entry list, so a permit granted or taken twice fails as surely as one that was missed.
    QStringList added;
    QStringList removed;
    bool GetSessionFlag() const override { return false; }
    void SetSessionFlag(bool) override {}
    QString GetLastLoginTime() const override { return QString(); }
    void UpdateLastLoginTime() override {}
    bool IsSessionFlagSet() const override { return false; }
    // This and GetCompanyInfoVO hand out the runtime's own objects, not copies, so what a test
    // sets on those objects is also what a window reads through the session.
    TDataVO* GetUserInfoVO() const override { return KVRuntime::GetUserInfoVO(); }
    QString GetCurrentCompanyID() const override { return QString(); }
    TDataVO* GetCompanyInfoVO() const override { return KVRuntime::GetCompanyInfoVO(); }
    bool GetCompanyAppCodes(const QString&, QStringList&) override { return false; }
    bool GetPermittedCompanies(QStringList&) override { return false; }
    int GetPermittedCompanyCount() override { return 0; }
    TAbstractPermit* GetRolePermissions() const override { return nullptr; }
    void ReloadPermits() override {}
    // Succeeds for any id, so a failing step in a test cannot come from the permit. The added list
    // tells whether the step was reached.
    bool AddCompanyPermit(const QString& id) override
    {
        added << id;
        return true;
    }
    bool RemoveCompanyPermit(const QString& id) override
    {
        removed << id;
        return true;
    }
};

// An installation of the tax-agent edition with three companies and an operator of role "0".
// A taxpayer id of full length.
const QString kLongNsrsbh = QStringLiteral("91330100MA2B00300X");

// Base of the window tests. It sets process-wide state (user parameters, frame code, login
// services, registered sub-applications) when built and takes it back when destroyed. Tests refer
// to the companies by their place in qyids: 0 is NSR100, 1 is nsr200, 2 is the full-length id.
class SelectFixture : public ::testing::Test
{
protected:
    SelectFixture() : install(QStringLiteral("100"))
    {
        // addCompany returns the QYID, and the order of these calls fixes the indexes the tests
        // use. The second taxpayer id is in lower case on purpose: the preselection test asks for
        // it as NSR200.
        qyids << install.addCompany(QStringLiteral("NSR100"), QStringLiteral("甲公司"))
              << install.addCompany(QStringLiteral("nsr200"), QStringLiteral("乙公司"))
              << install.addCompany(kLongNsrsbh, QStringLiteral("丙公司"));
        install.logIn(QStringLiteral("op"), QStringLiteral("pw"));
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"),
                                                       QStringLiteral("0"));
        // The user object receives the plain address of a member of this fixture, so the entry
        // must be cleared before the session is destroyed. The destructor does that.
        KVRuntime::GetUserInfoVO()->setObjectParameter(QStringLiteral("TPSession"), &session);
        KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
        // The services object already exists here, because its member initializer runs before the
        // constructor body. Tests fill in its callbacks later, and the windows see them because
        // the registered object is the same one.
        SetCompanyLoginServices(services);
    }
    // The destructor body runs before the members are destroyed, so the session pointer is
    // withdrawn while the session still exists. The services go first: their callbacks capture
    // local variables of the test body by reference, and those are already gone at this point.
    ~SelectFixture() override
    {
        SetCompanyLoginServices(nullptr);
        KVRuntime::GetUserInfoVO()->setObjectParameter(QStringLiteral("TPSession"), nullptr);
        KVRuntime::SetFrameAppCode(QString());
        // Sub-applications registered by one test would otherwise still be known in the next one
        // and could add columns or a veto there.
        SubApps::Clear();
    }

    // Builds a new list manager for the operator and role that the constructor set up. Tests that
    // change the companies beforehand call this afterwards, so that the list starts from the
    // changed state.
    TCompanyListMgr list() const
    {
        return TCompanyListMgr(QStringLiteral("op"), QStringLiteral("0"), QString(), false, true,
                               false, true);
    }

    // Shows the dialog and waits until its list is loaded.
    static void showLoaded(Tfrm_CompanySelect& dialog)
    {
        // Activation reloads the list, and offscreen the dialog is activated again once its
        // shadow stands (a moment after the dialog) while the loading status window may keep
        // the activation: wait for the shadow, so that no reload comes after the test has
        // typed a query, and load the list directly.
        dialog.show();
        // The condition is polled while events are processed, up to Qt's default timeout. On
        // failure ASSERT_TRUE leaves just this helper, not the calling test, so the row counts
        // asserted afterwards are what stops the test.
        ASSERT_TRUE(QTest::qWaitFor([&dialog] {
            const auto windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(), [&dialog](const QWidget* w) {
                // Top-level windows include those of other dialogs, so a shadow counts when it is
                // attached to this very dialog and is already visible.
                const auto* shadow = dynamic_cast<const TFormShadow*>(w);
                return shadow && shadow->AttachedForm() == &dialog && shadow->isVisible();
            });
        }));
        dialog.LoadCompanies();
    }

    // Rows carry their QYID as user data of column 0. With no current row the result is an empty
    // string, which equals none of the companies' ids.
    static QString currentQyid(const QTreeWidget* tree)
    {
        const QTreeWidgetItem* item = tree->currentItem();
        return item ? item->data(0, Qt::UserRole).toString() : QString();
    }

    // A sub-application whose system configuration holds the lines given.
    void addSubApp(const QString& shortCode, const QByteArray& config)
    {
        // Writes the configuration first and registers afterwards. If the write fails, ASSERT_TRUE
        // returns early and nothing is registered.
        TSubAppInfo info;
        // The full code wraps the short one: 01099 becomes 10101099000000.
        info.code = QStringLiteral("101") + shortCode + QStringLiteral("000000");
        info.shortCode = shortCode;
        // The path ends with a slash, because the file name is appended to it directly below.
        info.path = install.file(shortCode + QStringLiteral("/"));
        info.sysConfigFile = QStringLiteral("KVCommon.ini");
        // Configuration files are GBK text.
        ASSERT_TRUE(KVTest::writeFile(info.path + QStringLiteral("KVCommon.ini"),
                                      Gbk::encode(QString::fromUtf8(config))));
        SubApps::RegisterSubApp(info);
    }

    // Declared first, so it is built before the other members and destroyed after them. The
    // constructor body can therefore add companies to it at once.
    EditionInstallation install;
    QStringList qyids;
    RecordingSession session;
    std::shared_ptr<TCompanyLoginServices> services = std::make_shared<TCompanyLoginServices>();
};

} // namespace

TEST_F(SelectFixture, PreselectsByQyidOrTaxpayerIdAndFilters)
{
    TCompanyListMgr companies = list();
    struct Case
    {
        const char* name;
        QString qyid;
        QString nsrsbh;
        // Empty stands for the first row. Which company that is depends on the list's order, so it
        // is read from the loaded dialog instead of being written in the table.
        QString expected;
    };
    const Case cases[] = {
        {"by QYID", qyids.at(2), QString(), qyids.at(2)},
        {"by taxpayer id in any letter case", QString(), QStringLiteral("NSR200"), qyids.at(1)},
        {"nothing asked: the first row", QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCompanySelectRequest request;
        // The request holds a pointer to the list manager. The manager is declared before the loop
        // and so outlives each dialog made from it.
        request.list = &companies;
        // Both keys are set in every case, and the one not asked for is empty. An empty value must
        // therefore count as not asked, or the third case would look for a company without an id.
        request.record.set(QStringLiteral("qyid"), c.qyid);
        request.record.set(QStringLiteral("nsrsbh"), c.nsrsbh);
        Tfrm_CompanySelect dialog(request);
        showLoaded(dialog);
        ASSERT_EQ(dialog.RowCount(), 3);
        // Read after loading, because the rows do not exist before.
        const QString expected =
            c.expected.isEmpty()
                ? dialog.vstCompList->topLevelItem(0)->data(0, Qt::UserRole).toString()
                : c.expected;
        EXPECT_EQ(currentQyid(dialog.vstCompList), expected);
    }

    TCompanySelectRequest request;
    request.list = &companies;
    // Leaves out NSR100, so two of the three companies remain for the queries that follow.
    request.ignoreQyid = qyids.at(0);
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    EXPECT_EQ(dialog.RowCount(), 2) << "the ignored company is left out";
    // The blanks around the text and the lower case are part of the test. Trimmed and compared
    // without regard to case, ma2b occurs in 91330100MA2B00300X and not in nsr200, which leaves
    // one row.
    dialog.edtSbh->setText(QStringLiteral(" ma2b "));
    dialog.Query();
    ASSERT_EQ(dialog.RowCount(), 1);
    EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(1), QStringLiteral("丙公司"));
    // The two fields filter together, so the id is cleared before the name is tried alone.
    // Otherwise the empty result below could come from the id filter.
    dialog.edtSbh->clear();
    // This character occurs in the name of the ignored company and in no other, so a single row
    // here would mean that the query had brought that company back.
    dialog.edtName->setText(QStringLiteral("甲"));
    dialog.Query();
    EXPECT_EQ(dialog.RowCount(), 0) << "the ignored company stays out of every query";
}

// Part of a taxpayer id or a name typed into its query field and Enter: the list shows the
// companies that match, and nothing else happens: the dialog neither confirms a company nor
// opens the guide for a new one, although it offers 增加企业.
TEST_F(SelectFixture, EnterInAQueryFieldFiltersTheListAndOpensNothing)
{
    TCompanyListMgr companies = list();
    TCompanySelectRequest request;
    request.list = &companies;
    request.showAddButton = true;
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    ASSERT_EQ(dialog.RowCount(), 3);
    // A window opened over the dialog is closed at once and counted.
    KVTest::MessageBoxRecorder boxes;
    // Counts windows over both cases. It is not reset, so a window opened in the first case also
    // fails the check in the second.
    int opened = 0;
    QTimer watch;
    // A modal dialog run with its own event loop would hold the test inside keyClick for good. The
    // timer still fires in that inner loop, so the window is counted and ended and the test can
    // report it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The active modal widget may be the dialog under test, so all visible modal top-level
        // windows are searched as well, and the dialog itself is left out.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != &dialog && window->isVisible() && window->isModal())
                modal = window;
        if (modal && modal != &dialog) {
            ++opened;
            // Ended without its own questions (the guide asks before it is cancelled).
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->done(QDialog::Rejected);
            else
                modal->close();
        }
    });
    // With a tick every 20 ms, the 100 ms wait after Enter leaves room for several looks at the
    // windows.
    watch.start(20);
    const struct
    {
        QLineEdit* field;
        const char* typed;
        const char* shown;
    } cases[] = {{dialog.edtSbh, "nsr2", "乙公司"}, {dialog.edtName, "甲", "甲公司"}};
    for (const auto& c : cases) {
        // Clears what the previous case left. With nsr2 still in the id field, the second case
        // would ask for a company matching both texts and find none.
        dialog.edtSbh->clear();
        dialog.edtName->clear();
        c.field->setFocus();
        // Key clicks with a plain char work for ASCII text. The Chinese name is put into the field
        // directly, and Enter is sent as a key in both cases.
        if (QString::fromUtf8(c.typed).at(0).unicode() < 128)
            for (const char key : std::string(c.typed))
                QTest::keyClick(dialog.windowHandle(), key);
        else
            c.field->setText(QString::fromUtf8(c.typed)); // typed through the input method
        // Sent to the window, not to the field, so that it takes the way of a real key press: to
        // the focused widget, and to a default button if the field lets it pass.
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
        QTest::qWait(100);
        ASSERT_EQ(dialog.RowCount(), 1) << c.typed;
        EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(1), QString::fromUtf8(c.shown));
        // Needed beside the result check: QDialog::Rejected is 0, the same as the result of a
        // dialog not yet finished, so a cancelled dialog shows up here alone.
        EXPECT_TRUE(dialog.isVisible()) << c.typed;
        EXPECT_EQ(dialog.result(), 0) << c.typed;
        EXPECT_EQ(opened, 0) << c.typed;
    }
    EXPECT_TRUE(boxes.requests().empty());
}

// A taxpayer id of 25 characters is shown whole, its column inside the list's visible width.
TEST_F(SelectFixture, LongTaxpayerIdsAreShownWhole)
{
    // The 18 characters of the full-length id with seven more digits make 25.
    const QString longest = QStringLiteral("91330100MA2B00300X1234567");
    install.addCompany(longest, QStringLiteral("丁公司"));
    TCompanyListMgr companies = list();
    TCompanySelectRequest request;
    request.list = &companies;
    request.showAddButton = true;
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    QTreeWidget* view = dialog.vstCompList;
    // Finds the row by the complete text of column 0, so an id that had been shortened in the cell
    // itself would give no match.
    const auto row = view->findItems(longest, Qt::MatchExactly, 0);
    ASSERT_EQ(row.size(), 1);
    // The column's left edge in the viewport plus its width is its right edge. It must not lie
    // beyond the viewport, or the end of the id would be reached only by scrolling.
    EXPECT_LE(view->header()->sectionViewportPosition(0) + view->columnWidth(0),
              view->viewport()->width());
    EXPECT_TRUE(
        dialog.grab().save(KVTest::outputFolder() + QStringLiteral("select_company_long_id.png")));
    // The view's own measure of what its contents need.
    const int shown = view->columnWidth(0);
    view->resizeColumnToContents(0);
    EXPECT_GE(shown, view->columnWidth(0)) << "the id is cut short";
}

TEST_F(SelectFixture, LargeListQueriesByNameWhileTheHintStands)
{
    TCompanyListMgr companies = list();
    TCompanySelectRequest request;
    request.list = &companies;
    request.largeList = true;
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    // The hint is real text in the field, not a placeholder. Query must leave it out of the
    // filter: no taxpayer id contains it, so the name query below would otherwise find nothing.
    EXPECT_EQ(dialog.edtSbh->text(), QStringLiteral("输入税号或税号末6位"));
    dialog.edtName->setText(QStringLiteral("乙"));
    dialog.Query();
    ASSERT_EQ(dialog.RowCount(), 1);
    EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(0), QStringLiteral("nsr200"));
}

TEST_F(SelectFixture, ConfirmRunsTheCheckAndTheSubApplicationVeto)
{
    // The veto function's code comes from the sub-application's configuration. The next line makes
    // this sub-application the micro portal, and its short code must match the one registered
    // here.
    addSubApp(QStringLiteral("01099"), "[individuation]\nCanSwitchFuncCode=VETO-01\n");
    SubApps::SetMicroPortalCode(QStringLiteral("01099"));
    QStringList asked;
    QString canSwitch;
    // Stands in for the function call: it notes the function code with the taxpayer id it was
    // given and writes the answer into the same parameter string. It returns true both times, so
    // the refusal comes from CanSwitch and not from a failed call.
    services->executeFunction = [&](const QString& code, QString& params) {
        asked << code + u':' + GetFuncParamsValue(params, QStringLiteral("Qysbh"));
        params = SetFuncParamsValue(params, QStringLiteral("CanSwitch"), canSwitch);
        return true;
    };
    int caChecks = 0;
    // Returning 0 lets Confirm go on. The counter shows that the check ran.
    services->validateCA = [&](const QString&, QString&) {
        ++caChecks;
        return 0;
    };
    TCompanyListMgr companies = list();
    // The answer 0 refuses the switch and 1 allows it. Each pass uses a new dialog, since an
    // accepted one is finished.
    for (const QString& answer : {QStringLiteral("0"), QStringLiteral("1")}) {
        SCOPED_TRACE(answer.toStdString());
        canSwitch = answer;
        asked.clear();
        TCompanySelectRequest request;
        request.list = &companies;
        request.record.set(QStringLiteral("qyid"), qyids.at(1));
        Tfrm_CompanySelect dialog(request);
        showLoaded(dialog);
        dialog.Confirm();
        // One entry exactly: the veto is asked once per Confirm, for the taxpayer id of the
        // preselected row.
        EXPECT_EQ(asked, QStringList{QStringLiteral("VETO-01:nsr200")});
        EXPECT_EQ(dialog.result() == QDialog::Accepted, answer == u"1");
        // The refused switch leaves the company in the request's record just as the accepted one
        // does, so callers must go by the dialog's result and not by the record.
        EXPECT_EQ(request.record.value(QStringLiteral("qyid")), qyids.at(1));
    }
    // One check for each of the two passes, the vetoed one included.
    EXPECT_EQ(caChecks, 2);

    // Without checks (the server's list) neither the check nor the veto runs.
    asked.clear();
    TCompanySelectRequest request;
    request.list = &companies;
    // The portal and its veto function are still registered, so the empty list of calls below is
    // due to this flag alone. The check count likewise stays at 2.
    request.noChecks = true;
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    dialog.Confirm();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(caChecks, 2);
}

TEST_F(SelectFixture, DeleteColumnRefusesTheLastCompanyAndDeletesOthers)
{
    // Removes the second and third company directly, without a dialog, so that NSR100 is the last
    // one left.
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(DeleteCompanyData(qyids.at(i), false, false));
    TCompanyListMgr companies = list();
    TCompanySelectRequest request;
    request.list = &companies;
    request.showAddButton = true;
    {
        // The frame code is process-wide. It is put back before the second dialog is built,
        // because that dialog has to offer the delete column.
        KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
        Tfrm_CompanySelect dialog(request);
        showLoaded(dialog);
        EXPECT_FALSE(dialog.DeleteColumnOn()) << "frame A01 has no delete column";
        KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    }
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    ASSERT_TRUE(dialog.DeleteColumnOn());
    ASSERT_EQ(dialog.RowCount(), 1);
    KVTest::MessageBoxRecorder boxes;
    dialog.DeleteRow(0);
    // A single box, the refusal itself: no confirmation is asked when the answer could not lead to
    // a deletion.
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, QStringLiteral("已经是最后一家企业，不能删除！"));
    EXPECT_TRUE(CompanyExtExists(qyids.at(0)));

    // With a second company the row goes after the confirmation.
    const QString other = install.addCompany(QStringLiteral("NSR400"), QStringLiteral("丁公司"));
    // The open dialog does not learn of the new company by itself, so it has to load the list
    // again before the second row can be chosen.
    dialog.LoadCompanies();
    ASSERT_EQ(dialog.RowCount(), 2);
    int row = 0;
    // The row is looked up by QYID, because its position depends on the order of the list.
    while (dialog.vstCompList->topLevelItem(row)->data(0, Qt::UserRole).toString() != other)
        ++row;
    {
        // Declined, the row stays and stays chosen.
        KVTest::MessageBoxRecorder declined(KVMessageBox::Cancel);
        dialog.DeleteRow(row);
        EXPECT_EQ(dialog.RowCount(), 2);
        EXPECT_EQ(currentQyid(dialog.vstCompList), other);
    }
    KVTest::MessageBoxRecorder confirmed(KVMessageBox::Ok);
    dialog.DeleteRow(row);
    EXPECT_EQ(dialog.RowCount(), 1);
    EXPECT_FALSE(CompanyExtExists(other));
    // The two direct DeleteCompanyData calls at the start left no entry here. Taking away the
    // operator's permit thus belongs to the dialog's way of deleting, not to the removal of the
    // data.
    EXPECT_EQ(session.removed, QStringList{other});
}

TEST_F(SelectFixture, DeletingTheCurrentCompanyIsRefusedBeforeAnyQuestion)
{
    // Makes NSR100 the current company. The company object passed below is how
    // ConfirmDeleteCompany can tell.
    install.selectCompany(qyids.at(0), QStringLiteral("NSR100"));
    TCompanyListMgr companies = list();
    // Set to answer Ok on purpose: if the question were asked after all, the deletion would go
    // through and the checks below would fail.
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
    EXPECT_FALSE(ConfirmDeleteCompany(KVRuntime::GetCompanyInfoVO(), &companies, qyids.at(0),
                                      QStringLiteral("NSR100")));
    EXPECT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(CompanyExtExists(qyids.at(0)));

    // Declining the question keeps the company.
    KVTest::MessageBoxRecorder declined(KVMessageBox::Cancel);
    // This company is not the current one, so the call gets as far as the question, and Cancel
    // ends it there.
    EXPECT_FALSE(ConfirmDeleteCompany(KVRuntime::GetCompanyInfoVO(), &companies, qyids.at(1),
                                      QStringLiteral("nsr200")));
    EXPECT_TRUE(CompanyExtExists(qyids.at(1)));
    EXPECT_TRUE(session.removed.isEmpty());
}

// The list was read before another program took the company out of the account service: the
// confirmed delete is refused there, and the caller hears of a failure, not a deletion.
TEST_F(SelectFixture, ADeleteTheAccountServiceRefusesIsReportedAsAFailure)
{
    // Must come before DelCompany: the manager has to hold a list that still names the company, so
    // that the deletion is attempted at all.
    TCompanyListMgr companies = list();
    QString gone = SetFuncParamsValue(QString(), QStringLiteral("QyID"), qyids.at(1));
    ASSERT_EQ(GetKVAccountImp()->DelCompany(gone), 0);

    KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
    EXPECT_FALSE(ConfirmDeleteCompany(KVRuntime::GetCompanyInfoVO(), &companies, qyids.at(1),
                                      QStringLiteral("nsr200")));
    // The first box is the question, answered with Ok, and the second reports the failure. A count
    // of 1 would mean that the failure was kept from the user.
    ASSERT_EQ(boxes.requests().size(), 2u);
    EXPECT_EQ(boxes.requests()[1].text, QStringLiteral("[70019505]企业删除失败！"));
    // The permit may be withdrawn after a successful deletion and not before, or a refused one
    // would cost the operator the access.
    EXPECT_TRUE(session.removed.isEmpty()) << "the operator keeps the permit";
}

TEST_F(SelectFixture, AnAddedCompanyGetsItsPermit)
{
    QStringList guides;
    QString added;
    // Plays the guide. The first call creates a company and returns its id as newqyid; the second
    // returns true without one, like a guide that ended without a result.
    services->newCompanyGuide = [&](QString& params) {
        // Stored before newqyid is added, so guides holds what the caller passed in. The guideType
        // check below relies on that.
        guides << params;
        if (guides.size() == 1) {
            added = install.addCompany(QStringLiteral("NSR500"), QStringLiteral("戊公司"));
            params = SetFuncParamsValue(params, QStringLiteral("newqyid"), added);
        }
        return true;
    };
    TCompanyListMgr companies = list();
    ASSERT_TRUE(AddCompanyWithGuide(nullptr, &companies));
    EXPECT_EQ(GetFuncParamsValue(guides.front(), QStringLiteral("guideType")), QStringLiteral("1"));
    EXPECT_EQ(session.added, QStringList{added});
    // The three companies of the fixture and the new one.
    EXPECT_EQ(companies.Count(), 4) << "the list is reloaded";
    // A guide that names no company adds no permit and is no success.
    EXPECT_FALSE(AddCompanyWithGuide(nullptr, &companies));
    // Still the single entry of the first call, so an empty id was not passed on as a permit.
    EXPECT_EQ(session.added, QStringList{added});

    // The enterprise edition's guide has no page for another company: no guide runs, and the
    // person is told why instead.
    KVRuntime::SetAppVerTypeCode(QStringLiteral("10"));
    KVTest::MessageBoxRecorder boxes(KVMessageBox::Ok);
    EXPECT_FALSE(AddCompanyWithGuide(nullptr, &companies));
    // Put back right after the call and ahead of the ASSERT below. That ASSERT can leave the test
    // early, and the edition code is process-wide.
    KVRuntime::SetAppVerTypeCode(QStringLiteral("100"));
    // Still the two calls from before: the guide was not started for this edition.
    EXPECT_EQ(guides.size(), 2);
    ASSERT_EQ(boxes.requests().size(), 1u);
    const QString said = boxes.requests().front().text;
    EXPECT_TRUE(said.contains(QStringLiteral("企业版只管理一户企业")));
    // Said in plain words to a clerk: no file names, no English.
    EXPECT_TRUE(said.contains(QStringLiteral("税务代理版")));
    EXPECT_FALSE(said.contains(QRegularExpression(QStringLiteral("[A-Za-z/]"))))
        << said.toStdString();
}

TEST_F(SelectFixture, ExtraColumnsComeFromTheSubApplicationsWithinBounds)
{
    // Three columns for editions 50 and 100; the installation here is edition 100. The blanks
    // around the function name are intended: the values below are filled, so the name must be
    // trimmed before the library is searched for it. The x among the widths stands for a malformed
    // number.
    const QByteArray config = "[logininfo]\nneed=1\ncplb=|50|100|\ndllname=lib/cols.so\n"
                              "funcname= FillLoginInfo \ncap=甲|乙|丙\nwidth=60|x|70\n"
                              "default=a|b|c\n";
    addSubApp(QStringLiteral("02001"), config);
    addSubApp(QStringLiteral("02002"), config);
    // Listed for edition 10 alone, so it must add no column. No library is copied for it below.
    addSubApp(QStringLiteral("02003"),
              "[logininfo]\nneed=1\ncplb=|10|\ndllname=lib/cols.so\nfuncname=FillLoginInfo\n"
              "cap=丁\n");
    for (const char* folder : {"02001/lib", "02002/lib"}) {
        // QFile::copy does not create folders, so the target folder has to exist first.
        QDir().mkpath(install.file(QLatin1String(folder)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_TEST_OTHINFO_LIB),
                                install.file(QLatin1String(folder) + QStringLiteral("/cols.so"))));
    }

    const TCompanyOthinfoMgr columns;
    ASSERT_EQ(columns.Businesses().size(), 2) << "the other edition's sub-application is skipped";
    // Indexes run on across sub-applications: the first one holds 0 to 2, so the second starts at
    // 3.
    EXPECT_EQ(columns.Businesses().at(1).firstIndex, 3);
    EXPECT_EQ(columns.Businesses().at(1).columnCount, 3);
    // Two sub-applications with three columns each would make six, but five is the limit, so the
    // last column of the second one is dropped. Its columnCount above still says 3, as configured.
    ASSERT_EQ(columns.Columns().size(), 5);
    EXPECT_EQ(columns.Columns().at(1).width, 0) << "a width that is no number";
    QList<TLoginOtherInfo> values;
    columns.AddCompanyEntry(QStringLiteral("NSR100"), values);
    columns.FillValues(values);
    // The test library writes the start index, the number of columns it may fill and the taxpayer
    // id. The first gets 0 and 3; the second starts at 3 and gets 5 - 3 = 2.
    EXPECT_EQ(values.front().values[0], QStringLiteral("0/3:NSR100"));
    EXPECT_EQ(values.front().values[4], QStringLiteral("3/2:NSR100"))
        << "the second library may write only the two remaining columns";

    TCompanyListMgr companies = list();
    TCompanySelectRequest request;
    request.list = &companies;
    request.showAddButton = true;
    Tfrm_CompanySelect dialog(request);
    showLoaded(dialog);
    // Taxpayer id and name are columns 0 and 1, the five extra ones are 2 to 6, and the delete
    // column is 7.
    ASSERT_EQ(dialog.vstCompList->columnCount(), 8);
    EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(7), QStringLiteral("删除"));
    // The list manager's records carry the extra columns the dialog shows.
    const QString first = dialog.vstCompList->topLevelItem(0)->text(0);
    EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(2), QStringLiteral("0/3:") + first);
    EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(6), QStringLiteral("3/2:") + first);
    // Finds the record by the taxpayer id of the first row, because the manager's order need not
    // be that of the view.
    const auto shown = std::find_if(
        companies.Records().begin(), companies.Records().end(),
        [&](const TTextRecord& r) { return r.value(QStringLiteral("nsrsbh")) == first; });
    ASSERT_NE(shown, companies.Records().end());
    // The record keys count from 1, so EXTRA5 is the value with index 4, shown in column 6.
    EXPECT_EQ(shown->value(QStringLiteral("EXTRA5")), QStringLiteral("3/2:") + first);
    const QImage picture = dialog.grab().toImage();
    EXPECT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("select_company_dialog.png")));
    // The header's light blue ground, and the light grey of the second (odd) row.
    QTreeWidget* list = dialog.vstCompList;
    // The grabbed picture covers the whole dialog, so a point in the header must be mapped to
    // dialog coordinates first. It lies in the middle of column 0, four pixels above the lower
    // edge.
    const QPoint header = list->header()->mapTo(
        &dialog, QPoint(list->header()->sectionSize(0) / 2, list->header()->height() - 4));
    EXPECT_EQ(picture.pixelColor(header), QColor(228, 242, 255));
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // Three pixels inside the right edge of column 0 at the height of the row's middle, mapped
    // from the viewport because visualItemRect uses viewport coordinates.
    const QPoint row = list->viewport()->mapTo(
        &dialog, QPoint(list->header()->sectionSize(0) - 3, second.center().y()));
    EXPECT_EQ(picture.pixelColor(row), QColor(245, 245, 245));
}

TEST(SelectColumns, LibrariesMustLieInsideTheirSubApplication)
{
    KVTest::TempInstallation install;
    // The files outside the folder are really created, so a refusal below is due to where the file
    // lies and not to its absence. The missing file inside the folder is a case of its own at the
    // end.
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("App/lib/ok.so")), "x"));
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("evil.so")), "x"));
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("App2/evil.so")), "x"));
    const QString folder = install.file(QStringLiteral("App/"));
    // Written with a backslash, as a Windows configuration would have it. It has to be understood
    // as a folder separator here.
    EXPECT_FALSE(TCompanyOthinfoMgr::LibraryInside(folder, QStringLiteral("lib\\ok.so")).isEmpty());
    EXPECT_TRUE(TCompanyOthinfoMgr::LibraryInside(folder, QStringLiteral("../evil.so")).isEmpty());
    // A sibling folder whose name begins with the sub-application's is outside it.
    EXPECT_TRUE(
        TCompanyOthinfoMgr::LibraryInside(folder, QStringLiteral("../App2/evil.so")).isEmpty());
    // An absolute path to an existing file must be refused too, not just one that climbs out with
    // two dots.
    EXPECT_TRUE(TCompanyOthinfoMgr::LibraryInside(folder, install.file(QStringLiteral("evil.so")))
                    .isEmpty());
    EXPECT_TRUE(TCompanyOthinfoMgr::LibraryInside(folder, QStringLiteral("lib/none.so")).isEmpty());
}

TEST_F(SelectFixture, ManagementWindowListsAndFinds)
{
    Tfrm_CompanyManage page;
    page.resize(640, 360);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.RowCount(), 3);
    // Loading may already have made a row current, so it is taken away explicitly to see the
    // action switched off.
    page.vstCompList->setCurrentItem(nullptr);
    EXPECT_FALSE(page.actCompanyDel->isEnabled()) << "no focused row";
    page.vstCompList->setCurrentItem(page.vstCompList->topLevelItem(0));
    EXPECT_TRUE(page.actCompanyDel->isEnabled());
    page.tbtQuery->setChecked(true);
    page.edtQymc->setText(QStringLiteral("丙"));
    page.Query();
    EXPECT_EQ(page.RowCount(), 1);
    // Cleared and queried again, so that the width check and the picture are made with all
    // companies listed, the one with the long id among them.
    page.edtQymc->clear();
    page.Query();
    // The taxpayer ids are shown whole.
    EXPECT_GE(page.vstCompList->columnWidth(0),
              page.vstCompList->fontMetrics().horizontalAdvance(kLongNsrsbh));
    const QImage picture = page.grab().toImage();
    EXPECT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("company_manage.png")));
}

// 删除 on a row chosen by a click: declined, the list and the chosen row stay; confirmed, the row
// goes.
TEST_F(SelectFixture, ManagementWindowDeletesTheChosenRowOnlyWhenConfirmed)
{
    Tfrm_CompanyManage page;
    page.resize(640, 360);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < page.RowCount(); ++i)
        if (page.vstCompList->topLevelItem(i)->data(0, Qt::UserRole).toString() == qyids.at(1))
            row = page.vstCompList->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    QWidget* list = page.vstCompList->viewport();
    // The click goes to the window at the row's middle, so the point is mapped from the list's
    // viewport to the page. A real click is used because it also moves the selection as a user
    // would.
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {},
                      list->mapTo(&page, page.vstCompList->visualItemRect(row).center()));
    ASSERT_EQ(currentQyid(page.vstCompList), qyids.at(1));
    // The button is taken from the toolbar by its action, so the deletion is started through the
    // visible button and not by calling the action.
    QWidget* deleteButton = page.ModuleToolbar->widgetForAction(page.actCompanyDel);

    KVTest::MessageBoxRecorder declined(KVMessageBox::Cancel);
    KVTest::clickThroughWindow(deleteButton);
    EXPECT_EQ(declined.requests().size(), 1u);
    EXPECT_EQ(page.RowCount(), 3);
    // Compared by QYID, not by the earlier item pointer, which a reload of the list could have
    // made invalid.
    EXPECT_EQ(currentQyid(page.vstCompList), qyids.at(1));

    // The earlier recorder still exists here. The newer one gives the answer, so this second click
    // ends in the deletion.
    KVTest::MessageBoxRecorder confirmed(KVMessageBox::Ok);
    KVTest::clickThroughWindow(deleteButton);
    EXPECT_EQ(page.RowCount(), 2);
    EXPECT_FALSE(CompanyExtExists(qyids.at(1)));
}

// A name typed into the open find panel and Enter: the list shows what matches.
TEST_F(SelectFixture, ManagementWindowFindsOnEnter)
{
    Tfrm_CompanyManage page;
    page.resize(640, 360);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.tbtQuery->setChecked(true);
    // The keys are sent to the window and land in whichever widget has the focus, so the field
    // must have it before the first one.
    page.edtQysbh->setFocus();
    for (const char key : std::string("nsr1"))
        QTest::keyClick(page.windowHandle(), key);
    QTest::keyClick(page.windowHandle(), Qt::Key_Return);
    // Typed in small letters, nsr1 matches NSR100 without regard to case; nsr200 and the long id
    // do not contain it.
    ASSERT_EQ(page.RowCount(), 1);
    EXPECT_EQ(page.vstCompList->topLevelItem(0)->text(0), QStringLiteral("NSR100"));
}

// Over 500 companies the taxpayer-id field shows a hint instead of a filter: the list still
// opens whole, and a filter typed over the hint finds.
TEST_F(SelectFixture, ManagementWindowOfALargeListOpensWholeUnderTheHint)
{
    // Starts at 3, the number of companies already there, and runs to 500, which adds 498 and
    // makes 501: the smallest count above the limit.
    for (int i = qyids.size(); i <= 500; ++i)
        install.addCompany(QStringLiteral("9144%1").arg(i, 6, 10, QLatin1Char('0')),
                           QStringLiteral("公司%1").arg(i));
    Tfrm_CompanyManage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_FALSE(page.edtQysbh->text().isEmpty()) << "the hint stands in the field";
    // If the hint were taken as a filter, no id would match it and the list would open empty.
    EXPECT_EQ(page.RowCount(), 501);
    // The numbers are padded to six digits, so i = 250 gives 9144000250. All generated ids have
    // ten characters, so this text fits one of them.
    page.edtQysbh->setText(QStringLiteral("9144000250"));
    page.Query();
    EXPECT_EQ(page.RowCount(), 1);
}

// 修改 opens the chosen company's page; what was saved there is what the list shows once the
// page has closed.
TEST_F(SelectFixture, ManagementWindowShowsWhatTheEditPageSaved)
{
    Tfrm_CompanyManage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QStringList opened;
    // Takes the place of the edit page and runs within trigger(), so the save is done before the
    // page goes on and refreshes its list.
    services->executeFunction = [&](const QString& code, QString& params) {
        const QString qyid = GetFuncParamsValue(params, QStringLiteral("QYID"));
        opened << code + u':' + qyid;
        // The page saves a new name, as its 保存 does.
        TCompanyMgr companies;
        TTextRecord record = NewCompanyRecord();
        TCompanyJCEx jc;
        // Fills both the record and the details with the stored values first, so that the update
        // changes the name and writes the rest back as it was.
        EXPECT_TRUE(companies.GetCompanyBaseInfo(qyid, record, &jc));
        jc.qymc = QStringLiteral("甲新名称公司");
        // Saved through a manager of its own, so the management window can show the new name after
        // reading the companies again and not from its own copy.
        EXPECT_TRUE(companies.UpdateCompanyToAccount(qyid, record, &jc));
        return true;
    };
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < page.RowCount(); ++i)
        if (page.vstCompList->topLevelItem(i)->text(1) == QStringLiteral("甲公司"))
            row = page.vstCompList->topLevelItem(i);
    ASSERT_NE(row, nullptr);
    page.vstCompList->setCurrentItem(row);
    page.actCompanyInfoEdit->trigger();
    // Exactly one call, with the edit page's function code and the QYID of the chosen row.
    EXPECT_EQ(opened, QStringList{QStringLiteral("01004-01-16-00-00:") + qyids.at(0)});
    QStringList names;
    for (int i = 0; i < page.RowCount(); ++i)
        names << page.vstCompList->topLevelItem(i)->text(1);
    EXPECT_TRUE(names.contains(QStringLiteral("甲新名称公司"))) << names.join(u' ').toStdString();
    // The old name must be gone as well: a row added beside the old one would pass the check
    // before this.
    EXPECT_FALSE(names.contains(QStringLiteral("甲公司"))) << names.join(u' ').toStdString();
}

// The operator's agency with eleven clients, C01 to C11 (客户1 to 客户11), made the session's
// agency; their QYIDs in order.
class AgencyFixture : public SelectFixture
{
protected:
    // Runs after the fixture's constructor, so the installation and the login are in place. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        QString agent =
            SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), QStringLiteral("AG1"));
        agent = SetFuncParamsValue(agent, QStringLiteral("qymc"), QStringLiteral("代理"));
        ASSERT_EQ(install.accounts().AddAgent(agent), 0);
        // AddAgent writes the new id back into the parameter string it was given, so it can be
        // read only after the call. AddAgentCompany does the same for each client below.
        const QString agentId = GetFuncParamsValue(agent, QStringLiteral("QyID"));
        for (int i = 1; i <= 11; ++i) {
            QString company = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"),
                                                 QStringLiteral("C%1").arg(i, 2, 10, QChar(u'0')));
            company = SetFuncParamsValue(company, QStringLiteral("qymc"),
                                         QStringLiteral("客户%1").arg(i));
            // Ties the client to the agency, so it has to be set before the company is added.
            company = SetFuncParamsValue(company, QStringLiteral("agentid"), agentId);
            ASSERT_EQ(install.accounts().AddAgentCompany(company), 0);
            served << GetFuncParamsValue(company, QStringLiteral("QyID"));
        }
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("MAINID"), agentId);
        ASSERT_TRUE(SetGlobalAgentInfo(agentId));
    }
    // Removes the agency entries from the runtime's company object, which is shared by the whole
    // process. It also runs when the test body ended at a failed ASSERT.
    void TearDown() override
    {
        KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("DLJGXX"));
        KVRuntime::GetCompanyInfoVO()->delParameter(QStringLiteral("DLQYSBH"));
    }

    QStringList served;
};

// A client's id typed into the query field and Enter: the list shows that client; the dialog
// neither switches nor closes.
TEST_F(AgencyFixture, AgencySwitchRunsTheQueryOnEnter)
{
    TfrmAdvSwitchCompay dialog(served.first());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Eleven clients less the one passed to the constructor, which is left out.
    ASSERT_EQ(dialog.vstCompList->topLevelItemCount(), 10);
    dialog.edtSbh->setFocus();
    for (const char key : std::string("C05"))
        QTest::keyClick(dialog.windowHandle(), key);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(dialog.vstCompList->topLevelItemCount(), 1);
    // Column 0 holds the running number, so the taxpayer id is in column 1 here, unlike in the
    // company selection.
    EXPECT_EQ(dialog.vstCompList->topLevelItem(0)->text(1), QStringLiteral("C05"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(AgencyFixture, AgencySwitchSortsNumbersAsNumbersAndLeavesOutTheIgnored)
{
    TfrmAdvSwitchCompay dialog(served.first());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* rows = dialog.vstCompList;
    ASSERT_EQ(rows->topLevelItemCount(), 10) << "the ignored company is left out";
    EXPECT_EQ(rows->headerItem()->text(0), QStringLiteral("序号"));
    // The first call sorts upwards and the second turns the order round. Compared as text, the top
    // row would now be 9; compared as numbers it is 10.
    dialog.SortBy(0);
    dialog.SortBy(0);
    EXPECT_EQ(rows->topLevelItem(0)->text(0), QStringLiteral("10"))
        << "descending after two clicks";
    // A third call turns the order upwards again. As text the rows would run 1, 10, 2, which puts
    // 10 in the second place.
    dialog.SortBy(0);
    EXPECT_EQ(rows->topLevelItem(1)->text(0), QStringLiteral("2")) << "2 sorts before 10";

    KVTest::MessageBoxRecorder boxes;
    // With nothing selected, Switch has to answer with a message and leave the dialog open.
    rows->clearSelection();
    dialog.Switch();
    EXPECT_EQ(boxes.requests().size(), 1u);
    // Both the current item and the selection are set, so the row counts as chosen whichever of
    // the two is consulted.
    rows->setCurrentItem(rows->topLevelItem(1));
    rows->topLevelItem(1)->setSelected(true);
    dialog.Switch();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Checked before the next query, which replaces the rows and with them the item the expected
    // id is read from.
    EXPECT_EQ(dialog.ChosenNsrsbh(), rows->topLevelItem(1)->text(1));

    dialog.edtName->setText(QStringLiteral("没有"));
    dialog.Query();
    EXPECT_EQ(rows->topLevelItemCount(), 0);
}
