// Exports of the e-tax views: the views of a sub-application read from its encrypted view
// files, and the start-up process list. Texts are zero-terminated UTF-8; each out argument is
// first released (when it holds a reference of this library) and cleared, then receives one
// reference for the caller or stays nullptr.
// Nothing thrown inside crosses the library boundary.
#include "ExportGuard.h"
#include "mainwindow/f_KVViewExports.h"
#include "platform/KVExport.h"
#include "views/f_KVViewWrappers.h"
#include "views/f_SysProcess.h"

#include <QSet>

#include <type_traits>
#include <utility>

namespace {

// Every reference these exports handed out. The caller's variable is released first when it
// holds one of them; anything else is no reference of this library (an unset variable) and is
// overwritten without being touched.
QSet<const void*>& handedOut()
{
    static QSet<const void*> references;
    return references;
}

template <typename Intf, typename Request>
void answer(const char* name, Intf** out, Request request)
{
    if (!out)
        return;
    if (Intf* previous = std::exchange(*out, nullptr); previous && handedOut().contains(previous))
        previous->Release();
    *out = ModuleExports::guarded(name, std::move(request));
    if (*out)
        handedOut().insert(*out);
}

} // namespace

KV_EXPORT_C int32_t IniteFiscorParams(const char* const* params)
{
    return ModuleExports::guarded("[IniteFiscorParams]", -1, [&] {
        return KVViews::InitParams(params ? QString::fromUtf8(*params) : QString());
    });
}

KV_EXPORT_C void GeteFiscorChildViews(IChildViews** views, const char* file)
{
    answer("[GeteFiscorChildViews]", views,
           [&] { return KVViews::ChildViews(QString::fromUtf8(file)); });
}

KV_EXPORT_C void DideDovezeDiredoVodi(INavigatorViewModel** view, const char* file)
{
    answer("[DideDovezeDiredoVodi]", view,
           [&] { return KVViews::NavbarView(QString::fromUtf8(file)); });
}

KV_EXPORT_C void GetOtherTaxView(INavigatorViewModel** view, const char* file)
{
    answer("[GetOtherTaxView]", view,
           [&] { return KVViews::OtherTaxView(QString::fromUtf8(file)); });
}

KV_EXPORT_C void GeteFiscorMenuBarView(IMenuBarViewModel** view, const char* file)
{
    answer("[GeteFiscorMenuBarView]", view,
           [&] { return KVViews::MenuBarView(QString::fromUtf8(file)); });
}

KV_EXPORT_C void GeteFiscorMenusView(IMenusViewModel** view, const char* folder,
                                     const char* childViewId)
{
    answer("[GeteFiscorMenusView]", view, [&] {
        return KVViews::MenusView(QString::fromUtf8(folder), QString::fromUtf8(childViewId));
    });
}

KV_EXPORT_C void GetSysProcess(ISysProcess** process, const char* file)
{
    answer("[GetSysProcess]", process,
           [&] { return KVViews::SysProcess(QString::fromUtf8(file)); });
}

// The binding in the portal looks these up with the signatures it declares.
static_assert(std::is_same_v<decltype(&IniteFiscorParams), KVViewExports::TIniteFiscorParams>);
static_assert(
    std::is_same_v<decltype(&GeteFiscorChildViews), KVViewExports::TGeteFiscorChildViews>);
static_assert(std::is_same_v<decltype(&DideDovezeDiredoVodi), KVViewExports::TGetNavigatorView>);
static_assert(std::is_same_v<decltype(&GetOtherTaxView), KVViewExports::TGetNavigatorView>);
static_assert(
    std::is_same_v<decltype(&GeteFiscorMenuBarView), KVViewExports::TGeteFiscorMenuBarView>);
static_assert(std::is_same_v<decltype(&GeteFiscorMenusView), KVViewExports::TGeteFiscorMenusView>);
static_assert(std::is_same_v<decltype(&GetSysProcess), KVViewExports::TGetSysProcess>);
