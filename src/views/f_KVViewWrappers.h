// The e-tax views of the modules library: each view export owns one process-wide object that
// it refills from the file it is given, so references the portal took earlier show the new
// content. Failures never leave this unit as exceptions: a view that cannot be read gives
// nullptr, and a file whose text is not a view is logged.
#pragma once

#include "mainwindow/f_KVChildViewIntf.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_SysProcessInf.h"
#include "views/f_KVViewModels.h"
#include "views/f_PolymerEntity.h"

#include <QByteArray>
#include <QString>

class TKVNavigatorViewModelWrapper final : public TNavigatorViewModel
{
public:
    // Reads the navigation-bar text into the entity and, when it was read whole, into the
    // view model; with canLoad3rd the outside programs join the channel bar.
    void Refill(const QByteArray& xml, bool canLoad3rd);

    TPolymerNavigatebarEntity Entity;
};

class TKvMenubarViewModelWrapper final : public TMenuBarViewModel
{
public:
    void Refill(const QByteArray& xml);

    TPolymerMenubarEntity Entity;
};

class TMenusViewModelWrapper final : public TMenusViewModel
{
public:
    void Refill(const QByteArray& xml, const QString& childViewID, TPolymerMenusEntity& entity,
                bool canLoad3rd);
};

namespace KVViews {

// Reads and decrypts a view file with the configuration-file key; false when the file is
// missing or does not decrypt.
[[nodiscard]] bool ReadViewFile(const QString& file, QByteArray& xml);

// Reads "canLoad3rd" from the parameter text: outside programs join the views unless it is "0".
int32_t InitParams(const QString& params);
bool CanLoad3rd();

// Each answer carries one reference for the caller, or is nullptr when the file cannot be
// read or its text is not a view.
IChildViews* ChildViews(const QString& file);
INavigatorViewModel* NavbarView(const QString& file);
INavigatorViewModel* OtherTaxView(const QString& file);
IMenuBarViewModel* MenuBarView(const QString& file);
// The menus file named by the channel childViewID of the child views last read from folder.
IMenusViewModel* MenusView(const QString& folder, const QString& childViewID);

} // namespace KVViews
