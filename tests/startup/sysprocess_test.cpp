// Process points: phases between the markers of a fixture process list, points that end the
// start, the "visible=" item, and "Single" points that run until they once succeed.
#include "KVTestSupport.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_SysProcessMgr.h"
#include "platform/IniFile.h"
#include "runtime/KVFunctions.h"
#include "startup/f_ExcOnStartup.h"
#include "views/f_SysProcess.h"

#include <gtest/gtest.h>

namespace {

// One node of a test list as plain text. The defaults describe an enabled, visible point that is
// waited for, so a test names only what differs. Designated initializers must follow the order of
// the fields, and the pointers are not owned: the text has to live until processList has copied it
// into the XML.
struct PointSpec
{
    const char* id = "";
    const char* type = "SubApp";
    const char* mode = "Always";
    const char* params = "";
    const char* wait = "true";
    const char* enable = "true";
    const char* visible = "true";
};

// The process list as the view exports read it from the process file.
KVIntfPtr<ISysProcess> processList(const std::vector<PointSpec>& nodes)
{
    QString xml = QStringLiteral("<sysprcoess>");
    // The id goes in twice: "A" becomes the node's id and the function code "fn.A", the name under
    // which PointRecorder registers. The values are inserted without XML escaping, so a spec must
    // not hold "<" or "&".
    for (const PointSpec& n : nodes)
        xml += QStringLiteral("<node><id>%1</id><type>%2</type><enable>%3</enable>"
                              "<visible>%4</visible><procprop><excmode>%5</excmode>"
                              "<funccode>fn.%1</funccode><params>%6</params>"
                              "<waitforSingle>%7</waitforSingle></procprop></node>")
                   .arg(QLatin1String(n.id), QLatin1String(n.type), QLatin1String(n.enable),
                        QLatin1String(n.visible), QLatin1String(n.mode), QLatin1String(n.params),
                        QLatin1String(n.wait));
    xml += QStringLiteral("</sysprcoess>");
    QDomDocument doc;
    // EXPECT and not ASSERT, because gtest's fatal macros return without a value and so compile
    // only in void functions.
    EXPECT_TRUE(doc.setContent(xml));
    auto* list = new TSysProcess;
    ISysProcess* intf = list;
    // The reference counted here is the one handed to attach below, so the list lives on in the
    // returned pointer.
    intf->AddRef();
    EXPECT_TRUE(list->LoadFromXml(doc));
    return KVIntfPtr<ISysProcess>::attach(intf);
}

// Registers "fn.<id>" for each id: it records the parameters it got and answers returncode.
class PointRecorder
{
public:
    // The registered functions capture this object, so it must stay in place while points can run.
    // An id without an entry in answers replies "0".
    PointRecorder(const QStringList& ids, const QHash<QString, QString>& answers = {}) : m_ids(ids)
    {
        for (const QString& id : ids)
            KVRuntime::RegisterFunc(
                QStringLiteral("fn.") + id, [this, id, answers](void*, QString& p) {
                    calls << id;
                    params[id] = p;
                    const QString answer = answers.value(id, QStringLiteral("0"));
                    // "fail" is no returncode: the function itself reports failure and leaves the
                    // parameters as they came. The call has been recorded by then.
                    if (answer == u"fail")
                        return false;
                    // The reply replaces the incoming parameters, which is why they were copied
                    // into params first.
                    p = SetFuncParamsValue(QString(), QStringLiteral("returncode"), answer);
                    return true;
                });
    }
    // Unregistering keeps functions that point at this object from outliving it, and frees the
    // names for a later recorder on the same ids, as in the "Single" test.
    ~PointRecorder()
    {
        for (const QString& id : m_ids)
            KVRuntime::UnregisterFunc(QStringLiteral("fn.") + id);
    }

