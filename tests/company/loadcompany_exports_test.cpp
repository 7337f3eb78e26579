// The company selection exports through a real dlopen of the modules library: the choice at
// login and on a switch, the company check, the start-up step before the choice and making a
// company current. The test program is the host: it exports the portal's SwitchCompayEvent and
// records the calls.
#include "KVEditionInstallation.h"
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"

#include "company/f_CompanyListMgr.h"
#include "company/f_CompanyLoginServices.h"
#include "core/CallBuffer.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_SimAdoQuery.h"
#include "platform/KVExport.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVSession.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

using KVTest::EditionInstallation;

namespace {

// SwitchCompayEvent appends to this list from outside any object, so it has to live at file level.
// True means the event before a switch, false the one that ends it. Services empties it on
// construction, so a test sees the events since its latest Services object.
std::vector<bool> g_switchEvents;

using KVTest::ModulesLibrary;

using BusinessExport = bool(quintptr, char**);

// One call of a business export on a 5,120-byte buffer; the buffer's text afterwards.
struct Outcome
{
    // Stays false when the export could not be found, so a missing entry point also fails a test
    // that expects success.
    bool ok = false;
    QString reply;
    QString value(const char* key) const { return GetFuncParamsValue(reply, QLatin1String(key)); }
};

// Request and reply share one buffer: the parameters are written into it, the export gets its
// address, and the text is read back after the call. Keys the export leaves alone therefore show
// up in the reply, which the tests on "keep" and "pamIsFirst" use.
Outcome call(const ModulesLibrary& library, const char* name, const QString& params)
{
    auto* fn = library.entry<BusinessExport>(name);
    // An ASSERT macro needs a void function and this one returns an Outcome, so the check only
    // records the failure. The test on fn further down is what prevents a call through a null
    // pointer.
    EXPECT_NE(fn, nullptr) << name;
    CallBuffer buffer(ParamBufferSize);
    QString error;
    EXPECT_TRUE(buffer.write(params, error));
    Outcome outcome;
    if (fn)
        outcome.ok = fn(0, buffer.address());
    outcome.reply = buffer.read();
    return outcome;
}

// Builds the request text by passing it through SetFuncParamsValue once per pair, starting from an
// empty string. An empty list gives an empty text.
QString params(std::initializer_list<std::pair<const char*, QString>> items)
{
    QString text;
    for (const auto& [key, value] : items)
        text = SetFuncParamsValue(text, QLatin1String(key), value);
    return text;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed statement is
// reported and ends this helper, but the calling test carries on.
void run(const QString& statement, const QVariantList& values)
{
    TSimAdoQuery query;
    QString error;
    ASSERT_TRUE(
        ExecSimQuery(QLatin1String(KVRuntime::MainAppCon), statement, values, query, error, false))
        << error.toStdString();
}

// The role's permit for one company.
void permit(const QString& role, const QString& qyid)
{
    run(QStringLiteral("INSERT INTO KV_PRMSMAP(DYDM, DYMC, PARENT_DM, PRMS_TYPE, KZDM) "
                       "VALUES(?, ?, 0, '10', ?)"),
        {qyid, qyid, qyid});
    // The permit number is not known here, so the statement takes the highest one in the table.
    // That works as long as the row inserted just above has the highest PRMS_DM, so the two
    // statements must stay together and in this order.
    run(QStringLiteral("INSERT INTO KV_ROLEPRMS(JS_DM, PRMS_DM) SELECT ?, max(PRMS_DM) FROM "
                       "KV_PRMSMAP"),
        {role});
}

// Stand-ins for the CA check, the selection dialog and the guide, recording what they were
// asked.
struct Recorder
{
    // Taxpayer ids in the order they were checked. Comparing the whole list or its size also shows
    // that no check ran twice.
    QStringList caChecks;
    // Copies of the requests as they arrived, taken before an answer is filled in.
    std::vector<TCompanySelectRequest> dialogs;
    QString dialogAnswer; // taxpayer id to choose; empty cancels
    QStringList guides;
    bool guideAnswer = true;
    // Zero lets the company pass. In the login check test 1 is a refusal shown in a message box
    // and -1 a refusal without one.
    int caAnswer = 0;
    QString caMessage;
};

// Installs the recording callbacks for as long as the object lives. The callbacks hold this, so
// the object must outlive each call into the library, and a copy would still record into the first
// object.
class Services
{
public:
    Services() : m_services(std::make_shared<TCompanyLoginServices>())
    {
        m_services->validateCA = [this](const QString& nsrsbh, QString& message) {
            record.caChecks << nsrsbh;
            message = record.caMessage;
            return record.caAnswer;
        };
        m_services->selectDialog = [this](TCompanySelectRequest& request) {
            // Recorded before anything is changed, because the tests compare the record the dialog
            // was opened with. After the loop below request.record may hold the chosen company
            // instead.
            record.dialogs.push_back(request);
            // The list is loaded only when there is a company to choose. A failed load counts as a
            // cancelled dialog, so the caller sees the same false in both cases.
            if (record.dialogAnswer.isEmpty() || !request.list->LoadList())
                return false;
            // An answer that matches no company leaves request.record as it came and still returns
            // true. A test therefore has to name a company that the list really contains.
            for (const TTextRecord& company : request.list->Records())
                if (company.value(QStringLiteral("nsrsbh")) == record.dialogAnswer)
                    request.record = company;
            request.checkTimeMs = 7;
            return true;
        };
        m_services->newCompanyGuide = [this](QString& text) {
            record.guides << text;
            return record.guideAnswer;
        };
        SetCompanyLoginServices(m_services);
        // Drops the events of an earlier test or table case, so the comparisons can use the whole
        // list.
        g_switchEvents.clear();
    }
    // Without this the installed callbacks would keep pointing at a destroyed recorder.
    ~Services() { SetCompanyLoginServices(nullptr); }
    Recorder record;

private:
    std::shared_ptr<TCompanyLoginServices> m_services;
};

} // namespace

// The portal's event, as the running program exports it.
KV_EXPORT_C bool SwitchCompayEvent(bool beforeSwitch, char*, size_t)
{
    // The function stands outside the unnamed namespace and its spelling is part of the interface,
    // so neither may change alone. It leaves the text buffer unwritten and agrees to each switch.
    g_switchEvents.push_back(beforeSwitch);
    return true;
}

// Each case runs in its own installation: companies are added, the operator logs in, the callbacks
// are installed, the library is loaded and the export is called once. The reply, the dialogs, the
// events and the company checks are then compared with the table row.
TEST(LoadCompanyExports, LoadSelectCompanyFormChoosesByEditionAndRequest)
{
    struct Case
    {
        const char* name;
        const char* edition;
        int companies;
        const char* role; // operator class
        // Holds just what differs between the cases. The operator's code and class are added to it
        // before the call, and the dialog checks read their expected values from this text.
        QString request;  // beyond CZY_DM, CZY_LB
        const char* frame;
        bool permitFirstOnly; // the role is permitted the first company only
        bool ok;
        // Counts from 0 while the taxpayer ids count from 1, so index 1 stands for "NSR2". In a
        // case with a dialog it also decides what the dialog callback answers, and -1 makes it
        // cancel.
        int chosen; // index of the chosen company, -1 none
        int dialogs;
        // An empty text demands an empty message in the reply, not just any message.
        const char* message; // start of "ResultMsgStr"
        bool switchBefore;   // SwitchCompayEvent(true) was sent
    };
    // In the traced case the request names NSR1 but the dialog answers NSR2, so a result of NSR1
    // would mean that the preselection was taken as the choice. With no company at all the export
    // succeeds with an empty QYID, so its return value alone does not tell that a company was
    // chosen.
    const Case cases[] = {
        {"first start, two companies: the dialog", "100", 2, "0", params({{"pamIsFirst", "1"}}),
         "A02", false, true, 1, 1, "", true},
        {"direct selection of a permitted company", "100", 2, "R1",
         params({{"pamIsFirst", "1"}, {"pamQysbh", "NSR1"}}), "A02", true, true, 0, 0, "", false},
        {"direct selection without permit is refused", "100", 2, "R1",
         params({{"pamIsFirst", "1"}, {"pamQysbh", "NSR2"}}), "A02", true, false, -1, 0,
         "[70019509]", false},
        {"unknown taxpayer id", "100", 2, "0", params({{"pamQysbh", "NOPE"}}), "A02", false, false,
         -1, 0, "[70019509]所登录企业不存在。", false},
        {"traced taxpayer id preselects in the dialog", "100", 2, "0",
         params({{"pamQysbh", "NSR1"}, {"pamtraceNsrsbh", "1"}}), "A02", false, true, 1, 1, "",
         true},
        {"enterprise with three companies: the first, no dialog", "10", 3, "0",
         params({{"pamIsFirst", "1"}}), "A02", false, true, 0, 0, "", false},
        {"menu switch in A02 with one company still asks", "10", 1, "0",
         params({{"ignoreQyid", "X"}, {"ChangeCompanyMenu", "1"}}), "A02", false, false, -1, 1, "",
         false},
        {"menu switch in A01 with one company does not ask", "10", 1, "0",
         params({{"ignoreQyid", "X"}, {"ChangeCompanyMenu", "1"}}), "A01", false, true, 0, 0, "",
         false},
        {"no company at all", "100", 0, "0", params({{"pamIsFirst", "1"}}), "A02", false, true, -1,
         0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditionInstallation install{QLatin1String(c.edition)};
        KVRuntime::SetFrameAppCode(QLatin1String(c.frame));
        QStringList qyids;
        // Ids are appended in the order of creation, so qyids.at(i) belongs to the taxpayer id
        // "NSR" followed by i + 1. With no companies the list stays empty.
        for (int i = 0; i < c.companies; ++i)
            qyids << install.addCompany(QStringLiteral("NSR%1").arg(i + 1),
                                        QStringLiteral("企业%1").arg(i + 1));
        // Taking the first id needs at least one company; both cases that set the flag have two.
        // Only that company gets a permit, which is why the same role may open NSR1 and is refused
        // NSR2.
        if (c.permitFirstOnly)
            permit(QLatin1String(c.role), qyids.first());
        // The enterprise operator belongs to his company; the tax agent's operator here to no
        // agency, whose companies are those without an agent.
        install.logIn(QStringLiteral("op"), QStringLiteral("pw"),
                      QLatin1String(c.edition) == u"10" ? qyids.value(0) : QString());
        // Set after the login so that the class of the case is the one in force, and equal to the
        // CZY_LB sent in the request.
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"),
                                                       QLatin1String(c.role));
        Services services;
        // For chosen 1 with a dialog this is "NSR2". When no dialog is expected the answer stays
        // empty, so a dialog that appears anyway cancels instead of happening to return the right
        // company.
        services.record.dialogAnswer =
            c.chosen >= 0 && c.dialogs ? QStringLiteral("NSR%1").arg(c.chosen + 1) : QString();
        // Created last and so destroyed first: the library object goes before the callbacks and
        // the installation it works with.
        ModulesLibrary library;
        const QString request = SetFuncParamsValue(
            SetFuncParamsValue(c.request, QStringLiteral("CZY_DM"), QStringLiteral("op")),
            QStringLiteral("CZY_LB"), QLatin1String(c.role));
        const Outcome outcome = call(library, "LoadSelectCompanyForm", request);
        EXPECT_EQ(outcome.ok, c.ok);
        EXPECT_EQ(outcome.value("QYID"), c.chosen >= 0 ? qyids.at(c.chosen) : QString());
        EXPECT_EQ(outcome.value("QYSBH"),
                  c.chosen >= 0 ? QStringLiteral("NSR%1").arg(c.chosen + 1) : QString());
        const QString message = QString::fromUtf8(c.message);
        // Any text starts with an empty string, so the comparison by prefix would accept every
        // message when none is expected. That case needs its own check.
        if (message.isEmpty())
            EXPECT_TRUE(outcome.value("ResultMsgStr").isEmpty()) << outcome.reply.toStdString();
        else
            EXPECT_TRUE(outcome.value("ResultMsgStr").startsWith(message))
                << outcome.reply.toStdString();
        // The time is reported in each case of the table, also when the selection is refused or
        // cancelled.
        EXPECT_FALSE(outcome.value("LoadSelectCompanyTime").isEmpty());
        // Must stop the test on a mismatch, since front() below is undefined on an empty vector.
        ASSERT_EQ(int(services.record.dialogs.size()), c.dialogs);
        // In the table the event before a switch goes out just when a dialog ended with a choice.
        // A direct choice, a refusal and a cancelled dialog send nothing, and the closing event is
        // absent because InitGlobalCompanyInfo is not called here.
        EXPECT_EQ(g_switchEvents, c.switchBefore ? std::vector<bool>{true} : std::vector<bool>{});
        if (c.dialogs) {
            const TCompanySelectRequest& shown = services.record.dialogs.front();
            // Both sides are empty when the case does not name the key, so this also checks that
            // nothing is made up for a first start.
            EXPECT_EQ(shown.ignoreQyid,
                      GetFuncParamsValue(c.request, QStringLiteral("ignoreQyid")));
            EXPECT_EQ(shown.record.value(QStringLiteral("nsrsbh")),
                      GetFuncParamsValue(c.request, QStringLiteral("pamQysbh")));
            EXPECT_TRUE(shown.showAddButton);
        }
        // A direct choice or the only company is checked before it is handed back.
        if (c.ok && c.chosen >= 0 && !c.dialogs) {
            EXPECT_EQ(services.record.caChecks,
                      QStringList{QStringLiteral("NSR%1").arg(c.chosen + 1)});
        }
    }
    // The frame code belongs to the process and not to the installation, so it would otherwise
    // reach the tests that run later.
    KVRuntime::SetFrameAppCode(QString());
}

// 切换企业 when the current company is the only one: the person is told so, nothing is loaded
// or checked again, and the current company stays; in every frame, also in those where the
// menu's switch otherwise always offers the list.
TEST(LoadCompanyExports, MenuSwitchWithOnlyTheCurrentCompanySaysSo)
{
    // Pairs of edition and frame. A01 is covered in both editions, and A02 and A03 are there
    // because the shortcut must not depend on the frame.
    for (const auto& [edition, frame] : {std::pair{"100", "A01"}, std::pair{"10", "A01"},
                                         std::pair{"100", "A02"}, std::pair{"10", "A03"}}) {
        SCOPED_TRACE(std::string(edition) + " " + frame);
        // The braces are needed: with parentheses this line would declare a function that takes a
        // parameter named edition.
        EditionInstallation install{QLatin1String(edition)};
        KVRuntime::SetFrameAppCode(QLatin1String(frame));
        const QString only = install.addCompany(QStringLiteral("NSR1"), QStringLiteral("企业1"));
        install.logIn(QStringLiteral("op"), QStringLiteral("pw"),
                      QLatin1String(edition) == u"10" ? only : QString());
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_LB"),
                                                       QStringLiteral("0"));
        Services services;
        KVTest::MessageBoxRecorder boxes;
        ModulesLibrary library;
        // The id to ignore is that of the only company, which leaves nothing to switch to. The
        // menu cases in the table above send "X" instead, an id that is not the current company's,
        // and get a dialog or a direct choice.
        const Outcome outcome = call(library, "LoadSelectCompanyForm",
                                     params({{"CZY_DM", "op"},
                                             {"CZY_LB", "0"},
                                             {"ChangeCompanyMenu", "1"},
                                             {"ignoreQyid", only}}));
        // Staying with the current company counts as success and its id is returned, so the caller
        // gets a usable company and not a cancelled selection.
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.value("QYID"), only);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text,
                  QStringLiteral("目前只有当前这一户企业，没有其他企业可以切换。"));
        EXPECT_TRUE(services.record.dialogs.empty());
        EXPECT_TRUE(services.record.caChecks.isEmpty());
    }
    KVRuntime::SetFrameAppCode(QString());
}

