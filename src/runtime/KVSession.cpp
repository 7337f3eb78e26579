/*
 * Keeps one session object for the whole process and offers it through free functions. Handles,
 * codes and flags go through two small templates that lock, copy and unlock, so they can be read
 * from other threads. The three data bags are handed out as bare pointers without a lock and
 * belong to the main thread. The host's slot accessor lives apart from all this in an atomic
 * pointer, reached through functions with C linkage.
 */
#include "runtime/KVSession.h"

#include "core/f_DataVO.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"

#include <QMutex>

#include <atomic>

namespace {

struct SessionState
{
    TDataVO user;
    TDataVO company;
    TDataVO mainFrame;
    QMutex mutex; // guards the fields below; the bags themselves are main-thread objects
    HWND mainFrameHandle = 0;
    HWND appHandle = 0;
    QString frameCode;
    QString verTypeCode = QStringLiteral("10");
    bool debug = false;
    QString curSubApp;
    QString curFunc;
    QString curHelpName;
    QString passwordDigest;
};

SessionState& state()
{
    static SessionState s;
    return s;
}

// Takes a pointer to a member, so one template serves the locked fields whatever their type. The
// returned copy is made before the lock is released, so callers never hold a reference into the
// shared state.
template <typename T> T readLocked(T SessionState::*field)
{
    SessionState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.*field;
}

// T is deduced from both arguments and must come out the same, so a value needs the field's exact
// type: a string literal does not compile for a QString field.
template <typename T> void writeLocked(T SessionState::*field, const T& value)
{
    SessionState& s = state();
    QMutexLocker lock(&s.mutex);
    s.*field = value;
}

} // namespace

namespace KVRuntime {

TDataVO* GetUserInfoVO()
{
    return &state().user;
}
TDataVO* GetCompanyInfoVO()
{
    return &state().company;
}
TDataVO* GetMainFrameDataVO()
{
    return &state().mainFrame;
}

// Reads the bag without the mutex, so this and the two functions below are for the main thread.
// The key is taken as Latin-1.
QString UserInfoValue(const char* key)
{
    return state().user.getStringParameter(QLatin1String(key));
}
QString CompanyInfoValue(const char* key)
{
    return state().company.getStringParameter(QLatin1String(key));
}
QString MainFrameValue(const char* key)
{
    return state().mainFrame.getStringParameter(QLatin1String(key));
}

QString LoginPasswordDigest()
{
    return readLocked(&SessionState::passwordDigest);
}
void SetLoginPasswordDigest(const QString& digest)
{
    writeLocked(&SessionState::passwordDigest, digest);
}

HWND GetMainFrameHandle()
{
    return readLocked(&SessionState::mainFrameHandle);
}
HWND FindMainFrameWindow()
{
    const HWND known = GetMainFrameHandle();
    // A published handle can outlast its window, so it is checked before use; a stale one falls
    // through to the search by class name.
    if (known != 0 && KVWin::isLocalWindow(known))
        return known;
    return KVWin::findLocalWindow(QLatin1String(MainFrameClassName), QString());
}

KVWin::CrossProcessPolicy PortalWindowPolicy()
{
    KVWin::CrossProcessPolicy policy;
    policy.messages = {KVMsg::BringAppToFront};
    policy.copyDataCommands = {KVMsg::PassCommandLine,  KVMsg::ReLogin,       KVMsg::ChangeCompany,
                               KVMsg::ChangeCurCompany, KVMsg::RestartPortal, KVMsg::ReDiffer};
    // Both ends are included: 2304 to 2312 adds nine commands to the six named above. A new
    // message code numbered inside this range is therefore accepted from other processes without
    // any change here.
    for (UINT code = KVMsg::SwitchCompanyContext; code <= KVMsg::RefreshUserAuthrz; ++code)
        policy.copyDataCommands.push_back(code);
    return policy;
}

void SetMainFrameHandle(HWND window)
{
    writeLocked(&SessionState::mainFrameHandle, window);
}
HWND GetAppHandle()
{
    return readLocked(&SessionState::appHandle);
}
void SetAppHandle(HWND window)
{
    writeLocked(&SessionState::appHandle, window);
}

QString gsFrameAppCode()
{
    return readLocked(&SessionState::frameCode);
}
void SetFrameAppCode(const QString& code)
{
    writeLocked(&SessionState::frameCode, code);
}
QString gsAppVerTypeCode()
{
    return readLocked(&SessionState::verTypeCode);
}
void SetAppVerTypeCode(const QString& code)
{
    writeLocked(&SessionState::verTypeCode, code);
}
bool gsDebug()
{
    return readLocked(&SessionState::debug);
}
void SetDebug(bool on)
{
    writeLocked(&SessionState::debug, on);
}

QString GetCurFuncCode()
{
    return readLocked(&SessionState::curFunc);
}
QString GetCurSubAppCode()
{
    return readLocked(&SessionState::curSubApp);
}
void SetCurFunc(const QString& subAppCode, const QString& funcCode)
{
    writeLocked(&SessionState::curSubApp, subAppCode);
    writeLocked(&SessionState::curFunc, funcCode);
}
QString GetCurHelpName()
{
    return readLocked(&SessionState::curHelpName);
}
void SetCurHelpName(const QString& name)
{
    writeLocked(&SessionState::curHelpName, name);
}

} // namespace KVRuntime

namespace {
// Starts as nullptr by constant initialisation, so a library asking early gets a defined answer.
// The default memory order also means that a reader who sees the pointer sees what the host wrote
// before storing it.
std::atomic<void*> g_hostSlotAccessor{nullptr};
} // namespace

void* KVRuntime_HostSlotAccessor()
{
    return g_hostSlotAccessor.load();
}

void KVRuntime_SetHostSlotAccessor(void* accessor)
{
    g_hostSlotAccessor.store(accessor);
}
