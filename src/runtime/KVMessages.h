// The message table (texts by message id, "%s" filled in order) and the message boxes that
// show them. The base table is AppComs/Main/KVMessages.ini, section "Messages"; sub-applications
// add their own lists with InitMsgList.
#pragma once

#include "platform/KVExport.h"
#include "platform/KVMessageBox.h"

#include <QString>
#include <QStringList>

namespace KVRuntime {

// Parameters of GetMsg travel as one text, separated by character 1.
constexpr QChar MsgParamSeparator = QChar(1);

// Loads a message list for a sub-application code; false with an error text when the file
// cannot be read.
KVRT_API bool InitMsgList(const QString& subAppCode, const QString& file, QString& error);
KVRT_API QString GetMsg(const QString& messageId, const QString& params = QString());
// Looks in the sub-application's list first, then in the base table.
KVRT_API QString GetMsgA(const QString& messageId, const QString& subAppCode, const QString& params,
                         const QString& extra = QString());
KVRT_API QString FormatMsgText(const QString& templateText, const QStringList& values);

// Windows-style flags of InforMsgA: buttons in the low nibble, icon in the next one.
enum MsgFlags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
// Shows the message and returns the button pressed.
KVRT_API KVMessageBox::Result InforMsgA(const QString& messageId, const QString& subAppCode,
                                        const QString& params, unsigned flags);

KVRT_API void InfoMsgBox(const QString& text, const QString& caption = QString());
KVRT_API void ErrorMsgBox(const QString& text, const QString& caption = QString());
KVRT_API void WarningMsgBox(const QString& text, const QString& caption = QString());
// True when the user answers yes.
KVRT_API bool ConfirmMsgBoxA(const QString& text, const QString& caption = QString());

} // namespace KVRuntime