TEST(LoadCompanyExports, LoadSelectCompanyFormNeedsTheOperator)
{
    EditionInstallation install(QStringLiteral("10"));
    Services services;
    ModulesLibrary library;
    // CZY_LB is left out and nobody has logged in, so the operator's class is not available from
    // the request or from a login made by this test.
    const Outcome outcome =
        call(library, "LoadSelectCompanyForm", params({{"CZY_DM", "op"}, {"pamIsFirst", "1"}}));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value("ResultMsgStr"),
              QStringLiteral("[70019503]选择对应企业失败：无法获取到操作员名称或操作员类别。"));
    // A refusal adds its message to the text and keeps what the caller sent.
    EXPECT_EQ(outcome.value("pamIsFirst"), QStringLiteral("1"));
}

TEST(LoadCompanyExports, InitGlobalCompanyInfoMakesCurrentAndEndsTheSwitch)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("NSR1"), QStringLiteral("甲"));
    Services services;
    ModulesLibrary library;

    // Without a QYID the call succeeds but makes nothing current, so no event may be sent.
    Outcome outcome = call(library, "InitGlobalCompanyInfo", QString());
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(g_switchEvents.empty());

    outcome = call(library, "InitGlobalCompanyInfo", params({{"QYID", qyid}}));
    EXPECT_TRUE(outcome.ok) << outcome.reply.toStdString();
    // Read from the session in the test program: the library has to work on the same session data
    // as its host, not on a copy of its own.
    EXPECT_EQ(KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH")),
              QStringLiteral("NSR1"));
    EXPECT_EQ(g_switchEvents, std::vector<bool>{false});

    // An id that was never added. The call fails, yet the closing event is still sent, so a switch
    // that was begun does not stay open in the portal.
    outcome = call(library, "InitGlobalCompanyInfo", params({{"QYID", "987654"}}));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value("ResultMsgStr"), QStringLiteral("[70019504]系统初始化企业信息失败。"));
    // The list was last emptied when Services was created, so the first false comes from the
    // successful call and the second from the failed one.
    EXPECT_EQ(g_switchEvents, (std::vector<bool>{false, false}));

    // Called after the failed change on purpose: refreshing the current company must still succeed
    // then.
    auto* refresh = library.entry<bool()>("RefreshCurrentCompanyInfo");
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh());
}

