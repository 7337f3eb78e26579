/*
 * Connects the main window to the view exports of a module loaded at run time. Bind asks the
 * module loader for the module of the main-frame sub-application and stores one function pointer
 * per export; the getters then convert their texts to UTF-8 and forward to the stored pointer.
 * GetPolymer holds the shared instance, whose constructor binds, so callers need no set-up step.
 */
#include "mainwindow/f_KVPolymer.h"

#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"

#include <dlfcn.h>

namespace {

template <typename Fn> Fn lookUp(void* module, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(module, name));
}

template <typename Intf, typename Fn> KVIntfPtr<Intf> call(Fn export_, const QString& file)
{
    KVIntfPtr<Intf> result;
    // The UTF-8 temporary lives only until this call ends, so an export that needs the name longer
    // must copy it.
    if (export_)
        export_(result.out(), file.toUtf8().constData());
    return result;
}

} // namespace

// A failed bind is not reported here: the pointers stay null and the methods give their empty
// answers until a later Bind succeeds.
TKVPolymer::TKVPolymer()
{
    (void)Bind();
}

bool TKVPolymer::Bind()
{
    const TSubAppInfo* mainFrame = SubApps::GetMainFrameInfo();
    const QString shortCode = mainFrame ? mainFrame->shortCode : QString();
    const KVRuntime::TAppModule* module = KVRuntime::Services::ModuleLoader().LoadAppMoudle(
        shortCode, QString::fromLatin1(KVRuntime::EtaxViewsModuleCode));
    // Leaves before any pointer is touched, so a failed repeat keeps what an earlier Bind found.
    if (!module || !module->handle)
        return false;
    using namespace KVViewExports;
    void* h = module->handle;
    m_initeFiscorParams = lookUp<TIniteFiscorParams>(h, IniteFiscorParams);
    m_childViews = lookUp<TGeteFiscorChildViews>(h, GeteFiscorChildViews);
    m_navbarView = lookUp<TGetNavigatorView>(h, DideDovezeDiredoVodi);
    m_otherTaxView = lookUp<TGetNavigatorView>(h, KVViewExports::GetOtherTaxView);
    m_menuBarView = lookUp<TGeteFiscorMenuBarView>(h, GeteFiscorMenuBarView);
    m_menusView = lookUp<TGeteFiscorMenusView>(h, GeteFiscorMenusView);
    m_sysProcess = lookUp<TGetSysProcess>(h, KVViewExports::GetSysProcess);
    return true;
}

int32_t TKVPolymer::InitParams(const QString& params) const
{
    if (!m_initeFiscorParams)
        return -1;
    // The text goes over whole, whatever its length.
    const QByteArray text = params.toUtf8();
    // The export wants the address of a text pointer, hence the named variable.
    const char* address = text.constData();
    return m_initeFiscorParams(&address);
}

KVIntfPtr<IChildViews> TKVPolymer::GetChildViews(const QString& file) const
{
    return call<IChildViews>(m_childViews, file);
}

KVIntfPtr<INavigatorViewModel> TKVPolymer::GetNavbarView(const QString& file) const
{
    return call<INavigatorViewModel>(m_navbarView, file);
}

KVIntfPtr<IMenuBarViewModel> TKVPolymer::GetMenuBarView(const QString& file) const
{
    return call<IMenuBarViewModel>(m_menuBarView, file);
}

KVIntfPtr<INavigatorViewModel> TKVPolymer::GetOtherTaxView(const QString& file) const
{
    return call<INavigatorViewModel>(m_otherTaxView, file);
}

KVIntfPtr<IMenusViewModel> TKVPolymer::GetMenusView(const QString& folder,
                                                    const QString& viewID) const
{
    KVIntfPtr<IMenusViewModel> result;
    if (m_menusView)
        m_menusView(result.out(), folder.toUtf8().constData(), viewID.toUtf8().constData());
    return result;
}

KVIntfPtr<ISysProcess> TKVPolymer::GetSysProcess(const QString& file) const
{
    KVIntfPtr<ISysProcess> result;
    if (m_sysProcess) {
        const QByteArray name = file.toUtf8();
        // The view getters pass an empty text for an empty path; this export gets nullptr instead.
        m_sysProcess(result.out(), file.isEmpty() ? nullptr : name.constData());
    }
    return result;
}

TKVPolymer& GetPolymer()
{
    static TKVPolymer instance;
    return instance;
}
