// Classes that pages and plug-ins reach by name: a registry of classes derived from
// TAppCefInterface, each made anew by its name, whose invokable methods are called by name
// through Qt's meta-object system. The portal's own class, QuenzorAppCefClass, is registered for
// the life of the process.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TAppCefInterface : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<TAppCefInterface>()>;

    // Registering a name again replaces its class.
    static void RegisterClass(const QString& name, Factory factory);
    static void UnregisterClass(const QString& name);
    // A new instance of the class registered under the name; null when there is none.
    static std::unique_ptr<TAppCefInterface> CreateInstance(const QString& name);
};

class QuenzorAppCefClass final : public TAppCefInterface
{
    Q_OBJECT
public:
    Q_INVOKABLE int AppShowForm();
    Q_INVOKABLE QString AppGetInvoiceSum();
};
