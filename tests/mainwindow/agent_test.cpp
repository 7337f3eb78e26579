// The desktop assistant bridge: the context, the generated guide (escaped, in the user's
// folder), the guide shown on the main window's assistant tour, and click reports.
#include "KVTestSupport.h"
#include "mainwindow/f_AgentBridge.h"
#include "mainwindow/f_FunNavigationIntf.h"

#include <QJsonDocument>
#include <QWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// A tour that records what it is asked to do.
class RecordingTour final : public IFunctionNavInterface
{
public:
    // The list belongs to the test, because the tour itself is handed over to the code under test.
    // It must outlive the tour, which holds only a reference.
    explicit RecordingTour(QStringList& calls) : m_calls(calls) {}
    bool IsRunning() override { return running; }
    void SetTarget(QWidget*) override { m_calls << QStringLiteral("target"); }
    bool parseConfig(const QString& folder, const QString& file) override
    {
        // The joined path is recorded so that the test can compare it with the file the bridge
        // says it wrote.
        m_calls << "parse " + QDir(folder).filePath(file);
        return true;
    }
    void StartOn(QWidget*) override { m_calls << QStringLiteral("start"); }
    // The check is stored but adds no entry to the calls, so it is absent from the expected call
    // sequence and is tested by calling it directly.
    void SetOnCheckParams(std::function<bool(const QString&)> value) override
    {
        check = std::move(value);
    }
    bool running = false;
    std::function<bool(const QString&)> check;

private:
    QStringList& m_calls;
};

// The answers are constants and the arguments are kept for inspection. The guide list is both read
// and replaced through the same member, so a test can tell whether the bridge emptied it.
class FakeAgent final : public IAgentHelper
{
public:
    bool UseAgentHelpFloat() override { return helpFloat; }
    void ShowAgentOnlineHelps(const QString& xml, const QString& group, THelpCallback cb) override
    {
        shownXml = xml;
        shownGroup = group;
        callback = std::move(cb);
    }
    void ClearHelpOptions() override { cleared = true; }
    QString AgentShowExtTools(const QString& name) override
    {
        extTools = name;
        // This return value is what the bridge later gives out as its assistant context.
        return QStringLiteral("EmuCode=E1;");
    }
    QJsonArray GuideInfo() override { return guides; }
    void SetGuideInfo(const QJsonArray& value) override { guides = value; }
    QString GuideParams() override { return QStringLiteral("EmuCode=E1"); }
    QString AgentStyleCode() override { return QStringLiteral("S2"); }

    bool helpFloat = true;
    bool cleared = false;
    QString extTools;
    QString shownXml;
    QString shownGroup;
    THelpCallback callback;
    QJsonArray guides;
};

