// Stand-in for the outside taxpayer-id change tool: it changes nothing. Each start appends its
// working folder and then its arguments, one per line, and an empty line to KVNsrsbhChange.log
// beside itself, and ends with the number in KVNsrsbhChange.exitcode beside itself (0 without).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

int main(int argc, char* argv[])
{
    ::umask(077); // what the program writes is the user's alone
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + u'/';
    QFile log(folder + QStringLiteral("KVNsrsbhChange.log"));
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return 1;
    const QStringList lines = QStringList{QDir::currentPath()} + app.arguments().mid(1);
    log.write((lines.join(u'\n') + QStringLiteral("\n\n")).toUtf8());
    QFile code(folder + QStringLiteral("KVNsrsbhChange.exitcode"));
    if (!code.open(QIODevice::ReadOnly))
        return 0;
    return code.readAll().trimmed().toInt();
}
