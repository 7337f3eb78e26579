// The other-process object of the runtime as the portal binds it: the daemon library KVDaemon
// in the program folder. Without the library every request is refused and logged.
#pragma once

#include "foundation/f_BaseDll.h"
#include "runtime/KVServices.h"
#include "startup/KvOutsideAbi.h"

class TOtherProcessDaemon final : public TBaseDll, public KVRuntime::IKVOtherProcess
{
public:
    // An empty name binds <program folder>KVDaemon.
    explicit TOtherProcessDaemon(const QString& fileName = QString());
    ~TOtherProcessDaemon() override;

    bool Initialize(const QString& frameCode) override;
    // Both notices name this portal's frame code.
    void NotifyCompanyChange(const QString& text) override;
    void NotifyShutdown(const QString& text) override;
    bool GotoPortal(const QString& frameCode, const QString& params) override;

protected:
    std::vector<Export> Exports() override;

private:
    bool notify(const char* event, const QString& text);

    KvDaemonInitializeFn m_initialize = nullptr;
    KvDaemonNotifyFn m_notify = nullptr;
    KvDaemonGotoPortalFn m_gotoPortal = nullptr;
};

// The daemon becomes the runtime's other-process object (bound once per process) and is told of
// this portal's start. False when the daemon did not take it.
bool InitializeOtherProcessDaemon(const QString& frameCode);
