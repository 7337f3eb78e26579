/*
 * Turns window-message requests and replies into length-prefixed frames and back. The encoders
 * build a body and pass it through framed; on the receiving side takeFrame cuts one body from the
 * collected bytes, and decodeRequest or decodeReply then checks it. Both decoders fill their
 * outputs before judging them, so a caller must look at the result first.
 */
#include "platform/WindowWire.h"

#include <QDataStream>
#include <QIODevice>

namespace KVWin::Wire {
namespace {

constexpr quint32 Magic = 0x4B56574D; // "KVWM"

QByteArray framed(const QByteArray& body)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint32(body.size());
    frame.append(body);
    return frame;
}

} // namespace

QByteArray encodeRequest(const Request& r)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // The order and widths must match the reads in decodeRequest, for the stream carries no field
    // names.
    out << Magic << quint8(r.kind) << r.target << r.message << r.wParam << r.lParam << r.copyCommand
        << r.payload;
    return framed(body);
}

bool decodeRequest(const QByteArray& body, Request& r, bool* tooLarge)
{
    QDataStream in(body);
    quint32 magic = 0;
    quint8 kind = 0;
    in >> magic >> kind >> r.target >> r.message >> r.wParam >> r.lParam >> r.copyCommand >>
        r.payload;
    r.kind = static_cast<Kind>(kind);
    const bool whole =
        in.status() == QDataStream::Ok && magic == Magic && kind <= quint8(Kind::Post);
    const bool large = r.payload.size() >= MaxRemotePayload;
    if (tooLarge)
        *tooLarge = whole && large;
    return whole && !large;
}

QByteArray encodeReply(Status status, qint64 result)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out << quint8(status) << result;
    return framed(body);
}

bool decodeReply(const QByteArray& body, Status& status, qint64& result)
{
    QDataStream in(body);
    quint8 code = 0;
    in >> code >> result;
    status = static_cast<Status>(code);
    return in.status() == QDataStream::Ok && code <= quint8(Status::TooLarge);
}

bool takeFrame(QByteArray& buffer, QByteArray& body, bool& broken)
{
    if (buffer.size() < 4)
        return false;
    QDataStream in(buffer.left(4));
    quint32 length = 0;
    in >> length;
    if (length > MaxFrame) {
        broken = true;
        return false;
    }
    // A length of 10 needs 14 bytes in the buffer; with fewer it stays untouched, and the call can
    // be repeated once more has arrived.
    if (buffer.size() < 4 + qsizetype(length))
        return false;
    body = buffer.mid(4, length);
    buffer.remove(0, 4 + length);
    return true;
}

} // namespace KVWin::Wire
