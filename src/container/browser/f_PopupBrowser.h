// The modal pop-up browser, and the process-wide control that opens an address as a tab page in
// a host of the main window, in the pop-up or in the user's default web browser.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

class QWebEngineView;
class TBrowserManager;

// Window size from the parameters "width" and "height"; 939 × 581 for a value that is missing,
// not a number or below 1.
QSize PopupBrowserSize(const QString& params);

class Tfrm_PopupBrowser : public QDialog
{
    Q_OBJECT
public:
    Tfrm_PopupBrowser(const QString& url, const QString& caption, const QString& params,
                      QWidget* parent = nullptr);

    QWebEngineView* Browser() const { return m_browser; }
    bool ScriptRun() const { return m_scriptRun; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void navigate();
    void documentComplete(bool ok);

    QWebEngineView* m_browser;
    QTimer m_timer;
    QString m_caption;
    QString m_url;
    QString m_params;
    bool m_scriptRun = false;
};

// Shows the pop-up modally; true when it closed with the OK result.
[[nodiscard]] bool ShowPopupBrowser(const QString& url, const QString& caption,
                                    const QString& params);

enum TBrowseOpenMode { BrowseInHostTabs = 10, BrowseInPopup = 20, BrowseInDefaultBrowser = 30 };

class TBrowseControl
{
public:
    void OpenUrl(const QString& url, int mode, const QString& caption, const QString& params);
    // Only http and https addresses go to the desktop opener; false otherwise or when it did
    // not start.
    [[nodiscard]] bool OpenInDefaultBrowser(const QString& url);
    void HideHost();
    void CloseAllPages();

    QWidget* Host() const { return m_host; }
    void SetHost(QWidget* host) { m_host = host; }
    TBrowserManager* Manager() const { return m_manager; }

private:
    QPointer<QWidget> m_host;
    QPointer<TBrowserManager> m_manager; // belongs to the host
};

// The process-wide control; a host given replaces the stored one.
TBrowseControl& GetBrowseControl(QWidget* host = nullptr);
