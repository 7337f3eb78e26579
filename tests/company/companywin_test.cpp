// The company information page against a real keyed portal database and the account library:
// the merged field rules of the sub-applications, change detection, the writes, and the
// refresh of the current company with the main window told.
#include "../uikit/FakeMainFrame.h"
#include "CompanyBags.h"
#include "KVEditionInstallation.h"
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"

#include "company/f_CmdCompanyInfo.h"
#include "company/f_CompanyDb.h"
#include "company/f_CompanyInfoInner.h"
#include "company/f_CompanyMgr.h"
#include "company/f_CompanyRecords.h"
#include "core/CallBuffer.h"
#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using KVTest::EditionInstallation;

namespace {

// Locks the company name, opens mail and telephone, and hides the state tab. The text is turned
// into GBK when the file is written, to agree with the encoding it declares.
const char* const kRulesA = R"(<?xml version="1.0" encoding="GBK"?>
<CmdCompanyInfo>
  <jcxx><f key="QYMC" edit="false"/><f key="EMAIL" edit="true"/><f key="QYDHHM" edit="true"/></jcxx>
  <gsxx visible="false"><f key="KKYH" edit="true"/><f key="NSRBM" edit="false"/></gsxx>
</CmdCompanyInfo>)";

// Contradicts the first set on purpose: it opens the name and shows the state tab, under another
// root element, with a lower-case key and with "TRUE" and "True" in other spellings.
const char* const kRulesB = R"(<?xml version="1.0" encoding="GBK"?>
<Other>
  <jcxx><f key="qymc" edit="TRUE"/><f key="CWFZR" edit="false"/></jcxx>
  <gsxx visible="True"><f key="DJZCLX_DM" edit="true"/></gsxx>
</Other>)";

// Reads a stored value straight from the portal database, so the checks do not depend on what the
// window shows after a save.
QString column(const QString& table, const QString& qyid, const QString& name)
{
    return CompanyDb::Text(QStringLiteral("select * from %1 where QYID=?").arg(table), {qyid},
                           name);
}

// Gives each test an installation of its own with two companies, one published as the current
// company and one not. Tests pick between them to tell a plain save from one that must also
// refresh the session and inform the main window.
class CompanyInfoWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        current = install.addCompany(QStringLiteral("N1"), QStringLiteral("甲公司"));
        other = install.addCompany(QStringLiteral("N2"), QStringLiteral("乙公司"));
        ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(current));
    }
    // The registered sub-applications are shared by the whole process; left in place, their rules
    // would carry over into the next test.
    void TearDown() override { SubApps::Clear(); }

    // A sub-application with its field rules (none when null) and its own Sys.ini (none when
    // empty).
    void addSubApp(const QString& code, const char* rules, const QByteArray& sysIni = {})
    {
        TSubAppInfo info;
        info.code = QStringLiteral("P") + code;
        info.shortCode = code;
        info.path = install.file(QStringLiteral("Apps/%1/").arg(code));
        info.enabled = true;
        if (!sysIni.isEmpty()) {
            info.sysConfigFile = QStringLiteral("Sys.ini");
            ASSERT_TRUE(KVTest::writeFile(info.path + info.sysConfigFile, sysIni));
        }
        // Registered before the early return, so a sub-application without a rules file is still
        // known and the loader has to cope with the missing file.
        SubApps::RegisterSubApp(info);
        if (!rules)
            return;
        // The rules file is looked up by the full code with its leading P, whereas the folder
        // above uses the short code.
        ASSERT_TRUE(KVTest::writeFile(TCmdCompanyInfo::FileOf(QStringLiteral("P") + code),
                                      Gbk::encode(QString::fromUtf8(rules))));
    }

    // Which of the two rows exists decides how the window presents the company: a local row
    // without a state row makes it local-only, with a panel instead of the local tab.
    void addTaxRows(const QString& qyid, bool local, bool state)
    {
        QString message;
        if (local) {
            TDataVO ds;
            // GXBZ starts at 0 so that a later 1 can be traced to a save by the window.
            CompanyTest::fill(ds, {{"KJYWRBM", "K1"},
                                   {"NSRSBH", "DS1"},
                                   {"GSGBZE", "100"},
                                   {"SFSS", "0"},
                                   {"GXBZ", "0"}});
            ASSERT_TRUE(mgr.WriteCompanyDSInfo(qyid, &ds, message)) << message.toStdString();
        }
        if (state) {
            TDataVO gs;
            // Industry 99 is absent from the list file that one test writes, which lets that test
            // check an unknown code.
            CompanyTest::fill(gs, {{"NSRSBH", "GS1"},
                                   {"KKYH", "银行"},
                                   {"SSHY", "99"},
                                   {"SSHYMC", "其他"},
                                   {"JKBZ", "0"}});
            ASSERT_TRUE(mgr.WriteCompanyGSInfo(qyid, &gs, message)) << message.toStdString();
        }
    }

    // The caller owns the window. An empty id is allowed and opens the current company.
    std::unique_ptr<Tfrm_CompanyInfoInner> open(const QString& qyid)
    {
        auto window = std::make_unique<Tfrm_CompanyInfoInner>();
        window->OpenCompany(QStringLiteral("QYID=%1;").arg(qyid));
        window->show();
        return window;
    }

    static bool tabVisible(Tfrm_CompanyInfoInner& w, QWidget* tab)
    {
        // Asks about the tab, not the page: in a tab widget the pages that are not selected are
        // hidden even when their tabs are shown.
        return w.pgCompanyInfo->isTabVisible(w.pgCompanyInfo->indexOf(tab));
    }

    // Must stay the first member: members are built in this order and destroyed in reverse, so the
    // installation is there before the company manager and outlasts it.
    EditionInstallation install{QStringLiteral("10")};
    TCompanyMgr mgr;
    QString current;
    QString other;
};

