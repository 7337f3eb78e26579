// Parameter strings and call buffers on arbitrary text: both families of parameter readers and
// writers, and the buffer text an export hands back. A value written must read back the same,
// and reading a buffer never passes its capacity.
#include "FuzzSupport.h"
#include "core/CallBuffer.h"
#include "core/f_GlobalDefine.h"

#include <vector>

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The raw bytes as an export leaves them in a buffer that may lack its terminating zero.
    const std::vector<char> buffer(data, data + size);
    const QString fromBuffer = ReadBufferText(buffer.data(), buffer.size());
    require(fromBuffer.toUtf8().size() <= qsizetype(size) * 3);

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first line names a parameter, the rest is the string it is looked up in.
    const QString name = text.section(u'\n', 0, 0).left(40);
    const QString params = text.section(u'\n', 1);

    (void)GetFuncParamsValue(params, name);
    (void)DelFuncParamsValue(params, name);
    (void)ReadParamValue(params, name);
    for (int i = 0, n = std::min(GetParamItemCount(params), 64); i < n; ++i)
        (void)GetParamItemName(params, i);
    QStringList parts;
    SplitStrToList(params, parts, QStringLiteral(";"));
    (void)PosTextEx(name, params);
    (void)ConvertToFuncCode(params);

    // The escapes have no escape of their own: a value that holds one literally reads back
    // with the character it stands for. Every other value reads back as it was written.
    const bool plainValue =
        !params.contains(QStringLiteral("&eq%")) && !params.contains(QStringLiteral("&lim%"));
    if (plainValue) {
        require(DecodeFuncParamValue(EncodeFuncParamValue(params)) == params);
        const QString key = QStringLiteral("FuzzKey");
        require(GetFuncParamsValue(SetFuncParamsValue(params, key, QStringLiteral("1")), key) ==
                    QStringLiteral("1") ||
                GetFuncParamsValue(params, key) != QString());
        // The second family trims the text, and so the ends of a value written last.
        if (!params.isEmpty() && params.trimmed() == params)
            require(ReadParamValue(WriteParamValue(QString(), key, params), key) == params);
    }

    // A reply written into a call buffer reads back whole, or cut to the buffer when too long.
    CallBuffer call(64);
    require(bool(call));
    const QString reply = params.left(200).remove(QChar(0));
    if (WriteBufferText(call.data(), call.size(), reply))
        require(call.read() == reply);
    else
        require(call.read().toUtf8().size() < qsizetype(call.size()) &&
                reply.startsWith(call.read()));
    return 0;
}