// Text that is not a JSON array gives an empty list, so a typing error in a test's JSON shows up
// as missing steps, not as a parse failure.
QJsonArray guidesFrom(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

TEST(AgentBridge, ContextTextAndTheCallersBuffer)
{
    TAgentContextFacts facts{QStringLiteral("91330100A"),   QStringLiteral("/opt/kv/"),
                             QStringLiteral("10001"),       QStringLiteral("首页>申报"),
                             QStringLiteral("10001-01-01"), false};
    EXPECT_EQ(AgentContextParams(facts),
              QStringLiteral("Nsrsbh=91330100A;Path=/opt/kv/;CurAppCode=10001;"
                             "Navigation=首页>申报;CurFuncCode=10001-01-01;"));
    // The flag only appends runmode=qdk; at the end; when it is false the key is left out
    // altogether, as the full comparison above shows.
    facts.onPortableDevice = true;
    EXPECT_TRUE(AgentContextParams(facts).endsWith(QStringLiteral("runmode=qdk;")));

    // Sixteen bytes hold fifteen characters and the terminator. The first fifteen bytes of this
    // text, Nsrsbh=91330100, are plain ASCII, so the cut does not split a Chinese character.
    char buffer[16];
    EXPECT_FALSE(CopyToCallerBuffer(AgentContextParams(facts), buffer, sizeof buffer))
        << "a text longer than the caller's capacity is cut and reported";
    EXPECT_EQ(QByteArray(buffer).size(), 15) << "never past the capacity";
    char big[512];
    EXPECT_TRUE(CopyToCallerBuffer(QStringLiteral("a=1;"), big, sizeof big));
    EXPECT_STREQ(big, "a=1;");
}

TEST(AgentBridge, GuideStepsAreEscapedAndWrittenIntoTheUsersFolder)
{
    KVTest::TempInstallation install;
    // The first entry carries characters that mean something in XML: a quote in the ID that would
    // start a new attribute, and a closing tag in the content that would start a second step. The
    // other two have no object under GuideInfo and must be skipped.
    const QJsonArray guides = guidesFrom(R"([
        {"GuideInfo": {"ID": "1\" Injected=\"x", "ShowFlag": 1, "FindPath": "a<b>",
                       "MenuPath": "m", "ShowParams": "EmuCode=E1", "FormID": "F",
                       "ContentTitle": "T&C", "Content": "</Content><Step ID=\"evil\">"}},
        {"GuideInfo": "not an object"},
        {"Other": {}}
    ])");
    const QString steps = BuildGuideSteps(guides, QStringLiteral("p=1"));
    EXPECT_TRUE(steps.startsWith(QStringLiteral("\r\n<Step ")));
    EXPECT_EQ(steps.count(QStringLiteral("<Step ")), 1) << "only objects make steps";

    const QString templ = install.file(QStringLiteral("Guide/EmuGuide_Template.xml"));
    // The placeholder is written in lower case here, yet the output checked at the end has
    // GuideSteps, so the match ignores case.
    ASSERT_TRUE(KVTest::writeFile(templ, "<Guide><guidesteps></guidesteps></Guide>"));
    const QString out = install.file(QStringLiteral("user/Guide/EmuGuide.xml"));
    ASSERT_TRUE(WriteEmuGuide(templ, out, steps));

    // A real XML reader is used because it both detects malformed output and undoes the escaping,
    // so the values can be compared with the originals.
    QXmlStreamReader reader(KVTest::readFile(out));
    QStringList ids;
    QString content;
    QString showParams;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"Step") {
            // Every step found is collected, so one smuggled in through the content would make
            // this list two entries long.
            ids << reader.attributes().value(QStringLiteral("ID")).toString();
            showParams = reader.attributes().value(QStringLiteral("ShowParams")).toString();
            EXPECT_FALSE(reader.attributes().hasAttribute(QStringLiteral("Injected")));
        } else if (reader.name() == u"Content") {
            // readElementText raises a reader error when it meets a child element, so unescaped
            // markup in the content would also fail the hasError check below.
            content = reader.readElementText();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(ids, QStringList{QStringLiteral("1\" Injected=\"x")});
    EXPECT_EQ(content, QStringLiteral("</Content><Step ID=\"evil\">"));
    // The step's own parameters come first and the common ones follow after a semicolon:
    // EmuCode=E1 and p=1 give EmuCode=E1;p=1.
    EXPECT_EQ(showParams, QStringLiteral("EmuCode=E1;p=1"));

    // The same template is filled a second time with no steps. The earlier step is gone from the
    // result, so the output is replaced as a whole and the template was left unchanged.
    ASSERT_TRUE(WriteEmuGuide(templ, out, BuildGuideSteps(guidesFrom("[]"), QString())));
    EXPECT_EQ(KVTest::readFile(out), QByteArray("<Guide><GuideSteps></GuideSteps></Guide>"));
    EXPECT_FALSE(WriteEmuGuide(install.file(QStringLiteral("missing.xml")), out, steps));
}

