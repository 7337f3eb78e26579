/*
 * Translates between the runtime's sub-application records and the form the privilege code works
 * with. App copies a record's functions out, and the two setters write switches straight back into
 * the shared records. The application switches are remembered before their first change, so that
 * RestoreLoadedStates can undo it. AppFunctionRegistry picks the installed registry or falls back
 * to this one.
 */
#include "f_SubAppFunctionRegistry.h"

#include "platform/KVPaths.h"
#include "runtime/KVSubApps.h"

namespace {

// Not owned: whoever installs a registry must keep it alive until another, or nullptr, is set.
IAppFunctionRegistry* g_registry = nullptr;

// Accepts a record code or a product code; the record code is tried first and wins.
const TSubAppInfo* findApp(const QString& code)
{
    if (code.isEmpty())
        return nullptr;
    const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
    return info ? info : SubApps::GetpSubAppInfoByPdt(code);
}

TSubAppInfo* editApp(const QString& code)
{
    // The lookup resolves either kind of code, and the editable record is then fetched by its
    // record code.
    const TSubAppInfo* info = findApp(code);
    return info ? SubApps::EditSubAppInfo(info->code) : nullptr;
}

} // namespace

QStringList TSubAppFunctionRegistry::AppCodes() const
{
    QStringList codes;
    const QString base = SubApps::BaseAppCode();
    if (!base.isEmpty())
        codes << base;
    // The list may name the base application again, so codes already present are skipped.
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

QStringList TSubAppFunctionRegistry::EnabledAppCodes() const
{
    QStringList codes;
    for (const QString& code : SubApps::GetALLSubAppCodeList()) {
        if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(code); info && info->enabled)
            codes << code;
    }
    return codes;
}

QString TSubAppFunctionRegistry::FrameAppCode() const
{
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    return frame ? frame->code : QString();
}

bool TSubAppFunctionRegistry::App(const QString& code, TAppFunctions& app) const
{
    const TSubAppInfo* info = findApp(code);
    if (!info)
        return false;
    app.code = info->code;
    // Holds the record code, which findApp tries first, so passing it to SetSubAppPerms reaches
    // the same record.
    app.productCode = info->code;
    app.name = info->name;
    app.functionFile =
        info->funConfig.isEmpty()
            ? QString()
            : KVPaths::fromConfig(info->funConfig, SubApps::GetSubAppPath(info->code));
    app.functions.clear();
    // The order of the record is kept, because SetFunctionState addresses a function by its
    // position in this list.
    for (const TFuncConfig& function : info->funcs) {
        TFuncState state;
        state.code = function.funcCode;
        state.display = function.display;
        state.ptype = function.ptype;
        state.appVerType = function.appVerType;
        state.enable = function.enabled;
        state.visible = function.visible;
        app.functions << state;
    }
    return true;
}

void TSubAppFunctionRegistry::SetFunctionState(const QString& appCode, int index, bool enable,
                                               bool visible)
{
    TSubAppInfo* info = editApp(appCode);
    if (!info || index < 0 || size_t(index) >= info->funcs.size())
        return;
    // The old switches are not remembered here; RestoreLoadedStates relies on ResetFuncStates for
    // functions.
    TFuncConfig& function = info->funcs[size_t(index)];
    function.enabled = enable;
    function.visible = visible;
}

void TSubAppFunctionRegistry::SetSubAppPerms(const QString& productCode, bool enabled, bool visible)
{
    if (TSubAppInfo* info = editApp(productCode)) {
        // try_emplace keeps an existing entry. If an enabled application is switched off and later
        // on again, the entry still holds the state before the first call.
        m_beforeFilters.try_emplace(info->code, Switches{info->enabled, info->visible});
        info->enabled = enabled;
        info->visible = visible;
    }
}

void TSubAppFunctionRegistry::RestoreLoadedStates()
{
    SubApps::ResetFuncStates();
    for (const auto& [code, before] : m_beforeFilters) {
        // An application whose record is no longer found is passed over.
        if (TSubAppInfo* info = SubApps::EditSubAppInfo(code)) {
            info->enabled = before.enabled;
            info->visible = before.visible;
        }
    }
    // Forgetting the old states lets the next change record a fresh starting point.
    m_beforeFilters.clear();
}

IAppFunctionRegistry& AppFunctionRegistry()
{
    // Every library and program links its own copy of this code; the runtime's records are
    // the one set they all share, so they are what an uninstalled registry works on.
    static TSubAppFunctionRegistry runtimeRecords;
    return g_registry ? *g_registry : runtimeRecords;
}

void SetAppFunctionRegistry(IAppFunctionRegistry* registry)
{
    g_registry = registry;
}
