// Process points: the installation's own steps listed in the micro portal's process file
// between the markers of the portal's start-up steps, run phase by phase as functions of the
// function dispatcher. A "Single" point runs until it has once succeeded.
#pragma once

#include "mainwindow/f_SysProcessInf.h"

#include <QString>

#include <functional>
#include <utility>

// Results of the run operations.
inline constexpr int SysProcessEndStart = 1; // a point asked the start to end
inline constexpr int SysProcessGoOn = 0;     // the point ran (or was not to be called)
inline constexpr int SysProcessNotRun = -1;  // nothing ran, or the point failed

// Capacity of the call buffer a point gets: its parameters with the "visible=" item.
inline constexpr size_t SysProcessBufferSize = 1024;

// First and last position of a phase 0..5, given the positions of the markers (-1 when a
// marker is missing) and the count of nodes; an empty phase has last < first.
std::pair<int, int> SysProcessPhaseRange(int phase, const std::function<int(const char*)>& indexOf,
                                         int count);

class TSysProcessMgr
{
public:
    // list may be null (no process file): the manager is then not loaded. Run-once marks go
    // to the run-once file of programFolder.
    TSysProcessMgr(KVIntfPtr<ISysProcess> list, const QString& programFolder);

    bool Loaded() const { return m_loaded; }

    int RunPhase(int phase);
    // Runs first..last and stops right after a point that asked to end the start; the result
    // of the last node run.
    int RunRange(int first, int last, bool subAppOnly);
    int RunNodeAt(int position, bool subAppOnly);
    int RunNode(ISysProcNode* node);

    int IndexOfMarker(const QString& id) const;
    KVIntfPtr<ISysProcNode> FindNode(const QString& id) const;
    bool IsNodeDone(const QString& id) const;
    [[nodiscard]] bool MarkNodeDone(const QString& id, const QString& tag);

    // <folder of the micro portal>SysInitPrcoess.app
    static QString ProcessFile();

private:
    // The point's answer: 1, 0, or -1 when it could not run or answered something else.
    int callPoint(ISysProcNode* node, ISysProcNodePro* props);

    KVIntfPtr<ISysProcess> m_list;
    QString m_programFolder;
    bool m_loaded = false;
};

// The manager of the process, reading the process file through the view exports on first use.
TSysProcessMgr& GetSysProcessMgr();
