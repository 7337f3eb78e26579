// Second process of the ini-file tests: writes <count> keys "<prefix><n>" = "<n>" into one
// section of the file, one locked read-change-write each, then prints "done".
//   ini_peer <path> <section> <prefix> <count>
#include "platform/IniFile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 4)
        return 2;
    const int count = args[3].toInt();
    for (int n = 0; n < count; ++n) {
        if (!IniFile::write(args[0], args[1], args[2] + QString::number(n), QString::number(n)))
            return 1;
    }
    std::printf("done\n");
    return 0;
}
