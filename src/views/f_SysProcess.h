// The start-up process list read from the encrypted system-process file: the nodes between
// the portal's marker nodes are extra start-up steps. Objects end with their last reference.
#pragma once

#include "mainwindow/f_SysProcessInf.h"

#include <QDomDocument>
#include <QDomElement>

#include <vector>

class TSysProcNodePro final : public TKVInfImpl<TCustomInfExObject, ISysProcNodePro>
{
public:
    TKVByte GetExcMode() override { return ExcMode; }
    QString GetFuncCode() override { return FuncCode; }
    QString GetParams() override { return Params; }
    bool GetWaitForSingle() override { return WaitForSingle; }
    void SetExcMode(TKVByte value) override { ExcMode = value; }
    void SetFuncCode(const QString& value) override { FuncCode = value; }
    void SetParams(const QString& value) override { Params = value; }
    void SetWaitForSingle(bool value) override { WaitForSingle = value; }

    // False, changing nothing, for a null element.
    bool LoadFromXml(const QDomElement& element);

    QString FuncCode;
    QString Params;
    TKVByte ExcMode = 0;
    bool WaitForSingle = false;
};

class TSysProcNode final : public TKVInfImpl<TCustomInfExObject, ISysProcNode>
{
public:
    TSysProcNode();
    ~TSysProcNode() override;

    QString GetComment() override { return Comment; }
    QString GetID() override { return ID; }
    TKVByte GetNodeType() override { return NodeType; }
    ISysProcNodePro* GetProcProp() override { return m_procProp; }
    bool GetEnable() override { return Enable; }
    bool GetVisible() override { return Visible; }
    void SetComment(const QString& value) override { Comment = value; }
    void SetID(const QString& value) override { ID = value; }
    void SetEnable(bool value) override { Enable = value; }
    void SetVisible(bool value) override { Visible = value; }
    void SetNodeType(TKVByte value) override { NodeType = value; }
    void SetProcProp(ISysProcNodePro* value) override;

    bool LoadFromXml(const QDomElement& element);

    bool Enable = false;
    bool Visible = false;
    QString ID;
    QString Comment;
    TKVByte NodeType = 0;

private:
    TSysProcNodePro* m_ownProcProp;
    ISysProcNodePro* m_procProp;
};

class TSysProcess final : public TKVInfImpl<TCustomInfExObject, ISysProcess>
{
public:
    ~TSysProcess() override;

    void GetItem(int32_t index, ISysProcNode** node) override;
    int32_t GetCount() override { return int32_t(m_nodes.size()); }
    QString GetErrorText() override { return m_errorText; }
    void SetErrorText(const QString& value) override { m_errorText = value; }
    int32_t FindByID(const QString& id, ISysProcNode** node) override;

    // Empties the list and reads the nodes of the "sysprcoess" root; a document without that
    // root gives an empty list.
    bool LoadFromXml(const QDomDocument& document);

private:
    void clearNodes();

    std::vector<TSysProcNode*> m_nodes;
    QString m_errorText;
};

namespace KVViews {
// The list of the first system-process file read successfully, with a reference for the
// caller; later calls hand it out again whatever file they name. nullptr while none was read.
ISysProcess* SysProcess(const QString& file);
} // namespace KVViews
