// Reading a 1 MiB encrypted configuration file: from memory, and from disk to a plain file.
#include "foundation/DesUtil.h"
#include "foundation/f_VundDESCryptFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kKey = QStringLiteral("KrowTB47SETUPQ");
constexpr qsizetype kFileSize = 1 << 20;

QByteArray plainConfiguration()
{
    QByteArray text;
    // The fixed seed gives both benchmarks the same text on every run, so their timings stay
    // comparable.
    QRandomGenerator random(1);
    // The last line may overshoot the limit, so the cut below always has enough bytes and may fall
    // inside a line.
    while (text.size() < kFileSize)
        text += "Key" + QByteArray::number(random.generate()) + "=Value\r\n";
    // 1048576 - 35 = 1048541 bytes, which is 5 more than a multiple of 8.
    text.truncate(kFileSize - 32 - 3); // the whole file 1 MiB, with a short plain tail
    return text;
}

void DecryptCfgInMemory(benchmark::State& state)
{
    // Encrypted once, ahead of the loop, so only decryption is timed.
    const QByteArray file = f_VundDESCryptFile::EncryptCfgData(plainConfiguration(), kKey);
    for (auto _ : state) {
        // A new array each pass, so no pass reuses the buffer of the one before.
        QByteArray text;
        const int code = f_VundDESCryptFile::GetDecryptCfgMemToMem(file, kKey, text);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(DecryptCfgInMemory)->Unit(benchmark::kMillisecond);

void DecryptCfgFileToFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.ini");
    const QString encrypted = dir.filePath("config.cfg");
    QFile file(plain);
    if (!file.open(QIODevice::WriteOnly) || file.write(plainConfiguration()) < 0) {
        // SkipWithError does not leave the function, hence the return.
        state.SkipWithError("cannot write the plain file");
        return;
    }
    // Closing writes out what QFile still buffers, before the file is read by its path.
    file.close();
    if (DesUtil::GetEncryptCfg(plain, encrypted, kKey) != 0) {
        state.SkipWithError("cannot write the encrypted file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DesUtil::GetDecryptCfg(encrypted, dir.filePath("out.ini"), kKey));
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(DecryptCfgFileToFile)->Unit(benchmark::kMillisecond);

} // namespace
