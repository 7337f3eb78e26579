// The records of a guided tour: the look of one screen (mask, highlight, pointer, message box,
// title, scroll bar), the buttons drawn over the window, the screens ("forms") of a guide file
// and its steps.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QFont;

enum TNavVerAlign : quint8 { VATop = 0, VAMid = 1, VABottom = 2 };
enum TNavHorAlign : quint8 { HALeft = 0, HAMid = 1, HARight = 2 };
enum TNavContainer : quint8 { RCForm = 0, RCMsgBox = 1, RCMsgArea = 2 };
enum TNavExecuteTime : quint8 { ENone = 0, EBeforeShow = 1, EWhenNext = 2 };
enum TNavExecuteType : quint8 { ETNone = 0, ETClick = 1, ETMenuSelect = 2, ETDoExecuteFunc = 3 };

// The font face the guide files fall back to.
inline QString DefaultNavFontName()
{
    return QStringLiteral("宋体");
}

struct TNavFont
{
    QString FontName = DefaultNavFontName();
    int FontSize = 12;
    quint32 FontColor = 0xFF000000; // ARGB
};

// Edge offsets: added to the left, top, right and bottom edge of the rectangle they move.
struct TNavEdges
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TNavEdges&) const = default;
};

// Placement and look of one element of a screen.
struct TParamsCfg
{
    quint8 VerAlign = VATop;
    quint8 HorAlign = HALeft;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int ColorKey = 0; // 0x00BBGGRR marking the see-through part of the highlight picture
    quint8 AlphaBlend = 0;
    TNavEdges Margins;
    TNavEdges ExtendRect;
    TNavFont Font;
    bool Visible = false; // the highlight frame only
};

struct TContentCfg
{
    QString MaskImage;
    TParamsCfg Mask;
    QString HighLightImage;
    TParamsCfg HighLight;
    QString PointerImage;
    TParamsCfg Pointer;
    QString MessageBoxImage;
    TParamsCfg Title;
    TParamsCfg Message;
    TParamsCfg ScrollBar;
};

// The content every guide starts from, its pictures under the program folder's Guide\Image.
TContentCfg DefaultNavContent(const QString& programFolder);

class TFunNavigation;
// (tour, action, caption, text passed empty)
using TNavActionEvent = std::function<void(TFunNavigation* sender, const QString& action,
                                           const QString& caption, QString& text)>;
// False hides the button; the handler may change its caption.
using TNavButtonCheckEvent = std::function<bool(const QString& action, QString& caption)>;
// A non-empty NewURL replaces the address.
using TNavOpenUrlProc =
    std::function<void(TFunNavigation* sender, const QString& url, QString& newUrl)>;
using TNavCheckParamsEvent = std::function<bool(const QString& showParams)>;

enum TNavButtonStateCode : quint8 { BSNormal = 0, BSHot = 1, BSPressed = 2 };

struct TButtonState
{
    quint8 State = BSNormal;
    QString Action;
    int FrameWidth = 0; // one third of the image: normal, hot and pressed stacked vertically
    int FrameHeight = 0;
    int X = 0; // placed rectangle, relative to the target window
    int Y = 0;
    int Width = 0;
    int Height = 0;
    QString Image;
    QString Caption;
    QImage Picture;
    bool IsScrollButton = false;
    int Angle = 0;
    std::function<bool()> OnCheckVisible; // scroll buttons only
    TParamsCfg Layout;
    quint8 Container = RCForm;
    TNavActionEvent OnClick;
};

struct TFaceConfig
{
    QString ID;
    TContentCfg Content;
    std::vector<TButtonState> Buttons;
};

struct TStepsCfg
{
    QString ID;
    QString FormID;
    QString Title;
    QString Message;
    QString URL;
    TContentCfg Content;
    QString MenuPath;
    quint8 ExecuteTime = ENone;
    quint8 ExecuteType = ETNone;
    QString FindPath;
    QString FuncCode;
    QString RunParams;
    int ShowFlag = 0;
    QString FunCaption;
    QString DesktopIcoNav;
    QString ShowParams;
};

// The parameters of SetMaskLayer, SetPointer, SetMessageBox, SetHighLight and SetTitleParams.
struct TNavParams
{
    quint8 VerAlign = VATop;
    quint8 HorAlign = HALeft;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int ColorKey = 0;
    int AlphaBlend = 0; // only the low byte counts
    TNavEdges Margins;
    TNavEdges ExtendRect;
    TNavFont Font;
};

// The description of a button added with AddButton.
struct TNavButtonDesc
{
    QString Action;
    QString Caption;
    quint8 Container = RCForm;
    quint8 VerAlign = VATop;
    quint8 HorAlign = HALeft;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    TNavFont Font;
    QString Image;
    TNavActionEvent OnClick;
};

// The reserved button actions.
namespace NavActions {
inline const QString Next = QStringLiteral("ACNext");
inline const QString Start = QStringLiteral("ACStart");
inline const QString PreView = QStringLiteral("ACPreView");
inline const QString Finished = QStringLiteral("ACFinished");
inline const QString FinishedAndCloseApp = QStringLiteral("ACFinishedAndCloseAPP");
inline const QString Close = QStringLiteral("ACClose");
inline const QString OpenWeb = QStringLiteral("ACOpenWeb");
} // namespace NavActions
