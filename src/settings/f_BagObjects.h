// The objects a value bag refers to (connections, communication configurations), by entry.
#pragma once

#include "core/f_DataVO.h"

#include <QList>
#include <QPair>
#include <QString>

// Name and object of every entry that holds a non-null object, in entry order.
inline QList<QPair<QString, void*>> BagObjects(const TDataVO* bag)
{
    QList<QPair<QString, void*>> objects;
    if (!bag)
        return objects;
    for (int i = 0; i < bag->getCount(); ++i) {
        const QString name = bag->GetParamName(i);
        const int tag = bag->tagOf(name);
        if (tag != dvtObject && tag != dvtObjectOther)
            continue;
        if (void* object = bag->getObjectParameter(name))
            objects.append({name, object});
    }
    return objects;
}
