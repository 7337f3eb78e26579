// The keyboard's way through a dialog that draws a title bar of its own: the dialog opens with
// the focus on its first field and Enter presses its default button. The title bar's buttons
// (close, maximise), made before the body, stand before it in the Tab chain: from the first
// field Tab reaches them last, and typing and Enter never start on them.
#pragma once

class QDialog;
class QWidget;

namespace DialogKeys {

// A field a person fills or chooses in (an edit, a list, a check box), as opposed to a command
// (a push or tool button, a link, a tab bar, a picture button).
bool IsField(const QWidget* control);

// Called as the dialog is about to show. Unless a push button of the dialog is its default, the
// first push button of `buttons` becomes it. Unless the dialog has put the focus on a control
// of `body` or `buttons` itself, the focus starts on the first field of `body`, else on the
// default button, else on the first control of `buttons` or of `body`. `buttons` may be null.
void PrepareShow(QDialog* dialog, QWidget* body, QWidget* buttons);

// For a page that fills itself after it shows: unless a control of `area` holds the focus of
// its window, the focus goes to the first field of `area`, else to its first control.
void KeepFocusIn(QWidget* area);

} // namespace DialogKeys
