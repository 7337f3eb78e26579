// The new-company guide host: which pages each edition and kind of run gets, the walk through
// them with commit, Back and cancel, and the exports' parameter buffers.
#include "KVEditionInstallation.h"
#include "SmsCodes.h"

#include "company/f_AgencyMgr.h"
#include "company/f_CompanyOperations.h"
#include "company/f_GuidePageAgency.h"
#include "company/f_GuidePageCompany.h"
#include "company/f_GuidePageTaxPerson.h"
#include "company/f_GuidePageUserLogin.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_NewCompanyGuide.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppUniqInitStatus.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using KVTest::EditionInstallation;
using KVTest::MessageBoxRecorder;

namespace {

using enum GuidePage;

// Showing the window and running the pending events first lets layout and painting settle before
// the picture is taken. The window stays visible afterwards. A picture that cannot be saved is a
// non-fatal failure, so the calling test goes on.
void grabGuide(Tfrm_UnitMain& guide, const QString& name)
{
    guide.show();
    QApplication::processEvents();
    EXPECT_TRUE(guide.grab().save(KVTest::outputFolder() + u'/' + name + QStringLiteral(".png")));
}

// Runs the step on the guide window once it is shown modally; the wait ends with its owner.
void whenGuideShows(QObject& owner, std::function<void(Tfrm_UnitMain*)> step)
{
    // Call this before the export that opens the guide: that call blocks in the dialog's own event
    // loop, and the timer fires inside that loop. As a child of the owner, the timer ends with it
    // if the guide never appears.
    auto* poll = new QTimer(&owner);
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, step, tries] {
        // The cast gives null both while nothing modal is open and while some other modal window,
        // such as a message box, is on top. Either way the wait goes on.
        auto* guide = qobject_cast<Tfrm_UnitMain*>(QApplication::activeModalWidget());
        // At 10 ms a tick the wait gives up on tick 1001, after roughly ten seconds. The failure
        // is non-fatal and the step is not run.
        if (++*tries > 1000) {
            ADD_FAILURE() << "the guide was not shown";
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (!guide || !guide->isVisible())
            return;
        // The timer stops before the step runs, because a step that opens a nested event loop
        // would otherwise be started again by the next tick. The deletion is deferred since this
        // code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        step(guide);
    });
    poll->start();
}

// Captions of the page's rows that show nothing beside them: a hidden field or an empty label.
QStringList captionsWithNothingBeside(QWidget* page)
{
    // Goes through the form layouts below the page and tests isHidden() instead of isVisible(), so
    // the result depends on what was hidden explicitly and not on whether the window is on screen.
    QStringList bare;
    for (const QFormLayout* form : page->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            const auto* caption = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            // Rows without a label widget, and rows whose caption is hidden or blank, have no
            // caption that could stand bare.
            if (!caption || caption->isHidden() || caption->text().trimmed().isEmpty())
                continue;
            const QWidget* control = field ? field->widget() : nullptr;
            const auto* text = qobject_cast<const QLabel*>(control);
            // A field slot holding a nested layout has no widget and so counts as bare. An empty
            // line edit does not count, since the text check applies to labels alone.
            if (!control || control->isHidden() || (text && text->text().isEmpty()))
                bare << caption->text();
        }
    return bare;
}

// The texts keep the recorder's order, so last() is the newest box. The tests also join them into
// their failure messages, which shows why a page refused to move on.
QStringList boxTexts(const MessageBoxRecorder& boxes)
{
    QStringList texts;
    for (const auto& request : boxes.requests())
        texts << request.text;
    return texts;
}

} // namespace

