/*
 * Turns a message-box request into a modal window and its answer. runBox tries three ways in
 * order: the registered dialog for the detail kind, the registered box window, and last a
 * QMessageBox filled by PrepareBox. The registered functions are shared by the whole process, and
 * registration replaces them at run time.
 */
#include "desktop/KVMessageBoxWindow.h"

#include "core/KVLockedHook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QMutex>
#include <QSpacerItem>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

QMutex g_detailDialogsMutex;
KVMessageBox::DetailDialogMaker g_textDetailDialog;
KVMessageBox::DetailDialogMaker g_htmlDetailDialog;
KVLockedHook<KVMessageBox::BoxWindow> g_boxWindow;

// Returns a copy, so the maker runs after the lock is released and may itself call
// setDetailDialogs without a deadlock.
KVMessageBox::DetailDialogMaker detailDialogFor(KVMessageBox::DetailKind kind)
{
    QMutexLocker lock(&g_detailDialogsMutex);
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

// The window's frame shows the title followed by the program's name, next to its own buttons;
// a box as narrow as a short text would cut it. Room for the frame's icon and buttons:
constexpr int kFrameControlsWidth = 140;

// Adds an empty row below the box's content that is as wide as the frame needs. A title 200 pixels
// wide asks for 340; a box whose text is already wider keeps its size.
void keepTitleWhole(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QString shown = box.windowTitle();
    if (!QGuiApplication::applicationDisplayName().isEmpty())
        shown += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    const int width = box.fontMetrics().horizontalAdvance(shown) + kFrameControlsWidth;
    // The spacer has no height and spans all columns, so only the minimum width changes. The grid
    // takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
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
    // button() returns null for a button the box does not have, so an Ok box gets only its Ok
    // caption replaced.
    for (const auto& c : captions)
        if (QAbstractButton* button = box.button(c.button))
            button->setText(QString::fromUtf16(c.caption));
    if (request.detailKind != DetailKind::None)
        box.setDetailedText(request.detail);
    // Comes last because it measures the title set above, and because setDetailedText can rebuild
    // the layout, which would drop the spacer.
    keepTitleWhole(box);
}

// An empty function removes the dialog for its kinds; makeDetailDialog then returns null and
// runBox goes on to the other windows.
void setDetailDialogs(DetailDialogMaker text, DetailDialogMaker html)
{
    QMutexLocker lock(&g_detailDialogsMutex);
    g_textDetailDialog = std::move(text);
    g_htmlDetailDialog = std::move(html);
}

QDialog* makeDetailDialog(const Request& request)
{
    const DetailDialogMaker maker = detailDialogFor(request.detailKind);
    QDialog* dialog = maker ? maker(request) : nullptr;
    // The request's caption replaces any title the maker gave the dialog. A maker may also return
    // null, which counts as having no dialog.
    if (dialog)
        dialog->setWindowTitle(captionOf(request));
    return dialog;
}

void frontWhenUnseen(QWidget& box)
{
    bool othersShow = false;
    bool otherStaysOnTop = false;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window == &box || !window->isVisible())
            continue;
        othersShow = true;
        otherStaysOnTop = otherStaysOnTop || window->windowFlags() & Qt::WindowStaysOnTopHint;
    }
    // With only ordinary windows showing, the box needs no help. With none, or with one that stays
    // on top, it goes on.
    if (othersShow && !otherStaysOnTop)
        return;
    // Call this before the box is shown, because changing window flags hides a visible widget.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The box becomes visible only in the exec() that follows, so raising it waits for the first
    // turn of the event loop. As the timer's context object, the box cancels the call if it is
    // destroyed first.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
}

void setBoxWindow(BoxWindow window)
{
    g_boxWindow.Set(std::move(window));
}

Result runBox(const Request& request)
{
    // The pointer deletes the dialog after its modal run. The answer is Ok however the dialog was
    // closed.
    if (const std::unique_ptr<QDialog> dialog(makeDetailDialog(request)); dialog) {
        frontWhenUnseen(*dialog);
        (void)dialog->exec();
        return Ok;
    }
    if (const BoxWindow window = g_boxWindow.Get())
        return window(request);
    QMessageBox box;
    PrepareBox(box, request);
    frontWhenUnseen(box);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Ok;
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Cancel;
    }
}

} // namespace KVMessageBox
