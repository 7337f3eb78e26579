// The guide's pages: the company page's checks and taxpayer-id question, the agency page that
// keeps an agency already in the account store, and the login page's password change.
#include "KVEditionInstallation.h"

#include "company/f_CompanyOperations.h"
#include "company/f_GuideDataFiles.h"
#include "company/f_GuidePageAgency.h"
#include "company/f_GuidePageCompany.h"
#include "company/f_GuidePageTaxPerson.h"
#include "company/f_GuidePageUserLogin.h"
#include "company/f_KvAccountInterface.h"
#include "company/f_NewCompanyGuide.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_VundImageButton.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using KVTest::EditionInstallation;
using KVTest::MessageBoxRecorder;

namespace {

// Runs the pages of the registration guide as real widgets over a temporary installation with an
// account store. A test writes its configuration and stored data first, then builds a page and
// calls Start, or lets Tfrm_UnitMain build the pages and moves on with GoNext. ValidatePage checks
// the fields and hands back a message, CommitPage writes to the account store and to TRegInfo, and
// UndoPage removes what a commit added. Pages hold a pointer to TRegInfo, which therefore has to
// outlive them. The hints share one balloon, reached through CurrentBalloonWindow.
QString agentName(IKvAccountInterFace& accounts, const QString& qyid)
{
    QString params = SetFuncParamsValue(QString(), "qyid", qyid);
    return accounts.GetAgent(params) == 0 ? GetFuncParamsValue(params, "qymc") : QString();
}

// Pending events run before the grab, so that the layout is done when the picture is taken. The
// window stays on screen afterwards, and the focus checks of the company page rely on that. A
// picture that cannot be saved fails the test without stopping it.
void savePicture(QWidget& window, const QString& name)
{
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(KVTest::outputFolder() + u'/' + name + QStringLiteral(".png")));
}

// The texts of the balloon on screen, empty when none shows.
QString guideBalloonText()
{
    // There may be no balloon window at all, or one that is hidden; both count as no balloon.
    QWidget* balloon = CurrentBalloonWindow();
    if (!balloon || !balloon->isVisible())
        return QString();
    // Joined with '|', so a title and its text read as "title|text" in the comparisons.
    QStringList texts;
    for (const QLabel* label : balloon->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(u'|');
}

// The middle of the button's lower edge on screen, where its balloon points.
QPoint underButton(const QWidget* button)
{
    // For a button 20 wide and 18 high this is the point (10, 18), just below its last row of
    // pixels, before it is mapped to the screen.
    return button->mapToGlobal(QPoint(button->width() / 2, button->height()));
}

// The company page and the agency page of one run, each built and filled.
struct CompanyAndAgencyPages
{
    explicit CompanyAndAgencyPages(const TConrtolParams& params)
        : company(nullptr, &reg, params, GuidePageCaption(GuidePage::Company)),
          agency(nullptr, &reg, params, GuidePageCaption(GuidePage::Agency))
    {
        // Start fills the lists and restores stored values, so a test gets both pages ready for
        // use.
        company.Start();
        agency.Start();
    }

    // Declared before the pages because both are given its address: it is built before them and
    // destroyed after them.
    TRegInfo reg;
    Tframe_CompInfo company;
    TAgentInfo agency;
};

} // namespace

TEST(GuideCompanyPage, RefusesIncompleteOrKnownCompanies)
{
    EditionInstallation install(QStringLiteral("10"));
    // Gives the account store an id for the last row of the table to run into.
    install.addCompany(QStringLiteral("KNOWN01"), QStringLiteral("已有企业"));
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=1;"));
    // Set before the page is built; the test needs the division list and its prompt line.
    params.DisplayXzqh = true;
    TRegInfo reg;
    Tframe_CompInfo page(nullptr, &reg, params, GuidePageCaption(GuidePage::Company));
    page.Start();
    // The rows below choose index 0 and index 1, so the prompt line and one division have to be
    // there.
    ASSERT_GE(page.cbbCantonCode->count(), 2);
    EXPECT_EQ(page.cbbCantonCode->itemText(0), QStringLiteral("－请选择行政区划－"));

    // Each row breaks one rule and keeps the other fields acceptable, so the message and the focus
    // can come from that rule alone.
    struct Case
    {
        QString nsrsbh;
        QString name;
        // Index 0 is the prompt line and counts as nothing chosen; index 1 is the first division.
        int canton;
        QString message;
        QWidget* focus;
    };
    // The third row enters 单位全称 with blanks around it. That text gets a message of its own,
    // different from the one for an empty name, so blanks must not hide it.
    const Case cases[] = {
        {"", QStringLiteral("甲"), 1, QStringLiteral("纳税人识别号不能为空！"), page.edtNsrsbh},
        {"N1", "", 1, QStringLiteral("单位名称不能为空！"), page.edtNsrmc},
        {"N1", QStringLiteral(" 单位全称 "), 1, QStringLiteral("请填写单位名称！"), page.edtNsrmc},
        {"N1", QStringLiteral("甲"), 0, QStringLiteral("行政区划代码不能为空！"),
         page.cbbCantonCode},
        {"KNOWN01", QStringLiteral("甲"), 1, QStringLiteral("纳税人识别号已存在！"),
         page.edtNsrsbh},
    };
    savePicture(page, QStringLiteral("guide_company_page_divisions"));
    // The taxpayer-id hint opens the shared balloon; checking the page closes it.
    page.btnNsrsbhHint->trigger();
    // An ASSERT, because the next line uses the pointer.
    ASSERT_NE(CurrentBalloonWindow(), nullptr);
    EXPECT_TRUE(CurrentBalloonWindow()->isVisible());
    QString closing;
    (void)page.ValidatePage(closing);
    // The balloon may take a moment to go. It counts as closed whether its window is gone or
    // merely hidden.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return !CurrentBalloonWindow() || !CurrentBalloonWindow()->isVisible(); }));
    for (const Case& c : cases) {
        page.edtNsrsbh->setText(c.nsrsbh);
        page.edtNsrmc->setText(c.name);
        page.cbbCantonCode->setCurrentIndex(c.canton);
        QString msg;
        EXPECT_FALSE(page.ValidatePage(msg)) << c.message.toStdString();
        EXPECT_EQ(msg, c.message);
        // A refused page also puts the focus on the field at fault; this needs the window that
        // savePicture left on screen.
        EXPECT_TRUE(c.focus->hasFocus()) << c.message.toStdString();
    }
    // The name still holds 甲 from the last row, so only the id and the division have to be put
    // right.
    page.edtNsrsbh->setText(QStringLiteral("N1"));
    // findText compares the whole line and gives -1 when it is missing, which would leave the list
    // without a choice.
    page.cbbCantonCode->setCurrentIndex(
        page.cbbCantonCode->findText(QStringLiteral("330100 杭州市")));
    QString msg;
    EXPECT_TRUE(page.ValidatePage(msg)) << msg.toStdString();
    // The code is shorter than the line's number: 330100 gives 3301.
    EXPECT_EQ(page.GetCantonCode(), QStringLiteral("3301"));
}

