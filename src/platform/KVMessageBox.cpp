#include "platform/KVMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutex>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QMutex g_messageBoxMutex;
KVMessageBox::Answerer g_answerer;
KVMessageBox::DetailDialogMaker g_textDetailDialog;
KVMessageBox::DetailDialogMaker g_htmlDetailDialog;

KVMessageBox::DetailDialogMaker detailDialogFor(KVMessageBox::DetailKind kind)
{
    QMutexLocker lock(&g_messageBoxMutex);
    switch (kind) {
    case KVMessageBox::DetailKind::None:
        return {};
    case KVMessageBox::DetailKind::Text:
        return g_textDetailDialog;
    case KVMessageBox::DetailKind::HtmlText:
    case KVMessageBox::DetailKind::HtmlFile:
    case KVMessageBox::DetailKind::Url:
    case KVMessageBox::DetailKind::Solution:
        break;
    }
    return g_htmlDetailDialog;
}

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

QString captionOf(const KVMessageBox::Request& request)
{
    return request.caption.isEmpty() ? defaultCaption(request.icon) : request.caption;
}

// Every box, shown or answered, also goes to stderr as one UTF-8 line, so that a run nobody
// watches (a virtual display, a script) still tells what the program said.
void echoToStderr(const KVMessageBox::Request& request)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString line = captionOf(request) + QLatin1String(": ") + request.text;
    line.replace(lineBreaks, QStringLiteral(" "));
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

KVMessageBox::Result unansweredResult(KVMessageBox::Buttons buttons)
{
    switch (buttons) {
    case KVMessageBox::Buttons::Ok:
        return KVMessageBox::Ok;
    case KVMessageBox::Buttons::OkCancel:
        return KVMessageBox::Cancel;
    case KVMessageBox::Buttons::YesNo:
    case KVMessageBox::Buttons::YesNoCancel:
        break;
    }
    return KVMessageBox::No;
}

// Platforms that draw into memory only: a box there waits for an answer nobody can give.
bool platformIsVisible()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && !platform.startsWith(QLatin1String("minimal"));
}

// The window's frame shows the title followed by the program's name, next to its own buttons;
// a box as narrow as a short text would cut it. Room for the frame's icon and buttons:
constexpr int kFrameControlsWidth = 140;

void keepTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QString shown = box.windowTitle();
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        shown += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    const int width = box.fontMetrics().horizontalAdvance(shown) + kFrameControlsWidth;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// A box of a program that shows no other window (a start that failed early) would open where
// the window manager puts a window nobody clicked for, possibly behind another program's, and
// the program would wait unseen for its answer: it comes to the front and takes the focus.
void frontWhenAlone(QDialog& box)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.begin(), windows.end(), [&box](const QWidget* window) {
            return window != &box && window->isVisible();
        }))
        return;
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
}

KVMessageBox::Result runBox(const KVMessageBox::Request& request)
{
    if (const std::unique_ptr<QDialog> dialog(KVMessageBox::makeDetailDialog(request)); dialog) {
        frontWhenAlone(*dialog);
        (void)dialog->exec();
        return KVMessageBox::Ok;
    }
    QMessageBox box;
    KVMessageBox::PrepareBox(box, request);
    frontWhenAlone(box);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return KVMessageBox::Ok;
    case QMessageBox::Yes:
        return KVMessageBox::Yes;
    case QMessageBox::No:
        return KVMessageBox::No;
    default:
        return KVMessageBox::Cancel;
    }
}

QMessageBox::Icon iconOf(KVMessageBox::Icon icon)
{
    switch (icon) {
    case KVMessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case KVMessageBox::Icon::Error:
        return QMessageBox::Critical;
    case KVMessageBox::Icon::Question:
        return QMessageBox::Question;
    case KVMessageBox::Icon::Information:
        break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButtons buttonsOf(KVMessageBox::Buttons buttons)
{
    switch (buttons) {
    case KVMessageBox::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case KVMessageBox::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case KVMessageBox::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case KVMessageBox::Buttons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

} // namespace

namespace KVMessageBox {

Result show(const Request& request)
{
    echoToStderr(request);
    Answerer answerer;
    {
        QMutexLocker lock(&g_messageBoxMutex);
        answerer = g_answerer;
    }
    if (answerer)
        return answerer(request);

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || !platformIsVisible())
        return unansweredResult(request.buttons);
    if (QThread::currentThread() == app->thread())
        return runBox(request);
    Result result = unansweredResult(request.buttons);
    QMetaObject::invokeMethod(
        app, [&] { result = runBox(request); }, Qt::BlockingQueuedConnection);
    return result;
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
    return show({text, caption, Icon::Question, Buttons::YesNo}) == Yes;
}

void PrepareBox(QMessageBox& box, const Request& request)
{
    box.setWindowTitle(captionOf(request));
    box.setTextFormat(request.richText ? Qt::RichText : Qt::PlainText);
    box.setText(request.text);
    box.setIcon(iconOf(request.icon));
    box.setStandardButtons(buttonsOf(request.buttons));
    // The suite's own captions, whatever language the toolkit's translations would give.
    static const struct
    {
        QMessageBox::StandardButton button;
        const char16_t* caption;
    } captions[] = {{QMessageBox::Ok, u"确定(&O)"},
                    {QMessageBox::Cancel, u"取消"},
                    {QMessageBox::Yes, u"是(&Y)"},
                    {QMessageBox::No, u"否(&N)"}};
    for (const auto& c : captions)
        if (QAbstractButton* button = box.button(c.button))
            button->setText(QString::fromUtf16(c.caption));
    if (request.detailKind != DetailKind::None)
        box.setDetailedText(request.detail);
    keepTitleWhole(box);
}

bool canAsk()
{
    {
        QMutexLocker lock(&g_messageBoxMutex);
        if (g_answerer)
            return true;
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && platformIsVisible();
}

void setDetailDialogs(DetailDialogMaker text, DetailDialogMaker html)
{
    QMutexLocker lock(&g_messageBoxMutex);
    g_textDetailDialog = std::move(text);
    g_htmlDetailDialog = std::move(html);
}

QDialog* makeDetailDialog(const Request& request)
{
    const DetailDialogMaker maker = detailDialogFor(request.detailKind);
    QDialog* dialog = maker ? maker(request) : nullptr;
    if (dialog)
        dialog->setWindowTitle(captionOf(request));
    return dialog;
}

void setAnswerer(Answerer answerer)
{
    QMutexLocker lock(&g_messageBoxMutex);
    g_answerer = std::move(answerer);
}

} // namespace KVMessageBox
