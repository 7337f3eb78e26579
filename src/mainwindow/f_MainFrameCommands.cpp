#include "mainwindow/f_MainFrameCommands.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "uikit/f_CustomForm.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

TMainFrameCommands::TMainFrameCommands(QObject* frame)
{
    m_handle = KVWin::registerWindow(
        frame, QLatin1String(KVRuntime::MainFrameClassName), QString(),
        [this](UINT message, WPARAM wParam, LPARAM lParam) {
            return Dispatch(message, wParam, lParam);
        },
        KVRuntime::PortalWindowPolicy());
    KVRuntime::SetMainFrameHandle(m_handle);

    (void)OnMessage(MainFrameCmd::RunInMainThread, [](WPARAM procedure, LPARAM data) {
        return ExecuteMainThreadRequest(procedure, data);
    });
    // A second start asks the window to come to the front.
    (void)OnMessage(MainFrameCmd::BringAppToFront, [frame](WPARAM, LPARAM) {
        ForceForegroundWindow(qobject_cast<QWidget*>(frame));
        return LRESULT(0);
    });
    (void)OnCopyData(MainFrameCmd::CloseAllModalForms, [](const QString&) {
        CloseAllModalForms();
        return LRESULT(0);
    });
}

TMainFrameCommands::~TMainFrameCommands()
{
    if (KVRuntime::GetMainFrameHandle() == m_handle)
        KVRuntime::SetMainFrameHandle(0);
    KVWin::unregisterWindow(m_handle);
}

void CloseAllModalForms()
{
    QList<QPointer<QWidget>> forms;
    for (QWidget* form : QApplication::topLevelWidgets())
        forms.append(form);
    for (const QPointer<QWidget>& form : forms) {
        if (!form || !form->isModal() || !form->isVisible())
            continue;
        KVRuntime::WriteDebugLog(QStringLiteral("Screen.Forms[i].className:") +
                                 QString::fromLatin1(form->metaObject()->className()));
        form->hide();
        QCoreApplication::processEvents();
        if (!form)
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(form))
            dialog->done(2);
        else if (auto* page = qobject_cast<Tfrm_Custom*>(form))
            page->SetModalResult(2);
        QCoreApplication::processEvents();
    }
}
