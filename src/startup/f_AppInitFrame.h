// The start-up frame's single-instance lock: a named mutex per frame code (and installation or
// version), and the hand-over to an instance that already runs.
#pragma once

#include "platform/MessageCodes.h"

#include <QString>
#include <memory>

class NamedMutex;

class TAppInitFrame
{
public:
    TAppInitFrame();
    ~TAppInitFrame();
    TAppInitFrame(const TAppInitFrame&) = delete;
    TAppInitFrame& operator=(const TAppInitFrame&) = delete;

    // True when another instance runs: it has been brought to the front and, when the
    // command line asks for it ("SyncSvr=1"), handed the first command-line argument. The
    // start must then end.
    bool CheckAppIsRun(int innerVersion, const QString& frameCode);
    // Releases the owned mutex (end of the program).
    void ReleaseMutex();
    // Closes the mutex and forgets it (the main window is closing).
    void CloseMutex();

    // The mutex name for the frame code, after individuation "MutexByPath".
    static QString MutexName(int innerVersion, const QString& frameCode);
    bool HoldsMutex() const { return m_mutex != nullptr; }

private:
    std::unique_ptr<NamedMutex> m_mutex;
};

TAppInitFrame* GetAppInitFrame();
void FreeAppInitFrame();

// Class of the portal's application window.
inline constexpr char AppWindowClassName[] = "TApplication";
// Private message of the application window: bring the application to the front.
inline constexpr unsigned BringAppToFrontMessage = KVMsg::BringAppToFront;
