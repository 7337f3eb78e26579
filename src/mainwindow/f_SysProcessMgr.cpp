/*
 * Runs an installation's extra start-up nodes in six phases. Marker ids in the node list bound the
 * phases, and the nodes between them pass from RunPhase through RunRange and RunNodeAt to RunNode.
 * RunNode checks the enabled flag and the run-once mark, then callPoint hands the parameters to
 * the dispatcher in a buffer and reads the answer from that same buffer. With a null or empty list
 * the manager is not loaded, and the run operations return SysProcessNotRun.
 */
#include "mainwindow/f_SysProcessMgr.h"

#include "core/CallBuffer.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVPolymer.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "startup/f_ExcOnStartup.h"

#include <array>

namespace {

constexpr int kPhaseCount = 6;
// The markers that close phases 0..4; phase k starts after marker k-1.
constexpr std::array<const char*, kPhaseCount - 1> kMarkers{"KVLogin", "KVGuide", "KVCommanySwitch",
                                                            "KVAuthUpdate", "KVMainForm"};
constexpr TKVByte kTypeSubApp = 1;
constexpr TKVByte kExcModeSingle = 1;

} // namespace

// With 9 nodes, "KVLogin" at 2, "KVGuide" at 5 and "KVMainForm" at 7, phase 0 is {0, 1}, phase 1
// is {3, 4} and phase 5 is {8, 8}: the bounding markers stay outside the range.
std::pair<int, int> SysProcessPhaseRange(int phase, const std::function<int(const char*)>& indexOf,
                                         int count)
{
    if (phase < 0 || phase >= kPhaseCount)
        return {0, -1};
    // A missing start marker (-1) starts the phase at the first node.
    const int first = phase == 0 ? 0 : indexOf(kMarkers[size_t(phase - 1)]) + 1;
    // The last phase has no closing marker and runs to the end of the list.
    if (phase == kPhaseCount - 1)
        return {first, count - 1};
    // A missing end marker (-1) leaves the phase empty.
    const int end = indexOf(kMarkers[size_t(phase)]);
    return {first, end < 0 ? -1 : end - 1};
}

TSysProcessMgr::TSysProcessMgr(KVIntfPtr<ISysProcess> list, const QString& programFolder)
    : m_list(std::move(list)), m_programFolder(programFolder)
{
    m_loaded = m_list && m_list->GetCount() > 0;
}

// Asks for sub-app nodes only, so a node of another type between two markers is passed over. An
// unknown phase number gives {0, -1} and ends as an empty phase does.
int TSysProcessMgr::RunPhase(int phase)
{
    if (!m_loaded)
        return SysProcessNotRun;
    const auto [first, last] = SysProcessPhaseRange(
        phase, [this](const char* id) { return IndexOfMarker(QLatin1String(id)); },
        m_list->GetCount());
    return last >= first ? RunRange(first, last, true) : SysProcessNotRun;
}

// The result is that of the last node run, not a summary: nodes returning 0, -1, 0 give 0. A node
// that fails does not stop the ones after it.
int TSysProcessMgr::RunRange(int first, int last, bool subAppOnly)
{
    if (!m_loaded || last < first)
        return SysProcessNotRun;
    int result = SysProcessNotRun;
    for (int i = first; i <= last; ++i) {
        result = RunNodeAt(i, subAppOnly);
        if (result == SysProcessEndStart)
            break;
    }
    return result;
}

int TSysProcessMgr::RunNodeAt(int position, bool subAppOnly)
{
    if (!m_loaded)
        return SysProcessNotRun;
    // Holds the reference GetItem hands over until RunNode has returned; it stays empty for a
    // position outside the list.
    KVIntfPtr<ISysProcNode> node;
    m_list->GetItem(position, node.out());
    if (!node)
        return SysProcessNotRun;
    // Markers and the portal's own steps are never run as points.
    if (subAppOnly && node->GetNodeType() != kTypeSubApp)
        return SysProcessNotRun;
    return RunNode(node.get());
}