// ChooseGuidePages is called on parameters filled by hand, so no installation or login is needed.
// The lists are compared in order: {TaxPerson, Company} and {Company, TaxPerson} would be
// different results.
TEST(NewCompanyGuide, PagesFollowEditionKindAndSettings)
{
    struct Case
    {
        const char* edition;
        int kind;
        // Turning this off drops Contact in edition 10: kind 0 goes from {Company, Contact} to
        // {Company}, and kind 2 goes from {Contact} to no page.
        bool gather;
        // The one row that sets this also turns gather off, and expects {Agency} where the row
        // above it expects {Agency, Contact, Company}.
        bool loadAll;
        // Mode 1 changes both the pages and their order: edition 50, kind 0 expects {TaxPerson,
        // Company} in mode 0 and {Company, User} in mode 1.
        int regMode;
        QVector<GuidePage> pages;
    };
    // An empty list is a valid outcome, as for edition 10 with kind 1 or edition 200 with kind 0.
    const Case cases[] = {
        {"10", 0, true, false, 0, {Company, Contact}},
        {"10", 0, false, false, 0, {Company}},
        {"10", 1, true, false, 0, {}},
        {"10", 2, true, false, 0, {Contact}},
        {"10", 2, false, false, 0, {}},
        {"50", 0, true, false, 0, {TaxPerson, Company}},
        {"50", 1, true, false, 0, {Company}},
        {"50", 2, false, false, 0, {}},
        {"100", 0, true, false, 0, {Agency, Contact, Company}},
        {"100", 0, false, true, 0, {Agency}},
        {"100", 1, true, false, 0, {Company}},
        {"50", 0, true, false, 1, {Company, User}},
        {"100", 3, true, false, 0, {User}},
        {"200", 0, true, false, 0, {}},
    };
    for (const Case& c : cases) {
        // A fresh object for each row keeps one case's settings out of the next. Fields the table
        // does not name, such as NetFailed and ForceVerifyYZM, keep their defaults.
        TConrtolParams p;
        p.Edition = QString::fromLatin1(c.edition);
        p.GuideType = c.kind;
        p.GatherPersonInfo = c.gather;
        p.LoadAllCompany = c.loadAll;
        p.RegGuideMode = c.regMode;
        EXPECT_EQ(ChooseGuidePages(p), c.pages) << c.edition << " kind " << c.kind;
    }
}

TEST(NewCompanyGuide, FailedNetworkTestDropsPersonPageUnlessVerificationIsForced)
{
    EditionInstallation install(QStringLiteral("10"));
    // The portal's status window says what is going on while the network is tested.
    TSubAppInfo frame;
    frame.code = QStringLiteral("07620100010000");
    SubApps::SetMainFrameInfo(frame);
    TAppUniqInitStatus relay;
    ASSERT_TRUE(relay.PublishHandle());
    QString statusDuringTest;
    // ReadGuideParams calls the probe, and false reports a failed network. The status text has to
    // be captured in here, because the window is gone again by the time ReadGuideParams returns.
    SetGuideNetworkProbe([&] {
        const auto* label = qobject_cast<QLabel*>(CurrentSplashStatusWindow());
        // A missing status window leaves an empty string, which fails the comparison below instead
        // of crashing inside the probe.
        statusDuringTest = label ? label->text() : QString();
        return false;
    });
    const TConrtolParams plain = ReadGuideParams(QStringLiteral("guideType=0;"));
    EXPECT_EQ(statusDuringTest, QStringLiteral("正在检测网络环境..."));
    EXPECT_EQ(CurrentSplashStatusWindow(), nullptr);
    SubApps::Clear();
    // The failing probe is still installed for this second read, so the forced flag is tried under
    // the same network result as the plain run.
    const TConrtolParams forced = ReadGuideParams(QStringLiteral("GuideType=0;ForceVerifyYZM=1;"));
    // The probe refers to a local variable of this test, so it must be removed before the test
    // returns.
    SetGuideNetworkProbe({});
    EXPECT_TRUE(plain.NetFailed);
    // Edition 10, kind 0 would normally get {Company, Contact}. The failed test removes Contact
    // here, and ForceVerifyYZM=1 brings it back in the expectation for the forced run.
    EXPECT_EQ(ChooseGuidePages(plain), QVector<GuidePage>{Company});
    EXPECT_TRUE(forced.ForceVerifyYZM);
    EXPECT_EQ(ChooseGuidePages(forced), (QVector<GuidePage>{Company, Contact}));
}

