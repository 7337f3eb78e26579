// The Base64 decoder on arbitrary text, with and without the filter. Whatever decodes with
// code 0 must encode to a text that decodes to the same bytes.
#include "foundation/uTBase64.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool filter : {true, false}) {
        TBase64 coder;
        coder.filter = filter;
        QByteArray decoded;
        const int code = coder.Decode(text, decoded);
        if (code < 0 || code > 5 || decoded.size() > qsizetype(size))
            std::abort();
        if (code != 0)
            continue;
        QString encoded;
        QByteArray again;
        if (coder.Encode(decoded, encoded) != 0 || coder.Decode(encoded, again) != 0 ||
            again != decoded)
            std::abort();
    }
    return 0;
}