TEST_F(CompanyInfoWindow, RulesOfAllSubApplicationsMergeWhateverTheirOrder)
{
    // Each set of rules is loaded first once and last once, so a merge in which the last file
    // simply wins would fail in one of the passes.
    for (const bool aFirst : {true, false}) {
        SubApps::Clear();
        addSubApp(aFirst ? QStringLiteral("A") : QStringLiteral("B"), aFirst ? kRulesA : kRulesB);
        addSubApp(aFirst ? QStringLiteral("B") : QStringLiteral("A"), aFirst ? kRulesB : kRulesA);
        addSubApp(QStringLiteral("C"), nullptr); // no file: silent
        TCmdCompanyInfo rules;
        rules.LoadAll();
        // One file locks the name and the other opens it: a single permission is enough, whichever
        // is read first.
        EXPECT_TRUE(rules.IsBaseEditable(QStringLiteral("QYMC"))) << aFirst;
        EXPECT_TRUE(rules.IsBaseEditable(QStringLiteral("email")));
        EXPECT_FALSE(rules.IsBaseEditable(QStringLiteral("CWFZR")));
        // No file mentions YZBM, and a field without a rule is not editable.
        EXPECT_FALSE(rules.IsBaseEditable(QStringLiteral("YZBM")));
        EXPECT_TRUE(rules.IsStateEditable(QStringLiteral("DJZCLX_DM")));
        EXPECT_FALSE(rules.IsStateEditable(QStringLiteral("NSRBM")));
        // Visibility merges in the same way: "false" in one file and "True" in the other show the
        // state tab.
        EXPECT_TRUE(rules.gsVisible);
        // "QYMC" and "qymc" share one entry. It is the first key in both files, so its index is 0
        // in either order.
        EXPECT_EQ(TCmdCompanyInfo::IndexOfKey(rules.jcxx, QStringLiteral("Qymc")), 0);
    }

    TCmdCompanyInfo rules;
    QString message;
    EXPECT_FALSE(rules.LoadFile(install.file(QStringLiteral("none.xml")), message));
    EXPECT_EQ(message, u"配置文件不存在。");
    const QString broken = install.file(QStringLiteral("broken.xml"));
    // Well-formed at the start but never closed, so the parser fails and the message must name the
    // file.
    ASSERT_TRUE(KVTest::writeFile(broken, "<a><jcxx>"));
    EXPECT_FALSE(rules.LoadFile(broken, message));
    EXPECT_TRUE(message.startsWith(QStringLiteral("解析文件") + broken + QStringLiteral("出错：")))
        << message.toStdString();
}

TEST_F(CompanyInfoWindow, OpenedToViewItOffersNoSave)
{
    addTaxRows(other, true, true);
    for (const char* view : {"0", "1", "True"}) {
        SCOPED_TRACE(view);
        Tfrm_CompanyInfoInner window;
        window.OpenCompany(QStringLiteral("QYID=%1;TOVIEW=%2;").arg(other, QLatin1String(view)));
        window.show();
        // Both "1" and "True" mean view only; "0" leaves the window editable although the
        // parameter is present.
        const bool viewOnly = QLatin1String(view) != u"0";
        EXPECT_EQ(window.tbtnSave->isVisible(), !viewOnly);
        EXPECT_EQ(window.edtQysbh->isReadOnly(), viewOnly);
    }
}

