// The child views (channels) of a sub-application as handed to the portal: counted objects
// that end with their last reference.
#pragma once

#include "mainwindow/f_KVChildViewIntf.h"

#include <vector>

class TChildView final : public TKVInfImpl<TCustomInfExObject, IChildView>
{
public:
    QString GetReservedText() override { return QString(); }
    QString GetID() override { return ID; }
    QString GetViewModule() override { return ViewModule; }
    bool GetIsWinDisplay() override { return IsWinDisplay; }
    bool GetMenubarVisible() override { return MenubarVisible; }
    bool GetToolbarVisible() override { return ToolbarVisible; }
    QString GetDefaultMenuID() override { return DefaultMenuID; }
    QString GetComment() override { return Comment; }
    QString GetMenuIntfName() override { return MenuIntfName; }
    QString GetInitExportName() override { return InitExportName; }
    QString GetShowExportName() override { return ShowExportName; }
    QString GetFreeExportName() override { return FreeExportName; }
    QString GetInitCompanyExportName() override { return InitCompanyExportName; }
    QString GetFreeCompanyExportName() override { return FreeCompanyExportName; }

    QString ID;
    QString ViewModule;
    QString MenuIntfName;
    QString MenuCfg;
    QString Comment;
    bool IsWinDisplay = false;
    bool MenubarVisible = false;
    QString InitExportName;
    QString ShowExportName;
    QString FreeExportName;
    QString InitCompanyExportName;
    QString FreeCompanyExportName;
    QString DefaultMenuID;
    bool ToolbarVisible = false;
};

// Holds a reference to each child view and to the main one.
class TChildViews : public TKVInfImpl<TCustomInfExObject, IChildViews>
{
public:
    ~TChildViews() override;

    IChildView* GetMainView() override { return m_mainView; }
    IChildView* GetItem(int32_t index) override;
    int32_t GetCount() override { return int32_t(m_views.size()); }
    void SetMainView(IChildView* value) override;

    void Append(IChildView* view);
    // Releases every child view and the main one.
    void ClearViews();

private:
    std::vector<IChildView*> m_views;
    IChildView* m_mainView = nullptr;
};
