// The window of a page of the installation (the help, the usage agreement): the suite's framed
// window, centred over the window the person works in, in which the suite's browser program
// shows the page. The window shows at once and says that the page is on its way, as the
// browser program takes a few seconds to start; closing the window ends the program. The keys
// start in the page area and go on to the page once it shows.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include <QUrl>

class QLabel;

class THelpPageWindow : public Tfrm_CustomDlgNew
{
public:
    THelpPageWindow(QWidget* owner, const QString& title);

    // Shows the page in the open window of that title, else in a new one over `owner`
    // (nullptr: the middle of the screen).
    static void ShowPage(QWidget* owner, const QString& title, const QUrl& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(const QUrl& page);
    void openPending();
    void passKeysToPage();

    QLabel* m_waitingText = nullptr;
    QWidget* m_pageHost = nullptr;
    QUrl m_pending;
    bool m_drawn = false;
};
