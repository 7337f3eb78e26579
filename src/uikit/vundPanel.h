// A panel that scrolls its children with two scroll bars that show only when the children do not
// fit. Children go on Content(); with AutoScroll the bars' ranges follow the children's extent.
#pragma once

#include "uikit/vundControls.h"

#include <QScrollArea>

namespace vundPanel {

using vundControls::TVundScrollBar;

class TVundScrollPanel : public QScrollArea
{
public:
    explicit TVundScrollPanel(QWidget* parent = nullptr);
    ~TVundScrollPanel() override;

    // The widget the panel's children belong on.
    QWidget* Content() const { return widget(); }
    TVundScrollBar* HorzScrollBar() const { return m_horz.get(); }
    TVundScrollBar* VertScrollBar() const { return m_vert.get(); }
    void SetHorzScrollBar(const TVundScrollBar& value) { m_horz->Assign(value); }
    void SetVertScrollBar(const TVundScrollBar& value) { m_vert->Assign(value); }
    bool AutoScroll() const { return m_autoScroll; }
    // Off: both ranges become 0 and the bars go.
    void SetAutoScroll(bool value);

    void RefreshScrollBars();
    void RecomputeRanges();
    // Scrolls so that the control (a descendant) is in view, with the bars' margins around it.
    void ScrollChildIntoView(QWidget* control);
    // Mirrors the children for a right-to-left layout: each child's left becomes W − its width
    // − its left, W being the view's width or, while the horizontal bar shows a wider range,
    // the range (the bar then starts again from its right-to-left end).
    void FlipChildren();

protected:
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The content is placed by the bars' positions in either direction; the horizontal bar
    // keeps its left-to-right sense so its thumb shows which part is in view.
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void fitContent();

    std::unique_ptr<TVundScrollBar> m_horz;
    std::unique_ptr<TVundScrollBar> m_vert;
    bool m_autoScroll = true;
    bool m_updatingScrollBars = false;
    bool m_refreshPending = false;
};

} // namespace vundPanel