TEST(NewCompanyGuide, EnterpriseFirstRegistrationCommitsGoesBackAndFinishes)
{
    EditionInstallation install(QStringLiteral("10"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    // Message boxes are answered with Yes and recorded, so none of them waits for a person during
    // the test.
    MessageBoxRecorder boxes(KVMessageBox::Yes);
    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=0;")));
    // BuildPages returns the number of pages, here Company and Contact. The tests call it before
    // they use the current page or the buttons.
    ASSERT_EQ(guide.BuildPages(), 2);
    EXPECT_EQ(guide.lbl_caption->text(), QStringLiteral("企业信息"));
    EXPECT_EQ(guide.btnNext->text(), QStringLiteral("下一步>"));
    // The guide is not on screen yet, so isVisible() would be false for every button. isHidden()
    // tells which ones were really hidden.
    EXPECT_TRUE(guide.btn_Back->isHidden());
    EXPECT_TRUE(guide.btn_close->isHidden());

    auto* company = guide.findChild<Tframe_CompInfo*>();
    ASSERT_NE(company, nullptr);
    // What a person types goes into the first field of the page.
    guide.show();
    // Keyboard focus belongs to the active window, so focusWidget() is meaningful only after this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&guide));
    EXPECT_EQ(QApplication::focusWidget(), company->edtNsrsbh);
    const QString nsrsbh = QStringLiteral("91330100MA2B00001X");
    // The keys go to whatever has the focus, not to a field chosen by the test. Together with the
    // check after it, this proves that typing lands in the tax number field.
    QTest::keyClicks(QApplication::focusWidget(), nsrsbh);
    EXPECT_EQ(company->edtNsrsbh->text(), nsrsbh);
    grabGuide(guide, QStringLiteral("guide_company_page"));
    // Next commits the current page before it moves on. The index stays put if the page refuses,
    // hence the box texts in the assertion below.
    guide.GoNext();
    ASSERT_EQ(guide.CurrentIndex(), 1) << boxTexts(boxes).join(u'|').toStdString();
    EXPECT_EQ(guide.lbl_caption->text(), QStringLiteral("联系人信息"));
    EXPECT_EQ(guide.btnNext->text(), QStringLiteral("完成"));
    EXPECT_FALSE(guide.btn_Back->isHidden());
    // Kept in a local because Back empties the guide's own copy, while the check that the company
    // is gone still needs the id.
    const QString qyid = guide.RegInfo().Company.QYID;
    ASSERT_FALSE(qyid.isEmpty());
    // The second argument is false for the company lookups in these tests and true where the
    // cancel test looks up an agency.
    EXPECT_EQ(GetQyidByNsrsbh(nsrsbh, false), qyid);
    EXPECT_TRUE(CompanyExtExists(qyid));
    grabGuide(guide, QStringLiteral("guide_contact_page"));
    // The account store lists no post and the operator's role has no name: no bare caption.
    EXPECT_EQ(captionsWithNothingBeside(guide.CurrentPage()), QStringList());

    // Back takes the company away again, from the account store and the portal database.
    guide.GoBack();
    EXPECT_EQ(guide.CurrentIndex(), 0);
    // Back returns the count to zero, so the page is uncommitted again and the next GoNext
    // registers the company anew.
    EXPECT_EQ(company->CommitCount, 0);
    EXPECT_TRUE(GetQyidByNsrsbh(nsrsbh, false).isEmpty());
    EXPECT_FALSE(CompanyExtExists(qyid));
    EXPECT_TRUE(guide.RegInfo().Company.QYID.isEmpty());
    EXPECT_EQ(guide.btnNext->text(), QStringLiteral("下一步>"));

    // Nothing is typed again: the page kept the tax number through Back, and the second commit
    // works from the same fields.
    guide.GoNext();
    ASSERT_EQ(guide.CurrentIndex(), 1);
    auto* contact = qobject_cast<TTaxPerson*>(guide.CurrentPage());
    ASSERT_NE(contact, nullptr);
    // The name is cleared explicitly so that the refusal is reached whatever the page filled in
    // beforehand. ValidatePage returns false and puts the reason into msg.
    contact->edtBsymc->clear();
    QString msg;
    EXPECT_FALSE(contact->ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("请输入姓名！"));
    contact->edtBsymc->setText(QStringLiteral("张三"));
    // On the last page the same call commits and closes the guide as accepted.
    guide.GoNext();
    EXPECT_EQ(guide.result(), QDialog::Accepted) << boxTexts(boxes).join(u'|').toStdString();
    // Read again after finishing, because the id from the first commit was removed by Back and the
    // company has been registered a second time.
    const QString finalQyid = guide.RegInfo().Company.QYID;
    EXPECT_EQ(GetQyidByNsrsbh(nsrsbh, false), finalQyid);
    EXPECT_FALSE(guide.RegInfo().Person.userID.isEmpty());
    // GetAccount works on the string it is given: the account name goes in, and after a return of
    // 0 the same string holds the record, mainID included. That must now point to the new company.
    QString account = SetFuncParamsValue(QString(), "account", "admin");
    ASSERT_EQ(install.accounts().GetAccount(account), 0);
    EXPECT_EQ(GetFuncParamsValue(account, "mainID"), finalQyid);
}

// Two pages are committed and the third is left open, so Cancel has two earlier commits to undo:
// the agency and the contact's user.
TEST(NewCompanyGuide, CancelUndoesTheEarlierPages)
{
    EditionInstallation install(QStringLiteral("100"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    MessageBoxRecorder boxes(KVMessageBox::Yes);
    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=0;")));
    ASSERT_EQ(guide.BuildPages(), 3);
    EXPECT_EQ(guide.lbl_caption->text(), QStringLiteral("代理机构信息"));
    auto* agency = qobject_cast<TAgentInfo*>(guide.CurrentPage());
    ASSERT_NE(agency, nullptr);
    agency->EdtNsrsbh->setText(QStringLiteral("AG100"));
    agency->EdtNsrmc->setText(QStringLiteral("某代理机构"));
    guide.GoNext();
    ASSERT_EQ(guide.CurrentIndex(), 1) << boxTexts(boxes).join(u'|').toStdString();
    EXPECT_EQ(guide.lbl_caption->text(), QStringLiteral("联系人信息"));
    auto* contact = qobject_cast<TTaxPerson*>(guide.CurrentPage());
    ASSERT_NE(contact, nullptr);
    contact->edtBsymc->setText(QStringLiteral("赵六"));
    guide.GoNext();
    ASSERT_EQ(guide.CurrentIndex(), 2) << boxTexts(boxes).join(u'|').toStdString();
    EXPECT_EQ(guide.lbl_caption->text(), QStringLiteral("企业信息"));
    // The company page of this edition may register further companies.
    EXPECT_EQ(guide.btnNext->text(), QStringLiteral("下一步>"));
    const QString agencyId = guide.RegInfo().Agency.QYID;
    // Built before Cancel so that the same user can be asked for twice: GetUser must return 0 now
    // and something else afterwards. Without the first check, a user that never existed would pass
    // the second.
    QString user = SetFuncParamsValue(QString(), "userID", guide.RegInfo().Person.userID);
    ASSERT_FALSE(agencyId.isEmpty());
    ASSERT_EQ(install.accounts().GetUser(user), 0);

    guide.Cancel();
    EXPECT_EQ(boxTexts(boxes).last(), QStringLiteral("软件设置还未完成，是否确定要退出系统？"));
    // The recorder's Yes confirms leaving, and the open company page makes the result Rejected.
    // Compare the multi-company run, where Cancel after a finished page gives Accepted.
    EXPECT_EQ(guide.result(), QDialog::Rejected);
    EXPECT_TRUE(GetQyidByNsrsbh(QStringLiteral("AG100"), true).isEmpty());
    EXPECT_NE(install.accounts().GetUser(user), 0);
}

TEST(NewCompanyGuide, AddingAnotherCompanyKeepsThePageAndEndsBack)
{
    EditionInstallation install(QStringLiteral("50"));
    install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    MessageBoxRecorder boxes(KVMessageBox::Yes);
    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=0;")));
    ASSERT_EQ(guide.BuildPages(), 2);
    EXPECT_EQ(guide.lbl_caption->text(), QStringLiteral("办税员信息"));
    auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
    ASSERT_NE(person, nullptr);
    person->edtBsymc->setText(QStringLiteral("李四"));
    // The mobile number is mandatory in this edition, with its SMS code.
    QString msg;
    // The checks come in turn: the name is filled in, so the phone is refused first, and once a
    // number is given the missing code is refused.
    EXPECT_FALSE(person->ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("请输入正确的11位手机号码！"));
    person->edt_phone->setText(QStringLiteral("13800000000"));
    EXPECT_FALSE(person->ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("请输入6位验证码！"));
    // The code is fetched for the same number that stands in the phone field.
    person->edt_yzm->setText(
        CompanyTest::SmsCodeSentTo(install.accounts(), QStringLiteral("13800000000")));
    guide.GoNext();
    ASSERT_EQ(guide.CurrentIndex(), 1) << boxTexts(boxes).join(u'|').toStdString();
    EXPECT_EQ(guide.btnNext->text(), QStringLiteral("下一步>"));

    auto* company = qobject_cast<Tframe_CompInfo*>(guide.CurrentPage());
    ASSERT_NE(company, nullptr);
    company->edtNsrsbh->setText(QStringLiteral("C50A"));
    // This is the last page, yet Next does not close the guide. It commits C50A and asks about
    // another company, and the Yes leaves the index at 1 with an emptied page.
    guide.GoNext();
    EXPECT_EQ(boxTexts(boxes).last(), QStringLiteral("企业已经添加成功，您还要继续添加企业吗？"));
    EXPECT_EQ(guide.CurrentIndex(), 1);
    EXPECT_TRUE(company->StayAfterCommit);
    EXPECT_TRUE(company->edtNsrsbh->text().isEmpty());
    // Back is hidden even though a page comes before this one. In the enterprise run the second
    // page shows it, so the position alone does not decide.
    EXPECT_TRUE(guide.btn_Back->isHidden());
    // The emptied field is no sign of an undone commit: the company is still in the store.
    EXPECT_FALSE(GetQyidByNsrsbh(QStringLiteral("C50A"), false).isEmpty());
    // Every page counts as done: cancel finishes the guide.
    guide.Cancel();
    EXPECT_EQ(guide.result(), QDialog::Accepted);
}

// A tax agent's clerk adding clients from 企业管理 answers 是 to adding another: the company page
// stays, empty, for the next client, and the run names every client it added.
TEST(NewCompanyGuide, OutsideTheMultiCompanyEditionThePhoneMayStayEmptyButAGivenOneNeedsItsCode)
{
    EditionInstallation install(QStringLiteral("10"));
    // No operator is added or logged in, because this test goes no further than ValidatePage and
    // commits nothing. Kind 2 gives the single person page.
    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=2;")));
    ASSERT_EQ(guide.BuildPages(), 1);
    auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
    ASSERT_NE(person, nullptr);
    QString msg;
    person->edtBsymc->setText(QStringLiteral("李四"));
    // The same page gives both answers: with an empty phone it passes, and once a number is
    // entered it is refused until a code is given.
    EXPECT_TRUE(person->ValidatePage(msg)) << msg.toStdString();
    person->edt_phone->setText(QStringLiteral("13800000000"));
    EXPECT_FALSE(person->ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("请输入6位验证码！"));
}

// A person added from a company's or an agency's window joins the one its "ID" names: the
// company in the enterprise edition, the agency in the tax-agent edition.
TEST(NewCompanyGuide, APersonAddedForAnIdJoinsTheCompanyOrAgencyTheEditionKeeps)
{
    for (const char* edition : {"10", "100"}) {
        SCOPED_TRACE(edition);
        // Each round has its own installation, which ends with the round, so the user list counted
        // below holds nothing from the other edition.
        EditionInstallation install{QLatin1String(edition)};
        // The operator's account takes the new person's name; the person is a new user.
        (void)install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
        install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
        QString owner;
        if (QLatin1String(edition) == u"10") {
            owner = install.addCompany(QStringLiteral("C10"), QStringLiteral("甲公司"));
        } else {
            QString agent = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), "AG1");
            agent = SetFuncParamsValue(agent, QStringLiteral("qymc"), QStringLiteral("代理"));
            ASSERT_EQ(install.accounts().AddAgent(agent), 0);
            // AddAgent writes the new agency's id into the string it was given, so the id can be
            // read from there after the call.
            owner = GetFuncParamsValue(agent, QStringLiteral("QyID"));
        }
        Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=2;ID=%1;").arg(owner)));
        ASSERT_EQ(guide.BuildPages(), 1);
        auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
        ASSERT_NE(person, nullptr);
        person->edtBsymc->setText(QStringLiteral("李四"));
        QString msg;
        // The page is committed directly, without GoNext, so the test covers the page's own work
        // and the guide window stays open.
        ASSERT_TRUE(person->CommitPage(msg)) << msg.toStdString();
        QString list, params;
        ASSERT_EQ(install.accounts().GetUserList(owner, list, params), 0);
        // The list is a JSON array. Exactly one entry means that the person was attached to the id
        // from the parameters and that nobody else was.
        EXPECT_EQ(QJsonDocument::fromJson(list.toUtf8()).array().size(), 1) << list.toStdString();
    }
}

TEST(NewCompanyGuide, AClerkAddsSeveralClientsInOneRun)
{
    EditionInstallation install(QStringLiteral("100"));
    const QString userID = install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    // The user's id and, further down, the agency's id are put into the session by hand before the
    // guide parameters are read.
    KVRuntime::GetUserInfoVO()->setStringParameter("USERID", userID);
    // The clerk's agency, as the first start's guide left it.
    QString agent = SetFuncParamsValue(QString(), QStringLiteral("nsrsbh"), QStringLiteral("AG1"));
    agent = SetFuncParamsValue(agent, QStringLiteral("qymc"), QStringLiteral("代理"));
    ASSERT_EQ(install.accounts().AddAgent(agent), 0);
    const QString agentId = GetFuncParamsValue(agent, QStringLiteral("QyID"));
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("MAINID"), agentId);
    ASSERT_TRUE(SetGlobalAgentInfo(agentId));
    MessageBoxRecorder boxes(KVMessageBox::Yes);
    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=1;")));
    ASSERT_EQ(guide.BuildPages(), 1);
    auto* company = qobject_cast<Tframe_CompInfo*>(guide.CurrentPage());
    ASSERT_NE(company, nullptr);
    QStringList added;
    // The second round uses the page exactly as the first one left it, which shows that an emptied
    // page can take the next client.
    for (const char* nsrsbh : {"C100A", "C100B"}) {
        company->edtNsrsbh->setText(QLatin1String(nsrsbh));
        company->edtNsrmc->setText(QStringLiteral("客户") + QLatin1String(nsrsbh));
        guide.GoNext();
        ASSERT_EQ(boxTexts(boxes).last(),
                  QStringLiteral("企业已经添加成功，您还要继续添加企业吗？"))
            << boxTexts(boxes).join(u'|').toStdString();
        EXPECT_TRUE(guide.isVisible() || guide.result() != QDialog::Accepted) << nsrsbh;
        // The page object is the same one after the commit, so the company pointer stays valid for
        // the next round.
        EXPECT_EQ(guide.CurrentPage(), company) << nsrsbh;
        EXPECT_TRUE(company->edtNsrsbh->text().isEmpty()) << nsrsbh;
        // The ids come from the account store and not from the guide, which makes the comparison
        // after the loop an independent check, of the order too.
        added << GetQyidByNsrsbh(QLatin1String(nsrsbh), false);
        EXPECT_FALSE(added.last().isEmpty()) << nsrsbh;
    }
    EXPECT_EQ(guide.RegInfo().AddedCompanies, added);
    // The clerk is done: closing the empty page ends the run with both clients added.
    guide.Cancel();
    EXPECT_EQ(guide.result(), QDialog::Accepted);
}

TEST(NewCompanyGuide, SinglePageRunsAndTheExportsKeepToTheCallersBuffer)
{
    EditionInstallation install(QStringLiteral("100"));
    const QString userID = install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    KVRuntime::GetUserInfoVO()->setStringParameter("USERID", userID);
    // confirmUser picks this post by its id 01, so it must exist before the guide fills its list
    // of posts.
    QString post = QStringLiteral("PostID=01;PostName=办税员;");
    ASSERT_EQ(install.accounts().AddPost(post), 0);
    MessageBoxRecorder boxes(KVMessageBox::Yes);
    {
        // The status text is put up before the parameters are read and the guide is built, and has
        // to be gone once both are done.
        ShowSplashStatus(QStringLiteral("正在登录，请稍候 ..."));
        Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=1;")));
        EXPECT_EQ(CurrentSplashStatusWindow(), nullptr) << "the status text closes for the guide";
        ASSERT_EQ(guide.BuildPages(), 1);
        EXPECT_EQ(guide.btnNext->text(), QStringLiteral("确定"));
    }

    // Closed by its close button: no question, the buffer stays as it was.
    char buffer[64] = "ID=5;";
    // Owns the waiting timers. It lives until the end of the test, past all the modal calls below.
    QObject owner;
    whenGuideShows(owner, [](Tfrm_UnitMain* guide) {
        EXPECT_FALSE(guide->btn_close->isHidden());
        // At the header's top right corner, 5 pixels in.
        EXPECT_EQ(guide->btn_close->geometry().topRight(),
                  QPoint(guide->pnl_guide->width() - 6, 5));
        EXPECT_EQ(guide->btnNext->text(), QStringLiteral("确定"));
        guide->btn_close->click();
    });
    // The return value is 0 whether the guide is closed or confirmed, and also when the reply does
    // not fit. A caller learns of a confirmed run from the buffer.
    EXPECT_EQ(EditUserInfoEx(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "ID=5;");
    EXPECT_TRUE(boxes.requests().empty());

    // Captures nothing, so the same step serves both confirmed runs. It selects the post by id
    // rather than by position, enters a name and presses the button.
    const auto confirmUser = [](Tfrm_UnitMain* guide) {
        auto* page = qobject_cast<TTaxPersonQyjs*>(guide->CurrentPage());
        page->cbb_gw->setCurrentIndex(page->PostIndex(QStringLiteral("01")));
        page->edtBsymc->setText(QStringLiteral("王五"));
        guide->btnNext->click();
    };
    whenGuideShows(owner, confirmUser);
    EXPECT_EQ(EditUserInfoEx(buffer, sizeof buffer), 0);
    const QString returned = QString::fromUtf8(buffer);
    // The input was "ID=5;" alone. The reply keeps that value and adds the guide type and the mark
    // for a change.
    EXPECT_EQ(GetFuncParamsValue(returned, "Modifyed"), "1") << buffer;
    EXPECT_EQ(GetFuncParamsValue(returned, "guideType"), "3");
    EXPECT_EQ(GetFuncParamsValue(returned, "ID"), "5");

    // A reply that does not fit is not written: the buffer and the byte after it stay.
    struct
    {
        // "guideType=3;" has 12 characters and its terminator makes 13, so the array is exactly
        // full and a reply with one more parameter cannot fit.
        char text[13] = "guideType=3;";
        // A char needs no alignment padding, so this byte directly follows the text and would show
        // a write past its end.
        char guard = 'G';
    } tight;
    // The guide is confirmed here rather than closed, so that the export has a reply to return and
    // the size limit is what keeps the buffer unchanged.
    whenGuideShows(owner, confirmUser);
    EXPECT_EQ(EditUserInfoEx(tight.text, sizeof tight.text), 0);
    EXPECT_STREQ(tight.text, "guideType=3;");
    EXPECT_EQ(tight.guard, 'G');
}

TEST(NewCompanyGuide, WithoutAnSmsGatewayThePageSaysSoAndTheServerDecides)
{
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "verification forced" : "verification optional");
        EditionInstallation install(QStringLiteral("50"));
        install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
        install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
        MessageBoxRecorder boxes(KVMessageBox::Yes);
        Tfrm_UnitMain guide(ReadGuideParams(forced ? QStringLiteral("guideType=0;ForceVerifyYZM=1;")
                                                   : QStringLiteral("guideType=0;")));
        ASSERT_EQ(guide.BuildPages(), 2);
        auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
        ASSERT_NE(person, nullptr);
        guide.show();
        person->edtBsymc->setText(QStringLiteral("李四"));
        person->edt_phone->setText(QStringLiteral("13800000000"));
        // Asks for a code through the button's handler. With no SMS gateway the request fails, and
        // the two rounds differ in what the page does next.
        person->btn_verifyphoneClick();
        QString msg;
        if (forced) {
            EXPECT_EQ(boxTexts(boxes).last(),
                      QStringLiteral("当前短信网关不可用，请联系服务提供商。"));
            // With forced verification the page offers no way round: the failure is told in a box,
            // the hint stays hidden and the code is still demanded.
            EXPECT_TRUE(person->lblGayWayErrTips->isHidden());
            EXPECT_FALSE(person->ValidatePage(msg));
            EXPECT_EQ(msg, QStringLiteral("请输入6位验证码！"));
            continue;
        }
        // When verification is optional the code field gives way to the hint. Only the start of
        // its text is compared.
        EXPECT_TRUE(person->edt_yzm->isHidden());
        EXPECT_FALSE(person->lblGayWayErrTips->isHidden());
        EXPECT_TRUE(person->lblGayWayErrTips->text().startsWith(
            QStringLiteral("无法获取验证码，请继续进行下面的操作，")));
        EXPECT_TRUE(person->edt_yzm->text().isEmpty()) << "no code is filled in for the user";
        grabGuide(guide, QStringLiteral("guide_person_page_no_sms_gateway"));
        // The commit goes through with a phone number and an empty code, and the user id filled in
        // afterwards shows that the person was really created.
        guide.GoNext();
        ASSERT_EQ(guide.CurrentIndex(), 1) << boxTexts(boxes).join(u'|').toStdString();
        EXPECT_FALSE(guide.RegInfo().Person.userID.isEmpty());
    }
}

