// A module page that can take the whole main window: small maximise, restore and close buttons
// at the right end of its tool bar.
#pragma once

#include "uikit/f_CustomForm.h"

class QToolButton;

class Tfrm_CustomEx : public Tfrm_Custom
{
    Q_OBJECT
public:
    enum ZoomState : quint8 { Normal = 1, Maximised = 2 };

    explicit Tfrm_CustomEx(QWidget* parent = nullptr);

    void ApplySkin() override;
    // 1 shows the maximise button, 2 the restore button; any other value is only stored.
    void SetZoomState(quint8 state);
    quint8 ZoomStateValue() const { return m_zoomState; }

    QWidget* pnlToolResize = nullptr;
    QToolButton* spToolPageForm = nullptr;
    QToolButton* spToolPageMax = nullptr;
    QToolButton* spToolPageClose = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceResizePanel();

    quint8 m_zoomState = Normal;
};