TEST(LoadCompanyExports, LoadCheckCompanyOnLoginExAnswersSynchronously)
{
    EditionInstallation install(QStringLiteral("10"));
    const QString qyid = install.addCompany(QStringLiteral("NSR1"), QStringLiteral("甲"));
    ModulesLibrary library;
    // This export takes the id, taxpayer id, name and a plain reply buffer as separate arguments,
    // so the call helper above, which passes one parameter text, does not fit.
    auto* check = library.entry<bool(const char*, const char*, const char*, char*)>(
        "LoadCheckCompanyOnLoginEx");
    ASSERT_NE(check, nullptr);
    struct Case
    {
        const char* name;
        const char* frame;
        const char* authMode;
        int caAnswer;
        bool ok;
        int caChecks;
        const char* box;
    };
    // caMessage is left empty throughout, so the expected refusal text does not come from the
    // callback. The A03 case sets a refusing answer of 1 and still passes, which proves the check
    // was skipped and not merely passed.
    const Case cases[] = {
        {"passes", "A02", "", 0, true, 1, nullptr},
        {"CA refused with its message", "A02", "", 1, false, 1, "CA验证不通过！"},
        {"CA refused silently", "A02", "", -1, false, 1, nullptr},
        {"frame A03 skips the CA check", "A03", "", 1, true, 0, nullptr},
        {"personal CA login of a company outside the online list", "A03", "GRYH", 0, false, 0,
         "当前用户未绑定[甲|NSR1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVRuntime::SetFrameAppCode(QLatin1String(c.frame));
        // Written for each case, also when empty, because the installation is shared by the loop
        // and a mode left from one case would decide the next.
        ASSERT_TRUE(KVRuntime::SetUserConfigParam(
            QStringLiteral("LoginInfo"), QStringLiteral("AuthMode"), QLatin1String(c.authMode)));
        // The list names a company other than the one being checked. The first four cases carry it
        // too and show no binding message, so the list matters here only together with the "GRYH"
        // mode.
        KVRuntime::GetMainFrameDataVO()->setStringParameter(
            QStringLiteral("onLineLoinQyList"),
            QStringLiteral(R"([{"nsrsbh":"OTHER","qymc":"乙","djxh":"1"}])"));
        Services services;
        services.record.caAnswer = c.caAnswer;
        KVTest::MessageBoxRecorder boxes;
        // Filled with zeros so that a call which writes nothing reads as an empty reply; the
        // conversion below stops at the first zero byte.
        std::vector<char> buffer(ParamBufferSize, 0);
        // The temporary byte array lives until the end of this full expression, so the id pointer
        // is valid during the call but must not be kept afterwards.
        const bool ok = check(qyid.toUtf8().constData(), "NSR1", "甲", buffer.data());
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(services.record.caChecks.size(), c.caChecks);
        const QString reply = QString::fromUtf8(buffer.data());
        // The time must be there when the check passes and absent when it fails, unlike
        // LoadSelectCompanyForm, which reports its time in both cases.
        EXPECT_EQ(
            GetFuncParamsValue(reply, QStringLiteral("LoadCheckCompanyOnLoginTime")).isEmpty(),
            !c.ok);
        // No "AsyncResponseCode": the portal takes the answer as final.
        EXPECT_TRUE(GetFuncParamsValue(reply, QStringLiteral("AsyncResponseCode")).isEmpty());
        ASSERT_EQ(boxes.requests().size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_TRUE(boxes.requests().front().text.startsWith(QString::fromUtf8(c.box)))
                << boxes.requests().front().text.toStdString();
        }
    }
    // The session data outlives this test, and a list left behind would influence later company
    // selections.
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("onLineLoinQyList"),
                                                        QString());
    KVRuntime::SetFrameAppCode(QString());
}

