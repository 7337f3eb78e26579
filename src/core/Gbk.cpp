#include "core/Gbk.h"

#include <QMutex>

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// A converter of one direction; iconv_t is not safe to share, so callers hold its lock.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; on an unconvertible input unit, writes `replacement` and skips
    // `skipOnError` input bytes.
    QByteArray run(const QByteArray& in, const QByteArray& replacement, int skipOnError)
    {
        QByteArray out;
        if (m_cd == reinterpret_cast<iconv_t>(-1) || in.isEmpty())
            return out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> chunk(4096);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        while (srcLeft > 0) {
            char* dst = chunk.data();
            size_t dstLeft = chunk.size();
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk.data(), static_cast<qsizetype>(chunk.size() - dstLeft));
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end).
            out.append(replacement);
            size_t skip = std::min(srcLeft, static_cast<size_t>(skipOnError));
            src += skip;
            srcLeft -= skip;
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// Converts under the direction's lock. The converters live as long as the process: objects
// destroyed while it ends (other units' static state) may still convert names, after every
// thread-local object is gone.
QByteArray convertShared(Converter& converter, QMutex& lock, const QByteArray& in,
                         const QByteArray& replacement, int skipOnError)
{
    QMutexLocker locker(&lock);
    return converter.run(in, replacement, skipOnError);
}

QByteArray toGbk(const QByteArray& utf16, const QByteArray& replacement, int skipOnError)
{
    static auto* converter = new Converter("GBK", "UTF-16LE");
    static auto* lock = new QMutex;
    return convertShared(*converter, *lock, utf16, replacement, skipOnError);
}

QByteArray fromGbk(const QByteArray& gbk, const QByteArray& replacement, int skipOnError)
{
    static auto* converter = new Converter("UTF-16LE", "GBK");
    static auto* lock = new QMutex;
    return convertShared(*converter, *lock, gbk, replacement, skipOnError);
}

} // namespace

namespace Gbk {

QByteArray encode(const QString& text)
{
    QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return toGbk(utf16, QByteArray("?"), 2);
}

QString decode(const QByteArray& bytes)
{
    static const char kReplacement[] = "\xFD\xFF";
    const QByteArray replacement = QByteArray::fromRawData(kReplacement, 2);
    QByteArray utf16 = fromGbk(bytes, replacement, 1);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

int boundaryAtOrBefore(const QByteArray& gbk, int maxBytes)
{
    int pos = 0;
    while (pos < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[pos]);
        const int width = (lead >= 0x81 && lead <= 0xFE && pos + 1 < gbk.size()) ? 2 : 1;
        if (pos + width > maxBytes)
            break;
        pos += width;
    }
    return pos;
}

QByteArray encodeCut(const QString& text, int maxBytes)
{
    QByteArray bytes = encode(text);
    if (bytes.size() > maxBytes)
        bytes.truncate(boundaryAtOrBefore(bytes, maxBytes));
    return bytes;
}

} // namespace Gbk

namespace Utf8 {

int boundaryAtOrBefore(const QByteArray& utf8, int maxBytes)
{
    if (utf8.size() <= maxBytes)
        return static_cast<int>(utf8.size());
    int pos = std::max(maxBytes, 0);
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (pos > 0 && (static_cast<unsigned char>(utf8[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

} // namespace Utf8
