// What a message box asks and how it is answered: the request the message-box service takes
// (platform/KVMessageBox.h) and hands the window services that show it
// (platform/KVWindowServices.h).
#pragma once

#include <QString>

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

} // namespace KVMessageBox
