// The bytes another program of the user writes to a window's socket: the receiver cuts them
// into frames (never one that announces more than the bound), and a frame that decodes as a
// request carries a payload that may travel and encodes back to the same frame. The first byte
// chooses how the bytes arrive: in chunks of 1 to 256 bytes.
#include "FuzzSupport.h"
#include "platform/WindowWire.h"

using FuzzSupport::require;
using namespace KVWin::Wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype chunk = qsizetype(data[0]) + 1;
    const QByteArray stream = FuzzSupport::bytes(data + 1, size - 1);
    QByteArray buffer;
    QByteArray body;
    bool broken = false;
    for (qsizetype at = 0; at < stream.size() && !broken; at += chunk) {
        buffer.append(stream.mid(at, chunk));
        while (takeFrame(buffer, body, broken)) {
            require(body.size() <= qsizetype(MaxFrame));
            Request request;
            if (decodeRequest(body, request)) {
                require(request.payload.size() < MaxRemotePayload);
                Request again;
                require(decodeRequest(encodeRequest(request).mid(4), again) && again == request);
            }
            Status status = Status::Done;
            qint64 result = 0;
            if (decodeReply(body, status, result))
                require(encodeReply(status, result).mid(4) == body.left(9));
        }
        require(broken || buffer.size() < 4 || buffer.size() < 4 + qsizetype(MaxFrame) + chunk);
    }
    return 0;
}
