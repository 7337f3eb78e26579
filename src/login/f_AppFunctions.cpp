/*
 * Keeps each application's function list twice: live, which SetFunctionState changes and App
 * copies out, and loaded, which stays as registered. RestoreLoadedStates copies loaded over live
 * and forgets the product switches, so a new filter run starts clean. The frame application is
 * held apart from the list: AppCodes and EnabledAppCodes do not consult it, while find tries it
 * first.
 */
#include "f_AppFunctions.h"

void TAppFunctionTable::AddApp(const TAppFunctions& app, bool enabled)
{
    Entry entry{app, app.functions, enabled};
    for (Entry& existing : m_apps) {
        if (existing.live.code == app.code) {
            // Replacing in place keeps the application's position, which AppCodes relies on to
            // give the base application first. The loaded states are replaced too.
            existing = entry;
            return;
        }
    }
    m_apps.append(entry);
}

void TAppFunctionTable::SetFrameApp(const TAppFunctions& app)
{
    m_frame = Entry{app, app.functions, true};
    m_hasFrame = true;
}

TAppFunctionTable::AppSwitches TAppFunctionTable::Switches(const QString& productCode) const
{
    const auto it = m_switches.find(productCode);
    // Looks up with find because operator[] would add an entry for an unknown product.
    return it == m_switches.end() ? AppSwitches{} : it->second;
}

QStringList TAppFunctionTable::AppCodes() const
{
    QStringList codes;
    for (const Entry& entry : m_apps)
        codes.append(entry.live.code);
    return codes;
}

QStringList TAppFunctionTable::EnabledAppCodes() const
{
    QStringList codes;
    for (const Entry& entry : m_apps) {
        if (entry.enabled)
            codes.append(entry.live.code);
    }
    return codes;
}

QString TAppFunctionTable::FrameAppCode() const
{
    return m_hasFrame ? m_frame.live.code : QString();
}

const TAppFunctionTable::Entry* TAppFunctionTable::find(const QString& code) const
{
    if (code.isEmpty())
        return nullptr;
    if (m_hasFrame && (m_frame.live.code == code || m_frame.live.productCode == code))
        return &m_frame;
    for (const Entry& entry : m_apps) {
        // In the list, application codes match in any case but product codes must be equal.
        if (entry.live.code.compare(code, Qt::CaseInsensitive) == 0 ||
            entry.live.productCode == code)
            return &entry;
    }
    return nullptr;
}

bool TAppFunctionTable::App(const QString& code, TAppFunctions& app) const
{
    const Entry* entry = find(code);
    if (entry)
        app = entry->live;
    return entry != nullptr;
}

void TAppFunctionTable::SetFunctionState(const QString& appCode, int index, bool enable,
                                         bool visible)
{
    Entry* entry = find(appCode);
    // An unknown application or an index outside its list is ignored without notice. The index is
    // the position in the list that App copied out.
    if (!entry || index < 0 || index >= entry->live.functions.size())
        return;
    entry->live.functions[index].enable = enable;
    entry->live.functions[index].visible = visible;
}

void TAppFunctionTable::SetSubAppPerms(const QString& productCode, bool enabled, bool visible)
{
    m_switches[productCode] = AppSwitches{enabled, visible};
}

void TAppFunctionTable::RestoreLoadedStates()
{
    // The whole list is copied back, while the entry's own enabled flag stays as AddApp set it.
    for (Entry& entry : m_apps)
        entry.live.functions = entry.loaded;
    if (m_hasFrame)
        m_frame.live.functions = m_frame.loaded;
    m_switches.clear();
}
