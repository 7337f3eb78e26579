#include "uikit/f_DialogKeys.h"

#include "uikit/f_VundImageButton.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace DialogKeys {

namespace {

// The control takes the Tab key once its dialog shows.
bool TakesTab(const QWidget* control, const QWidget* dialog)
{
    return (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !control->focusProxy() &&
           control->isEnabled() && control->isVisibleTo(dialog);
}

// The first control of `area` in the dialog's Tab chain that `wanted` accepts.
template <class Wanted>
QWidget* FirstInChain(const QWidget* dialog, const QWidget* area, Wanted wanted)
{
    if (!area)
        return nullptr;
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && TakesTab(w, dialog) && wanted(w))
            return w;
    return nullptr;
}

bool HasDefaultButton(const QDialog* dialog)
{
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    return std::any_of(buttons.cbegin(), buttons.cend(),
                       [](const QPushButton* button) { return button->isDefault(); });
}

// The focus the dialog gave a control itself, where a person sees it.
bool FocusPlaced(const QDialog* dialog, const QWidget* body, const QWidget* buttons)
{
    const QWidget* focus = dialog->focusWidget();
    return focus && focus != dialog && TakesTab(focus, dialog) &&
           (body->isAncestorOf(focus) || (buttons && buttons->isAncestorOf(focus)));
}

} // namespace

bool IsField(const QWidget* control)
{
    // Check boxes and radio buttons are options a person fills in; other buttons are commands.
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return true;
    // A scroll area only moves what it holds; the fields are inside it.
    return !qobject_cast<const QAbstractButton*>(control) &&
           !qobject_cast<const QLabel*>(control) && !qobject_cast<const QTabBar*>(control) &&
           !qobject_cast<const QScrollArea*>(control) &&
           !qobject_cast<const TPNGControlBase*>(control);
}

void PrepareShow(QDialog* dialog, QWidget* body, QWidget* buttons)
{
    const auto pushButton = [](const QWidget* w) { return qobject_cast<const QPushButton*>(w); };
    if (buttons && !HasDefaultButton(dialog))
        if (auto* first = static_cast<QPushButton*>(FirstInChain(dialog, buttons, pushButton)))
            first->setDefault(true);
    if (FocusPlaced(dialog, body, buttons))
        return;
    // A field first; without one, what Enter presses, before a link or button of the body.
    const auto defaultButton = [&](const QWidget* w) {
        return pushButton(w) && pushButton(w)->isDefault();
    };
    const auto anyControl = [](const QWidget*) { return true; };
    QWidget* start = FirstInChain(dialog, body, IsField);
    if (!start)
        start = FirstInChain(dialog, buttons, defaultButton);
    if (!start)
        start = FirstInChain(dialog, buttons, anyControl);
    if (!start)
        start = FirstInChain(dialog, body, anyControl);
    if (start)
        start->setFocus(Qt::OtherFocusReason);
}

} // namespace DialogKeys
