// One window program per user: the first start owns the lock named after the tool's title and
// listens on a user-only local socket; a second start hands its restore file (1026) or its
// automatic-backup request (1025) to the first, waits until that has been dealt with, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class NamedMutex;

namespace DataMgr {

inline constexpr int HandOverFront = 0; // only brings the first instance to the front
inline constexpr int HandOverAutoBackup = 1025;
inline constexpr int HandOverRestore = 1026;

// The socket of the first instance.
QString HandOverSocketName();

// A request for the first instance: "<code>\n<UTF-8 text>\n"; the answer is one line "done".
QByteArray EncodeHandOver(int code, const QString& text);
bool DecodeHandOver(const QByteArray& line, int& code, QString& text);
// A restore path received from another process: empty, or an existing regular file given as
// an absolute path; anything else is refused.
bool IsAcceptableRestorePath(const QString& path);

class THandOverServer : public QObject
{
public:
    // `handle` runs on the main thread for each accepted request.
    using Handler = std::function<void(int code, const QString& text)>;
    explicit THandOverServer(Handler handle);
    [[nodiscard]] bool listen();

private:
    void accept();
    void serve(class QLocalSocket* socket);

    Handler m_handle;
    QLocalServer m_server;
};

// True when this instance may run (`mutex` then holds the lock); false after the request of
// `params` was handed to the first instance.
[[nodiscard]] bool CheckSingleInstance(std::unique_ptr<NamedMutex>& mutex,
                                       const QString& recoverFile, bool isAutoBackup);

} // namespace DataMgr