// With the server's list of several companies a cancelled choice fails the step; only at the
// start does the dialog first warn that cancelling ends the program.
TEST(LoadCompanyExports, OnlyTheStartWarnsThatCancellingTheServersListEndsTheProgram)
{
    EditionInstallation install(QStringLiteral("10"));
    install.logIn(QStringLiteral("op"), QStringLiteral("pw"));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
        QStringLiteral("NsrsbhSrcMode"), QStringLiteral("1")));
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    frame->setStringParameter(QStringLiteral("LoginMode"), QStringLiteral("1"));
    // The two raw strings join into one JSON array with two entries. Two are needed because the
    // test is about having a choice to cancel.
    frame->setStringParameter(QStringLiteral("onLineLoinQyList"),
                              QStringLiteral(R"([{"sQYSBH":"NSR1","sQYMC":"甲"},)"
                                             R"({"sQYSBH":"NSR2","sQYMC":"乙"}])"));
    Services services;
    KVTest::MessageBoxRecorder boxes;
    ModulesLibrary library;
    // The recorder's answer stays empty, so the dialog is cancelled in both steps and both fail.
    // What differs is the confirmation text handed to the dialog: a warning at the start, an empty
    // text in the selection.
    for (const auto& [step, warning] :
         {std::pair{"LoadInitProc", "您确定要取消当前操作吗？点击确定软件将退出。"},
          std::pair{"LoadSelectCompanyForm", ""}}) {
        // The count and front() below must refer to this step's dialog, not to the one of the step
        // before.
        services.record.dialogs.clear();
        EXPECT_FALSE(call(library, step, params({{"CZY_DM", "op"}})).ok) << step;
        ASSERT_EQ(services.record.dialogs.size(), 1u) << step;
        EXPECT_EQ(services.record.dialogs.front().closeConfirmText, QString::fromUtf8(warning))
            << step;
    }
    frame->setStringParameter(QStringLiteral("LoginMode"), QString());
    frame->setStringParameter(QStringLiteral("onLineLoinQyList"), QString());
}

