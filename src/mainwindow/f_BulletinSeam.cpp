/*
 * Holds one process-wide set of bulletin callbacks and calls through it. Whatever is installed
 * last is used, and an empty callback turns its operation into a quiet no-op. A command either
 * shows the bulletins directly or imports them first and shows them on success.
 */
#include "mainwindow/f_BulletinSeam.h"

#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"

#include <exception>

namespace {

TBulletinWindow& installedBulletinWindow()
{
    static TBulletinWindow window;
    return window;
}

} // namespace

void InstallBulletinWindow(TBulletinWindow window)
{
    installedBulletinWindow() = std::move(window);
}

const TBulletinWindow& BulletinWindow()
{
    return installedBulletinWindow();
}

bool ImportBulletins(QString& error)
{
    const TBulletinWindow& window = BulletinWindow();
    // The error text stays untouched here, so HandleBulletinCommand, which logs only a non-empty
    // error, says nothing when no window is installed.
    if (!window.import)
        return false;
    try {
        return window.import(error);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
}

void PopupNewBulletins(QWidget* mainWindow)
{
    const TBulletinWindow& window = BulletinWindow();
    if (!window.show)
        return;
    // Any value but "1", a missing one included, shows all bulletins.
    const bool onlyNew =
        KVRuntime::GetUserConfigParam(QStringLiteral("RunParameter"),
                                      QStringLiteral("AffichePopupNewRec")) == u"1";
    QString error;
    if (!window.show(mainWindow, onlyNew, error))
        KVRuntime::WriteDebugLog(QStringLiteral("PopupNewBulletins: ") + error);
}

void HandleBulletinCommand(QWidget* mainWindow, const QString& text)
{
    if (text == u"callback") {
        PopupNewBulletins(mainWindow);
        return;
    }
    QString error;
    if (ImportBulletins(error))
        PopupNewBulletins(mainWindow);
    else if (!error.isEmpty())
        KVRuntime::WriteDebugLog(QStringLiteral("ImportBulletins: ") + error);
}