TEST_F(CompanyInfoWindow, NothingChangedWritesNothingAndAChangeReachesEveryStore)
{
    addSubApp(QStringLiteral("A"), kRulesA);
    addTaxRows(other, true, true);
    KVTest::MessageBoxRecorder boxes;
    KVTest::FakeMainFrame mainFrame;
    auto window = open(other);
    ASSERT_EQ(window->CompanyId(), other);
    ASSERT_TRUE(tabVisible(*window, window->tbGsInfo));
    ASSERT_TRUE(tabVisible(*window, window->tbDsInfo));
    EXPECT_FALSE(window->IsLocalOnly());
    EXPECT_TRUE(window->edtMail->isEnabled());
    EXPECT_FALSE(window->edtQymc->isEnabled()); // not editable by any rule here
    EXPECT_EQ(window->edtGsJkbz->text(), u"否");
    // The stored SFSS of 0 is shown as 是, the first choice; choosing index 1 below therefore
    // stores 1.
    EXPECT_EQ(window->cbxSFSS->currentText(), u"是");
    const QString gxbz = column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("GXBZ"));
    const QString localGxbz = column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("GXBZ"));
    // If the flag were already 1, finding 1 after the save would prove nothing.
    ASSERT_NE(localGxbz, u"1");

    // Without an edit the save gives no message and leaves both GXBZ flags as they were, so an
    // unchanged company is not marked as changed.
    window->tbtnSaveClick();
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("GXBZ")), gxbz);
    EXPECT_EQ(column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("GXBZ")), localGxbz);

    window->edtMail->setText(QStringLiteral("a@b.cn"));
    window->edtGsKhyh->setText(QStringLiteral("O'Brien 银行"));
    // An emptied registration type is to be stored as "0", not as empty text.
    window->edtGsDjzclx->clear();
    window->cbxSFSS->setCurrentIndex(1);
    window->tbtnSaveClick();

    TTextRecord base = NewCompanyRecord();
    ASSERT_TRUE(mgr.GetCompanyBaseInfo(other, base, nullptr));
    EXPECT_EQ(base.value(QStringLiteral("email")), u"a@b.cn");
    // The mail address is typed once, on the base tab, but must arrive both in the base data and
    // in the DZXX column of the local row.
    EXPECT_EQ(column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("DZXX")), u"a@b.cn");
    EXPECT_EQ(column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("SFSS")), u"1");
    EXPECT_EQ(column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("GXBZ")), u"1");
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("KKYH")), u"O'Brien 银行");
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("DJZCLX_DM")), u"0");
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("GXBZ")), u"1");
    // Another company than the current one: saved, reloaded, nothing published or told.
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("单位信息保存成功")));
    EXPECT_TRUE(mainFrame.copyTexts(Tfrm_CompanyInfoInner::CompanyInfoChanged).isEmpty());
    EXPECT_NE(KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("EMAIL")),
              u"a@b.cn");
}

TEST_F(CompanyInfoWindow, SavingTheCurrentCompanyRefreshesItAndTellsTheMainWindow)
{
    addSubApp(QStringLiteral("A"), kRulesA);
    addTaxRows(current, true, true);
    // SetUp published this company before its tax rows existed; publishing it again makes the
    // session start from the rows just written.
    ASSERT_TRUE(mgr.ChangeGlobalCompanyInfo(current));
    KVTest::MessageBoxRecorder boxes;
    KVTest::FakeMainFrame mainFrame;
    auto window = open(QString());
    ASSERT_EQ(window->CompanyId(), current);

    // The blank makes the number invalid: the save stops with one message, the field is emptied
    // and the main window hears nothing.
    window->edtDhhm->setText(QStringLiteral("010 88"));
    window->tbtnSaveClick();
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(window->edtDhhm->text().isEmpty()); // a blank is no telephone character
    EXPECT_TRUE(mainFrame.copyTexts(Tfrm_CompanyInfoInner::CompanyInfoChanged).isEmpty());

    window->edtDhhm->setText(QStringLiteral("(010)-88"));
    window->edtGsgbze->setText(QStringLiteral("12.5"));
    window->tbtnSaveClick();
    TDataVO* vo = KVRuntime::GetCompanyInfoVO();
    EXPECT_EQ(vo->getStringParameter(QStringLiteral("QYDHHM")), u"(010)-88");
    // The parameter is handed back without its real type, so the cast relies on QYDSXX holding a
    // TDataVO.
    const auto* ds = static_cast<const TDataVO*>(vo->getObjectParameter(QStringLiteral("QYDSXX")));
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->getStringParameter(QStringLiteral("GSGBZE")), u"12.50");
    // Exactly one notification with an empty text, from the successful save; the refused one
    // before it added none.
    EXPECT_EQ(mainFrame.copyTexts(Tfrm_CompanyInfoInner::CompanyInfoChanged),
              QStringList{QString()});
    // The telephone number typed on the base tab is also carried into the state row, under the
    // column name DHHM.
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), current, QStringLiteral("DHHM")), u"(010)-88");
}

