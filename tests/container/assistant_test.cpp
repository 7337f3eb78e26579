// The desktop assistant against its stand-in library, loaded with dlopen from the
// installation; the stand-in notes every call in calls.log beside itself.
#include "KVAgentStandIn.h"
#include "KVTestSupport.h"
#include "container/deploy/f_QuenzorAgent.h"
#include "container/deploy/f_StrParse.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The table covers plain text, nesting and errors; the checks after it cover segment order and the
// settings inside a tag.
TEST(CaptionMarkup, PlainTextAndSegments)
{
    // The rows fix what counts as markup. A COLOR tag without a value stays in the text, as does a
    // cut-off "[COLOR", and neither is an error. Tag names match in any letter case. An opening
    // tag without its end still yields a segment that runs to the end of the text, plus an error
    // with the zero-based position of the tag: 1 in "x[COLOR=3]rest".
    const struct
    {
        const char* source;
        const char* plain;
        size_t segments;
        const char* error;
    } rows[] = {
        {"plain [x] text [COLOR", "plain [x] text [COLOR", 0, ""},
        {"a[COLOR=255]red[/COLOR]b", "aredb", 1, ""},
        {"[color=1]a[COLOR=2]b[/color]c[/COLOR]", "abc", 2, ""},
        {"[COLOR]no colour[/COLOR]", "[COLOR]no colour[/COLOR]", 0, ""},
        {"x[COLOR=3]rest", "xrest", 1, "未找到结束标记，开始位置1"},
    };
    for (const auto& row : rows) {
        const TStrParse parse(QString::fromUtf8(row.source));
        EXPECT_EQ(parse.PlainText(), QString::fromUtf8(row.plain)) << row.source;
        EXPECT_EQ(parse.Segments().size(), row.segments) << row.source;
        EXPECT_EQ(parse.ErrorText(), QString::fromUtf8(row.error)) << row.source;
    }
    // Segments are ordered by their opening tags, so the outer one comes first. Its text includes
    // that of the nested segment, "abc", while the inner one holds "b" alone.
    const TStrParse nested(QStringLiteral("[COLOR=1]a[COLOR=2]b[/COLOR]c[/COLOR]"));
    EXPECT_EQ(nested.Segments()[0].Text, u"abc");
    EXPECT_EQ(nested.Segments()[1].Text, u"b");
    EXPECT_EQ(nested.Segments()[1].Color, 2);

    // Settings are separated by semicolons, and the address itself begins with "url=", a prefix
    // that must be gone from the result. The address may hold colons and slashes without ending
    // the setting.
    const TStrParse link(QStringLiteral(
        "[COLOR=16711680;URL=url=https://h/p;UseDefaultBrowser=0;QZBrowserType=ie;]看[/COLOR]"));
    ASSERT_EQ(link.Segments().size(), 1u);
    EXPECT_EQ(link.Segments()[0].Color, 16711680);
    EXPECT_EQ(link.Segments()[0].Url, u"https://h/p");
    EXPECT_FALSE(link.Segments()[0].UseDefaultBrowser);
    EXPECT_EQ(link.Segments()[0].BrowserType, u"ie");
    // Without a QZBrowserType setting the browser type is "webkit".
    EXPECT_EQ(TStrParse(QStringLiteral("[COLOR=1]x[/COLOR]")).Segments()[0].BrowserType, u"webkit");
}

class Assistant : public ::testing::Test
{
protected:
    Assistant()
    {
        FreeAgentHelper();
        SubApps::Clear();
        KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
        QDir().mkpath(install.file(QStringLiteral("QuenzorAgent")));
        // A constructor cannot use ASSERT, hence EXPECT. QFile::copy refuses to overwrite, so this
        // also relies on the installation being new for each test.
        EXPECT_TRUE(QFile::copy(QStringLiteral(KV_QUENZOR_AGENT_LIBRARY),
                                install.file(QStringLiteral("QuenzorAgent/QuenzorAgent.so"))));
        SetAgentHost(host());
    }
    ~Assistant() override
    {
        // The helper goes before its host is replaced, because two of the host's functions capture
        // this fixture and must not be called after it is destroyed.
        FreeAgentHelper();
        SetAgentHost({});
        SubApps::Clear();
        KVRuntime::SetFrameAppCode(QString());
    }

