// The base of module pages that the portal's main window embeds as tabs: a tool bar, the
// portal's skin, the help key and the message hand-shake with the main window (close, skin
// change, tab activation, tab record, closing notice). Creating, showing modally and freeing
// run on the main thread.
#pragma once

#include "platform/WinTypes.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_ModuleContext.h"

#include <QString>
#include <QWidget>

#include <atomic>

class QFrame;
class QToolBar;

// The main window's record of a page's tab, handed over with message 1335 (LParam = its
// address). The page clears `state` when it is destroyed; the main window owns the record.
struct TModuleTabState
{
    std::atomic<quint8> state{0};
};

class Tfrm_Custom : public QWidget, public TModuleContext
{
    Q_OBJECT
public:
    // The smallest size of a button on the tool bar.
    static constexpr int ToolButtonWidth = 85;
    static constexpr int ToolButtonHeight = 30;

    // Construct only on the main thread; from any thread use Create.
    explicit Tfrm_Custom(QWidget* parent = nullptr);
    ~Tfrm_Custom() override;

    template <class Form = Tfrm_Custom, class... Args> static Form* Create(Args... args)
    {
        return CreateFormOnMainThread<Form>(args...);
    }
    static void Free(QWidget* form);
    // Shows the page as a modal window on the main thread until it closes; its modal result
    // (2, cancel, when it was closed without one), -1 when a worker asks without main window.
    int ShowModal();
    void SetModalResult(int result) { m_modalResult = result; }

    virtual void ApplySkin();
    // Called when the main window activates this page's tab; nothing here.
    virtual void TabActivated() {}
    // This page in the window table, for the main window's messages.
    HWND Handle() const { return m_handle; }
    TModuleTabState* TabRecord() const { return m_tabRecord; }

    QFrame* Shape1 = nullptr;
    QToolBar* ModuleToolbar = nullptr;

    // The function the page was opened for (the module context is taken at creation).
    QString pageFuncCode;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND m_handle = 0;
    TModuleTabState* m_tabRecord = nullptr;
    int m_modalResult = 0;
};
