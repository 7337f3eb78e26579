// Holds back a person's input from a window while the program works in it, as the desktop does
// for a disabled window: clicks, keys, shortcuts and the wheel do not reach it, while its
// controls stay enabled, so that a page shown meanwhile keeps the control its show gave the keys.
// Disabling the widgets instead would take the keys from every control of the window and lose
// that choice.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class TInputHold final : public QObject
{
public:
    explicit TInputHold(QWidget* window);
    ~TInputHold() override;

    // Held: the window takes no input until released again.
    void SetHeld(bool held);
    bool IsHeld() const { return m_held; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inWindow(const QObject* receiver) const;

    QPointer<QWidget> m_window;
    bool m_held = false;
};