    // Call this before the first GetAgentHelper of a test, as the tests below do, so that the
    // settings are in the file when the helper is created.
    void useAssistant(const char* showFloat, const char* autoShow)
    {
        EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("MainView"),
                                   QStringLiteral("ShowHelpFloat"),
                                   QString::fromLatin1(showFloat)));
        EXPECT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), QStringLiteral("MainView"),
                                   QStringLiteral("AutoShowAgent"), QString::fromLatin1(autoShow)));
    }

    TAgentHost host()
    {
        TAgentHost host;
        host.contextParams = [] { return QStringLiteral("user=op1"); };
        host.showNotify = [this](const QString& xml) { notified << xml; };
        // The code and the parameters are joined with a bar. Parameters may hold bars of their
        // own, so readers must split at the first one only. Returning true reports the function as
        // run.
        host.runBaseFunction = [this](const QString& code, QString& params) {
            baseRuns << code + u'|' + params;
            return true;
        };
        // The text goes out through the reference parameter; it comes back in the RDCJ_KZXX
        // parameter of a function run from the assistant.
        host.describeActiveTab = [](QString& rdcj) { rdcj = QStringLiteral("AppCode:01"); };
        return host;
    }

    // The outer list has one entry per call of the named entry point, and the inner list holds
    // that call's arguments as text.
    QList<QStringList> calls(const QString& entry) const
    {
        return KVTest::agentCalls(install, entry);
    }

    KVTest::TempInstallation install;
    QStringList notified;
    QStringList baseRuns;
};

TEST_F(Assistant, UsedAssistantIsBoundAndMonitorStartedWithTheExpectedParameters)
{
    useAssistant("1", "0");
    TQuenzorAgentHelper* helper = GetAgentHelper();
    ASSERT_TRUE(helper->Agent().IsLoaded());
    EXPECT_TRUE(UseAgentHelpFloat());
    // The agent is shared with other code through the frame's data object as a pointer to its
    // abstract base, so the expected address is converted to that type before the comparison.
    EXPECT_EQ(
        KVRuntime::GetMainFrameDataVO()->getObjectParameter(QStringLiteral("QUENZORAGENTOBJ")),
        static_cast<TAbstractQuenzorAgent*>(&helper->Agent()));

    const auto handles = calls(QStringLiteral("SetApplicationHandleEx"));
    // The count is asserted before the first entry is read, since indexing an empty list would be
    // invalid.
    ASSERT_EQ(handles.size(), 1);
    // The first two arguments are skipped, and the comparison covers what follows them.
    EXPECT_EQ(handles[0].mid(2),
              (QStringList{QStringLiteral("ImpMode=local"), QStringLiteral("500")}));
    const auto monitors = calls(QStringLiteral("InitMonitor"));
    ASSERT_EQ(monitors.size(), 1);
    const QString params = monitors[0][1];
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("user")), u"op1");
    EXPECT_TRUE(params.contains(u";stylecode=")) << params.toStdString();
    // This is the "0" that useAssistant wrote for AutoShowAgent.
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("AlwaysDisplay")), u"0");
    EXPECT_EQ(monitors[0][2], u"callbacks");

    // Freeing the helper must also withdraw the shared pointer, or the data object would keep the
    // address of a destroyed agent.
    FreeAgentHelper();
    EXPECT_EQ(
        KVRuntime::GetMainFrameDataVO()->getObjectParameter(QStringLiteral("QUENZORAGENTOBJ")),
        nullptr);
}

// The library is in its folder here as well, so it is the missing setting and not a missing file
// that keeps the agent unbound.
TEST_F(Assistant, UnusedAssistantStaysUnboundAndReportsMissingEntryPoints)
{
    TQuenzorAgentHelper* helper = GetAgentHelper(); // "ShowHelpFloat" is set nowhere
    EXPECT_FALSE(UseAgentHelpFloat());
    EXPECT_FALSE(helper->Agent().IsLoaded());
    QString params = QStringLiteral("a=1;");
    // A call on an unbound agent fails with -1 and explains itself in the caller's parameters,
    // under ResultStrMsg, instead of crashing on an empty entry point.
    EXPECT_EQ(helper->Agent().ExecAppRegFunc(0, 0, QStringLiteral("x"), params), -1);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("ResultStrMsg")),
              u"未找到导出方法 ExecAppRegFunc");
    QString text;
    EXPECT_FALSE(helper->Agent().CheckFuncDisplay(QStringLiteral("x"), text));
    ShowAgentOnlineHelps(QStringLiteral("<OnlineHelps/>"), QStringLiteral("g"), 1, {});
    EXPECT_FALSE(QFile::exists(install.file(QStringLiteral("QuenzorAgent/calls.log"))));
}