    // The ids in call order, repeats included; params below keeps just the latest text for an id.
    QStringList calls;
    QHash<QString, QString> params;

private:
    QStringList m_ids;
};

TEST(SysProcessMgr, PhasesRunThePointsBetweenTheirMarkers)
{
    KVTest::TempInstallation install;
    PointRecorder points({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // The indexes used further down follow from this order: A is 0, B is 2 and C is 5, with the
    // markers at 1, 3 and 4.
    TSysProcessMgr mgr(processList({{.id = "A"},
                                    {.id = "KVLogin", .type = "KV"},
                                    {.id = "B"},
                                    {.id = "KVGuide", .type = "KV"},
                                    {.id = "KVMainForm", .type = "KV"},
                                    {.id = "C"}}),
                       install.root());
    ASSERT_TRUE(mgr.Loaded());

    EXPECT_EQ(mgr.RunPhase(0), SysProcessGoOn);
    EXPECT_EQ(points.calls, QStringList{QStringLiteral("A")});
    EXPECT_EQ(mgr.RunPhase(1), SysProcessGoOn);
    EXPECT_EQ(points.calls.last(), QStringLiteral("B"));
    // No "KVCommanySwitch": phase 2 has no end and runs nothing.
    EXPECT_EQ(mgr.RunPhase(2), SysProcessNotRun);
    // The markers themselves are never run, even in a range that holds them.
    EXPECT_EQ(mgr.RunRange(0, 5, true), SysProcessGoOn);
    // "Always" points run again when asked: A ran once in phase 0 and once in the range.
    EXPECT_EQ(points.calls.count(QStringLiteral("A")), 2);
    EXPECT_EQ(mgr.RunPhase(5), SysProcessGoOn);
    EXPECT_EQ(points.calls.last(), QStringLiteral("C"));
    // A and B from the phases, then A, B and C from the range, then C from phase 5. C was already
    // the last call before phase 5, so it is this count that proves the phase ran it again.
    EXPECT_EQ(points.calls.size(), 6);
}

TEST(SysProcessMgr, MissingStartMarkerStartsAtTheFirstNode)
{
    KVTest::TempInstallation install;
    PointRecorder points({QStringLiteral("A"), QStringLiteral("B")});
    TSysProcessMgr mgr(processList({{.id = "A"}, {.id = "B"}, {.id = "KVGuide", .type = "KV"}}),
                       install.root());
    // Phase 1 normally begins behind "KVLogin". Without that marker it begins at index 0 and still
    // stops at "KVGuide", so A, which would belong to phase 0, runs too.
    EXPECT_EQ(mgr.RunPhase(1), SysProcessGoOn);
    EXPECT_EQ(points.calls, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Phase 0 ends before "KVLogin", which is missing: nothing runs.
    EXPECT_EQ(mgr.RunPhase(0), SysProcessNotRun);
}

TEST(SysProcessMgr, APointAskingToEndStopsItsPhase)
{
    KVTest::TempInstallation install;
    PointRecorder points({QStringLiteral("A"), QStringLiteral("B")},
                         {{QStringLiteral("A"), QStringLiteral("1")}});
    TSysProcessMgr mgr(processList({{.id = "A"}, {.id = "B"}, {.id = "KVLogin", .type = "KV"}}),
                       install.root());
    // The returncode "1" from A ends the start, so B is not called although it lies before the
    // same end marker.
    EXPECT_EQ(mgr.RunPhase(0), SysProcessEndStart);
    EXPECT_EQ(points.calls, QStringList{QStringLiteral("A")});
}

TEST(SysProcessMgr, PointsGetTheirParametersWithTheVisibleItem)
{
    KVTest::TempInstallation install;
    PointRecorder points({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                         {{QStringLiteral("C"), QStringLiteral("odd")}});
    // D and E have no registered function. D is still answered with GoOn below, since nobody waits
    // for its result.
    TSysProcessMgr mgr(processList({{.id = "A", .params = "a=1"},
                                    {.id = "B", .params = "a=2", .visible = "false"},
                                    {.id = "C"},
                                    {.id = "D", .wait = "false"},
                                    {.id = "E", .params = "x", .enable = "false"}}),
                       install.root());
    EXPECT_EQ(mgr.RunNodeAt(0, true), SysProcessGoOn);
    // The missing ";" after "a=1" is added before the visible item, and the "true" of the XML
    // arrives as "True".
    EXPECT_EQ(points.params[QStringLiteral("A")], QStringLiteral("a=1;visible=True;"));
    EXPECT_EQ(mgr.RunNodeAt(1, true), SysProcessGoOn);
    EXPECT_EQ(points.params[QStringLiteral("B")], QStringLiteral("a=2;visible=False;"));
    // An answer other than 0 or 1, a point not waited for, a disabled point.
    EXPECT_EQ(mgr.RunNodeAt(2, true), SysProcessNotRun);
    EXPECT_EQ(mgr.RunNodeAt(3, true), SysProcessGoOn);
    EXPECT_EQ(mgr.RunNodeAt(4, true), SysProcessNotRun);
    // The calls of A, B and C. C counts although its result was NotRun, because its function did
    // run and only the answer "odd" was not accepted.
    EXPECT_EQ(points.calls.size(), 3);
}

TEST(SysProcessMgr, ParametersBeyondTheCallBufferAreRefused)
{
    KVTest::TempInstallation install;
    PointRecorder points({QStringLiteral("A")});
    const QByteArray longParams(1024, 'p');
    TSysProcessMgr mgr(processList({{.id = "A", .params = longParams.constData()}}),
                       install.root());
    EXPECT_EQ(mgr.RunNodeAt(0, true), SysProcessNotRun);
    // The refusal comes before the call, so the function never sees a shortened text.
    EXPECT_TRUE(points.calls.isEmpty());
}

TEST(SysProcessMgr, SinglePointRunsUntilItOnceSucceeded)
{
    KVTest::TempInstallation install;
    QHash<QString, QString> answers{{QStringLiteral("S"), QStringLiteral("fail")}};
    // Both managers below share this list and the installation folder. W has no registered
    // function, which does not matter for a point that is not waited for.
    const auto list = processList({{.id = "S", .mode = "Single"},
                                   {.id = "W", .mode = "Single", .wait = "false"},
                                   {.id = "KVLogin", .type = "KV"}});
    {
        PointRecorder points({QStringLiteral("S")}, answers);
        TSysProcessMgr mgr(list, install.root());
        // A failed "Single" point does not stop its phase: the answer is still GoOn.
        EXPECT_EQ(mgr.RunPhase(0), SysProcessGoOn);
        // The failed point stays due; the one not waited for counts as done.
        EXPECT_FALSE(mgr.IsNodeDone(QStringLiteral("S")));
        EXPECT_TRUE(mgr.IsNodeDone(QStringLiteral("W")));
    }
    {
        // The next start: the point that failed runs again and now succeeds.
        PointRecorder points({QStringLiteral("S")});
        // A new manager on the same folder stands for the next start. It has to find S still due,
        // which it can learn only from what the first one left behind.
        TSysProcessMgr mgr(list, install.root());
        EXPECT_EQ(mgr.RunNodeAt(0, true), SysProcessGoOn);
        EXPECT_EQ(points.calls, QStringList{QStringLiteral("S")});
        EXPECT_TRUE(mgr.IsNodeDone(QStringLiteral("S")));
        // Now that S is marked as done, the same call runs nothing and the recorder stays at one
        // call.
        EXPECT_EQ(mgr.RunNodeAt(0, true), SysProcessNotRun);
        EXPECT_EQ(points.calls.size(), 1);
    }
    // The marks live in the program folder's run-once file.
    EXPECT_TRUE(IsStartupAppDone(install.root(), QStringLiteral("S")));
    // The time itself differs from run to run, so the test asks only that one was written in the
    // section named after the point.
    EXPECT_FALSE(IniFile::read(StartupRunOnceFile(install.root()), QStringLiteral("S"),
                               QStringLiteral("excTime"))
                     .isEmpty());
}

TEST(SysProcessMgr, WithoutAListNothingRuns)
{
    KVTest::TempInstallation install;
    TSysProcessMgr mgr({}, install.root());
    EXPECT_FALSE(mgr.Loaded());
    EXPECT_EQ(mgr.RunPhase(0), SysProcessNotRun);
    // -1 is the answer for a marker that is not found, so callers must check it before using it as
    // an index.
    EXPECT_EQ(mgr.IndexOfMarker(QStringLiteral("KVLogin")), -1);
    EXPECT_FALSE(mgr.FindNode(QStringLiteral("KVLogin")));
}

} // namespace
