// The in-memory reader of encrypted configuration files on arbitrary input: as given (almost
// always failing the check code), and with a correct check code put in front, which takes every
// input through the decryption. What decrypts must encrypt back to the same file.
#include "foundation/f_VundDESCryptFile.h"

#include <cstdint>
#include <cstdlib>

using namespace f_VundDESCryptFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString key = QStringLiteral("KrowTB47SETUPQ");

    QByteArray text;
    const int code = GetDecryptCfgMemToMem(input, key, text);
    if (code != crOk && code != crCheckCodeMismatch)
        std::abort();
    if (code == crOk && EncryptCfgData(text, key) != input)
        std::abort();

    const QByteArray file = MD5DigestToHex(MD5String(input)) + input;
    if (GetDecryptCfgMemToMem(file, key, text) != crOk || text.size() != input.size())
        std::abort();
    if (EncryptCfgData(text, key) != file)
        std::abort();
    return 0;
}