TEST_F(Assistant, HelpXmlBecomesRegisteredHelpGroups)
{
    useAssistant("1", "1");
    // The text mixes valid entries with ones that must be dropped: an item without an id, a group
    // without an id, a group without a List and a group with an empty List. The comments in it
    // check that nodes other than elements are passed over.
    const QString xml = QStringLiteral(R"(<?xml version="1.0"?>
<OnlineHelps><ShowByID>
  <!-- a comment -->
  <Group id="g1" Mode="1" FontSize="12">
    <List>
      <!-- another -->
      <Item id="1" Title="申报,表" caption="请[COLOR=255]及时[/COLOR]申报" funccode="01-01" funParams="a=1|b=2"/>
      <Item Title="no id" funccode="x"/>
      <Item id="2" Title="二" caption="plain" funccode="01-02" funParams=""/>
    </List>
  </Group>
  <Group Mode="1"><List><Item id="9" Title="group without id"/></List></Group>
  <Group id="nolist" Mode="1"/>
  <Group id="empty" Mode="1"><List/></Group>
  <Group id="other" Mode="2"><List><Item id="3" Title="t" funccode="c" funParams="o=1|p=2"/></List></Group>
</ShowByID></OnlineHelps>)");
    ShowAgentOnlineHelps(xml, QStringLiteral("g1"), 1, {});
    TQuenzorAgentHelper* helper = GetAgentHelper();

    // Of the five groups, "g1" and "other" remain. All usable groups are kept, whatever group was
    // asked for.
    ASSERT_EQ(helper->HelpGroups().size(), 2u);
    const THelpGroup& group = *helper->HelpGroups()[0];
    EXPECT_EQ(group.FontSize, 12);
    // The XML gives a font size but no waiting time or font name, so these two values are the
    // defaults.
    EXPECT_EQ(group.WaitTime, 4000);
    EXPECT_EQ(group.FontName, u"微软雅黑");
    ASSERT_EQ(group.Items.size(), 2u);
    // The bars between parameters turn into ampersands: "a=1|b=2" becomes "a=1&b=2".
    EXPECT_EQ(group.Items[0].funParams, u"a=1&b=2");
    // The first item of the last group read.
    EXPECT_EQ(helper->FirstItemParams(), u"o=1&p=2");

    const auto added = calls(QStringLiteral("AddFixedOptions"));
    ASSERT_EQ(added.size(), 1); // only the group asked for
    EXPECT_EQ(added[0][0], u"g1");
    const QJsonArray items = QJsonDocument::fromJson(added[0][1].toUtf8())
                                 .object()
                                 .value(QStringLiteral("RegInfo"))
                                 .toArray();
    ASSERT_EQ(items.size(), 2);
    // The title packs several fields separated by commas. A comma inside a text is therefore
    // written as "#44", after its character code, and the caption goes in without its colour
    // markup.
    EXPECT_EQ(items[0][QStringLiteral("Title")].toString(), u"申报#44表,请及时申报,");
    EXPECT_EQ(items[0][QStringLiteral("Code")].toString(), u"01-01");
    EXPECT_EQ(items[0][QStringLiteral("ActType")].toString(), u"4");
    EXPECT_EQ(items[0][QStringLiteral("Params")].toString(), u"a=1&b=2");
    EXPECT_EQ(calls(QStringLiteral("ShowQuenzorAgent")),
              (QList<QStringList>{{QStringLiteral("1")}}));

    // With 0 the groups of both modes go, the last one read first. "other" is cleared in the
    // library as well, although it was never added there.
    helper->RemoveHelpGroups(0);
    EXPECT_TRUE(helper->HelpGroups().empty());
    EXPECT_EQ(calls(QStringLiteral("ClearFixedOptions")),
              (QList<QStringList>{{QStringLiteral("other")}, {QStringLiteral("g1")}}));
}