TEST_F(CompanyInfoWindow, LocalOnlyCompanyEditsThePanelAndItsFirstSaveInsertsTheStateRow)
{
    addSubApp(QStringLiteral("B"), kRulesB); // gsxx visible
    addTaxRows(other, true, false);
    KVTest::MessageBoxRecorder boxes;
    auto window = open(other);
    ASSERT_TRUE(window->IsLocalOnly());
    EXPECT_FALSE(window->pnlMainOnlyDS->isHidden());
    EXPECT_EQ(window->pnlMainOnlyDS->geometry(), QRect(0, 0, 633, 297));
    // The panel takes the place of the local tab. The state tab still shows, because these rules
    // ask for it although the company has no state row.
    EXPECT_FALSE(tabVisible(*window, window->tbDsInfo));
    EXPECT_TRUE(tabVisible(*window, window->tbGsInfo));
    // These rules name neither EMAIL nor QYDHHM, yet the mail field of the panel is open while its
    // telephone field stays locked.
    EXPECT_TRUE(window->edtMail2->isEnabled());
    EXPECT_FALSE(window->edtDhhm2->isEnabled());
    EXPECT_EQ(window->edtGsgbze2->text(), u"100.00");

    window->edtMail2->setText(QStringLiteral("x@y.cn"));
    window->tbtnSaveClick();
    EXPECT_EQ(column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("DZXX")), u"x@y.cn");
    // There was no state row before this save, so these values come from the inserted one: marked
    // as changed, and with "0" for the registration type nobody entered.
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("GXBZ")), u"1");
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("DJZCLX_DM")), u"0");
    // After the reload the company has both rows: no longer local-only.
    EXPECT_FALSE(window->IsLocalOnly());
}

// Without a state row the state tab shows only when a sub-application's rules ask for it.
TEST_F(CompanyInfoWindow, TheStateTabOfACompanyWithoutItsRowFollowsTheRules)
{
    addTaxRows(other, true, false);
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        SubApps::Clear();
        // The first rules hide the state tab and the second show it, while the company's rows are
        // the same in both passes.
        addSubApp(QStringLiteral("A"), asked ? kRulesB : kRulesA);
        auto window = open(other);
        EXPECT_EQ(tabVisible(*window, window->tbGsInfo), asked);
    }
}

// A contact field breaking its rule stops the save, in the base tab's fields as in the local
// panel's.
TEST_F(CompanyInfoWindow, AContactFieldBreakingItsRuleStopsTheSave)
{
    addSubApp(QStringLiteral("A"), kRulesA);
    addTaxRows(current, true, true);
    addTaxRows(other, true, false);
    KVTest::MessageBoxRecorder boxes;
    {
        auto window = open(current);
        ASSERT_FALSE(window->IsLocalOnly());
        // This address is valid and is changed along with a bad telephone number, to show that one
        // bad field holds back the entire save.
        window->edtMail->setText(QStringLiteral("c@d.cn"));
        window->edtDhhm->setText(QStringLiteral("010 88"));
        window->tbtnSaveClick();
        EXPECT_NE(column(QStringLiteral("KV_QYDSXX"), current, QStringLiteral("DZXX")), u"c@d.cn");
    }
    {
        auto window = open(other);
        ASSERT_TRUE(window->IsLocalOnly());
        window->edtMail2->setText(QStringLiteral("not an address"));
        window->tbtnSaveClick();
        EXPECT_NE(column(QStringLiteral("KV_QYDSXX"), other, QStringLiteral("DZXX")),
                  u"not an address");
    }
    // One message for each refused save, counted over both windows.
    EXPECT_EQ(boxes.requests().size(), 2u);
}

