// The bulletin window as the main window reaches it. The window lives with the embedded
// browser, which only the portal program links: the program installs how to fill, show and
// find it. Without an installation there are no bulletins.
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct TBulletinWindow
{
    // Has the business component import the bulletins into the window; false on failure.
    std::function<bool(QString& error)> import;
    // Readies the window beside `mainWindow`, has the business component fill it (only the new
    // bulletins, or all) and shows it; false on failure.
    std::function<bool(QWidget* mainWindow, bool onlyNew, QString& error)> show;
    // The skin changed: the window, when it exists, applies it (never creates the window).
    std::function<void()> reapplySkin;
    // Lines the window up with the main window again (the main window moved or resized).
    std::function<void()> adjustPosition;
};

void InstallBulletinWindow(TBulletinWindow window);
const TBulletinWindow& BulletinWindow();

// The bulletins imported into the window; false when that failed or there is no window.
[[nodiscard]] bool ImportBulletins(QString& error);
// Shows the bulletins, only the new ones when the user asked for that (user configuration
// RunParameter/AffichePopupNewRec "1").
void PopupNewBulletins(QWidget* mainWindow);
// WM_COPYDATA 1318: "callback" pops the new bulletins up now; any other text imports them
// first and pops them up only when the import succeeded.
void HandleBulletinCommand(QWidget* mainWindow, const QString& text);