TEST(GuideCompanyPage, FirstRegistrationMemoIsRestoredWithItsDefaults)
{
    EditionInstallation install(QStringLiteral("10"));
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=0;"));
    params.DisplayXzqh = true;
    // Together with guide type 0 this makes a first registration, the same set-up as in
    // AFirstRegistrationSetsThePasswordSilently.
    params.RegGuideMode = 1;
    // canton is the index expected after the restore: a stored 3 gives 3 and a missing entry gives
    // 1. The value -2 is no index but a mark for "as on a page without a memo"; -1 would not do,
    // since a list uses it for no choice.
    struct Case
    {
        const char* memo;
        int canton;
    } const cases[] = {
        {"[Data]\nedtNsrsbh=N9\ncbbCantonCode=3\ncmbHyList=2\n", 3},
        {"[Data]\nedtNsrsbh=N9\n", 1},
        {"[Data]\nedtNsrsbh=N9\ncbbCantonCode=999\n", -2}, // out of range: left as it was
    };
    // Learned from a page opened without a memo and compared in the out-of-range case. This page
    // has to come before the loop, which writes the memo.
    int untouched = -1;
    {
        TRegInfo reg;
        Tframe_CompInfo page(nullptr, &reg, params, GuidePageCaption(GuidePage::Company));
        page.Start();
        untouched = page.cbbCantonCode->currentIndex();
        EXPECT_TRUE(page.edtNsrsbh->text().isEmpty()) << "no memo, nothing restored";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        // Written before the page is built, because the values are expected to be there once Start
        // returns.
        ASSERT_TRUE(KVTest::writeFile(Tframe_CompInfo::FirstRegFile(), c.memo));
        TRegInfo reg;
        Tframe_CompInfo page(nullptr, &reg, params, GuidePageCaption(GuidePage::Company));
        page.Start();
        // Restoring index 3 takes at least four lines; a shorter list would fail the first case
        // for lack of data.
        ASSERT_GT(page.cbbCantonCode->count(), 3);
        EXPECT_EQ(page.edtNsrsbh->text(), QStringLiteral("N9"));
        EXPECT_EQ(page.cbbCantonCode->currentIndex(), c.canton < 0 ? untouched : c.canton);
    }
}

TEST(GuideCompanyPage, LowerCaseTaxpayerIdIsConvertedOnlyWhenTheUserSaysSo)
{
    EditionInstallation install(QStringLiteral("10"));
    // Yes turns abc123 into ABC123, No leaves abd456 as typed. The two ids differ in more than
    // case, so the rounds cannot meet in the account store.
    for (const auto& [answer, typed, stored] : {std::tuple{KVMessageBox::Yes, "abc123", "ABC123"},
                                                std::tuple{KVMessageBox::No, "abd456", "abd456"}}) {
        // Answers the boxes with the given button, so that the commit does not wait for a person,
        // and keeps the requests for the checks below.
        MessageBoxRecorder boxes(answer);
        TRegInfo reg;
        Tframe_CompInfo page(nullptr, &reg, ReadGuideParams(QStringLiteral("guideType=1;")),
                             GuidePageCaption(GuidePage::Company));
        page.Start();
        page.edtNsrsbh->setText(QString::fromLatin1(typed));
        QString msg;
        ASSERT_TRUE(page.CommitPage(msg)) << msg.toStdString();
        // An ASSERT, because front() must not be called on an empty list.
        ASSERT_FALSE(boxes.requests().empty());
        EXPECT_TRUE(
            boxes.requests().front().text.startsWith(QStringLiteral("您的税号中含有小写字母")));
        EXPECT_EQ(reg.Company.QYSBH, QString::fromLatin1(stored));
        // The account store has to know the id in its final spelling and under the QYID given to
        // reg. The second argument is false for a company; the agency tests pass true.
        EXPECT_EQ(GetQyidByNsrsbh(QString::fromLatin1(stored), false), reg.Company.QYID);
        // Undo removes what the commit registered.
        EXPECT_TRUE(page.UndoPage(msg));
        EXPECT_TRUE(GetQyidByNsrsbh(QString::fromLatin1(stored), false).isEmpty());
    }
}