TEST_F(CompanyInfoWindow, AnIndustryCodeTheListDoesNotKnowIsKept)
{
    addSubApp(QStringLiteral("A"), kRulesA);
    // Written before the window opens, with codes 01 and 02 only, so the stored 99 has no entry in
    // it.
    ASSERT_TRUE(KVTest::writeFile(install.file(QStringLiteral("AppComs/Dmzd/hy.txt")),
                                  Gbk::encode(QStringLiteral("01|农业\r\n02|工业\r\n"))));
    addTaxRows(other, false, true);
    KVTest::MessageBoxRecorder boxes;
    auto window = open(other);
    // Code and name come from the company's own row here, shown in the same "code|name" form as
    // the list entries.
    EXPECT_EQ(window->cbxGsSSHY->currentText(), u"99|其他");
    // A change to another field is needed for the row to be written at all; the industry must come
    // through that write unchanged.
    window->edtGsKhyh->setText(QStringLiteral("新银行"));
    window->tbtnSaveClick();
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("SSHY")), u"99");
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("SSHYMC")), u"其他");

    window->cbxGsSSHY->setCurrentIndex(window->cbxGsSSHY->findText(QStringLiteral("02|工业")));
    window->tbtnSaveClick();
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("SSHY")), u"02");

    window->resize(660, 560);
    window->pgCompanyInfo->setCurrentWidget(window->tbGsInfo);
    // Checks that the page can be drawn and saved as a picture; its look is not compared with
    // anything.
    EXPECT_TRUE(
        window->grab().save(KVTest::outputFolder() + QStringLiteral("companywin_state.png")));
    window->pgCompanyInfo->setCurrentWidget(window->tbBaseInfo);
    EXPECT_TRUE(
        window->grab().save(KVTest::outputFolder() + QStringLiteral("companywin_base.png")));
}

// The micro portal's "ShowNsrlb" adds the registered legal representative to the base tab: it
// must not be empty there, and only a save from that tab stores it.
TEST_F(CompanyInfoWindow, TheRegisteredLegalNameIsAskedForAndSavedFromTheBaseTab)
{
    addTaxRows(other, true, true);
    for (const char* showNsrlb : {"0", "1"}) {
        SCOPED_TRACE(showNsrlb);
        SubApps::Clear();
        addSubApp(QStringLiteral("A"), kRulesA);
        // The switch is read from the Sys.ini of the sub-application named as the micro portal
        // below, so this one needs an ini file but no rules.
        addSubApp(QStringLiteral("M"), nullptr,
                  QByteArray("[individuation]\r\nShowNsrlb=") + showNsrlb);
        SubApps::SetMicroPortalCode(QStringLiteral("M"));
        auto window = open(other);
        EXPECT_EQ(window->edtLegalNameReg->isVisible(), *showNsrlb == '1');
        // While the registered name is asked for, the ordinary legal representative field hides
        // its text like a password.
        EXPECT_EQ(window->edtFddbr->echoMode(),
                  *showNsrlb == '1' ? QLineEdit::Password : QLineEdit::Normal);
    }
    KVTest::MessageBoxRecorder boxes;
    // The last pass of the loop left the switch at 1, and the rest of the test depends on that.
    auto window = open(other);
    ASSERT_FALSE(window->IsLocalOnly());
    window->edtMail->setText(QStringLiteral("a@b.cn"));
    // Blanks alone count as empty, so the save is refused although the mail address was changed
    // too.
    window->edtLegalNameReg->setText(QStringLiteral("  "));
    window->tbtnSaveClick();
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("法定代表人(注册)不允许为空！"));
    EXPECT_TRUE(mgr.GetCompanyFDDBRMCReg(other).isEmpty());

    window->edtLegalNameReg->setText(QStringLiteral("王五"));
    window->tbtnSaveClick();
    EXPECT_EQ(mgr.GetCompanyFDDBRMCReg(other), QStringLiteral("王五"));

    // Saved from another tab, the state information is stored and the registration is not.
    window->pgCompanyInfo->setCurrentWidget(window->tbGsInfo);
    window->edtLegalNameReg->setText(QStringLiteral("赵六"));
    window->edtGsKhyh->setText(QStringLiteral("新银行"));
    window->tbtnSaveClick();
    EXPECT_EQ(column(QStringLiteral("KV_QYGSXX"), other, QStringLiteral("KKYH")), u"新银行");
    EXPECT_EQ(mgr.GetCompanyFDDBRMCReg(other), QStringLiteral("王五"));
}

