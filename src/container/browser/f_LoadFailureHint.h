// The suite's own hint over a web view whose page could not be had (no connection, a refused
// certificate, a server that does not answer), in place of the web engine's English error page:
// white, "网络不通，请确认网络正常后查看。" and "刷新", which loads the page again. It hides as
// soon as the next page starts to load.
#pragma once

#include <QWidget>

class QWebEngineView;

class TLoadFailureHint : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* HintText = "网络不通，请确认网络正常后查看。";

    // Lays the hint over the view (owned by it) and turns the engine's error page off.
    static TLoadFailureHint* Attach(QWebEngineView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TLoadFailureHint(QWebEngineView* view);

    QWebEngineView* m_view;
};
