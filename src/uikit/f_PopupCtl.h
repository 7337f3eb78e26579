// Drops any widget down under another widget of the same window, the way a combo box drops
// its list, and waits in a nested event loop until the drop-down is accepted or dismissed. The
// dropped control holds the keys meanwhile: Enter there accepts, Escape dismisses, and so does a
// press anywhere outside it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class IPopupControl
{
public:
    using TNotify = std::function<void(QWidget* control)>;
    virtual ~IPopupControl() = default;

    virtual bool IsPoppedUp() const = 0;
    virtual QWidget* GetPopupOwner() const = 0;
    virtual QWidget* GetControl() const = 0;
    virtual void SetControl(QWidget* control) = 0;
    virtual void SetOnBeforePopup(TNotify notify) = 0;
    virtual void SetOnAfterPopup(TNotify notify) = 0;
    // Alignment 0: left edges aligned, 1: right edges aligned, otherwise centred under owner.
    // Returns when the drop-down ends: true when it was accepted (ClosePopup); false at once
    // when one is already open or no control is set.
    virtual bool Popup(QWidget* owner, int alignment) = 0;
    virtual void ClosePopup() = 0;
    virtual void CancelPopup() = 0;
};

std::shared_ptr<IPopupControl> NewPopupControl();
std::shared_ptr<IPopupControl> CreatePopupControl(QWidget* control);

// Where the drop-down goes, in the form's client coordinates, and its size: under the owner
// (above it when the screen ends), kept on the screen and inside the form with 10 pixels to
// spare, shortened to end at the form's bottom.
QRect PopupGeometry(const QRect& ownerOnScreen, const QSize& content, const QSize& screen,
                    const QRect& formOnScreen, int alignment);