TEST_F(CompanyInfoWindow, EmbeddedThroughTheModulesLibraryItAnswersItsSize)
{
    KVTest::ModulesLibrary library;
    using InnerProcEx = void(quintptr, QWidget*, char**);
    // The entry is looked up by its exported name, so the odd spelling has to be kept exactly.
    auto* show = library.entry<InnerProcEx>("ShowComapnayInfoInnerProcEx");
    ASSERT_NE(show, nullptr);
    QWidget parent;
    parent.resize(700, 480);
    // One buffer serves both ways: it carries the company id in, and the library writes the size
    // into it as the answer.
    CallBuffer buffer(ParamBufferSize);
    QString error;
    ASSERT_TRUE(buffer.write(QStringLiteral("QYID=%1;").arg(other), error));
    show(0, &parent, buffer.address());
    const QString reply = buffer.read();
    // The answer is the page's own size of 625 by 400, not that of the 700 by 480 parent, which
    // the page nevertheless fills.
    EXPECT_EQ(GetFuncParamsValue(reply, QStringLiteral("width")), u"625");
    EXPECT_EQ(GetFuncParamsValue(reply, QStringLiteral("height")), u"400");
    const auto pages = parent.findChildren<QWidget*>(QStringLiteral("frm_CompanyInfoInner"),
                                                     Qt::FindDirectChildrenOnly);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.front()->geometry(), parent.rect());
    // The page belongs to the library: it goes before the library is unloaded.
    delete pages.front();
}

// A change typed into a field and Enter save it, as 保存 does. The tab widget is no stop of its
// own (its tab bar takes the keys) and assistive tools hear it by its name.
TEST_F(CompanyInfoWindow, EnterInAFieldSaves)
{
    addSubApp(QStringLiteral("A"), kRulesA);
    addTaxRows(other, true, true);
    KVTest::MessageBoxRecorder boxes;
    KVTest::FakeMainFrame mainFrame;
    auto window = open(other);
    // The keys below are sent to the native window, which has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->edtMail->setFocus();
    window->edtMail->clear();
    for (const char key : std::string("a@b.cn"))
        QTest::keyClick(window->windowHandle(), key);
    // Enter goes to the window like the typed text and so reaches the focused field; no button is
    // clicked in this test.
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("单位信息保存成功")));
    TTextRecord base = NewCompanyRecord();
    ASSERT_TRUE(mgr.GetCompanyBaseInfo(other, base, nullptr));
    EXPECT_EQ(base.value(QStringLiteral("email")), u"a@b.cn");
    EXPECT_EQ(window->pgCompanyInfo->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(window->pgCompanyInfo);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->text(QAccessible::Name), QStringLiteral("单位信息"));
}

TEST_F(CompanyInfoWindow, OnItsOwnItOpensOnTheFirstFieldAPersonMayEdit)
{
    // Opened by the company list's 修改 without a host: a window of its own from the modules
    // library. The company code is never editable and by these rules neither are 单位名称 to
    // 财务负责人: the first editable field is 联系电话.
    addSubApp(QStringLiteral("A"), kRulesA);
    KVTest::ModulesLibrary library;
    using InnerProc = void(quintptr, QWidget*, char**);
    auto* show = library.entry<InnerProc>("ShowComapnayInfoInnerProc");
    ASSERT_NE(show, nullptr);
    CallBuffer buffer(ParamBufferSize);
    QString error;
    ASSERT_TRUE(buffer.write(QStringLiteral("QYID=%1;").arg(other), error));
    // A failed fatal check in here leaves only this lambda, which is why closing the window is
    // left to the caller.
    const auto look = [] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr) << (QApplication::focusWidget()
                                          ? QApplication::focusWidget()->metaObject()->className()
                                          : "no focus");
        // The field is recognised by the caption beside it in the form, not by a member of the
        // window, since the window was made inside the library.
        auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
        ASSERT_NE(form, nullptr);
        auto* caption = qobject_cast<QLabel*>(form->labelForField(field));
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QStringLiteral("联系电话："));
        // Only the end of the text is compared, because the field may already hold a number.
        QTest::keyClicks(field, QStringLiteral("0591"));
        EXPECT_TRUE(field->text().endsWith(QStringLiteral("0591")));
    };
    // Must be queued before the call below: the window is modal, so the call does not return until
    // it is closed, and the timer fires inside its event loop.
    QTimer::singleShot(0, [&] {
        look();
        // Runs even when a check above has failed; without it the window would stay open and the
        // test would hang.
        if (auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            window->reject();
    });
    show(0, nullptr, buffer.address());
}

} // namespace
