// The start-up process list: extra steps of an installation, run at fixed points of the
// portal's start-up. Both programs compile this unit. Objects end with their last reference.
#pragma once

#include "mainwindow/f_KVInterface.h"

class ISysProcNodePro : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x9209074B, 0xE150, 0x4B6F, {0xB4, 0x9A, 0x7A, 0x43, 0x06, 0xB6, 0xEE, 0x53}};

    // 0 "Always", 1 "Single".
    virtual TKVByte GetExcMode() = 0;
    virtual QString GetFuncCode() = 0;
    virtual QString GetParams() = 0;
    virtual bool GetWaitForSingle() = 0;
    virtual void SetExcMode(TKVByte value) = 0;
    virtual void SetFuncCode(const QString& value) = 0;
    virtual void SetParams(const QString& value) = 0;
    virtual void SetWaitForSingle(bool value) = 0;

protected:
    ~ISysProcNodePro() = default;
};

class ISysProcNode : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x616C4561, 0x5A1E, 0x4A29, {0xB6, 0xC7, 0x4B, 0xB8, 0xB5, 0xB7, 0x50, 0xD6}};

    virtual QString GetComment() = 0;
    virtual QString GetID() = 0;
    // 0 "KV", 1 "SubApp".
    virtual TKVByte GetNodeType() = 0;
    virtual ISysProcNodePro* GetProcProp() = 0;
    virtual bool GetEnable() = 0;
    virtual bool GetVisible() = 0;
    virtual void SetComment(const QString& value) = 0;
    virtual void SetID(const QString& value) = 0;
    virtual void SetEnable(bool value) = 0;
    virtual void SetVisible(bool value) = 0;
    virtual void SetNodeType(TKVByte value) = 0;
    virtual void SetProcProp(ISysProcNodePro* value) = 0;

protected:
    ~ISysProcNode() = default;
};

class ISysProcess : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x361809C0, 0x82A3, 0x47DB, {0xAE, 0x3D, 0x75, 0x7A, 0x11, 0x71, 0xBF, 0x85}};

    // The node at index in file order, with a reference for the caller; nullptr outside
    // 0 .. count-1.
    virtual void GetItem(int32_t index, ISysProcNode** node) = 0;
    virtual int32_t GetCount() = 0;
    virtual QString GetErrorText() = 0;
    virtual void SetErrorText(const QString& value) = 0;
    // The index of the last node whose id equals id ignoring case, with that node (and a
    // reference) in *node; -1 with *node untouched when none does.
    virtual int32_t FindByID(const QString& id, ISysProcNode** node) = 0;

protected:
    ~ISysProcess() = default;
};
