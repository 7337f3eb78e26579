// The function lists of the installed applications as the privilege code sees them: which
// functions exist, which built-in roles and editions see them, and their enable/visible
// switches. The filters write the switches; each run starts again from the states the
// applications were loaded with, so a later login of a more privileged operator gets its
// functions back.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <map>

struct TFuncState
{
    QString code;
    QString display;
    // Built-in role codes that see the function (upper case).
    QString ptype;
    // Comma-separated edition codes; empty for every edition.
    QString appVerType;
    bool enable = true;
    bool visible = true;
};

struct TAppFunctions
{
    QString code;        // application code
    QString productCode; // its 14-digit product code
    QString name;
    QList<TFuncState> functions;
    // Full path of the application's function file; empty when it names none.
    QString functionFile;
};

// What the privilege code needs of the application registry: it reads the function lists and
// writes only the enable/visible switches back.
class IAppFunctionRegistry
{
public:
    virtual ~IAppFunctionRegistry() = default;
    // Codes of every sub-application with the base application's code first.
    virtual QStringList AppCodes() const = 0;
    // Codes of the sub-applications that are switched on.
    virtual QStringList EnabledAppCodes() const = 0;
    // The frame application's code; App() of it gives the frame's own record.
    virtual QString FrameAppCode() const = 0;
    // A copy of the application's record, found by application code or product code; false
    // when unknown.
    virtual bool App(const QString& code, TAppFunctions& app) const = 0;
    // Sets the switches of the index-th function of the application (same code rules).
    virtual void SetFunctionState(const QString& appCode, int index, bool enable, bool visible) = 0;
    // The application-level switches of a product.
    virtual void SetSubAppPerms(const QString& productCode, bool enabled, bool visible) = 0;
    // Every function back to the enable/visible state it was registered with.
    virtual void RestoreLoadedStates() = 0;
};

// An in-memory registry: the records the application container loaded, with the states they
// were loaded with kept aside.
class TAppFunctionTable : public IAppFunctionRegistry
{
public:
    struct AppSwitches
    {
        bool enabled = true;
        bool visible = true;
    };

    // Adds or replaces an application; the base application is the first one added.
    void AddApp(const TAppFunctions& app, bool enabled = true);
    void SetFrameApp(const TAppFunctions& app);
    // The switches last given to SetSubAppPerms for the product; {true, true} when none.
    AppSwitches Switches(const QString& productCode) const;

    QStringList AppCodes() const override;
    QStringList EnabledAppCodes() const override;
    QString FrameAppCode() const override;
    bool App(const QString& code, TAppFunctions& app) const override;
    void SetFunctionState(const QString& appCode, int index, bool enable, bool visible) override;
    void SetSubAppPerms(const QString& productCode, bool enabled, bool visible) override;
    void RestoreLoadedStates() override;

private:
    struct Entry
    {
        TAppFunctions live;
        QList<TFuncState> loaded;
        bool enabled = true;
    };
    const Entry* find(const QString& code) const;
    Entry* find(const QString& code)
    {
        return const_cast<Entry*>(static_cast<const TAppFunctionTable*>(this)->find(code));
    }

    QList<Entry> m_apps;
    Entry m_frame;
    bool m_hasFrame = false;
    std::map<QString, AppSwitches> m_switches;
};
