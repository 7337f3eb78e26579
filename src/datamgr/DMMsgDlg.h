// The message box of the windowless backup and restore: its kinds and answers. Where a display
// exists the box is a window of its own (datamgr/DMMsgDlgForm.h); elsewhere the suite's
// message-box service answers it.
#pragma once

#include <QString>

namespace DataMgr {

// Kinds of the box: the three single-button kinds and the questions.
enum MsgDlgKind : quint8 {
    MsgInfo = 0,
    MsgError = 1,
    MsgWarn = 2,
    MsgOkCancel = 3,
    MsgYesNoCancel = 4,
    MsgYesNo = 5,
    MsgYesNoAlso = 6,
};

// The title of the box of a kind: "提示信息", "错误信息", "警告信息" or "确认信息".
QString MsgDlgTitle(quint8 kind);

// Shows the box and answers: the left button 1 (10 with the reminder checked), the centre
// button 2, the right button 3 (30 with the reminder checked); 1 for any button of the kinds
// 0 to 2; 3 when it was closed by Esc or its close button. The splash fades out before the box
// shows. Callable from any thread. Where
// nobody sees windows, or a test answers boxes, the suite's message-box service answers.
int ShowMsgDlg(quint8 kind, const QString& message, const QString& details = QString(),
               const QString& remindText = QString(), bool remindChecked = false);

} // namespace DataMgr