// A login with the unit's CA goes straight to the CA's company when it is kept here, and is
// refused, naming the company, when it is not.
TEST(LoadCompanyExports, AUnitCaLoginOpensItsOwnCompanyOnly)
{
    EditionInstallation install(QStringLiteral("100"));
    install.addCompany(QStringLiteral("NSR1"), QStringLiteral("甲"));
    install.addCompany(QStringLiteral("NSR2"), QStringLiteral("乙"));
    install.logIn(QStringLiteral("op"), QStringLiteral("pw"));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam(QStringLiteral("LoginInfo"),
                                              QStringLiteral("AuthMode"), QStringLiteral("DWYH")));
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    ModulesLibrary library;
    // NSR2 is the second company added, so simply opening the first one would not pass. OTHER is
    // on the server's list but not in the installation.
    for (const char* nsrsbh : {"NSR2", "OTHER"}) {
        SCOPED_TRACE(nsrsbh);
        // The name differs from the local name of NSR2, and the refusal for OTHER must quote it,
        // which shows that the message takes its name from this list.
        frame->setStringParameter(QStringLiteral("onLineLoinQyList"),
                                  QStringLiteral(R"([{"sQYSBH":"%1","sQYMC":"丙"}])").arg(nsrsbh));
        Services services;
        KVTest::MessageBoxRecorder boxes;
        const Outcome outcome =
            call(library, "LoadSelectCompanyForm", params({{"CZY_DM", "op"}, {"CZY_LB", "0"}}));
        EXPECT_TRUE(services.record.dialogs.empty());
        if (QLatin1String(nsrsbh) == u"NSR2") {
            EXPECT_TRUE(outcome.ok);
            EXPECT_EQ(outcome.value("QYSBH"), QStringLiteral("NSR2"));
            EXPECT_TRUE(boxes.requests().empty());
            continue;
        }
        EXPECT_FALSE(outcome.ok);
        ASSERT_EQ(boxes.requests().size(), 1u);
        EXPECT_EQ(boxes.requests().front().text,
                  QStringLiteral("[丙|OTHER]未在本地添加，登录失败！请确认插入的CA是否正确"));
    }
    frame->setStringParameter(QStringLiteral("onLineLoinQyList"), QString());
}

