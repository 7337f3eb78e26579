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

// The focus of the window is on a control of `area`, where a person sees it.
bool FocusIn(const QWidget* window, const QWidget* area)
{
    const QWidget* focus = window->focusWidget();
    return area && focus && focus != window && TakesTab(focus, window) && area->isAncestorOf(focus);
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
    // The focus the dialog gave a control itself stays.
    if (FocusIn(dialog, body) || FocusIn(dialog, buttons))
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

void KeepFocusIn(QWidget* area)
{
    const QWidget* window = area->window();
    if (FocusIn(window, area))
        return;
    QWidget* start = FirstInChain(window, area, IsField);
    if (!start)
        start = FirstInChain(window, area, [](const QWidget*) { return true; });
    if (start)
        start->setFocus(Qt::OtherFocusReason);
}

} // namespace DialogKeys
