// Stand-in for an outside program the portal starts (the emergency tool, the CA registration):
// it does none of the real work; it appends one line per start to <its name>.log beside itself,
// holding its working folder and its arguments separated by tabs, and ends with 0.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

int main(int argc, char* argv[])
{
    ::umask(077); // what the program writes is the user's alone
    QCoreApplication app(argc, argv);
    const QStringList line = QStringList{QDir::currentPath()} + app.arguments().mid(1);
    QFile log(QCoreApplication::applicationDirPath() + u'/' +
              QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
              QStringLiteral(".log"));
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return 1;
    log.write((line.join(u'\t') + u'\n').toUtf8());
    return 0;
}
