// One window program per user: the first start owns the lock named after the tool's title and
// listens on a user-only local socket; a second start hands its restore file (1026) or its
// automatic-backup request (1025) to the first, waits until that has been dealt with, and ends.
// The first answers "accepted" at once (or "busy" while a backup or restore of its own runs) and
// "done" when it has dealt with the request; a first that does not answer in time is reported,
// never waited for without end.
#pragma once

#include "platform/UnixSocket.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class NamedMutex;
class QSocketNotifier;
namespace KVPlatform {
class UnixChannel;
}

namespace DataMgr {

inline constexpr int HandOverFront = 0; // only brings the first instance to the front
inline constexpr int HandOverAutoBackup = 1025;
inline constexpr int HandOverRestore = 1026;

// The socket of the first instance.
QString HandOverSocketName();

// How long a second start waits for the first instance's first answer.
inline constexpr int HandOverAnswerMs = 10000;

// A request for the first instance: "<code>\n<UTF-8 text>\n"; the answers are the lines
// "accepted" then "done", or "busy".
QByteArray EncodeHandOver(int code, const QString& text);
bool DecodeHandOver(const QByteArray& line, int& code, QString& text);
// A restore path received from another process: empty, or an absolute path of an existing
// regular file or of nothing (which the restore reports missing); a link, a folder or a
// relative path is refused.
bool IsAcceptableRestorePath(const QString& path);

class THandOverServer : public QObject
{
public:
    // `handle` runs on the main thread for each accepted request; a backup or restore request
    // that arrives while `busy` says one runs is refused with "busy".
    using Handler = std::function<void(int code, const QString& text)>;
    using BusyProbe = std::function<bool()>;
    THandOverServer(Handler handle, BusyProbe busy);
    ~THandOverServer() override;
    [[nodiscard]] bool listen();

private:
    void accept();
    void serve(KVPlatform::UnixChannel* channel, const QByteArray& bytes);

    Handler m_handle;
    BusyProbe m_busy;
    KVPlatform::UnixListener m_listener;
    std::unique_ptr<QSocketNotifier> m_accepting;
};

enum class THandOverOutcome {
    Run,          // this is the first instance: `mutex` holds the lock
    HandedOver,   // the first instance dealt with the request
    Busy,         // the first instance runs a backup or restore and refused the request
    NotAnswering, // the first instance did not answer in time, or ended before it was done
};

// Hands the request of the argument list to the first instance, if there is one; `why` is the
// sentence that says why a start that was neither run nor handed over stops.
[[nodiscard]] THandOverOutcome CheckSingleInstance(std::unique_ptr<NamedMutex>& mutex,
                                                   const QString& recoverFile, bool isAutoBackup,
                                                   QString& why, int answerMs = HandOverAnswerMs);

} // namespace DataMgr