// The node type is not looked at here: that filter sits in RunNodeAt, so a direct caller has to
// choose the node itself.
int TSysProcessMgr::RunNode(ISysProcNode* node)
{
    if (!m_loaded || !node || !node->GetEnable())
        return SysProcessNotRun;
    ISysProcNodePro* props = node->GetProcProp();
    if (!props)
        return SysProcessNotRun;
    const bool single = props->GetExcMode() == kExcModeSingle;
    if (single && IsNodeDone(node->GetID()))
        return SysProcessNotRun;

    // A node that is not to be called counts as SysProcessGoOn, and a "Single" one is then marked
    // done as well. If the mark cannot be saved, the result still stands and the node remains due.
    const int result = props->GetWaitForSingle() ? callPoint(node, props) : SysProcessGoOn;
    // A point that failed stays due, so a once-only step is not lost to one bad start.
    if (single && result != SysProcessNotRun && !MarkNodeDone(node->GetID(), QStringLiteral("1")))
        KVRuntime::WriteDebugLog(
            QStringLiteral("TSysProcessMgr: run-once mark of [%1] not saved").arg(node->GetID()));
    return result;
}

int TSysProcessMgr::callPoint(ISysProcNode* node, ISysProcNodePro* props)
{
    // Parameters "a=1" of a visible node become "a=1;visible=True;". The leading ";" closes the
    // last parameter, which therefore needs none of its own.
    const QString text = props->GetParams() + QStringLiteral(";visible=") +
                         (node->GetVisible() ? QStringLiteral("True") : QStringLiteral("False")) +
                         u';';
    CallBuffer buffer(SysProcessBufferSize);
    QString error;
    // A cut parameter text would run the point with other parameters: refuse it.
    if (!buffer || !buffer.write(text, error)) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("TSysProcessMgr: point [%1] not run: %2").arg(node->GetID(), error));
        return SysProcessNotRun;
    }
    if (KVRuntime::ExecuteFuncEx(QString(), props->GetFuncCode(), buffer.address(),
                                 buffer.size()) != 0)
        return SysProcessNotRun;
    // The answer comes back in the call buffer, so it can be read only after the call and while
    // the buffer lives.
    const QString answer = GetFuncParamsValue(buffer.read(), QStringLiteral("returncode"));
    if (answer == u"1")
        return SysProcessEndStart;
    if (answer == u"0")
        return SysProcessGoOn;
    return SysProcessNotRun;
}

// When an id occurs twice, FindByID reports the last one, and that one bounds the phase. Only the
// index is wanted; the node's reference goes with the local pointer.
int TSysProcessMgr::IndexOfMarker(const QString& id) const
{
    if (!m_loaded)
        return -1;
    KVIntfPtr<ISysProcNode> node;
    return m_list->FindByID(id, node.out());
}

KVIntfPtr<ISysProcNode> TSysProcessMgr::FindNode(const QString& id) const
{
    KVIntfPtr<ISysProcNode> node;
    if (m_loaded)
        m_list->FindByID(id, node.out());
    return node;
}

bool TSysProcessMgr::IsNodeDone(const QString& id) const
{
    return IsStartupAppDone(m_programFolder, id);
}

bool TSysProcessMgr::MarkNodeDone(const QString& id, const QString& tag)
{
    return MarkStartupAppDone(m_programFolder, id, tag);
}

QString TSysProcessMgr::ProcessFile()
{
    // Without a micro portal the file is looked for in the application's own folder.
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    const QString folder = portal ? SubApps::GetSubAppPath(portal->code) : KVRuntime::GetAppPath();
    return KVPaths::withTrailingSlash(folder) + QStringLiteral("SysInitPrcoess.app");
}

TSysProcessMgr& GetSysProcessMgr()
{
    // The list is fetched on the first call and kept until the process ends. The run-once marks go
    // by the application folder, even when the process file lies in the micro portal's folder.
    static TSysProcessMgr manager(GetPolymer().GetSysProcess(TSysProcessMgr::ProcessFile()),
                                  KVRuntime::GetAppPath());
    return manager;
}
