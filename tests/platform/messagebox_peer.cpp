// A second process for the message-box tests. It shows boxes and prints their answers on one
// line of stdout; the boxes themselves go wherever the message-box service sends them.
//   answered   an answerer says Yes (Ok to a plain box): a question with its own caption and a
//   two-line text,
//              then an information box without caption
//   unseen     no answerer on a platform nobody sees: an error box without caption
#include "platform/KVMessageBox.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1)
        return 2;
    QStringList answers;
    if (args[0] == u"answered") {
        KVMessageBox::setAnswerer([](const KVMessageBox::Request& request) {
            return request.buttons == KVMessageBox::Buttons::Ok ? KVMessageBox::Ok
                                                                : KVMessageBox::Yes;
        });
        answers << QString::number(KVMessageBox::show(
            {QStringLiteral("删除公司？\r\n数据不可恢复。"), QStringLiteral("确认删除"),
             KVMessageBox::Icon::Question, KVMessageBox::Buttons::YesNo}));
        answers << QString::number(KVMessageBox::information(QStringLiteral("已保存")));
    } else if (args[0] == u"unseen") {
        answers << QString::number(KVMessageBox::error(QStringLiteral("无法打开数据库")));
    } else {
        return 2;
    }
    std::printf("%s\n", answers.join(u' ').toUtf8().constData());
    return 0;
}
