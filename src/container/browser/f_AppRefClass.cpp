/*
 * Maps class names to factories behind one mutex and makes instances on request; a file-level
 * object registers the portal's class during start-up and removes it at exit.
 */
#include "container/browser/f_AppRefClass.h"

#include <QHash>
#include <QMutex>

namespace {

struct ClassRegistry
{
    QMutex lock;
    QHash<QString, TAppCefInterface::Factory> classes;
};

ClassRegistry& registry()
{
    // Built on first use, at the latest inside the constructor of portalClassRegistration, so it
    // is destroyed after that object's destructor has used it.
    static ClassRegistry instance;
    return instance;
}

// The portal's class is there from start-up to shutdown.
struct PortalClassRegistration
{
    PortalClassRegistration()
    {
        TAppCefInterface::RegisterClass(QStringLiteral("QuenzorAppCefClass"),
                                        [] { return std::make_unique<QuenzorAppCefClass>(); });
    }
    ~PortalClassRegistration()
    {
        TAppCefInterface::UnregisterClass(QStringLiteral("QuenzorAppCefClass"));
    }
};
const PortalClassRegistration portalClassRegistration;

} // namespace

void TAppCefInterface::RegisterClass(const QString& name, Factory factory)
{
    ClassRegistry& r = registry();
    QMutexLocker locker(&r.lock);
    r.classes.insert(name, std::move(factory));
}

void TAppCefInterface::UnregisterClass(const QString& name)
{
    ClassRegistry& r = registry();
    QMutexLocker locker(&r.lock);
    r.classes.remove(name);
}

std::unique_ptr<TAppCefInterface> TAppCefInterface::CreateInstance(const QString& name)
{
    Factory factory;
    {
        ClassRegistry& r = registry();
        QMutexLocker locker(&r.lock);
        // Copied out so that the factory runs without the lock; a constructor using the registry
        // would otherwise deadlock. An unknown name yields an empty factory.
        factory = r.classes.value(name);
    }
    return factory ? factory() : nullptr;
}

int QuenzorAppCefClass::AppShowForm()
{
    return 0;
}

QString QuenzorAppCefClass::AppGetInvoiceSum()
{
    return QStringLiteral("58");
}
