// The navigation channels as other parts of the portal need them: refreshed after a deployment
// added an application, and as JSON for the main window's simple menu.
#include "container/f_FuncExecution.h"

#include "container/f_ExecutionParams.h"

#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_KVPolymer.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using KVRuntime::WriteDebugLog;

namespace {

// The application's main view entity when it names a navigation-bar configuration.
const TAppViewEntity* navbarEntityOf(const TSubAppInfo* info)
{
    // Accepts a null info, so callers can pass a portal lookup straight in and test just the
    // result.
    const TAppViewEntity* entity = info ? SubApps::GetAppViewCfgHash(info->shortCode) : nullptr;
    return entity && !entity->navBarConfig.isEmpty() ? entity : nullptr;
}

// The first main view entity (keyed by its own application code) with a navigation bar.
const TAppViewEntity* firstMainNavbarEntity()
{
    // fillMainViewEntity stores a main view with id and appCode both set to the sub-application
    // code, which is what the key comparison relies on. An entity stored under another key is
    // passed over even if it has a navigation bar.
    for (const QString& key : SubApps::ViewEntityKeys()) {
        const TAppViewEntity* entity = SubApps::GetAppViewCfgHash(key);
        if (entity && !entity->navBarConfig.isEmpty() &&
            key.compare(entity->appCode, Qt::CaseInsensitive) == 0)
            return entity;
    }
    return nullptr;
}

// Turns a standard exception during loading into an empty pointer, so callers have one failure to
// test. Folder and file name are joined with nothing in between; the separator has to come from
// one of them.
KVIntfPtr<INavigatorViewModel> navbarViewOf(const TAppViewEntity& entity)
{
    try {
        return GetPolymer().GetNavbarView(SubApps::GetSubAppPath(entity.appCode) +
                                          entity.navBarConfig);
    } catch (const std::exception&) {
        return {};
    }
}

// Unlike findChannelItemByName, this stops at the first match. The list must not be null.
IAction* channelOf(IActionList* channels, const QString& id)
{
    for (int32_t i = 0; i < channels->GetCount(); ++i) {
        IAction* action = channels->GetItem(i);
        if (action->GetID().compare(id, Qt::CaseInsensitive) == 0)
            return action;
    }
    return nullptr;
}

} // namespace

// The first micro portal with a non-empty "canLoad3rd" decides. If the first portal has none and
// the second has "0", the answer is "0" and later portals are not asked. When no portal sets it,
// the general individuation value is used, with "0" as its default.
QString GetCanLoad3rd()
{
    for (const TSubAppInfo* info : SubApps::SubAppList()) {
        if (info->kind != TSubAppInfo::kindMicroPortal)
            continue;
        const QString value =
            SubApps::GetSubAppIndividuationParam(info->shortCode, QStringLiteral("canLoad3rd"));
        if (!value.isEmpty())
            return value;
    }
    return KVRuntime::GetIndividuationValue(QStringLiteral("canLoad3rd"), QStringLiteral("0"));
}

// A null list gives "[]", the same as a list with no visible channel, so the result is valid JSON
// either way.
QString BuildNavChannelsJson(IActionList* channels)
{
    QJsonArray list;
    for (int32_t i = 0; channels && i < channels->GetCount(); ++i) {
        IAction* action = channels->GetItem(i);
        if (!action->GetVisible())
            continue;
        IExecPropModel* exec = action->GetExecProp();
        // The child view and function code are entries of the parameter string, while application
        // code and mode come from the object itself. The mode is written as a JSON string, not a
        // number.
        const QString params = exec->GetParams();
        list.append(QJsonObject{
            {QStringLiteral("channelId"), action->GetID()},
            {QStringLiteral("displayName"), action->GetDisplayName()},
            {QStringLiteral("childViewID"), ExecParams::value(params, "childViewID")},
            {QStringLiteral("AppCode"), exec->GetAppCode()},
            {QStringLiteral("execmode"), QString::number(exec->GetExecMode())},
            {QStringLiteral("FuncCode"), ExecParams::value(params, "funccode")},
        });
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// json is assigned only on success; on false the caller's text is unchanged. A model without a
// channel panel still counts as success and gives "[]".
bool TFuncExecution::GetNavChannelsJson(QString& json)
{
    try {
        const TAppViewEntity* entity = firstMainNavbarEntity();
        if (!entity)
            return false;
        const KVIntfPtr<INavigatorViewModel> model = navbarViewOf(*entity);
        if (!model)
            return false;
        json = BuildNavChannelsJson(model->GetChannelPanel());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Re-evaluates which channels of the existing bar are visible, without adding or removing items in
// its own loop. The configuration comes from the current micro portal, else the default one, else
// the first main view with a navigation bar. True means that both model and bar were there and the
// pass ended without an exception.
bool TFuncExecution::FastRefreshAppNavBar()
{
    const TAppViewEntity* entity = navbarEntityOf(SubApps::GetMicroPortalInfo());
    if (!entity)
        entity = navbarEntityOf(SubApps::GetDefaultMicroPortalInfo());
    if (!entity)
        entity = firstMainNavbarEntity();
    if (!entity)
        return false;
    (void)GetPolymer().InitParams(QStringLiteral("canLoad3rd=") + GetCanLoad3rd());
    // Requested after InitParams, so that the current canLoad3rd value is already in place when
    // the view is obtained.
    const KVIntfPtr<INavigatorViewModel> model = navbarViewOf(*entity);

    WriteDebugLog(QStringLiteral("begin TAppContainer.FastRefreshAppNavBar "));
    f_MenuBar::TQzMenus* items = m_host->ChannelBarItems();
    if (items)
        items->BeginUpdate();
    // Standard exceptions are caught between BeginUpdate and EndUpdate, so the bar does not stay
    // in its update state after one.
    bool refreshed = false;
    try {
        if (model && items) {
            IActionList* channels = model->GetChannelPanel();
            for (int i = 0; i < items->Count(); ++i) {
                f_MenuBar::TQzMenuItem* item = items->Items(i);
                // An item whose name matches no channel keeps its present visibility.
                if (IAction* action = channelOf(channels, item->Name())) {
                    const bool visible = GetNavigateDispatch()->IsChannelVisible(action);
                    // Model and bar get the same answer, because RebuildMoreChannels is handed the
                    // model next and would otherwise work from outdated flags.
                    action->SetVisible(visible);
                    item->SetVisible(visible);
                }
            }
            m_host->RebuildMoreChannels(model.get());
            refreshed = true;
        }
    } catch (const std::exception& e) {
        WriteDebugLog(QStringLiteral("TAppContainer.FastRefreshAppNavBar err :") +
                      QString::fromUtf8(e.what()));
        refreshed = false;
    }
    if (items)
        items->EndUpdate();
    WriteDebugLog(QStringLiteral("end TAppContainer.FastRefreshAppNavBar"));
    return refreshed;
}