namespace {

// A press on the widget and a move of the mouse by the offset, with the given button.
void dragGuideBy(QWidget* handle, Qt::MouseButton button, QPoint offset)
{
    const QPoint local(10, 10);
    // Screen positions are worked out once, before any event is sent, because the window under the
    // handle moves during the drag.
    const QPoint start = handle->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(start), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // A move event names no changed button; the held one is in the set of pressed buttons. The
    // release below is the reverse: the button is named and none is held.
    QMouseEvent move(QEvent::MouseMove, QPointF(local + offset), QPointF(start + offset),
                     Qt::NoButton, button, Qt::NoModifier);
    // sendEvent delivers at once, so the caller can compare the window's position right after this
    // function, and the real mouse pointer is not involved.
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local + offset),
                        QPointF(start + offset), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

} // namespace

TEST(NewCompanyGuide, HeaderShowsTheSkinsPictureAndDragsTheWindow)
{
    EditionInstallation install(QStringLiteral("10"));
    // A picture named relative to the installation, stretched over the header by default.
    QImage picture(120, 30, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x20, 0x20));
    // The left half is green and the right half stays red, so the saved picture shows how the
    // image was stretched. The temporary painter ends with this statement, before the image is
    // saved.
    QPainter(&picture).fillRect(0, 0, 60, 30, QColor(0x20, 0x80, 0x20));
    // Saving an image does not create missing folders.
    QDir().mkpath(install.file(QStringLiteral("Skin")));
    ASSERT_TRUE(picture.save(install.file(QStringLiteral("Skin/guide_head.png"))));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("Skin"),
        QStringLiteral("FormTitleBarBackImg"), QStringLiteral("Skin/guide_head.png")));
    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=0;")));
    ASSERT_EQ(guide.BuildPages(), 2);
    guide.show();
    QApplication::processEvents();
    ASSERT_FALSE(guide.img1->pixmap().isNull());
    // The pixmap keeps its own 120 by 30 size. The stretching is done by the label, which fills
    // the header and scales its contents.
    EXPECT_EQ(guide.img1->pixmap().size(), picture.size());
    EXPECT_TRUE(guide.img1->hasScaledContents());
    EXPECT_EQ(guide.img1->geometry(), guide.pnl_guide->rect());
    grabGuide(guide, QStringLiteral("guide_header_skin_picture"));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("Skin"),
        QStringLiteral("FormTitleBarBackImgStretch"), QStringLiteral("0")));
    // ApplySkin reads the settings again, so the open guide follows the change without being
    // rebuilt.
    guide.ApplySkin();
    EXPECT_FALSE(guide.img1->hasScaledContents());

    // The header and its caption drag the window; the right button does not.
    const QPoint before = guide.pos();
    dragGuideBy(guide.lbl_caption, Qt::RightButton, QPoint(40, 30));
    EXPECT_EQ(guide.pos(), before);
    dragGuideBy(guide.lbl_caption, Qt::LeftButton, QPoint(40, 30));
    EXPECT_EQ(guide.pos(), before + QPoint(40, 30));
    // The middle button drags as well. The moves add up from the starting point: (40, 30) and then
    // (-15, 5) make (25, 35).
    dragGuideBy(guide.img1, Qt::MiddleButton, QPoint(-15, 5));
    EXPECT_EQ(guide.pos(), before + QPoint(25, 35));
}