TEST(GuideTaxpayerIdField, WhatTheFilterLeavesOutIsToldUnderTheField)
{
    EditionInstallation install(QStringLiteral("100"));
    TRegInfo reg;
    Tframe_CompInfo company(nullptr, &reg, ReadGuideParams(QStringLiteral("guideType=1;")),
                            GuidePageCaption(GuidePage::Company));
    TAgentInfo agency(nullptr, &reg, ReadGuideParams(QStringLiteral("guideType=0;")),
                      GuidePageCaption(GuidePage::Agency));
    // The type of the list is written out because the two pointers have different types, and a
    // plain braced list could not settle on one.
    for (TBaseGuideFrame* page : std::initializer_list<TBaseGuideFrame*>{&company, &agency})
        page->Start();
    // The second row types 26 characters: 25 stay and the 6 at the end is named as left over. In
    // the first row each refused character is named once, in the order of its first appearance,
    // and a blank is named by a word. The last row shows that an agency code, unlike a taxpayer
    // id, refuses the underscore.
    struct Case
    {
        QLineEdit* edit;
        QString typed, kept, note;
    } cases[] = {
        {company.edtNsrsbh, "1' OR '1'='1;--", "1OR11--",
         "纳税人识别号只能由数字、字母和“-”“@”“_”组成，已去掉“'”“空格”“=”“;”。"},
        {company.edtNsrsbh, "91330100MA2XY01234567890_6", "91330100MA2XY01234567890_",
         "纳税人识别号最多25位，多出的“6”未填入。"},
        {company.edtNsrsbh, "A-1@_#", "A-1@_",
         "纳税人识别号只能由数字、字母和“-”“@”“_”组成，已去掉“#”。"},
        {agency.EdtNsrsbh, "AG_9", "AG9", "代理机构代码只能由数字、字母和“-”“@”组成，已去掉“_”。"},
    };
    for (const Case& c : cases) {
        // The note is a label beside the field, found by the field's name with "Note" added, such
        // as edtNsrsbhNote.
        auto* note = c.edit->parentWidget()->findChild<QLabel*>(c.edit->objectName() + "Note");
        ASSERT_NE(note, nullptr);
        // Three rows use the same field. Emptying it also drops the note of the row before, which
        // the next line checks.
        c.edit->clear();
        EXPECT_TRUE(note->isHidden());
        // The keys arrive one at a time, so the note has to gather refused characters over several
        // edits.
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.kept) << c.typed.toStdString();
        EXPECT_EQ(note->text(), c.note) << c.typed.toStdString();
        EXPECT_FALSE(note->isHidden());
    }
    // Pasted text is filtered as typed text is; an emptied field drops the note.
    company.edtNsrsbh->clear();
    // insert puts the text in at one go, as a paste does. Filtering comes before counting: without
    // the blank, the quote and 中 there are 26 characters left, 25 fit, and the final 2 is reported
    // as too many.
    company.edtNsrsbh->insert(QStringLiteral("9133 0100'MA2XY中0123456789012"));
    EXPECT_EQ(company.edtNsrsbh->text(), QStringLiteral("91330100MA2XY012345678901"));
    auto* note = company.findChild<QLabel*>(QStringLiteral("edtNsrsbhNote"));
    // When both rules take something away, the note has two lines, with the refused characters
    // first and the excess second.
    EXPECT_EQ(note->text(),
              QStringLiteral("纳税人识别号只能由数字、字母和“-”“@”“_”组成，已去掉“空格”“'”“中”。\n"
                             "纳税人识别号最多25位，多出的“2”未填入。"));
    savePicture(company, QStringLiteral("guide_taxpayer_id_note"));
    company.edtNsrsbh->clear();
    EXPECT_TRUE(note->isHidden());

    // Every character left out while the person types on is named; a correction (a deletion or
    // a replacement) that leaves nothing out takes the note away, one that leaves something out
    // again names only that.
    QLineEdit* edit = company.edtNsrsbh;
    // The part of the note that stays the same; the checks add the refused characters to it.
    const QString rule = QStringLiteral("纳税人识别号只能由数字、字母和“-”“@”“_”组成，已去掉");
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("9135!#$%0100^&*(+!#"));
    EXPECT_EQ(edit->text(), QStringLiteral("91350100"));
    // The second "!" and "#" at the end of the typed text are not named again.
    EXPECT_EQ(note->text(), rule + QStringLiteral("“!”“#”“$”“%”“^”“&”“*”“(”“+”。"));

    // Typing on keeps the note; a backspace corrects the field and the note goes.
    QTest::keyClicks(edit, QStringLiteral("MA2"));
    EXPECT_FALSE(note->isHidden());
    // Removes the 2 just typed and refuses nothing itself, which is what makes it a correction
    // that clears the note.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(note->isHidden());

    // Replacing the whole text with one that holds a refused character names only that one;
    // replacing it with a good id takes the note away.
    QTest::keyClicks(edit, QStringLiteral("!"));
    // With the whole text selected, the first key replaces it. That starts a new list of refused
    // characters, so the "!" typed before is no longer named when "=" is refused.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("9135=0100"));
    EXPECT_EQ(note->text(), rule + QStringLiteral("“=”。"));
    EXPECT_FALSE(note->isHidden());
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("91350100MA2XK4Q71B"));
    EXPECT_EQ(edit->text(), QStringLiteral("91350100MA2XK4Q71B"));
    EXPECT_TRUE(note->isHidden());
}

TEST(GuideAgencyPage, AnAgencyInTheAccountStoreIsUpdatedInPlaceAndKept)
{
    EditionInstallation install(QStringLiteral("100"));
    IKvAccountInterFace& accounts = install.accounts();
    QString agent = SetFuncParamsValue(QString(), "nsrsbh", "AG001");
    agent = SetFuncParamsValue(agent, "qymc", QStringLiteral("旧代理"));
    // The new id comes back in the string that was passed in, under QyID, so agent has to be a
    // variable.
    ASSERT_EQ(accounts.AddAgent(agent), 0);
    const QString id = GetFuncParamsValue(agent, "QyID");
    // Ties a company to the agency by its id. If the commit removed the agency and added it again,
    // this tie could be lost, and the list read further down would show it.
    QString client = SetFuncParamsValue(QString(), "nsrsbh", "CLIENT1");
    client = SetFuncParamsValue(client, "agentid", id);
    ASSERT_EQ(accounts.AddAgentCompany(client), 0);

    TRegInfo reg;
    TAgentInfo page(nullptr, &reg, ReadGuideParams(QStringLiteral("guideType=0;")),
                    GuidePageCaption(GuidePage::Agency));
    page.Start();
    // Start fills the page from the agency already in the account store; nothing has been typed
    // yet.
    EXPECT_EQ(page.EdtNsrsbh->text(), QStringLiteral("AG001"));
    EXPECT_EQ(page.EdtNsrmc->text(), QStringLiteral("旧代理"));
    savePicture(page, QStringLiteral("guide_agency_page"));

    // Only the name changes. The code stays AG001, so the commit meets the stored agency again.
    page.EdtNsrmc->setText(QStringLiteral("新代理"));
    QString msg;
    ASSERT_TRUE(page.ValidatePage(msg)) << msg.toStdString();
    ASSERT_TRUE(page.CommitPage(msg)) << msg.toStdString();
    // The same id as before: the stored entry was changed and not replaced by a new one.
    EXPECT_EQ(reg.Agency.QYID, id);
    EXPECT_EQ(agentName(accounts, id), QStringLiteral("新代理"));
    EXPECT_EQ(GetQyidByNsrsbh(QStringLiteral("AG001"), true), id);
    // The commit also puts the agency's id into the session's user data.
    EXPECT_EQ(KVRuntime::GetUserInfoVO()->getStringParameter("MainID"), id);
    // Its client company still points at it, and Back leaves the agency in place.
    QString list, none;
    ASSERT_EQ(accounts.GetAgentCompanyList(id, list, none), 0);
    EXPECT_TRUE(list.contains(QStringLiteral("CLIENT1"))) << list.toStdString();
    // Undo reports success although there is nothing to remove, and it does not bring the old name
    // back either.
    EXPECT_TRUE(page.UndoPage(msg));
    EXPECT_EQ(agentName(accounts, id), QStringLiteral("新代理"));
}

