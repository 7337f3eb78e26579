// The portal's simple-menu maker: the menu of a sub-application's view, built afresh from its
// menu positions (main views) or its menus view model, as one flat JSON array of the visible
// items in depth-first order; and the navigation channels of the app container.
#pragma once

#include "runtime/KVServices.h"

#include <QStringList>

class TAppMenuNode;

class TSimpleMenuMakerImpl final : public KVRuntime::TAbstractSimpleMenuMaker
{
public:
    // Each item, its keys in this order: "Id", "Name", "FuncCode", "ParentId", "Icon",
    // "AppCode", "include_appmenu", all strings. A hidden item hides its subtree.
    void MakeSimpleMenu(const QString& appCode, const QString& viewId, QString& json) override;
    bool MakeNavChannelsJson(QString& json) override;

private:
    void appendVisible(TAppMenuNode& parent);

    QStringList m_items; // the objects of the array being built
    QString m_appCode;   // of the last request
};

// The process's maker, made on first use and published as the runtime's simple-menu maker.
TSimpleMenuMakerImpl* GetSimpleMenuMaker();
