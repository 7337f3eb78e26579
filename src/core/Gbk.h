// GBK text on disk and on the wire; QString in memory.
#pragma once

#include <QByteArray>
#include <QString>

// Defined once per process, in the runtime library (each converter is opened once).
#define KV_GBK_API __attribute__((visibility("default")))

namespace Gbk {

// Characters GBK cannot hold become '?'.
KV_GBK_API QByteArray encode(const QString& text);
// Invalid byte sequences become U+FFFD.
KV_GBK_API QString decode(const QByteArray& bytes);
// The GBK form of text, cut to at most maxBytes without splitting a character.
KV_GBK_API QByteArray encodeCut(const QString& text, int maxBytes);
// Length of the longest prefix of GBK bytes not longer than maxBytes that ends on a character
// boundary.
KV_GBK_API int boundaryAtOrBefore(const QByteArray& gbk, int maxBytes);

} // namespace Gbk

namespace Utf8 {
// Length of the longest prefix of UTF-8 bytes not longer than maxBytes that ends on a character
// boundary.
KV_GBK_API int boundaryAtOrBefore(const QByteArray& utf8, int maxBytes);
} // namespace Utf8
