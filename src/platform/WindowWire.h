// The wire format of window messages between processes: every request and every reply is one
// frame, a 32-bit length followed by a body of at most MaxFrame bytes (QDataStream order). A
// request carries its kind, target window, message, parameters, copy-data command and payload;
// a reply its status and result.
#pragma once

#include "platform/KVExport.h"

#include <QByteArray>

namespace KVWin::Wire {

// Copy data of this size or more never travels: the sender refuses it, the receiver too.
inline constexpr qsizetype MaxRemotePayload = 300 * 1024;
// A request is its fixed fields and less than that payload: a frame that announces more is
// refused on receipt before its body is read.
inline constexpr quint32 MaxFrame = MaxRemotePayload + 64;

enum class Kind : quint8 { Send = 0, Post = 1 };
// TooLarge: the request was whole but its payload may not travel; the sender reports -1.
enum class Status : quint8 { Done = 0, Refused = 1, NoWindow = 2, TooLarge = 3 };

struct Request
{
    Kind kind = Kind::Send;
    quint64 target = 0;
    quint32 message = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
    quint64 copyCommand = 0;
    QByteArray payload;

    bool operator==(const Request&) const = default;
};

KVRT_API QByteArray encodeRequest(const Request& request);
// False for a body that is no whole request of a known kind with a payload that may travel;
// with `tooLarge` set when it is a whole request whose payload is too large to travel.
[[nodiscard]] KVRT_API bool decodeRequest(const QByteArray& body, Request& request,
                                          bool* tooLarge = nullptr);
KVRT_API QByteArray encodeReply(Status status, qint64 result);
[[nodiscard]] KVRT_API bool decodeReply(const QByteArray& body, Status& status, qint64& result);
// Takes one complete frame off the front of buffer into body; false while it is incomplete, and
// with broken set when it announces more than MaxFrame bytes (the connection is to be dropped).
[[nodiscard]] KVRT_API bool takeFrame(QByteArray& buffer, QByteArray& body, bool& broken);

} // namespace KVWin::Wire
