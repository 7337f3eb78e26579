// What the portal's exports for modules do: the guided tour, the desktop assistant's online
// help list, the badge of a navigation channel and the icons of a channel button. Failures
// answer false and write a log line; none shows a message box.
#pragma once

#include <QString>
#include <functional>

class IFunctionNavInterface;
class INavigatorViewModel;
class QWidget;
class Tfrm_MainFrame;

namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
} // namespace f_MenuBar

// The process's main window, found through the window table; nullptr before it exists.
Tfrm_MainFrame* CurrentMainFrame();

// Clears the slot; then a new tour the caller owns (newTour), or the main window's own tour
// (none without a main window).
void GetFunNavigationInto(QWidget* mainWindow, IFunctionNavInterface** slot, bool newTour);

// Hands the sub-application's online help ("Help/eFiscoraOLHelps.app", decrypted) to the
// assistant with the group to show. A help entry the assistant runs later must be a function
// named in that help and one the operator may use. False without the help float or the file.
// canUse: whether the operator may use a function.
bool ShowModuleOnlineHelps(const QString& appCode, const QString& groupId,
                           std::function<bool(const QString& funcCode)> canUse);
bool CloseModuleOnlineHelps();
// A function code of the help text (a whole word of it), and one the operator may use.
bool HelpEntryAllowed(const QString& helpXml, const QString& funcCode,
                      const std::function<bool(const QString&)>& canUse);

// The badge rules of an item's parameter text ("MsgHintBackImg", "MsgHintBackColor",
// "MsgHintFontColor", "FlashNumtopMargin", "FlashNumRightMargin", "FlashNumAlwaysdisplay");
// `picture` starts as the default badge picture and may be replaced. True when the bar must
// repaint at once (always displayed).
bool ApplyBadgeRules(f_MenuBar::TQzMenuItem* item, const QString& params, const QString& appFolder,
                     QString& picture);
// The "KV-MESSAGE" item's badge: the rules of the tool-bar action "KV-MESSAGE" of the
// navigation view model (when there is one), then the badge picture. Nothing without the item.
void ApplyMessageBadgeStyle(f_MenuBar::TQzMenuItem* messageItem, INavigatorViewModel* model,
                            f_MenuBar::TMenuBar* toolBar, const QString& appFolder);
// The default badge picture: application folder + "image/top_mail_bg.png".
QString DefaultBadgePicture(const QString& appFolder);

// The badge of the first top-level channel item of that name (case-insensitive); false when
// there is none.
bool SetChannelBadgeNumber(f_MenuBar::TMenuBar* channelBar, const QString& appFolder,
                           const QString& channelId, int count);
// The four state icons of the channel (then tool-bar) button from the style's pictures in the
// folder of its "AppCode"; "NormalIcoImg" stands in for a missing one. False when no button of
// that name exists.
bool SetChannelButtonStyle(f_MenuBar::TMenuBar* channelBar, f_MenuBar::TMenuBar* toolBar,
                           const QString& buttonId, const QString& style,
                           const std::function<QString(const QString& appCode)>& subAppPath);