TEST(AgentBridge, NotificationShowsTheGuideOnTheAssistantTour)
{
    KVTest::TempInstallation install;
    QStringList calls;
    RecordingTour* tour = nullptr;
    // The bridge gets ownership of the tour, and the test keeps a raw pointer to steer and inspect
    // it. That pointer stays null until a tour is asked for, which the first half of the test
    // relies on.
    SetFunNavigationFactory([&] {
        auto made = std::make_unique<RecordingTour>(calls);
        tour = made.get();
        return made;
    });
    auto agent = std::make_shared<FakeAgent>();
    SetAgentHelper(agent);
    const QString templ = install.file(QStringLiteral("Guide/EmuGuide_Template.xml"));
    ASSERT_TRUE(KVTest::writeFile(templ, "<Guide><GuideSteps></GuideSteps></Guide>"));
    QWidget window;
    auto* bridge = new TAgentBridge(&window, templ, install.file(QStringLiteral("user")));

    // Without the help float nothing changes and no guide is asked for.
    agent->helpFloat = false;
    // A guide is waiting, so the missing tour below can only be due to the help float being off.
    agent->guides = guidesFrom(R"([{"GuideInfo": {"ID": "1"}}])");
    bridge->OnEmuShowNotify(QString());
    // Running the event loop for a moment gives deferred work the chance to happen; without it the
    // check for "no tour" would prove little.
    QTest::qWait(20);
    EXPECT_TRUE(bridge->AssistantContext().isEmpty());
    EXPECT_FALSE(tour);

    agent->helpFloat = true;
    bridge->OnEmuShowNotify(QString());
    EXPECT_EQ(agent->extTools, QStringLiteral("qzExtTools"));
    EXPECT_EQ(bridge->AssistantContext(), QStringLiteral("EmuCode=E1;"));
    // The guide is shown from the event loop after the notification has returned, so the test has
    // to wait for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.contains(QStringLiteral("start")); }));
    EXPECT_EQ(calls, (QStringList{"target", "target", "parse " + bridge->GuideFile(), "start"}));
    EXPECT_TRUE(agent->guides.isEmpty()) << "the assistant's list is taken";
    EXPECT_TRUE(KVTest::readFile(bridge->GuideFile()).contains("<Step ID=\"1\""));
    ASSERT_TRUE(tour->check);
    // The check compares against the assistant's parameters, EmuCode=E1, and accepts the text with
    // its closing semicolon.
    EXPECT_TRUE(tour->check(QStringLiteral("EmuCode=E1;")));
    EXPECT_FALSE(tour->check(QStringLiteral("EmuCode=e1;"))) << "case-sensitive";

    // While the tour runs a second request does nothing and the list stays.
    calls.clear();
    // With the tour marked as running, the request must return before it takes the new list;
    // otherwise guide 2 would be lost without having been shown.
    tour->running = true;
    agent->guides = guidesFrom(R"([{"GuideInfo": {"ID": "2"}}])");
    bridge->ShowEmuGuide();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(agent->guides.size(), 1);

    // Helper and factory are process-wide, and the factory refers to local variables of this test,
    // so both are reset before those go out of scope.
    SetAgentHelper(nullptr);
    SetFunNavigationFactory({});
}

TEST(AgentBridge, ClickReportsAreGatheredUnlessTheyAreOfType4)
{
    KVTest::TempInstallation install;
    QStringList gathered;
    // The four arguments are joined into one line, so a swapped argument would show. For the first
    // click the line is C1|发票|k1|S2, where k1 is the value taken out of RDCJ_KZXX=k1; and not the
    // whole text.
    const auto gather = [&](const QString& code, const QString& caption, const QString& ext,
                            const QString& style) {
        gathered << QStringList{code, caption, ext, style}.join(u'|');
    };
    EXPECT_TRUE(
        AgentClickCallBack(QStringLiteral(R"({"Code":"C1","Caption":"发票","ActionType":"1"})"),
                           QStringLiteral("RDCJ_KZXX=k1;"), QStringLiteral("S2"), gather));
    EXPECT_FALSE(AgentClickCallBack(QStringLiteral(R"({"Code":"C2","ActionType":"4"})"), QString(),
                                    QStringLiteral("S2"), gather));
    EXPECT_FALSE(AgentClickCallBack(QStringLiteral("not json"), QString(), QString(), gather));
    // Comparing the complete list also proves that the type 4 click and the unreadable text
    // gathered nothing, beyond returning false.
    EXPECT_EQ(gathered, QStringList{QStringLiteral("C1|发票|k1|S2")});
}

} // namespace
