// Channel requests and menu-path walks driven from outside a click.
#include "container/f_FuncExecution.h"

#include "container/f_ExecutionParams.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "platform/KVPaths.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "uikit/f_MenuBar.h"

#include <QFileInfo>
#include <optional>

using f_MenuBar::TQzMenuItem;
using f_MenuBar::TQzMenus;
using KVRuntime::WriteDebugLog;

namespace {

// The last channel of that name, the bar's final "more" item left out.
TQzMenuItem* findChannelItemByName(TQzMenus* bar, const QString& id)
{
    // A null bar gives a null result, and so does an empty one: Count() - 1 is then -1 and the
    // loop never starts. With four items only indexes 0 to 2 are compared. There is no early exit,
    // so a later duplicate replaces an earlier match.
    TQzMenuItem* found = nullptr;
    for (int i = 0; bar && i < bar->Count() - 1; ++i) {
        if (bar->Items(i)->Name().compare(id, Qt::CaseInsensitive) == 0)
            found = bar->Items(i);
    }
    return found;
}

// The first item whose name, read as "caption|id", carries the id.
TQzMenuItem* findSubMenuItemByPathId(TQzMenus* level, const QString& id)
{
    for (int i = 0; level && i < level->Count(); ++i) {
        // section() takes the second field: "Orders|F12" yields "F12". A name without a bar yields
        // an empty text, which matches no path segment because the path is split without empty
        // parts.
        if (level->Items(i)->Name().section(u'|', 1, 1).compare(id, Qt::CaseInsensitive) == 0)
            return level->Items(i);
    }
    return nullptr;
}

// Puts an item's execute parameters back however its click ends.
class KeptParams
{
public:
    // The copy is taken here, so the guard has to be built before the parameters are rewritten. It
    // holds a plain pointer, and the model must still exist when the guard is destroyed.
    explicit KeptParams(TExecPropModel* model) : m_model(model), m_params(model->Params) {}
    ~KeptParams() { m_model->Params = m_params; }
    KeptParams(const KeptParams&) = delete;
    KeptParams& operator=(const KeptParams&) = delete;

private:
    TExecPropModel* m_model;
    QString m_params;
};

} // namespace

// Clicks one step of a path with parameters that hold for this click only. The value stored in
// params under the segment's own name becomes the item's ExternalParam, so one parameter string
// can carry a different value for each step. An item without a model is clicked as it is.
void TFuncExecution::clickWithParams(TQzMenuItem* item, const QString& segment,
                                     const QString& params)
{
    auto* model = static_cast<TExecPropModel*>(item->Data);
    // Declared outside the if block so that the restore waits until the function ends. Inside the
    // block it would run before Click() and the click would see the old parameters.
    std::optional<KeptParams> kept;
    if (model) {
        kept.emplace(model);
        QString rewritten = SetFuncParamsValue(model->Params, QStringLiteral("ExternalParam"),
                                               GetFuncParamsValue(params, segment));
        model->Params =
            SetFuncParamsValue(rewritten, QStringLiteral("NoCTRLBusy"), QStringLiteral("1"));
    }
    item->Click();
    item->SetExpanded(true);
}

