// The windows of the message-box service: the standard box with the suite's captions, and the
// dialogs of boxes with a detail.
#pragma once

#include "desktop/KVDesktopExport.h"
#include "platform/KVMessageBox.h"

#include <functional>

class QDialog;
class QMessageBox;
class QWidget;

namespace KVMessageBox {

// Makes the box that show() runs: caption (by icon when none is given), text, icon and the
// suite's Chinese button captions ("确定(&O)", "取消", "是(&Y)", "否(&N)").
KVDESK_API void PrepareBox(QMessageBox& box, const Request& request);

// The dialogs of boxes with a detail: one for plain text, one for the HTML kinds, registered
// by the program that brings them (the portal, at its start). A maker returns the dialog with
// the box's text as its message and the detail set; show() runs it modally and answers Ok. A box
// whose kind has no dialog shows its detail as the plain detailed text of a standard box.
using DetailDialogMaker = std::function<QDialog*(const Request&)>;
KVDESK_API void setDetailDialogs(DetailDialogMaker text, DetailDialogMaker html);
// The registered dialog of the request's detail kind, made for the request (the caller owns
// it); nullptr when none is registered.
KVDESK_API QDialog* makeDetailDialog(const Request& request);

// The window that shows a box without a detail, run modally on the window thread; the suite's
// skinned box registers itself here. Without one the toolkit's box is shown.
using BoxWindow = std::function<Result(const Request&)>;
KVDESK_API void setBoxWindow(BoxWindow window);

// Brings a box to the front and gives it the focus when no other window of the program shows
// (a start that failed early), or when one that stays on top of the others shows (the start-up
// splash, which would cover it): otherwise the program could wait unseen for its answer.
KVDESK_API void frontWhenUnseen(QWidget& box);

// Runs the request's box modally on the calling thread, which must be the window thread.
KVDESK_API Result runBox(const Request& request);

} // namespace KVMessageBox