TEST(LoadCompanyExports, LoadInitProcStartsTheGuideOnlyWithoutCompany)
{
    // The case without a company runs first and must start the guide; the second must not.
    for (const bool withCompany : {false, true}) {
        SCOPED_TRACE(withCompany);
        EditionInstallation install(QStringLiteral("10"));
        // With a company, an operator who has a person and a phone needs no guide.
        TDataVO* user = KVRuntime::GetUserInfoVO();
        // Set in both rounds, to empty without a company, so that values left in the session by
        // other code do not decide the outcome.
        user->setStringParameter(QStringLiteral("USERID"),
                                 withCompany ? QStringLiteral("u1") : QString());
        user->setStringParameter(QStringLiteral("DHHM"),
                                 withCompany ? QStringLiteral("13800000000") : QString());
        if (withCompany)
            (void)install.addCompany(QStringLiteral("NSR1"), QStringLiteral("甲"));
        Services services;
        ModulesLibrary library;
        // The key "keep" means nothing to the test beyond showing that the start-up step returns
        // the caller's parameters.
        const Outcome outcome = call(library, "LoadInitProc", params({{"keep", "1"}}));
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.value("keep"), QStringLiteral("1"));
        ASSERT_EQ(services.record.guides.size(), withCompany ? 0 : 1);
        if (!withCompany) {
            EXPECT_EQ(
                GetFuncParamsValue(services.record.guides.front(), QStringLiteral("GuideType")),
                QStringLiteral("0"));
            // The guide callback answered true, and the reply then has to tell the caller that the
            // user data may have changed.
            EXPECT_EQ(outcome.value("UserChange"), QStringLiteral("1"));
        }
    }
    // The entries are removed, not emptied, so later tests find no such parameters at all.
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("USERID"));
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("DHHM"));
}

TEST(LoadCompanyExports, LoadInitProcStopsOnAnEmptyServerList)
{
    EditionInstallation install(QStringLiteral("10"));
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
        QStringLiteral("NsrsbhSrcMode"), QStringLiteral("1")));
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("LoginMode"),
                                                        QStringLiteral("1"));
    // An empty JSON array is a list without companies. It is not the same as the empty string
    // written at the end of the test, which clears the parameter.
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("onLineLoinQyList"),
                                                        QStringLiteral("[]"));
    Services services;
    KVTest::MessageBoxRecorder boxes;
    ModulesLibrary library;
    const Outcome outcome = call(library, "LoadInitProc", QString());
    // The guide callback would have answered true, so the failure does not come from a guide that
    // was cancelled.
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, QStringLiteral("获取服务端企业列表为空，无法登录！"));
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("LoginMode"), QString());
    KVRuntime::GetMainFrameDataVO()->setStringParameter(QStringLiteral("onLineLoinQyList"),
                                                        QString());
}
