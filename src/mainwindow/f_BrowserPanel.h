// The main window's browser panel `pnlBroswer`: hidden until a page is placed in it (a control
// made in it, or the panel shown by the page's browser); then it lies over the window's body,
// in front of it, with the body's bounds whenever the body moves or resizes.
#pragma once

#include <QPointer>
#include <QWidget>

class TBrowserPanel final : public QWidget
{
public:
    // A sibling of `body`, under the same parent.
    explicit TBrowserPanel(QWidget* body);

    // Shows the panel over the body, in front of it.
    void ShowOverBody();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeBodyBounds();

    QPointer<QWidget> m_body;
};
