// The browser program as the suite starts it: "ZIVuredov <CEF|IE> <url> [extra arguments]".
// This stand-in shows no page: it appends one line per start to ZIVuredov.log beside itself,
// the arguments separated by tabs, and ends with 0 (2 when the mode or URL is missing).
#include <QCoreApplication>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QFile log(QCoreApplication::applicationDirPath() + QStringLiteral("/ZIVuredov.log"));
    if (log.open(QIODevice::Append | QIODevice::Text))
        log.write((args.join(u'\t') + u'\n').toUtf8());
    if (args.size() < 2 || (args[0] != u"CEF" && args[0] != u"IE"))
        return 2;
    return 0;
}
