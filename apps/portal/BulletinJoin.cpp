/*
 * Fills a table of callbacks and hands it over, so its receiver can import, show, reskin and
 * realign the bulletin form without naming the form's type.
 */
#include "BulletinJoin.h"

#include "container/browser/f_Bulletin.h"
#include "mainwindow/f_BulletinSeam.h"
#include "mainwindow/f_MainFrame.h"
#include "startup/f_AppCompentMgr.h"

void InstallPortalBulletins()
{
    TBulletinWindow window;
    window.import = [](QString& error) {
        return GetAppCompentMgr()->ImportBulletinMeaage(GetBulletinForm(), error);
    };
    window.show = [](QWidget* mainWindow, bool onlyNew, QString& error) {
        Tfrm_bulletin* form = GetBulletinForm();
        // A window of another type makes the cast null and then serves as its own client area.
        auto* frame = dynamic_cast<Tfrm_MainFrame*>(mainWindow);
        form->SetMainWindow(mainWindow, frame ? frame->pnl_Client() : mainWindow);
        form->SetWindowState(BulletinFloating);
        if (!GetAppCompentMgr()->PopupBulletin(form, error, onlyNew))
            return false;
        form->show();
        form->raise();
        return true;
    };
    // With no form yet, a skin change has nothing to repaint and is ignored.
    window.reapplySkin = [] {
        if (BulletinFormExists())
            GetBulletinForm()->ApplySkin();
    };
    window.adjustPosition = [] {
        if (BulletinFormExists() && GetBulletinForm()->BulletinState() == BulletinCovering)
            GetBulletinForm()->AlignToAppEdge();
    };
    InstallBulletinWindow(std::move(window));
}