TEST(GuideAgencyPage, ANewAgencyIsAddedAndBackRemovesIt)
{
    EditionInstallation install(QStringLiteral("100"));
    TRegInfo reg;
    TAgentInfo page(nullptr, &reg, ReadGuideParams(QStringLiteral("guideType=0;")),
                    GuidePageCaption(GuidePage::Agency));
    page.Start();
    EXPECT_TRUE(page.EdtNsrsbh->text().isEmpty());
    EXPECT_TRUE(page.EdtNsrsbh->font().bold()) << "the agency code stands out";
    EXPECT_FALSE(page.EdtNsrmc->font().bold());
    QString msg;
    // With both fields empty the code is named first; the name is reported only once a code is
    // there.
    EXPECT_FALSE(page.ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("代理机构代码不能为空！"));
    // The underscore cannot be typed into an agency code.
    QTest::keyClicks(page.EdtNsrsbh, QStringLiteral("AG_9"));
    EXPECT_EQ(page.EdtNsrsbh->text(), QStringLiteral("AG9"));
    EXPECT_FALSE(page.ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("代理机构名称不能为空！"));
    // The prompt text with a blank in front is refused as if no name had been given.
    page.EdtNsrmc->setText(QStringLiteral(" 代理机构全称"));
    EXPECT_FALSE(page.ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("请填写代理机构名称！"));
    page.EdtNsrmc->setText(QStringLiteral("新设代理"));
    ASSERT_TRUE(page.CommitPage(msg)) << msg.toStdString();
    // Copied out of reg, so that the look-ups after UndoPage do not depend on what is left there.
    const QString id = reg.Agency.QYID;
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(agentName(install.accounts(), id), QStringLiteral("新设代理"));
    // After Back the agency has to be gone both by its id and by its code.
    EXPECT_TRUE(page.UndoPage(msg));
    EXPECT_TRUE(agentName(install.accounts(), id).isEmpty());
    EXPECT_TRUE(GetQyidByNsrsbh(QStringLiteral("AG9"), true).isEmpty());
}

TEST(GuideUserPage, RefusedPasswordChangeKeepsThePageOpenAndRemembersNothing)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString userID =
        install.addOperator(QStringLiteral("admin"), QStringLiteral("stored"), true);
    // The session believes in another password than the account store holds.
    install.logIn(QStringLiteral("admin"), QStringLiteral("typed"));
    // logIn was given only a name and a password, so the user id is put into the session
    // separately.
    KVRuntime::GetUserInfoVO()->setStringParameter("USERID", userID);
    QString post = QStringLiteral("PostID=07;PostName=会计;");
    // The page offers the posts of the account store, so 07 has to be there before the page is
    // built.
    ASSERT_EQ(install.accounts().AddPost(post), 0);
    MessageBoxRecorder boxes;

    Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=3;")));
    ASSERT_EQ(guide.BuildPages(), 1);
    auto* page = qobject_cast<TTaxPersonQyjs*>(guide.CurrentPage());
    ASSERT_NE(page, nullptr);
    guide.show();
    QApplication::processEvents();
    // PostIndex turns a post's id into its row in the list, which also holds a prompt line.
    page->cbb_gw->setCurrentIndex(page->PostIndex(QStringLiteral("07")));
    page->edtBsymc->setText(QStringLiteral("管理员"));
    // Starts the password change as a click on the label would, before the password fields are
    // filled.
    page->lblEditPwdClick();
    // The page compares the old password with the session's, which is "typed", so this one is
    // refused before the account store is asked.
    page->edtOldPwd->setText(QStringLiteral("wrong"));
    page->edtPwd1->setText(QStringLiteral("fresh"));
    page->edtPwd2->setText(QStringLiteral("fresh"));
    // Ticked so that the empty LoginInfo values further down mean something: a failed change must
    // not remember the login.
    page->chkRemember->setChecked(true);
    QString msg;
    EXPECT_FALSE(page->ValidatePage(msg));
    EXPECT_EQ(msg, QStringLiteral("您输入的用户原密码不正确，请重新输入！"));
    page->edtOldPwd->setText(QStringLiteral("typed"));
    savePicture(guide, QStringLiteral("guide_user_page"));
    // One close button: the header's.
    EXPECT_TRUE(guide.btn_close->isVisible());
    EXPECT_FALSE(guide.sbtn_Close->isVisible());

    // The page now accepts "typed", but the account store holds "stored" and refuses the change.
    // The guide then has to stay open with nothing committed.
    guide.GoNext();
    ASSERT_FALSE(boxes.requests().empty());
    EXPECT_TRUE(boxes.requests().back().text.contains(QStringLiteral("原密码错误")))
        << boxes.requests().back().text.toStdString();
    EXPECT_TRUE(guide.isVisible());
    EXPECT_NE(guide.result(), QDialog::Accepted);
    EXPECT_EQ(page->CommitCount, 0);
    // The session keeps the digest of the password it was logged in with, so the failed change
    // leaves the login as it was.
    EXPECT_EQ(KVRuntime::LoginPasswordDigest(), GetMD5Str("typed"));
    EXPECT_TRUE(KVRuntime::GetUserConfigParam("LoginInfo", "Code").isEmpty());
    EXPECT_TRUE(KVRuntime::GetUserConfigParam("LoginInfo", "Remember").isEmpty());

    // With the right password the change goes through and the login is remembered.
    install.logIn(QStringLiteral("admin"), QStringLiteral("stored"));
    // logIn has put "stored" into the session, so page, session and account store agree now. The
    // new password and the other fields still hold what was entered before the failure.
    page->edtOldPwd->setText(QStringLiteral("stored"));
    guide.GoNext();
    // The guide has this one page, so a successful GoNext finishes it.
    EXPECT_EQ(guide.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.requests().back().text, QStringLiteral("修改密码成功！"));
    EXPECT_EQ(KVRuntime::LoginPasswordDigest(), GetMD5Str("fresh"));
    EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "Code"), QStringLiteral("admin"));
    // The account has to be found by its name after the change as well.
    QString check = SetFuncParamsValue(QString(), "account", "admin");
    ASSERT_EQ(install.accounts().GetAccount(check), 0);
}

