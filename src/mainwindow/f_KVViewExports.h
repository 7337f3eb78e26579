// Signatures of the e-tax view exports of the modules library, shared by the library that
// defines them and the binding that looks them up by name. Texts are zero-terminated UTF-8;
// each out argument receives one reference for the caller, or nullptr.
#pragma once

#include "mainwindow/f_KVChildViewIntf.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_SysProcessInf.h"

namespace KVViewExports {

// *params points at a parameter text ("canLoad3rd=0;"); always 0.
using TIniteFiscorParams = int32_t (*)(const char* const* params);
using TGeteFiscorChildViews = void (*)(IChildViews** views, const char* file);
// DideDovezeDiredoVodi and GetOtherTaxView.
using TGetNavigatorView = void (*)(INavigatorViewModel** view, const char* file);
using TGeteFiscorMenuBarView = void (*)(IMenuBarViewModel** view, const char* file);
using TGeteFiscorMenusView = void (*)(IMenusViewModel** view, const char* folder,
                                      const char* childViewId);
using TGetSysProcess = void (*)(ISysProcess** process, const char* file);

inline constexpr char IniteFiscorParams[] = "IniteFiscorParams";
inline constexpr char GeteFiscorChildViews[] = "GeteFiscorChildViews";
inline constexpr char DideDovezeDiredoVodi[] = "DideDovezeDiredoVodi";
inline constexpr char GeteFiscorMenuBarView[] = "GeteFiscorMenuBarView";
inline constexpr char GeteFiscorMenusView[] = "GeteFiscorMenusView";
inline constexpr char GetSysProcess[] = "GetSysProcess";
inline constexpr char GetOtherTaxView[] = "GetOtherTaxView";

} // namespace KVViewExports
