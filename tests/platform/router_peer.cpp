// A second process for the message-router tests. Commands (one per run):
//   find <class> <title>                 prints the handle found ("0" for none)
//   send <handle> <message> <w> <l>      prints "<delivered> <result>"
//   post <handle> <message>              prints "<delivered>"
//   copy <handle> <command> <text>       prints "<delivered> <result>" of a WM_COPYDATA
//   copymany <handle> <command> <text> <count>
//                                        sends that WM_COPYDATA count times, prints how many
//                                        were delivered
//   alive <handle>                       prints 1 or 0
//   serve <class> <title>                registers a window, prints its handle, answers
//                                        WM_COPYDATA with the payload's length, ends on WM_CLOSE
//   echo <class>                         registers a window, prints its handle; a WM_COPYDATA
//                                        3030 naming a window (decimal) is first sent back there
//                                        (3030, "echo") and answered with 1000 + that answer
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

HWND handleArg(const QString& text)
{
    return HWND(text.toULongLong());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString command = args[0];
    if (command == u"find" && args.size() == 3) {
        print(QString::number(KVWin::findWindow(args[1], args[2])));
        return 0;
    }
    if (command == u"send" && args.size() == 5) {
        LRESULT result = 0;
        const bool delivered =
            KVWin::sendMessageTimeout(handleArg(args[1]), args[2].toUInt(), args[3].toULongLong(),
                                      args[4].toLongLong(), 10000, &result);
        print(QStringLiteral("%1 %2").arg(int(delivered)).arg(result));
        return 0;
    }
    if (command == u"post" && args.size() == 3) {
        print(QString::number(int(KVWin::postMessage(handleArg(args[1]), args[2].toUInt(), 0, 0))));
        return 0;
    }
    if (command == u"copy" && args.size() == 4) {
        QByteArray text = args[3].toUtf8();
        text.append('\0');
        COPYDATASTRUCT data{quintptr(args[2].toULongLong()), quint32(text.size()), text.data()};
        LRESULT result = 0;
        const bool delivered =
            KVWin::sendMessageTimeout(handleArg(args[1]), KVMsg::WM_COPYDATA, 0,
                                      reinterpret_cast<LPARAM>(&data), 10000, &result);
        print(QStringLiteral("%1 %2").arg(int(delivered)).arg(result));
        return 0;
    }
    if (command == u"copymany" && args.size() == 5) {
        QByteArray text = args[3].toUtf8();
        text.append('\0');
        COPYDATASTRUCT data{quintptr(args[2].toULongLong()), quint32(text.size()), text.data()};
        int delivered = 0;
        for (int i = args[4].toInt(); i > 0; --i) {
            LRESULT result = 0;
            if (KVWin::sendMessageTimeout(handleArg(args[1]), KVMsg::WM_COPYDATA, 0,
                                          reinterpret_cast<LPARAM>(&data), 10000, &result))
                ++delivered;
        }
        print(QString::number(delivered));
        return 0;
    }
    if (command == u"alive" && args.size() == 2) {
        print(QString::number(int(KVWin::isWindow(handleArg(args[1])))));
        return 0;
    }
    // What the served windows take from the test process.
    const KVWin::CrossProcessPolicy policy{{KVMsg::WM_CLOSE, KVMsg::SkinChanged}, {77, 3030}};
    if (command == u"serve" && args.size() == 3) {
        QObject owner;
        const HWND window = KVWin::registerWindow(
            &owner, args[1], args[2],
            [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
                if (message == KVMsg::WM_COPYDATA)
                    return reinterpret_cast<const COPYDATASTRUCT*>(lParam)->cbData;
                if (message == KVMsg::WM_CLOSE)
                    app.quit();
                return 0;
            },
            policy);
        print(QString::number(window));
        return app.exec();
    }
    if (command == u"echo" && args.size() == 2) {
        QObject owner;
        const HWND window = KVWin::registerWindow(
            &owner, args[1], QString(),
            [&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
                if (message == KVMsg::WM_CLOSE)
                    app.quit();
                if (message != KVMsg::WM_COPYDATA)
                    return 0;
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                const HWND asker = handleArg(QString::fromLatin1(
                    static_cast<const char*>(data->lpData),
                    int(qstrnlen(static_cast<const char*>(data->lpData), data->cbData))));
                QByteArray text("echo");
                text.append('\0');
                COPYDATASTRUCT back{3030, quint32(text.size()), text.data()};
                LRESULT answer = 0;
                if (!KVWin::sendMessageTimeout(asker, KVMsg::WM_COPYDATA, 0,
                                               reinterpret_cast<LPARAM>(&back), 10000, &answer))
                    return -1;
                return 1000 + answer;
            },
            policy);
        print(QString::number(window));
        return app.exec();
    }
    return 2;
}
