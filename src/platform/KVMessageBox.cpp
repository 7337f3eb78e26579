/*
 * Puts a message or question to the user and returns the button chosen. The shorthand calls build
 * a request for show(), which echoes it to stderr and then takes the result from the installed
 * answerer, else from the window services, else from a fixed default for the button set. The
 * answerer is shared by the whole process and is read and replaced under one mutex.
 */
#include "platform/KVMessageBox.h"

#include "platform/KVWindowServices.h"

#include <QMutex>
#include <QRegularExpression>

#include <cstdio>

namespace {

QMutex g_messageBoxMutex;
KVMessageBox::Answerer g_answerer;
QString defaultCaption(KVMessageBox::Icon icon)
{
    switch (icon) {
    case KVMessageBox::Icon::Error:
        return QStringLiteral("错误");
    case KVMessageBox::Icon::Warning:
        return QStringLiteral("警告");
    case KVMessageBox::Icon::Question:
        return QStringLiteral("确认");
    case KVMessageBox::Icon::Information:
        break;
    }
    return QStringLiteral("提示");
}

// Every box, shown or answered, also goes to stderr as one UTF-8 line, so that a run nobody
// watches (a virtual display, a script) still tells what the program said.
void echoToStderr(const KVMessageBox::Request& request)
{
    // A whole run of breaks becomes one space, in the caption too: "a\r\n\r\nb" is written as "a
    // b".
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString line = KVMessageBox::captionOf(request) + QLatin1String(": ") + request.text;
    line.replace(lineBreaks, QStringLiteral(" "));
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

namespace KVMessageBox {

// YesNoCancel gives No here, not Cancel; only OkCancel gives Cancel.
Result unanswered(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok:
        return Ok;
    case Buttons::OkCancel:
        return Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        break;
    }
    return No;
}

QString captionOf(const Request& request)
{
    return request.caption.isEmpty() ? defaultCaption(request.icon) : request.caption;
}

Result show(const Request& request)
{
    echoToStderr(request);
    // The answerer is copied under the lock and called after its release: QMutex is not recursive,
    // so an answerer that itself calls show() or setAnswerer() would otherwise deadlock.
    Answerer answerer;
    {
        QMutexLocker lock(&g_messageBoxMutex);
        answerer = g_answerer;
    }
    if (answerer)
        return answerer(request);

    KVRuntime::IKVWindowServices& windows = KVRuntime::WindowServices();
    return windows.CanShowBoxes() ? windows.ShowBox(request) : unanswered(request.buttons);
}

Result information(const QString& text, const QString& caption)
{
    return show({text, caption, Icon::Information, Buttons::Ok});
}

Result error(const QString& text, const QString& caption)
{
    return show({text, caption, Icon::Error, Buttons::Ok});
}

Result warning(const QString& text, const QString& caption)
{
    return show({text, caption, Icon::Warning, Buttons::Ok});
}

bool confirm(const QString& text, const QString& caption)
{
    // Where nobody can be asked, unanswered() gives No, so this returns false.
    return show({text, caption, Icon::Question, Buttons::YesNo}) == Yes;
}

bool canAsk()
{
    {
        QMutexLocker lock(&g_messageBoxMutex);
        if (g_answerer)
            return true;
    }
    return KVRuntime::WindowServices().CanShowBoxes();
}

// An empty answerer hands the boxes back to the window services.
void setAnswerer(Answerer answerer)
{
    QMutexLocker lock(&g_messageBoxMutex);
    g_answerer = std::move(answerer);
}

} // namespace KVMessageBox