// A first registration sets the operator's password without saying it was changed.
TEST(GuideUserPage, AFirstRegistrationSetsThePasswordSilently)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString userID = install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    KVRuntime::GetUserInfoVO()->setStringParameter("USERID", userID);
    QString post = QStringLiteral("PostID=07;PostName=会计;");
    ASSERT_EQ(install.accounts().AddPost(post), 0);
    // Boxes that come up on the way are answered with Yes, so the guide cannot stop at a question.
    MessageBoxRecorder boxes(KVMessageBox::Yes);
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=0;"));
    params.RegGuideMode = 1;
    Tfrm_UnitMain guide(params);
    // A first registration has the company page in front of the user page.
    ASSERT_EQ(guide.BuildPages(), 2);
    guide.show();
    auto* company = qobject_cast<Tframe_CompInfo*>(guide.CurrentPage());
    ASSERT_NE(company, nullptr);
    company->edtNsrsbh->setText(QStringLiteral("91330100MA2B00009X"));
    company->edtNsrmc->setText(QStringLiteral("甲公司"));
    guide.GoNext();
    // Fetched again after GoNext, because the current page is another one now. The cast gives null
    // if the company page refused to go on.
    auto* page = qobject_cast<TTaxPersonQyjs*>(guide.CurrentPage());
    ASSERT_NE(page, nullptr);
    page->cbb_gw->setCurrentIndex(page->PostIndex(QStringLiteral("07")));
    page->edtBsymc->setText(QStringLiteral("管理员"));
    // No old password is entered here, and the guide is expected to finish without one.
    page->edtPwd1->setText(QStringLiteral("fresh"));
    page->edtPwd2->setText(QStringLiteral("fresh"));
    guide.GoNext();
    // Gathered before the ASSERT, so that a guide that did not finish prints the boxes that came
    // up.
    QStringList shown;
    for (const KVMessageBox::Request& request : boxes.requests())
        shown << request.text;
    ASSERT_EQ(guide.result(), QDialog::Accepted) << shown.join(u'|').toStdString();
    EXPECT_EQ(KVRuntime::LoginPasswordDigest(), GetMD5Str("fresh"));
    EXPECT_FALSE(shown.contains(QStringLiteral("修改密码成功！")))
        << shown.join(u'|').toStdString();
}

// The operator's own page in the enterprise edition opens with the boxes of the applications
// the account service granted the operator in its company ticked, and only those.
TEST(GuideUserPage, OpensWithTheGrantedApplicationsTicked)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("C10"), QStringLiteral("甲公司"));
    const QString userID =
        install.addOperator(QStringLiteral("admin"), QStringLiteral("pw"), true, qyid);
    install.logIn(QStringLiteral("admin"), QStringLiteral("pw"));
    KVRuntime::GetUserInfoVO()->setStringParameter("USERID", userID);
    // The session has to name the company the grants are made for, so that the page looks at the
    // same user and company.
    KVRuntime::GetUserInfoVO()->setStringParameter("MAINID", qyid);
    // 00002 belongs to chk_ktzt and 00003 to chk_jstx. 00001 is granted in both rows and ticks
    // neither box by itself.
    struct Case
    {
        const char* apps;
        bool app, reminder;
    };
    for (const Case& c : {Case{"00001|00002", true, false}, Case{"00001|00003", false, true}}) {
        QString grant = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
        grant = SetFuncParamsValue(grant, QStringLiteral("qyid"), qyid);
        grant = SetFuncParamsValue(grant, QStringLiteral("appIdList"), QLatin1String(c.apps));
        // The second round replaces the first grant: 00002 is gone, so its box has to be clear
        // again.
        ASSERT_EQ(install.accounts().BatchAccountAppUpdate(grant), 0);
        Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=2;")));
        ASSERT_EQ(guide.BuildPages(), 1);
        auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(person->chk_ktzt->isChecked(), c.app) << c.apps;
        EXPECT_EQ(person->chk_jstx->isChecked(), c.reminder) << c.apps;
    }
}

// The installation's switches decide whether the tax person's page lets the phone stay empty
// and whether it offers the reminder service, each both ways.
TEST(GuideUserPage, ThePersonPageFollowsTheInstallationsSwitches)
{
    // Fills in the name and leaves the phone empty, so the phone rule decides. It gives back a
    // word or the page's message, so that both looks can be compared as text.
    const auto validates = [](TTaxPerson& page) {
        page.edtBsymc->setText(QStringLiteral("李四"));
        QString msg;
        return page.ValidatePage(msg) ? QStringLiteral("accepted") : msg;
    };
    const auto reminderOffered = [](TTaxPerson& page) {
        // isHidden is used because the guide is not shown in this test; isVisible would be false
        // even for a box on offer.
        return page.chk_jstx->isHidden() ? QStringLiteral("hidden") : QStringLiteral("offered");
    };
    struct Case
    {
        const char* key;
        const char* value; // nullptr: not written
        std::function<QString(TTaxPerson&)> look;
        QString seen;
    };
    // A key that is not written counts as switched on: the empty phone passes and the reminder is
    // offered. The value 0 reverses each.
    const Case cases[] = {
        {"AllowEmptyPhone", nullptr, validates, QStringLiteral("accepted")},
        {"AllowEmptyPhone", "0", validates, QStringLiteral("请输入正确的11位手机号码！")},
        {"DisplayJSSJXX", nullptr, reminderOffered, QStringLiteral("offered")},
        {"DisplayJSSJXX", "0", reminderOffered, QStringLiteral("hidden")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "unset"));
        // A new installation for each row, so that a switch written for one is not there for the
        // next.
        EditionInstallation install(QStringLiteral("10"));
        TSubAppInfo frame;
        frame.code = QStringLiteral("10100000000000");
        frame.shortCode = QStringLiteral("00");
        // Set before GetSysConfigFile is asked for the path below. It is kept outside the test's
        // own objects, so the end of the round clears it.
        SubApps::SetMainFrameInfo(frame);
        if (c.value)
            ASSERT_TRUE(KVRuntime::WriteIniValueString(
                KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
                QLatin1String(c.key), QLatin1String(c.value)));
        // Built after the switch is written, since the page has to find the value there.
        Tfrm_UnitMain guide(ReadGuideParams(QStringLiteral("guideType=2;")));
        ASSERT_EQ(guide.BuildPages(), 1);
        auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(c.look(*person), c.seen);
        SubApps::Clear();
    }
}

