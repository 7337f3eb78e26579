// The binding of the e-tax view exports: the module registered as "01021" for the main-frame
// sub-application is found through the run-time's module loader and its exports are looked up
// by name, once. An export that is missing answers nothing (nullptr, or -1 for InitParams).
#pragma once

#include "mainwindow/f_KVViewExports.h"

#include <QString>

class TKVPolymer
{
public:
    // Binds at once.
    TKVPolymer();
    TKVPolymer(const TKVPolymer&) = delete;
    TKVPolymer& operator=(const TKVPolymer&) = delete;

    // True when the module was loaded; the exports found are kept.
    [[nodiscard]] bool Bind();

    // The export's result, -1 when it is not bound. Callers pass "canLoad3rd=" and their
    // switch for the outside programs.
    [[nodiscard]] int32_t InitParams(const QString& params) const;
    [[nodiscard]] KVIntfPtr<IChildViews> GetChildViews(const QString& file) const;
    [[nodiscard]] KVIntfPtr<INavigatorViewModel> GetNavbarView(const QString& file) const;
    [[nodiscard]] KVIntfPtr<IMenuBarViewModel> GetMenuBarView(const QString& file) const;
    [[nodiscard]] KVIntfPtr<INavigatorViewModel> GetOtherTaxView(const QString& file) const;
    // The menus of one child view, whose channel list the child views of folder gave.
    [[nodiscard]] KVIntfPtr<IMenusViewModel> GetMenusView(const QString& folder,
                                                          const QString& viewID) const;
    // An empty path hands the export no file name.
    [[nodiscard]] KVIntfPtr<ISysProcess> GetSysProcess(const QString& file) const;

private:
    KVViewExports::TIniteFiscorParams m_initeFiscorParams = nullptr;
    KVViewExports::TGeteFiscorChildViews m_childViews = nullptr;
    KVViewExports::TGetNavigatorView m_navbarView = nullptr;
    KVViewExports::TGeteFiscorMenuBarView m_menuBarView = nullptr;
    KVViewExports::TGeteFiscorMenusView m_menusView = nullptr;
    KVViewExports::TGetSysProcess m_sysProcess = nullptr;
    KVViewExports::TGetNavigatorView m_otherTaxView = nullptr;
};

// The one binding of the process, made on first use.
TKVPolymer& GetPolymer();
