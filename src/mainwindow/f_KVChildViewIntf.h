// The child views (channels) of one sub-application, as the modules library hands them to the
// portal. Both programs compile this unit. The list ends with its last reference.
#pragma once

#include "mainwindow/f_KVInterface.h"

class IChildView : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x8624FDAD, 0xC390, 0x4039, {0xB5, 0x49, 0xB3, 0x6D, 0x12, 0x36, 0x7C, 0x38}};

    // Kept in its place; nothing fills it.
    virtual QString GetReservedText() = 0;
    virtual QString GetID() = 0;
    virtual QString GetViewModule() = 0;
    virtual bool GetIsWinDisplay() = 0;
    virtual bool GetMenubarVisible() = 0;
    virtual bool GetToolbarVisible() = 0;
    virtual QString GetDefaultMenuID() = 0;
    virtual QString GetComment() = 0;
    virtual QString GetMenuIntfName() = 0;
    virtual QString GetInitExportName() = 0;
    virtual QString GetShowExportName() = 0;
    virtual QString GetFreeExportName() = 0;
    virtual QString GetInitCompanyExportName() = 0;
    virtual QString GetFreeCompanyExportName() = 0;

protected:
    ~IChildView() = default;
};

class IChildViews : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x21D39D77, 0xA0BA, 0x4E3E, {0x9D, 0xD8, 0xE4, 0x91, 0xCC, 0x86, 0x57, 0x14}};

    // The main child view; nullptr when the file names none that exists.
    virtual IChildView* GetMainView() = 0;
    // In file order; throws std::out_of_range outside 0 .. count-1.
    virtual IChildView* GetItem(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual void SetMainView(IChildView* value) = 0;

protected:
    ~IChildViews() = default;
};