// Returns 0 when every segment was clicked or a "treefunccode" was given, otherwise -1. For
// "CH1|F10|F20" it clicks channel CH1, then F10 in the left menu, then F20 among the submenus of
// F10. An empty path or an unknown channel returns at once, before the function and the
// notification at the end.
int TFuncExecution::RunDiffAppFuncByMenuPath(const QString& menuPath, QString& params)
{
    const QStringList segments = menuPath.split(u'|', Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return -1;
    TQzMenuItem* channel = findChannelItemByName(m_host->ChannelBarItems(), segments.first());
    if (!channel)
        return -1;
    int result = -1;
    try {
        clickWithParams(channel, segments.first(), params);
        TQzMenuItem* previous = channel;
        bool completed = true;
        for (qsizetype i = 1; i < segments.size(); ++i) {
            // The level is fetched inside the loop, after the previous item was clicked, so that
            // entries put there by that click are found.
            TQzMenus* level = i == 1 ? m_host->LeftMenuItems() : previous->SubMenus();
            TQzMenuItem* item = findSubMenuItemByPathId(level, segments[i]);
            if (!item) {
                WriteDebugLog(QStringLiteral("RunDiffAppFuncByMenuPath tmpPathId:%1 未找到..")
                                  .arg(segments[i]));
                completed = false;
                break;
            }
            clickWithParams(item, segments[i], params);
            // Gives events queued by the click a fixed number of turns before the next level is
            // searched.
            for (int pass = 0; pass < 5; ++pass)
                m_host->ProcessMessages();
            previous = item;
        }
        if (completed)
            result = 0;
    } catch (const std::exception& e) {
        // An exception ends the walk but not the method: result stays -1 and the steps below still
        // run.
        WriteDebugLog(QStringLiteral("RunDiffAppFuncByMenuPath 出现异常:%1")
                          .arg(QString::fromLocal8Bit(e.what())));
    }
    // The function and the notification follow the walk however far it got.
    if (const QString tree = ExecParams::value(params, "treefunccode"); !tree.isEmpty()) {
        (void)ExecuteFuncPoint(QString(), tree, params, false);
        result = 0;
    }
    if (!ExecParams::value(params, "EmuId").isEmpty()) {
        // The limit counts UTF-8 bytes, not characters; a Chinese character usually takes three.
        const QByteArray payload = params.toUtf8().left(MenuPathNotifyLimit);
        KVWin::sendCopyData(KVRuntime::FindMainFrameWindow(), MenuPathNotifyCommand, payload);
    }
    return result;
}

// Brings an application, or one of its child views, to the front and then sets caption, logo and
// tab to match. The bar is dressed only after the switch succeeded; a failed switch returns -1
// before that.
int TFuncExecution::SwitchChannelView(const QString& appCode, QString& params)
{
    // These three are copied before params is handed to other calls, so the later steps work with
    // the values the caller sent.
    const QString childViewId = ExecParams::value(params, "childViewID");
    const QString menuCaption = ExecParams::value(params, "MenuCaption");
    const QString logo = ExecParams::value(params, "TopLogoImg");
    m_host->ClearDelayMenuVisible();
    try {
        bool ok = false;
        if (!childViewId.isEmpty()) {
            if (!SwitchChildView(appCode, childViewId, params))
                return -1;
            ok = true;
            const QString viewFunc = ExecParams::value(params, "ViewFunccode");
            // The view's function is optional and runs with its own parameters from "ViewParams".
            // Its result is ignored, since the switch itself has already succeeded.
            if (!viewFunc.isEmpty() && SubApps::GetFuncConfigHash(viewFunc)) {
                QString viewParams = ExecParams::value(params, "ViewParams");
                (void)ExecuteFuncPoint(QString(), viewFunc, viewParams, false);
            }
        } else if (ExecParams::value(params, "switchmode") != u"1") {
            // With "isshowview" equal to 1 the function code is left empty and the last argument
            // is true; otherwise the "funccode" entry is executed. Only a result of 0 counts as
            // success.
            ok = ExecParams::value(params, "isshowview").toUpper() == u"1"
                     ? ExecuteFuncPoint(appCode, QString(), params, true) == 0
                     : ExecuteFuncPoint(appCode, ExecParams::value(params, "funccode"), params,
                                        false) == 0;
        } else {
            ok = EnterSubApp(appCode, params);
        }
        if (!ok)
            return -1;
        // The caller's caption wins, then the channel's "MenuBarTitle", then its "MenuTitle".
        // Without channel parameters the caption stays as it is.
        if (!menuCaption.isEmpty()) {
            m_host->SetMenuBarCaption(menuCaption, -1);
        } else if (const QString channel = m_host->ChannelParams(appCode, childViewId);
                   !channel.isEmpty()) {
            QString caption = ExecParams::value(channel, "MenuBarTitle");
            if (caption.isEmpty())
                caption = ExecParams::value(channel, "MenuTitle");
            m_host->SetMenuBarCaption(caption, ExecParams::captionLeft(channel));
        }
        // The logo is a picture of the application's own folder.
        const QString folder = SubApps::GetSubAppPath(appCode);
        const QString logoFile = KVPaths::fromConfig(logo, folder);
        if (!logo.isEmpty() && KVPaths::isInside(logoFile, folder) && QFileInfo(logoFile).isFile())
            m_host->SetMenuBarLogo(QImage(logoFile));
        // The tab key is "APP1" for the application alone and "APP1-V2" for its child view V2. The
        // tab takes its text from the menu bar, so this has to follow the caption step.
        QString tabKey = appCode;
        if (!childViewId.isEmpty()) {
            tabKey += u'-' + childViewId;
            m_host->SelectChannel(appCode, childViewId);
        }
        m_host->SetFuncTabCaption(tabKey, m_host->MenuBarCaption());
        return 0;
    } catch (const std::exception& e) {
        // params doubles as the error output here: the caller's parameters are replaced by the
        // message.
        params = QStringLiteral("SwitchChannelView  Err: %1").arg(QString::fromLocal8Bit(e.what()));
        WriteDebugLog(params);
        return -1;
    }
}
