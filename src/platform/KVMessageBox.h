// The one message-box service: shows a modal box, or asks a test answerer instead.
#pragma once

#include "platform/KVExport.h"

#include <QString>
#include <functional>

class QDialog;
class QMessageBox;

namespace KVMessageBox {

enum class Icon { Information, Warning, Error, Question };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
// Modal results, numbered as the suite's callers expect them.
enum Result : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// What a box shows in the detail area under its message: plain text, or HTML given as text,
// as a local file, as an address, or as a "solution" list in JSON.
enum class DetailKind { None, Text, HtmlText, HtmlFile, Url, Solution };

struct Request
{
    QString text;
    QString caption;
    Icon icon = Icon::Information;
    Buttons buttons = Buttons::Ok;
    // The text is shown as it is, markup included, unless the caller asks for rich text: box
    // texts may carry what a server or a file said.
    bool richText = false;
    QString detail{};
    DetailKind detailKind = DetailKind::None;
};

using Answerer = std::function<Result(const Request&)>;

// Shows the box on the main thread (blocking the calling thread until it is answered).
// Without a widget application, or on a platform nobody sees (offscreen, minimal), the box is
// not shown and never waited for: the "negative" answer is returned (Ok for Ok, Cancel or No
// otherwise). Every box, shown, answered or not, is also written to stderr as one UTF-8 line
// "caption: text" (line breaks of the text become spaces).
KVRT_API Result show(const Request& request);
KVRT_API Result information(const QString& text, const QString& caption = QString());
KVRT_API Result error(const QString& text, const QString& caption = QString());
KVRT_API Result warning(const QString& text, const QString& caption = QString());
KVRT_API bool confirm(const QString& text, const QString& caption = QString());

// Makes the box that show() runs: caption (by icon when none is given), text, icon and the
// suite's Chinese button captions ("确定(&O)", "取消", "是(&Y)", "否(&N)").
KVRT_API void PrepareBox(QMessageBox& box, const Request& request);

// Whether a box gets an answer from someone: an answerer is installed, or a widget
// application shows it on a visible platform.
KVRT_API bool canAsk();

// The dialogs of boxes with a detail: one for plain text, one for the HTML kinds, registered
// by the program that brings them (the portal, at its start). A maker returns the dialog with
// the box's text as its message and the detail set; show() runs it modally and answers Ok. A box
// whose kind has no dialog shows its detail as the plain detailed text of a standard box.
using DetailDialogMaker = std::function<QDialog*(const Request&)>;
KVRT_API void setDetailDialogs(DetailDialogMaker text, DetailDialogMaker html);
// The registered dialog of the request's detail kind, made for the request (the caller owns
// it); nullptr when none is registered.
KVRT_API QDialog* makeDetailDialog(const Request& request);

// Installs an answerer that replaces every box (tests); an empty one restores the boxes.
KVRT_API void setAnswerer(Answerer answerer);

} // namespace KVMessageBox
