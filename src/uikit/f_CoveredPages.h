// Module pages lie over what they are placed in: the main window's pages over each other in
// its page area, an inner page over the page that opened it. What they cover stays shown, so
// that it comes back as it was left, but only what shows may take the keys: a covered control
// of the host is disabled while it is covered, so that Tab and its shortcuts pass it by, and
// enabled again when it shows. A control that disabled itself before it was covered stays so.
#pragma once

#include <QObject>

class QWidget;

class TCoveredPages final : public QObject
{
public:
    // Watches the host's child widgets, once however often asked; the watcher belongs to the
    // host.
    static void Watch(QWidget* host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TCoveredPages(QWidget* host);
    void Update();

    QWidget* m_host;
};