TEST_F(Assistant, ExtensionToolsBecomeHelpXmlForTheMainWindow)
{
    useAssistant("1", "1");
    TQuenzorAgentHelper* helper = GetAgentHelper();
    QString params = QStringLiteral("k=v;");
    // An empty array, an object in place of an array and text that is not JSON are handled alike:
    // the main window still gets a notification, but with empty XML. takeLast removes it again, so
    // the count after the real list starts from zero.
    for (const char* ignored : {"[]", "{\"ID\": \"not an array\"}", "not json at all"}) {
        helper->AgentNotifyCallback(0, QString::fromUtf8(ignored), params);
        EXPECT_EQ(notified.takeLast(), QString()) << ignored;
    }
    EXPECT_TRUE(helper->GuideInfo().isEmpty());

    // The caption holds quotes and the hint holds angle brackets, the characters that would break
    // an XML attribute if they were copied unescaped.
    const QJsonArray tools{QJsonObject{{QStringLiteral("ID"), QStringLiteral("01-07")},
                                       {QStringLiteral("Caption"), QStringLiteral("发票 \"查验\"")},
                                       {QStringLiteral("Hint"), QStringLiteral("<提示>")},
                                       {QStringLiteral("Code"), QStringLiteral("E7")},
                                       {QStringLiteral("Params"), QStringLiteral("p=1;")}}};
    helper->AgentNotifyCallback(0, QString::fromUtf8(QJsonDocument(tools).toJson()), params);
    ASSERT_EQ(notified.size(), 1);
    EXPECT_EQ(helper->GuideInfo().size(), 1);
    EXPECT_EQ(ReadParamValue(helper->LastParams(), QStringLiteral("IsAgent")), u"1");

    // The XML parses back (quotes and brackets of the texts escaped) into one group.
    helper->ParseOnlineHelpXml(notified[0], {});
    ASSERT_EQ(helper->HelpGroups().size(), 1u);
    const THelpGroup& group = *helper->HelpGroups()[0];
    EXPECT_EQ(group.id, u"qzExtTools");
    EXPECT_EQ(group.Mode, 2);
    EXPECT_EQ(group.BoxWidth, 158);
    ASSERT_EQ(group.Items.size(), 1u);
    // The tool's Caption becomes the item's title, its Hint the item's caption, and its ID the
    // function code. Code and Caption also travel in the parameters as EmuCode and EmuTitle.
    EXPECT_EQ(group.Items[0].Title, u"发票 \"查验\"");
    EXPECT_EQ(group.Items[0].Caption->PlainText(), u"<提示>");
    EXPECT_EQ(group.Items[0].funccode, u"01-07");
    EXPECT_EQ(ReadParamValue(group.Items[0].funParams, QStringLiteral("EmuCode")), u"E7");
    EXPECT_EQ(ReadParamValue(group.Items[0].funParams, QStringLiteral("EmuTitle")),
              u"发票 \"查验\"");
}

TEST_F(Assistant, FunctionsRunFromTheAssistantReachThePortal)
{
    useAssistant("1", "1");
    // The base application and its function are registered before the call, so "01-05" can be
    // found in the registry while "99-99" further down cannot.
    SubApps::SetBaseApp(QStringLiteral("01"), QStringLiteral("07620100010000"));
    TSubAppInfo base;
    base.shortCode = QStringLiteral("01");
    base.code = QStringLiteral("07620100010000");
    SubApps::RegisterSubApp(base);
    TFuncConfig func;
    func.funcCode = QStringLiteral("01-05");
    func.appCode = QStringLiteral("01");
    func.funcName = QStringLiteral("ShowX");
    func.enabled = func.visible = true;
    ASSERT_TRUE(SubApps::PublishFuncConfigs(QStringLiteral("01"), {func}));
    TQuenzorAgentHelper* helper = GetAgentHelper();

    // The stand-in runs the function through the portal's callback, as a click would.
    QString params = QStringLiteral("Title=开票;");
    EXPECT_EQ(helper->ExecAppRegFuncByCode(0, 0, params, QStringLiteral("01-05")), 0);
    ASSERT_EQ(baseRuns.size(), 1);
    EXPECT_TRUE(baseRuns[0].startsWith(u"01-05|")) << baseRuns[0].toStdString();
    // Everything after the first bar is taken, so the parameters stay whole even if they contain
    // bars.
    EXPECT_EQ(ReadParamValue(baseRuns[0].section(u'|', 1), QStringLiteral("RDCJ_KZXX")),
              u"AppCode:01");
    EXPECT_EQ(ReadParamValue(baseRuns[0].section(u'|', 1), QStringLiteral("Title")), u"开票")
        << "the assistant's own parameters reach the function";

    params = QStringLiteral("Title=x;");
    // An unknown code still returns 0, so the caller cannot see the failure in the result. The
    // unchanged run count and the warning in the debug log are what show it.
    EXPECT_EQ(helper->ExecAppRegFuncByCode(0, 0, params, QStringLiteral("99-99")), 0);
    EXPECT_EQ(baseRuns.size(), 1);
    EXPECT_TRUE(
        KVTest::readFile(KVRuntime::DebugLogFile())
            .contains(
                QStringLiteral("warning.. 未找到功能点[99-99],对应的文件 ,请检查.").toUtf8()));
}

} // namespace