// The operator's post can be changed on their own user page; on the tax person's page only
// while they have none. A post the list does not know shows as none, not as a blank box.
TEST(GuideUserPage, ThePostIsFixedOnTheTaxPersonsPageOnceTheOperatorHasOne)
{
    // Index 0 is the prompt line and index 1 the single post, 07. Under guide type 2 an empty post
    // and the unknown 99 both show index 0 and can be changed, while 07 is fixed. Under guide type
    // 3 the same 07 stays changeable.
    struct Case
    {
        const char* guide;
        const char* post;
        int shown;
        bool changeable;
    };
    for (const Case& c :
         {Case{"guideType=2;", "07", 1, false}, Case{"guideType=2;", "", 0, true},
          Case{"guideType=2;", "99", 0, true}, Case{"guideType=3;", "07", 1, true}}) {
        SCOPED_TRACE(std::string(c.guide) + c.post);
        EditionInstallation install(QStringLiteral("10"));
        QString post = QStringLiteral("PostID=07;PostName=会计;");
        ASSERT_EQ(install.accounts().AddPost(post), 0);
        KVRuntime::GetUserInfoVO()->setStringParameter("POSTID", QLatin1String(c.post));
        Tfrm_UnitMain guide(ReadGuideParams(QLatin1String(c.guide)));
        ASSERT_EQ(guide.BuildPages(), 1);
        // Also holds for guide type 3, whose page is a TTaxPersonQyjs, because that class derives
        // from TTaxPerson.
        auto* person = qobject_cast<TTaxPerson*>(guide.CurrentPage());
        ASSERT_NE(person, nullptr);
        EXPECT_EQ(person->cbb_gw->currentIndex(), c.shown);
        EXPECT_EQ(person->cbb_gw->isEnabled(), c.changeable);
        // The value sits in the session's user data and not in a local object, so it is taken out
        // before the next round.
        KVRuntime::GetUserInfoVO()->delParameter("POSTID");
    }
}

TEST(GuideDataFiles, ReadsTheGbkListsAndNormalisesTheAreaCode)
{
    KVTest::TempInstallation install;
    // Two digits are filled up with 00 and blanks around a code are dropped, so " 3301 " gives
    // 3301. Five digits are too many and give an empty string, as an empty setting does.
    const std::pair<const char*, const char*> areas[] = {
        {"33", "3300"}, {"330", "3000"}, {" 3301 ", "3301"}, {"33011", ""}, {"", ""}};
    for (const auto& [configured, normalised] : areas)
        EXPECT_EQ(NormalizeAreaCode(QString::fromLatin1(configured)),
                  QString::fromLatin1(normalised))
            << configured;

    // Five lines, of which three count: one has no separator and B has no name. Blanks around the
    // code and the name are dropped, so the line for C gives exactly C and 制造业.
    ASSERT_TRUE(KVTest::writeFile(
        install.file("AppComs/Dmzd/hy.txt"),
        Gbk::encode(QStringLiteral("A|农业\r\n没有分隔符\r\nB|\r\n C|制造业 \r\n|未分类\r\n"))));
    const QVector<TIndustry> industries = LoadIndustries();
    // An ASSERT, because the indices below would be out of range in a shorter list.
    ASSERT_EQ(industries.size(), 3);
    EXPECT_EQ(industries[0].code, QStringLiteral("A"));
    EXPECT_EQ(industries[0].name, QStringLiteral("农业"));
    EXPECT_EQ(industries[1].code, QStringLiteral("C"));
    EXPECT_EQ(industries[1].name, QStringLiteral("制造业"));
    // A name without a code is still offered.
    EXPECT_TRUE(industries[2].code.isEmpty());
    EXPECT_EQ(industries[2].name, QStringLiteral("未分类"));

    ASSERT_TRUE(KVTest::writeFile(
        install.file("AppComs/Dmzd/CantonCode.dat"),
        Gbk::encode(QStringLiteral("－请选择－\r\n1100 北京市\r\n3000 示例\r\n3300 浙江省\r\n"))));
    // One key, read in either spelling, filters the list and chooses the default line.
    ASSERT_TRUE(KVTest::writeFile(install.file("AppComs/Main/KVStatic.cfg"),
                                  "[StaticInfo]\r\nareaCode=33\r\n"));
    const QStringList lines = LoadCantonLines();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("－请选择－"), QStringLiteral("3300 浙江省")}));
    EXPECT_EQ(DefaultCantonCode(), QStringLiteral("3300"));
    // The index counts in the filtered list, where the prompt line is 0 and 浙江省 is 1.
    EXPECT_EQ(IndexOfCanton(lines, DefaultCantonCode()), 1);
    EXPECT_TRUE(CantonCodeOfLine(lines[0]).isEmpty());
}

TEST(GuidePageHints, EachHintOpensItsTextUnderItsButtonAndAClickOnThePageClosesIt)
{
    EditionInstallation install(QStringLiteral("100"));
    // Written before the pages are built, because the number is part of the agency hint's text
    // further down.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("ForeignWordBook"),
        QStringLiteral("AuthorizePhone"), QStringLiteral("400-000-0000")));
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=1;"));
    // Asks for the industry field, whose hint button is the first one tried.
    params.DisplayHymc = true;
    CompanyAndAgencyPages pages(params);
    Tframe_CompInfo& company = pages.company;
    TAgentInfo& agency = pages.agency;
    company.show();
    agency.show();
    // Lets the layout finish, because positions on the screen are compared below.
    QApplication::processEvents();

    ASSERT_FALSE(company.btnHintSshy->isHidden());
    company.btnHintSshy->click();
    EXPECT_EQ(guideBalloonText(),
              QStringLiteral("填写提示|请正确选择您企业所属的行业，系统将依据您选择的行业为您精"
                             "准推送各种服务内容。"));
    // The property tells the two uses of the shared balloon apart: Information for a hint opened
    // by its button, Hint for one opened by typing.
    EXPECT_EQ(CurrentBalloonWindow()->property("balloonKind").toInt(), TBalloonPopup::Information);
    EXPECT_EQ(CurrentBalloonWindow()->pos(), underButton(company.btnHintSshy));
    // The click goes to the page itself, near its corner, and not to the balloon.
    QTest::mouseClick(&company, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(QTest::qWaitFor([] { return guideBalloonText().isEmpty(); }));

    // The agency code's hint opens with the first character typed, as an input hint.
    agency.EdtNsrsbh->setFocus();
    QTest::keyClicks(agency.EdtNsrsbh, QStringLiteral("A"));
    EXPECT_EQ(
        guideBalloonText(),
        QStringLiteral("填写提示|代理机构代码由软件开发商提供。\r\n若有问题请咨询400-000-0000"));
    EXPECT_EQ(CurrentBalloonWindow()->property("balloonKind").toInt(), TBalloonPopup::Hint);
    // A line edit gives each action placed in it a tool button of its own, and the balloon has to
    // point at that button.
    const auto* codeButton = agency.EdtNsrsbh->findChild<QToolButton*>();
    ASSERT_NE(codeButton, nullptr);
    EXPECT_EQ(CurrentBalloonWindow()->pos(), underButton(codeButton));
    // Closed by hand, so that a balloon seen after the next key could only have been opened by
    // that key.
    GetBalloonPopup().Close();
    EXPECT_TRUE(QTest::qWaitFor([] { return guideBalloonText().isEmpty(); }));
    QTest::keyClicks(agency.EdtNsrsbh, QStringLiteral("G"));
    QApplication::processEvents();
    EXPECT_TRUE(guideBalloonText().isEmpty()) << "only the first character opens the hint";
    // This hint is an action and not a button of the page, so it is triggered instead of clicked.
    agency.btnNsrsbhHint->trigger();
    EXPECT_FALSE(guideBalloonText().isEmpty());
    QString msg;
    // Refused because there is a code but no name; the balloon has to go even though the check
    // fails.
    EXPECT_FALSE(agency.ValidatePage(msg));
    EXPECT_TRUE(QTest::qWaitFor([] { return guideBalloonText().isEmpty(); }));
}

