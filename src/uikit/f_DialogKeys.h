// The keyboard's way through a dialog that draws a title bar of its own: the dialog opens with
// the focus on its first field and Enter presses its default button, the one that completes what
// the dialog is for. The title bar's buttons (close, maximise), made before the body, stand
// before it in the Tab chain: from the first field Tab reaches them last, and typing and Enter
// never start on them.
#pragma once

#include <functional>

class QAbstractButton;
class QDialog;
class QLineEdit;
class QWidget;

namespace DialogKeys {

// A field a person fills or chooses in (an edit, a list, a check box), as opposed to a command
// (a push or tool button, a link, a tab bar, a picture button).
bool IsField(const QWidget* control);

// The button completes what its dialog is for (确定, 确认, 选择, 登录, 保存, 完成, 提交), by its
// caption: it may be the default. One that adds, deletes, cancels or opens another task never is.
// A dialog whose completing button says more (立即开通) makes it its default itself.
bool CompletesDialog(const QAbstractButton* button);

// Called as the dialog is about to show. Unless a push button of the dialog is its default, the
// first push button of `buttons` that completes the dialog (enabled or not yet) becomes it;
// without one, no button is: Enter in a field then does nothing, and a focused button takes
// Enter only as Install says.
// Unless the dialog has put the focus on a control of `body` or `buttons` itself, the focus
// starts on the first field of `body`, else on the default button, else on the first control
// of `buttons` or of `body`. `buttons` may be null.
void PrepareShow(QDialog* dialog, QWidget* body, QWidget* buttons);

// Enter in `field` runs `action` and goes no further: in a query field it runs the query, never
// the dialog's default button.
void RunOnEnter(QLineEdit* field, std::function<void()> action);

// For a page without a dialog's default button: Enter in a field of `area` that the field does
// not take itself presses `command`, the page's own 保存 or 确定.
void EnterPresses(QWidget* area, QAbstractButton* command);

// Installs, once per program, the rule that Enter presses the focused button as Space does, where
// the toolkit leaves Enter to the window: tool buttons (a tool bar's 保存, 新增) and push buttons
// that may not be a dialog's default (a window's 最小化). Check boxes and radio buttons are
// fields; the dialog's default button answers Enter there.
void Install();

// For a page that fills itself after it shows: unless a control of `area` holds the focus of
// its window, the focus goes to the first field of `area`, else to its first control.
void KeepFocusIn(QWidget* area);

} // namespace DialogKeys
