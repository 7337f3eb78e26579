// Writes a plain file encrypted with the configuration-file cipher: the tool behind
// scripts/encrypt-defaults.sh, which lays the encrypted files of the default installation tree.
#include "foundation/CipherSettings.h"
#include "foundation/f_VundDESCryptFile.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: encrypt_default_file <plain file> <encrypted file>\n");
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QByteArray data =
        f_VundDESCryptFile::EncryptCfgData(source.readAll(), CipherSettings::ConfigFileKey());
    if (!f_VundDESCryptFile::SaveStringToFile(args[2], data)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