// Tab goes from the id field straight on to the name, never to the id's hint button, whose text
// a screen reader speaks with the id field instead.
TEST(GuidePageHints, TabGoesFromTheIdToTheNameAndTheIdSpeaksItsHint)
{
    EditionInstallation install(QStringLiteral("100"));
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=1;"));
    params.AutoReg = true; // the company page asks for the name
    CompanyAndAgencyPages pages(params);
    const struct
    {
        QWidget* page;
        QLineEdit* id;
        QLineEdit* name;
        const char* hintStart;
    } cases[] = {
        {&pages.company, pages.company.edtNsrsbh, pages.company.edtNsrmc, "有税务登记证的"},
        {&pages.agency, pages.agency.EdtNsrsbh, pages.agency.EdtNsrmc, "代理机构代码由"},
    };
    for (const auto& c : cases) {
        c.page->show();
        // Keyboard focus needs an active window, so the test waits for it before it sends keys.
        c.page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.page));
        c.id->setFocus();
        QTest::keyClicks(c.id, QStringLiteral("91350100"));
        QTest::keyClick(c.id, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), c.name) << c.hintStart;
        // Sent to whatever has the focus after Tab. The id still reading 91350100 shows that none
        // of these letters went there.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
        EXPECT_EQ(c.id->text(), QStringLiteral("91350100"));
        EXPECT_TRUE(c.id->accessibleDescription().startsWith(QString::fromUtf8(c.hintStart)))
            << c.id->accessibleDescription().toStdString();
        // Typing may have opened a hint, and both pages share the balloon, so it is closed before
        // the next page is tried.
        GetBalloonPopup().Close();
        c.page->hide();
    }
}

TEST(GuidePageLists, AListLeftWithNothingChosenTurnsGrey)
{
    EditionInstallation install(QStringLiteral("10"));
    TRegInfo reg;
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=1;"));
    params.DisplayXzqh = true;
    Tframe_CompInfo page(nullptr, &reg, params, GuidePageCaption(GuidePage::Company));
    page.Start();
    QComboBox* list = page.cbbCantonCode;
    ASSERT_GE(list->count(), 2);
    // The colour of the page is the measure for a list that has a real choice.
    const QColor normal = page.palette().color(QPalette::Text);
    // Sends the focus events straight to the list, so no active window is needed. While the list
    // has the focus its text must have the parent's colour; the colour after leaving is returned
    // for the caller to compare.
    const auto leave = [list](int index) {
        list->setCurrentIndex(index);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(list, &in);
        EXPECT_EQ(list->palette().color(QPalette::ButtonText),
                  list->parentWidget()->palette().color(QPalette::Text));
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(list, &out);
        return list->palette().color(QPalette::ButtonText);
    };
    // Index 0 is the prompt line. The call for index 1 follows on the same list, so it also shows
    // that the grey is taken back.
    EXPECT_EQ(leave(0), QColor(Qt::gray));
    EXPECT_EQ(leave(1), normal);
}

// An installation's division list has thousands of lines: both pages' lists drop down as a
// scrolled list of their rows (the agency page's of 20) with the chosen line marked and in sight,
// and typed characters go to the line they begin, which the Enter key chooses.
TEST(GuidePageLists, TheDivisionListsDropDownAsScrolledListsOfTheirRows)
{
    EditionInstallation install(QStringLiteral("10"));
    TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=0;"));
    params.DisplayXzqh = true;
    CompanyAndAgencyPages pages(params);
    struct Case
    {
        QWidget* page;
        QComboBox* list;
        // The number of rows expected in sight once the list is open.
        int rows;
    } const cases[] = {{&pages.company, pages.company.cbbCantonCode, 10},
                       {&pages.agency, pages.agency.cbxCantonCode, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        c.page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.page));
        c.list->setCurrentIndex(c.list->findText(QStringLiteral("330100 杭州市")));
        const int chosen = c.list->currentIndex();
        // 0 would be the prompt line and -1 a division missing from the list.
        ASSERT_GT(chosen, 0);
        // A real click opens the list as a person would. The view is then waited for, as it may
        // not be on screen at once.
        QTest::mouseClick(c.list, Qt::LeftButton);
        QAbstractItemView* view = c.list->view();
        ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
        // A row is in sight when the list shows it from its top to its bottom.
        const auto inSight = [view](int row) {
            // The rectangle is in the viewport's coordinates: a row scrolled out above has a
            // negative top, one below the edge a bottom beyond the viewport's. The bottom of a
            // QRect is its last row of pixels, so equal values still fit.
            const QRect place = view->visualRect(view->model()->index(row, 0));
            return place.top() >= 0 && place.bottom() <= view->viewport()->rect().bottom();
        };
        // Each row adds 1 or 0 and a row cut off at the edge adds 0, so the sum is the number of
        // rows shown in full.
        int rowsInSight = 0;
        for (int row = 0; row < c.list->count(); ++row)
            rowsInSight += inSight(row);
        EXPECT_EQ(rowsInSight, c.rows);
        EXPECT_EQ(view->currentIndex().row(), chosen);
        EXPECT_TRUE(view->selectionModel()->isRowSelected(chosen, QModelIndex()));
        EXPECT_TRUE(inSight(chosen));
        EXPECT_TRUE(view->window()->grab().save(KVTest::outputFolder() + u'/' +
                                                c.list->objectName() + QStringLiteral(".png")));

        // A view joins keys typed in quick succession into one search text. The fourth digit is
        // what leads away from the chosen 330100 to 330200.
        QTest::keyClicks(view, QStringLiteral("3302"));
        EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("330200 宁波市"));
        // Typing only moved the mark inside the open list; Return makes the marked line the list's
        // choice and closes it.
        QTest::keyClick(view, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }));
        EXPECT_EQ(c.list->currentText(), QStringLiteral("330200 宁波市"));
        c.page->hide();
    }
}

