/*
 * Turns the menu of one view into a flat JSON array, one object per visible node. MakeSimpleMenu
 * clears the shared m_items list, has a TAppViewMenuModelMaker fill a local root node, lets
 * appendVisible walk that tree and add object strings to the list, then joins them. Navigation
 * channels bypass all of this and come straight from the function runner.
 */
#include "portal/f_SimpleMenuMaker.h"

#include "container/f_FuncExecution.h"
#include "container/f_SubAppView.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVPolymer.h"
#include "runtime/KVSubApps.h"

#include <QJsonArray>
#include <QJsonDocument>

void TSimpleMenuMakerImpl::MakeSimpleMenu(const QString& appCode, const QString& viewId,
                                          QString& json)
{
    m_items.clear();
    // Set before the early returns, so an empty appCode or a view that is not found still gives
    // the caller a valid, empty array.
    json = QStringLiteral("[]");
    if (appCode.isEmpty())
        return;
    // Must be set before appendVisible runs, which uses it for nodes whose own app code is empty.
    m_appCode = appCode;
    TSubAppView* view = GetFuncExecution()->GetOrCreateSubAppView(appCode, viewId);
    if (!view)
        return;
    TAppMenuNode root;
    TAppViewMenuModelMaker maker(SubApps::GetpSubAppInfo(appCode));
    maker.SetRootNode(&root);
    maker.Clear();
    // Declared outside the try block because the maker gets only the raw pointer; the view model
    // is thus held until the tree has been walked.
    KVIntfPtr<IMenusViewModel> menusView;
    // A menu that cannot be built stays empty.
    try {
        if (view->IsMainView()) {
            maker.BuildFromMenuPositions();
        } else {
            menusView = GetPolymer().GetMenusView(SubApps::GetSubAppPath(appCode), viewId);
            maker.SetMenusView(menusView.get());
            if (menusView)
                maker.BuildFromMenusView();
        }
    } catch (const std::exception&) {
    }
    appendVisible(root);
    json = u'[' + m_items.join(u',') + u']';
}

void TSimpleMenuMakerImpl::appendVisible(TAppMenuNode& parent)
{
    // A JSON string of the text, escaped as JSON escapes it.
    const auto quoted = [](const QString& text) {
        // QJsonDocument needs an array around a lone string, so the brackets are cut off again:
        // a"b becomes ["a\"b"], 8 characters, and mid(1, 6) leaves "a\"b" with its quotes.
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    for (int i = 0; i < parent.GetChildCount(); ++i) {
        TAppMenuNode& node = *parent.GetChild(i);
        if (!node.GetVisible())
            continue;
        IExecPropModel* exec = node.GetExecProp();
        const QString execAppCode = exec->GetAppCode();
        // An array of pairs keeps the keys in the written order; a QJsonObject would sort them.
        const std::pair<const char*, QString> fields[] = {
            {"Id", node.GetID()},
            {"Name", node.GetDisplayName()},
            {"FuncCode", node.GetComment()},
            {"ParentId", node.GetParentID()},
            {"Icon", node.GetIcon()->GetNormal()->GetImageFile()},
            {"AppCode", execAppCode.isEmpty() ? m_appCode : execAppCode},
            {"include_appmenu",
             GetFuncParamsValue(exec->GetParams(), QStringLiteral("include_appmenu"))}};
        QStringList members;
        for (const auto& [key, value] : fields)
            members << quoted(QLatin1String(key)) + u':' + quoted(value);
        m_items << u'{' + members.join(u',') + u'}';
        // Recursing after the append puts a parent before its children; in the flat result only
        // ParentId tells the nesting.
        appendVisible(node);
    }
}

bool TSimpleMenuMakerImpl::MakeNavChannelsJson(QString& json)
{
    return GetFuncExecution()->GetNavChannelsJson(json);
}

TSimpleMenuMakerImpl* GetSimpleMenuMaker()
{
    static std::shared_ptr<TSimpleMenuMakerImpl> maker;
    if (!maker) {
        maker = std::make_shared<TSimpleMenuMakerImpl>();
        KVRuntime::Services::SetSimpleMenuMaker(maker);
    }
    return maker.get();
}
