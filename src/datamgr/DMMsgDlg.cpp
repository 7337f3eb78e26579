#include "datamgr/DMMsgDlg.h"

#include "datamgr/DMLog.h"
#include "datamgr/DMRunWindows.h"
#include "datamgr/DMSplash.h"
#include "platform/KVMessageBox.h"

namespace DataMgr {
namespace {

// The answer of the suite's message-box service in the box's codes.
int answerWithoutWindow(quint8 kind, const QString& message, const QString& details,
                        bool remindChecked)
{
    KVMessageBox::Request request{message, MsgDlgTitle(kind)};
    switch (kind) {
    case MsgError:
        request.icon = KVMessageBox::Icon::Error;
        break;
    case MsgWarn:
        request.icon = KVMessageBox::Icon::Warning;
        break;
    case MsgOkCancel:
        request.icon = KVMessageBox::Icon::Question;
        request.buttons = KVMessageBox::Buttons::OkCancel;
        break;
    case MsgYesNoCancel:
        request.icon = KVMessageBox::Icon::Question;
        request.buttons = KVMessageBox::Buttons::YesNoCancel;
        break;
    case MsgYesNo:
    case MsgYesNoAlso:
        request.icon = KVMessageBox::Icon::Question;
        request.buttons = KVMessageBox::Buttons::YesNo;
        break;
    default:
        break;
    }
    if (!details.trimmed().isEmpty()) {
        request.detail = details;
        request.detailKind = KVMessageBox::DetailKind::Text;
    }
    const KVMessageBox::Result answer = KVMessageBox::show(request);
    if (kind < MsgOkCancel || kind > MsgYesNoAlso)
        return 1;
    const int left = remindChecked ? 10 : 1;
    const int right = remindChecked ? 30 : 3;
    switch (answer) {
    case KVMessageBox::Ok:
    case KVMessageBox::Yes:
        return left;
    case KVMessageBox::No:
        return kind == MsgYesNoCancel ? 2 : right;
    case KVMessageBox::Cancel:
        break;
    }
    return 3;
}

} // namespace

QString MsgDlgTitle(quint8 kind)
{
    switch (kind) {
    case MsgOkCancel:
    case MsgYesNoCancel:
    case MsgYesNo:
    case MsgYesNoAlso:
        return QStringLiteral("确认信息");
    case MsgError:
        return QStringLiteral("错误信息");
    case MsgWarn:
        return QStringLiteral("警告信息");
    default:
        return QStringLiteral("提示信息");
    }
}

int ShowMsgDlg(quint8 kind, const QString& message, const QString& details,
               const QString& remindText, bool remindChecked)
{
    const bool withRemind = !remindText.trimmed().isEmpty();
    IDMRunWindows& windows = RunWindows();
    if (!windows.Visible())
        return answerWithoutWindow(kind, message, details, withRemind && remindChecked);
    // What the box says also goes to stderr, as every box of the suite does.
    WriteStderr(MsgDlgTitle(kind) + QStringLiteral(": ") + QString(message).replace(u'\n', u' '));
    // The splash stands where the box opens, in the middle of the screen: it fades out first,
    // and a later status shows it again.
    CloseSplash();
    return windows.ShowBox(kind, message, details, remindText, remindChecked);
}

} // namespace DataMgr
