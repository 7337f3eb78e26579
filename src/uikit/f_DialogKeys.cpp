#include "uikit/f_DialogKeys.h"

#include "uikit/f_VundImageButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <mutex>

namespace DialogKeys {

namespace {

// The control stands in the Tab chain once its dialog shows, enabled or waiting to be.
bool InTabChain(const QWidget* control, const QWidget* dialog)
{
    return (control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !control->focusProxy() &&
           control->isVisibleTo(dialog);
}

// The control takes the Tab key once its dialog shows.
bool TakesTab(const QWidget* control, const QWidget* dialog)
{
    return InTabChain(control, dialog) && control->isEnabled();
}

// The first control of `area` in the dialog's Tab chain that `wanted` accepts; one not yet
// enabled only when `disabledToo`.
template <class Wanted>
QWidget* FirstInChain(const QWidget* dialog, const QWidget* area, Wanted wanted,
                      bool disabledToo = false)
{
    if (!area)
        return nullptr;
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain())
        if (area->isAncestorOf(w) && (disabledToo ? InTabChain(w, dialog) : TakesTab(w, dialog)) &&
            wanted(w))
            return w;
    return nullptr;
}

bool HasDefaultButton(const QDialog* dialog)
{
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    return std::any_of(buttons.cbegin(), buttons.cend(),
                       [](const QPushButton* button) { return button->isDefault(); });
}

bool IsEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

// Keeps a dialog without a button that completes it from getting a default: the toolkit would
// make the first push button after the focus one, which may add or delete.
void KeepWithoutDefault(QDialog* dialog)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->window() == dialog)
            button->setAutoDefault(false);
}

// Enter on the focused button presses it where the toolkit leaves Enter to the window.
class EnterPressesButton final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsEnter(event))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled() || IsField(button) ||
            static_cast<const QKeyEvent*>(event)->isAutoRepeat())
            return false;
        // A push button that may be its dialog's default answers Enter itself.
        const auto* push = qobject_cast<const QPushButton*>(button);
        if (push && (push->autoDefault() || push->isDefault()) &&
            qobject_cast<const QDialog*>(push->window()))
            return false;
        button->click(); // last: its handler may close the window and free the button
        return true;
    }
};

// Runs its action on Enter in the control it watches (or in a field inside it that leaves Enter
// to its parents), and keeps the key from the window.
class EnterRuns final : public QObject
{
public:
    EnterRuns(QWidget* control, std::function<void()> action)
        : QObject(control), m_action(std::move(action))
    {
        control->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!IsEnter(event))
            return false;
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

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

bool CompletesDialog(const QAbstractButton* button)
{
    // The caption without its accelerator ("确定(&O)") and the blanks that space it out.
    static const QRegularExpression decoration(QStringLiteral("\\(&.\\)|&|\\s"));
    static const QStringList completing{QStringLiteral("确定"), QStringLiteral("确认"),
                                        QStringLiteral("选择"), QStringLiteral("选择切换"),
                                        QStringLiteral("登录"), QStringLiteral("保存"),
                                        QStringLiteral("完成"), QStringLiteral("提交")};
    return button && completing.contains(button->text().remove(decoration));
}

void PrepareShow(QDialog* dialog, QWidget* body, QWidget* buttons)
{
    const auto pushButton = [](const QWidget* w) { return qobject_cast<const QPushButton*>(w); };
    const auto completing = [&](const QWidget* w) {
        return pushButton(w) && CompletesDialog(pushButton(w));
    };
    if (!HasDefaultButton(dialog)) {
        // A 确定 that waits for what it needs is the default all the same.
        if (auto* first =
                static_cast<QPushButton*>(FirstInChain(dialog, buttons, completing, true)))
            first->setDefault(true);
        else
            KeepWithoutDefault(dialog);
    }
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

void RunOnEnter(QLineEdit* field, std::function<void()> action)
{
    new EnterRuns(field, std::move(action));
}

void EnterPresses(QWidget* area, QAbstractButton* command)
{
    new EnterRuns(area, [command] {
        if (command->isEnabled() && command->isVisible())
            command->click();
    });
}

void Install()
{
    static std::once_flag installed;
    std::call_once(installed, [] { qApp->installEventFilter(new EnterPressesButton); });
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
