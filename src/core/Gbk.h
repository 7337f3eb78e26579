// GBK text on disk and on the wire; QString in memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace Gbk {

// Characters GBK cannot hold become '?'.
QByteArray encode(const QString& text);
// Invalid byte sequences become U+FFFD.
QString decode(const QByteArray& bytes);
// The GBK form of text, cut to at most maxBytes without splitting a character.
QByteArray encodeCut(const QString& text, int maxBytes);
// Length of the longest prefix of GBK bytes not longer than maxBytes that ends on a character
// boundary.
int boundaryAtOrBefore(const QByteArray& gbk, int maxBytes);

} // namespace Gbk

namespace Utf8 {
// Length of the longest prefix of UTF-8 bytes not longer than maxBytes that ends on a character
// boundary.
int boundaryAtOrBefore(const QByteArray& utf8, int maxBytes);
} // namespace Utf8
