// The guided tour's diagnostics in debug mode: a tool window with the tour's log and the
// control finder, which shows the paths of the control under the mouse ready to paste into a
// guide step. Outside debug mode nothing of this exists and log lines are dropped.
#pragma once

#include "mainwindow/f_GuideTargets.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QShortcut;
class TGlobalHotKey;

// What the tool window's buttons and keys do for the tour that prepared it last.
struct TGuideToolActions
{
    std::function<void()> reload;
    std::function<void()> deleteHistory;
    std::function<void()> find;
};

class TGuideToolWindow : public QWidget
{
public:
    // The process's tool window, null until a tour in debug mode created it.
    static TGuideToolWindow* Instance();
    // Creates the window (owned by `owner`) when missing, registers the finder key (the first of
    // the list that no other program holds) and binds the buttons to the caller's actions.
    static TGuideToolWindow* Prepare(QWidget* owner, TGuideToolActions actions);
    ~TGuideToolWindow() override;

    void AppendLog(const QString& line);
    void ShowPaths(const TNavControlPaths& paths);
    QString LogText() const;
    QString RowText(int row) const; // 0 name path, 1 class path, 2 FindPath
    // Copies the FindPath row to the clipboard.
    void CopyFindPath();
    void ClearLog();
    // The finder key that was registered.
    QString HotKey() const { return m_hotKey; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit TGuideToolWindow(QWidget* owner);
    void registerHotKey();

    QLineEdit* m_rows[3] = {};
    QPlainTextEdit* m_log = nullptr;
    // On X11 the key of the whole desktop, else a key of the portal's windows.
    std::unique_ptr<TGlobalHotKey> m_globalKey;
    QShortcut* m_shortcut = nullptr;
    QString m_hotKey;
    TGuideToolActions m_actions;
};

// Appends a line to the tool window in debug mode (creating it on the first line); else nothing.
void GuideDebugLog(QWidget* owner, const QString& line);
// The finder's text ready to paste as attributes of a step.
QString NavFindPathText(const TNavControlPaths& paths);