TEST(GuideUserPage, ConfiguredPostsAreSynchronisedWithTheAccountStore)
{
    EditionInstallation install(QStringLiteral("10"));
    IKvAccountInterFace& accounts = install.accounts();
    // Against the file written below, 01 agrees, 02 has another name and 09 is not named at all.
    for (const char* post :
         {"PostID=01;PostName=会计;", "PostID=02;PostName=出纳;", "PostID=09;PostName=自定岗位;"}) {
        QString params = QString::fromUtf8(post);
        ASSERT_EQ(accounts.AddPost(params), 0) << post;
    }
    ASSERT_TRUE(
        KVTest::writeFile(install.file("AppComs/Dmzd/sygw.txt"),
                          Gbk::encode(QStringLiteral("01=会计\r\n02=办税员\r\n03= 财务负责人 "
                                                     "\r\n=无代码\r\n04=\r\n"))));
    TRegInfo reg;
    TTaxPersonQyjs page(nullptr, &reg, ReadGuideParams(QStringLiteral("guideType=3;")),
                        GuidePageCaption(GuidePage::User));
    // Start does the synchronising, so the store and the file have to be ready before it.
    page.Start();

    // The same post stays, a renamed one follows the file, a missing one is added and a custom
    // post the file does not name is removed; lines without id or name are skipped.
    QString list, none;
    ASSERT_EQ(accounts.GetPostList(QString(), list, none), 0);
    QStringList stored;
    // The list comes as a JSON array; each post is written as id=name, so that content and order
    // are compared in one step.
    for (const QJsonValue& v : QJsonDocument::fromJson(list.toUtf8()).array())
        stored << v[QStringLiteral("PostID")].toString() + u'=' +
                      v[QStringLiteral("PostName")].toString();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("01=会计"), QStringLiteral("02=办税员"),
                                   QStringLiteral("03=财务负责人")}));
    QStringList offered;
    for (int i = 0; i < page.cbb_gw->count(); ++i)
        offered << page.cbb_gw->itemText(i);
    // The prompt line comes first and moves the posts down by one, so the third post, 03, is at
    // index 3.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("请选择岗位"), QStringLiteral("会计"),
                                    QStringLiteral("办税员"), QStringLiteral("财务负责人")}));
    EXPECT_EQ(page.PostIndex(QStringLiteral("03")), 3);
}

// The hints under the options follow the options shown; the configuration can put the hint to
// verify the phone in their place and show a hint under the phone.
TEST(GuideContactPage, HintsFollowTheOptionsAndTheConfiguration)
{
    EditionInstallation install(QStringLiteral("10"));
    TRegInfo reg;
    // Builds and starts a new page on each call, so that a page is made after the values it is to
    // follow have been written.
    const auto page = [&reg] {
        auto person = std::make_unique<TTaxPerson>(nullptr, &reg,
                                                   ReadGuideParams(QStringLiteral("guideType=0;")),
                                                   GuidePageCaption(GuidePage::Contact));
        person->Start();
        return person;
    };
    // The pages are not put on screen here; isHidden still tells which widgets the page itself has
    // hidden.
    const auto shown = [](QWidget* widget) { return !widget->isHidden(); };
    {
        // Nothing is configured yet, so this is the default: both options, each with its own hint,
        // and neither of the two phone hints.
        const auto both = page();
        EXPECT_TRUE(both->lbl_passhint1->text().contains(QStringLiteral("使用移动电子税务局")));
        EXPECT_TRUE(both->lbl_passhint2->text().contains(QStringLiteral("接收税务机关")));
        EXPECT_TRUE(shown(both->pnl_tx) && shown(both->lbl_passhint1));
        EXPECT_FALSE(shown(both->lblServPhoneTip));
        EXPECT_FALSE(shown(both->lblPhoneTips));
    }
    // The guide reads its values from the portal's own system configuration.
    TSubAppInfo frame;
    frame.code = QStringLiteral("10100000000000");
    frame.shortCode = QStringLiteral("00");
    SubApps::SetMainFrameInfo(frame);
    // The ASSERT works here because the lambda returns nothing. It leaves the lambda only, so the
    // test would go on after a failed write.
    const auto individuation = [](const char* key, const QString& value) {
        ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                                   QStringLiteral("individuation"),
                                                   QLatin1String(key), value));
    };
    individuation("DisplayKTZT", QStringLiteral("0"));
    individuation("DisplayJSYZTX", QStringLiteral("1"));
    individuation("Hint_JSYZTSXX", QStringLiteral("<b>请验证手机</b>"));
    individuation("DisplayPhoneHint", QStringLiteral("1"));
    const auto configured = page();
    // With the first option off, the reminder's hint moves up into the first label and the second
    // stays empty. The first label is hidden all the same, because the hint to verify the phone
    // takes its place.
    EXPECT_TRUE(configured->lbl_passhint1->text().contains(QStringLiteral("接收税务机关")));
    EXPECT_TRUE(configured->lbl_passhint2->text().isEmpty());
    EXPECT_FALSE(shown(configured->lbl_passhint1));
    EXPECT_TRUE(shown(configured->lblServPhoneTip));
    EXPECT_EQ(configured->lblServPhoneTip->text(), QStringLiteral("<b>请验证手机</b>"));
    // The configured text contains formatting marks. As plain text they appear as characters and
    // are not carried out.
    EXPECT_EQ(configured->lblServPhoneTip->textFormat(), Qt::PlainText);
    EXPECT_TRUE(shown(configured->lblPhoneTips));
    EXPECT_EQ(configured->lblPhoneTips->text(),
              QStringLiteral("为了更好的为您服务，请留下您的常用手机号码。"));
    // Without either option the panel still carries the hint to verify the phone.
    individuation("DisplayJSSJXX", QStringLiteral("0"));
    // The values written before still stand, so both options are off now. The panel has to stay,
    // because it still holds the hint to verify the phone.
    const auto hintOnly = page();
    EXPECT_TRUE(shown(hintOnly->pnl_tx));
    EXPECT_TRUE(shown(hintOnly->lblServPhoneTip));
    // The frame's details are kept outside this test's own objects, so they are cleared for the
    // tests that follow.
    SubApps::Clear();
}
