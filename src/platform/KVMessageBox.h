// The one message-box service: shows a modal box, or asks a test answerer instead. The boxes
// themselves are windows: the window services (platform/KVWindowServices.h) show them, and the
// window library makes them (desktop/KVMessageBoxWindow.h).
#pragma once

#include "platform/KVExport.h"
#include "platform/KVMessageBoxRequest.h"

#include <QString>
#include <functional>

namespace KVMessageBox {

using Answerer = std::function<Result(const Request&)>;

// Shows the box on the main thread (blocking the calling thread until it is answered).
// Without the window library or a widget application, or on a platform nobody sees (offscreen,
// minimal), the box is not shown and never waited for: the "negative" answer is returned (Ok
// for Ok, Cancel or No otherwise). Every box, shown, answered or not, is also written to stderr as
// one UTF-8 line "caption: text" (line breaks of the text become spaces).
KVRT_API Result show(const Request& request);
KVRT_API Result information(const QString& text, const QString& caption = QString());
KVRT_API Result error(const QString& text, const QString& caption = QString());
KVRT_API Result warning(const QString& text, const QString& caption = QString());
KVRT_API bool confirm(const QString& text, const QString& caption = QString());

// The answer of a box nobody answers: Ok for Ok, Cancel for Ok and Cancel, No otherwise.
KVRT_API Result unanswered(Buttons buttons);
// The caption a box shows: its own, else the one of its icon ("提示", "警告", "错误", "确认").
KVRT_API QString captionOf(const Request& request);

// Whether a box gets an answer from someone: an answerer is installed, or the window services
// show it on a visible platform.
KVRT_API bool canAsk();

// Installs an answerer that replaces every box (tests); an empty one restores the boxes.
KVRT_API void setAnswerer(Answerer answerer);

} // namespace KVMessageBox
