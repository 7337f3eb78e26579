/*
 * Keeps shared objects by name in one hash. One mutex is held through each operation, so no other
 * thread can come between a test and the change that follows it.
 */
#include "runtime/KVSeams.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct SlotTable
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<void>> objects;
};

SlotTable& slotTable()
{
    // Built on first use, so a call made during static initialisation already finds the table.
    static SlotTable instance;
    return instance;
}

} // namespace

namespace KVRuntime::Seams {

void Set(const QString& name, std::shared_ptr<void> object)
{
    SlotTable& s = slotTable();
    QMutexLocker lock(&s.mutex);
    if (object)
        s.objects.insert(name, std::move(object));
    else
        s.objects.remove(name);
}

bool SetIfEmpty(const QString& name, std::shared_ptr<void> object)
{
    SlotTable& s = slotTable();
    QMutexLocker lock(&s.mutex);
    if (!object || s.objects.contains(name))
        return false;
    s.objects.insert(name, std::move(object));
    return true;
}

void RemoveIf(const QString& name, const void* object)
{
    SlotTable& s = slotTable();
    QMutexLocker lock(&s.mutex);
    const auto found = s.objects.constFind(name);
    // Comparing pointers spares a replacement: if the slot went from A to B, RemoveIf with A
    // changes nothing.
    if (found != s.objects.cend() && found->get() == object)
        s.objects.erase(found);
}

std::shared_ptr<void> Get(const QString& name)
{
    SlotTable& s = slotTable();
    QMutexLocker lock(&s.mutex);
    return s.objects.value(name);
}

} // namespace KVRuntime::Seams
