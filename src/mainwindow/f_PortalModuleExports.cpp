/*
 * Does the work behind the portal's exports for modules, on top of the main window, the assistant
 * and the menu bars. Settings arrive as one parameter text, from which single values are read by
 * name; a missing value mostly leaves the present state alone. Both badge functions share
 * ApplyBadgeRules: they start with the default picture, let the rules replace it and load the
 * result afterwards. Online help works in two stages, as the entries the assistant asks to run
 * come back later through a callback that checks each one.
 */
#include "mainwindow/f_PortalModuleExports.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AgentBridge.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_KVNavigatorDispatch.h"
#include "mainwindow/f_MainFrame.h"
#include "mainwindow/f_SystemMenu.h"
#include "platform/MessageRouter.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_pubfuncs.h"
#include "uikit/f_MenuBar.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <exception>
#include <optional>

using f_MenuBar::TMenuBar;
using f_MenuBar::TQzMenuItem;

namespace {

// A decimal or "$"-hexadecimal integer.
std::optional<int> integerOf(const QString& text)
{
    const QString value = text.trimmed();
    bool ok = false;
    // Hexadecimal is read unsigned and then converted, so values with the top bit set fit: "$FF"
    // gives 255 and "$FFFFFFFF" gives -1. A "$" alone or other unreadable text gives no value.
    const int number =
        value.startsWith(u'$') ? int(value.mid(1).toUInt(&ok, 16)) : value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString exportParam(const QString& params, const char* name)
{
    return GetFuncParamsValue(params, QLatin1String(name));
}

TQzMenuItem* topLevelItem(TMenuBar* bar, const QString& name)
{
    return bar ? FindBarItem(name, bar, nullptr) : nullptr;
}

} // namespace

Tfrm_MainFrame* CurrentMainFrame()
{
    const HWND handle = KVRuntime::FindMainFrameWindow();
    // The cast gives nullptr when the window found belongs to another kind of widget.
    return handle ? dynamic_cast<Tfrm_MainFrame*>(KVWin::windowOwner(handle)) : nullptr;
}

void GetFunNavigationInto(QWidget* mainWindow, IFunctionNavInterface** slot, bool newTour)
{
    if (!slot)
        return;
    *slot = nullptr;
    // newTour takes precedence over the main window. release gives up the smart pointer's
    // ownership, so the caller must free the new tour; the main window's tour is not the caller's
    // to free.
    if (newTour)
        *slot = NewFunNavigation().release();
    else if (mainWindow)
        *slot = MainFrameFunNavigation(mainWindow);
}

bool HelpEntryAllowed(const QString& helpXml, const QString& funcCode,
                      const std::function<bool(const QString&)>& canUse)
{
    const QString code = funcCode.trimmed();
    if (code.isEmpty())
        return false;
    // A hyphen counts as part of a word here, which \b would not do: "KV-1" is found in quotes or
    // between spaces, but not inside "KV-10" or "X-KV-1". Escaping makes the code match literally.
    const QRegularExpression word(
        QStringLiteral("(^|[^\\w-])%1($|[^\\w-])").arg(QRegularExpression::escape(code)));
    // Without a canUse function, nothing is allowed.
    return helpXml.contains(word) && canUse && canUse(code);
}

bool ShowModuleOnlineHelps(const QString& appCode, const QString& groupId,
                           std::function<bool(const QString& funcCode)> canUse)
{
    const std::shared_ptr<IAgentHelper> helper = AgentHelper();
    if (!helper || !helper->UseAgentHelpFloat())
        return false;
    const QString file =
        SubApps::GetSubAppPath(appCode) + QStringLiteral("Help/eFiscoraOLHelps.app");
    if (!QFileInfo::exists(file))
        return false;
    QString content;
    QString error;
    // A result of 0 means the file could not be loaded; the error text then goes into the log
    // message.
    if (LoadEncryptConfig(file, content, error) == 0) {
        const QString params = QStringList{QStringLiteral("70017021"), appCode, error}.join(
            KVRuntime::MsgParamSeparator);
        KVRuntime::WriteDebugLog(KVRuntime::GetMsg(QStringLiteral("101040"), params));
        return false;
    }
    helper->ShowAgentOnlineHelps(
        content, groupId,
        [content, canUse = std::move(canUse)](const QString& funcCode, const QString& params) {
            // The callback may run long after this function has returned, so it holds its own
            // copies of the help text and of canUse, and the right is asked for at the moment of
            // use.
            if (!HelpEntryAllowed(content, funcCode, canUse)) {
                KVRuntime::WriteDebugLog(QStringLiteral("在线帮助请求的功能点不允许执行:") +
                                         funcCode);
                return;
            }
            // The call takes a text it can modify, while params is const, hence the copy.
            QString text = params;
            (void)ExecuteFuncExWithBuffer(QString(), funcCode, text);
        });
    return true;
}

bool CloseModuleOnlineHelps()
{
    const std::shared_ptr<IAgentHelper> helper = AgentHelper();
    if (!helper || !helper->UseAgentHelpFloat())
        return false;
    helper->ClearHelpOptions();
    return true;
}

QString DefaultBadgePicture(const QString& appFolder)
{
    return GetExistsFullImagePath(appFolder, QStringLiteral("image/top_mail_bg.png"));
}

// A rule that is absent or empty changes nothing. Unreadable values differ by kind: a colour keeps
// its present value, whereas a margin becomes 0, so "FlashNumtopMargin" set to "abc" gives 0.
bool ApplyBadgeRules(TQzMenuItem* item, const QString& params, const QString& appFolder,
                     QString& picture)
{
    const QString image = exportParam(params, "MsgHintBackImg");
    if (!image.isEmpty()) {
        const QString path = GetExistsFullImagePath(appFolder, image);
        // The default picture survives when the named file does not exist.
        if (ImageFileExists(path))
            picture = path;
    }
    const QString backColor = exportParam(params, "MsgHintBackColor");
    if (!backColor.isEmpty())
        item->SetFlashBackColor(integerOf(backColor).value_or(item->FlashBackColor()));
    const QString fontColor = exportParam(params, "MsgHintFontColor");
    if (!fontColor.isEmpty())
        item->FlashNumFont()->SetColor(
            integerOf(fontColor).value_or(item->FlashNumFont()->Color()));
    const QString top = exportParam(params, "FlashNumtopMargin");
    if (!top.isEmpty())
        item->SetFlashNumtopMargin(integerOf(top).value_or(0));
    const QString right = exportParam(params, "FlashNumRightMargin");
    if (!right.isEmpty())
        item->SetFlashNumRightMargin(integerOf(right).value_or(0));
    const bool always = exportParam(params, "FlashNumAlwaysdisplay") == u"1";
    // Only "1" switches this on; other values do not switch it off, so an item displayed
    // permanently stays so.
    if (always)
        item->SetFlashNumAlwaysdisplay(true);
    return always;
}

void ApplyMessageBadgeStyle(TQzMenuItem* messageItem, INavigatorViewModel* model, TMenuBar* toolBar,
                            const QString& appFolder)
{
    if (!messageItem)
        return;
    QString picture = DefaultBadgePicture(appFolder);
    IActionList* actions = model ? model->GetToolbarPanel() : nullptr;
    const int index = actions ? actions->IndexOf(QStringLiteral("KV-MESSAGE")) : -1;
    IAction* action = index >= 0 ? actions->GetItem(index) : nullptr;
    // The order of the conditions matters: the rules are applied as part of the test, whether or
    // not there is a tool bar, and the bar repaints only when they ask for it.
    if (action && action->GetExecProp() &&
        ApplyBadgeRules(messageItem, action->GetExecProp()->GetParams(), appFolder, picture) &&
        toolBar)
        toolBar->update();
    (void)messageItem->FlashPicture()->LoadFromFile(picture);
}

bool SetChannelBadgeNumber(TMenuBar* channelBar, const QString& appFolder, const QString& channelId,
                           int count)
{
    TQzMenuItem* item = topLevelItem(channelBar, channelId);
    if (!item)
        return false;
    QString picture = DefaultBadgePicture(appFolder);
    // An item without exec properties skips the rules but still gets the default picture and the
    // number.
    if (IExecPropModel* exec = TNavigateDispatch::ItemExecProp(item))
        if (ApplyBadgeRules(item, exec->GetParams(), appFolder, picture))
            channelBar->update();
    (void)item->FlashPicture()->LoadFromFile(picture);
    // Set after the rules and the picture, so the number arrives on a badge already styled.
    item->SetFlashNum(count);
    return true;
}

bool SetChannelButtonStyle(TMenuBar* channelBar, TMenuBar* toolBar, const QString& buttonId,
                           const QString& style,
                           const std::function<QString(const QString&)>& subAppPath)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin SetCustomNavMenuStyle "));
    bool result = false;
    try {
        // Remembers which bar holds the button, so that the right one is repainted. The channel
        // bar is searched first, so it wins when both have the name.
        TMenuBar* bar = channelBar;
        TQzMenuItem* item = topLevelItem(channelBar, buttonId);
        if (!item) {
            bar = toolBar;
            item = topLevelItem(toolBar, buttonId);
        }
        if (!item) {
            KVRuntime::WriteDebugLog(
                QStringLiteral("未找到Id:[%1] 对应的频道菜单按钮! 样式设置将取消.").arg(buttonId));
        } else {
            const QString folder =
                subAppPath ? subAppPath(exportParam(style, "AppCode")) : QString();
            const QString fallback = exportParam(style, "NormalIcoImg");
            const std::pair<f_MenuBar::TMenuStyle*, const char*> states[] = {
                {item->Styles()->NormalStyle(), "NormalIcoImg"},
                {item->Styles()->FocusedStyle(), "FocusedIcoImg"},
                {item->Styles()->SelectedStyle(), "SelectedIcoImg"},
                {item->Styles()->DisableStyle(), "DisableIcoImg"}};
            for (const auto& [state, key] : states) {
                const QString name = exportParam(style, key);
                QString file = GetExistsFullImagePath(folder, name);
                // With "NormalIcoImg" as a.png, an empty "FocusedIcoImg" and a "SelectedIcoImg"
                // whose file is missing, the focused and selected states both get a.png.
                if (name.isEmpty() || !ImageFileExists(file))
                    file =
                        fallback.isEmpty() ? QString() : GetExistsFullImagePath(folder, fallback);
                // If the fallback is missing too, the state keeps its present icon; the function
                // still answers true, because the button was found.
                if (ImageFileExists(file))
                    (void)state->Icon()->IconImage()->Picture()->LoadFromFile(file);
            }
            bar->update();
            result = true;
        }
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(QStringLiteral("SetCustomNavMenuStyle err :") +
                                 QString::fromUtf8(error.what()));
        // States handled before the exception keep their new icons; nothing is rolled back.
        result = false;
    }
    KVRuntime::WriteDebugLog(QStringLiteral("end SetCustomNavMenuStyle"));
    return result;
}
