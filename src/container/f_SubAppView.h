// One view of a sub-application inside the portal: the main view or one of its child views.
// It loads the view's module on demand and calls the module's init, show, free and company
// exports in the right order, remembering what has been done.
#pragma once

#include "runtime/KVSubApps.h"

#include "mainwindow/f_KVInterface.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TAppMenuNode;
class TAppViewMenuModelMaker;
class IMenusViewModel;

// The current company as the views need it: its taxpayer number ('' when none is open) and
// the parameter string handed to the init-company export. Which sub-applications have been
// initialised for which company is kept here, for every view of the process.
class TSubAppCompanyCache
{
public:
    QString taxpayerId;
    QString companyParams;

    // Each of these concerns the sub-application for the current company (taxpayerId).
    bool IsInitialisedFor(const QString& appCode) const;
    void MarkInitialised(const QString& appCode);
    void Forget(const QString& appCode);
    void Clear() { m_done.clear(); }

private:
    QStringList m_done; // "appCode|taxpayer"
};

// Shows a web view's address in the host; false when nothing could show it.
using TViewWebShow = std::function<bool(QWidget* host, const QString& url, const QString& plugIns,
                                        void* module, const QString& params)>;
// Opens or brings back the function tab (kind "V") of a shown view: its key is the app code,
// with "|" and the child view's id for a child view; the form is the view's window.
using TViewTabRestore = std::function<bool(const QString& tabKey, quintptr form)>;

class TSubAppView
{
public:
    // info: the view's sub-application; entity: its description (both owned elsewhere and alive
    // while the view lives); hostForm: the form every view's module places its form into.
    TSubAppView(const QString& viewName, const TSubAppInfo* info, const TAppViewEntity* entity,
                QWidget* hostForm, TSubAppCompanyCache& companies);
    ~TSubAppView();
    TSubAppView(const TSubAppView&) = delete;
    TSubAppView& operator=(const TSubAppView&) = delete;

    // Makes the view current: init (when FNeedInit), company init when the company asks for
    // it, then show (when FNeedDisplay or "ForceCallShow" = "1"). False when init failed.
    [[nodiscard]] bool Activate(QString& params);
    [[nodiscard]] bool CallInitView();
    [[nodiscard]] bool CallDisplayView(QString& params);
    [[nodiscard]] bool CallInitCompany(const QString& companyParams);
    [[nodiscard]] bool CallFreeView();
    [[nodiscard]] bool CallFreeCompany();
    // Frees an initialised view; true when there was nothing to free.
    [[nodiscard]] bool FreeView();

    // Rebuilds the view's menu tree: a main view's from the sub-application's menu positions,
    // a child view's from the e-tax view module's menus of that child view.
    void BuildMenuModel();
    TAppMenuNode* MenuRoot() const { return m_menuRoot.get(); }
    // " >> " and the chain "name=id" from the top ancestor down to the node, joined by " >> "
    // (a top-level node: " >> name=id=id"); '' for an id not in the tree.
    QString GetMenuPathText(const QString& menuId) const;

    bool IsMainView() const;
    QString GetChildViewId() const;
    QString GetTabId() const;
    const QString& Name() const { return m_name; }
    const QString& AppCode() const { return m_appCode; }
    const TAppViewEntity* Entity() const { return m_entity; }
    // The module's record; nullptr when the entity's module is not registered.
    const TAppModuleInfo* Module() const;
    // The code of the sub-application owning the view's module ('' when unknown).
    QString ModuleAppCode() const { return m_moduleAppCode; }
    // The form the view's module places its form into; nullptr when none.
    QWidget* HostForm() const { return m_hostForm; }

    bool NeedInit = true;
    bool NeedDisplay = true;
    bool Initialized() const { return m_initialized; }
    bool Displayed() const { return m_displayed; }
    // The view's tab was closed: the next display shows it anew.
    void ResetDisplayed() { m_displayed = false; }
    // The form showing the view in a function tab (its handle or address); 0 when none.
    quintptr FormHandle = 0;

    // Set by the container: where web views go and how a shown view's tab comes back.
    TViewWebShow WebShow;
    TViewTabRestore TabRestore;

    // Whether a main view of the module's sub-application with this same module has been
    // initialised (a child view then needs no second "InitSubApp"); set by the container.
    std::function<bool(const TSubAppView& child)> SiblingInitialised;

private:
    // The key of the view's function tab.
    QString tabKey() const;
    // The module's library handle, loaded on demand; nullptr when it cannot be had.
    void* loadModule();
    void* exportOf(const QString& name);

    QString m_name;
    const TSubAppInfo* m_info;
    const TAppViewEntity* m_entity;
    QString m_appCode;
    QString m_moduleAppCode;
    QString m_moduleCode;
    QWidget* m_hostForm;
    TSubAppCompanyCache& m_companies;
    bool m_initialized = false;
    bool m_displayed = false;
    std::unique_ptr<TAppMenuNode> m_menuRoot;
    std::unique_ptr<TAppViewMenuModelMaker> m_menuMaker;
    KVIntfPtr<IMenusViewModel> m_menusView;
};
