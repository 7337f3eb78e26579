// The suite's own hint over a web view whose page could not be had (no connection, a refused
// certificate, a server that does not answer), in place of the web engine's English error page:
// white, "网络不通，请确认网络正常后查看。" (or, for a server whose certificate was refused, a
// sentence that says so) and "刷新", which loads the page again. It hides as soon as the next page
// starts to load. It lies over the view as the view's sibling: a web view lets assistive tools
// see only its page, and the hint and its button must be found there too.
#pragma once

#include <QWidget>

class QLabel;
class QWebEngineView;

class TLoadFailureHint : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* HintText = "网络不通，请确认网络正常后查看。";
    static constexpr const char* UntrustedCertificateText = "服务器的证书不受信任，页面未能打开。";

    // Lays the hint over the view (owned by the view's parent, else by the view) and turns the
    // engine's error page off.
    static TLoadFailureHint* Attach(QWebEngineView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TLoadFailureHint(QWebEngineView* view);
    // Over the view, where it is; shown while the failure stands and the view shows.
    void Place();

    QWebEngineView* m_view;
    QLabel* m_text;
    bool m_failed = false;
};
