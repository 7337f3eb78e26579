// What the view-file loader reads from the e-tax view files: plain entities, each owning its
// sub-entities. New entities hold zero values; the loader applies the view files' defaults.
#pragma once

#include "mainwindow/f_KVInterface.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TBackColorEntity
{
    TKVColor Color = 0;
    TKVColor GradientColorStart = 0;
    TKVColor GradientColorEnd = 0;
};

struct TImageEntity
{
    int32_t Width = 0;
    int32_t Height = 0;
    QString Focus;
    QString Disable;
    QString Normal;
    QString Selected;
    bool Visible = false;
    bool Tile = false;
    bool Transparent = false;
    bool Stretch = false;
    TKVByte HAlign = 0;
    TKVByte VAlign = 0;
    TKVColor FocusColor = 0;
    TKVColor NormalColor = 0;
    TKVColor SelectedColor = 0;
    TKVColor DisableColor = 0;
    int32_t LeftMargin = 0;
    int32_t RightMargin = 0;
    int32_t BottomMargin = 0;
    int32_t TopMargin = 0;
};

struct TFontEntity
{
    QString Name;
    int32_t Size = 0;
    TKVColor Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

struct TExecPropEntity
{
    QString AppCode;
    TKVByte AppType = 0;
    TKVByte ExecMode = 0;
    // One "name=value" line per parameter; the value keeps its "&eq%"/"&lim%" escapes.
    QStringList Params;
    int32_t EventType = 0;

    // The value of the first line whose name equals name ignoring case.
    QString ParamValue(const QString& name) const;
};

struct TBaseActionEntity
{
    bool Visible = false;
    bool Enabled = false;
    int32_t Height = 0;
    int32_t Width = 0;
    TBackColorEntity BackColor;
    TImageEntity BackImage;
};

struct TContainerEntity : TBaseActionEntity
{
    TKVByte HAlign = 0;
    TKVByte VAlign = 0;
    int32_t Left = 0;
    int32_t Top = 0;
};

struct TActionEntity : TBaseActionEntity
{
    bool AlwaysDisplay = false;
    int32_t DisplayIndex = 0;
    QString Comment;
    QString ID;
    TExecPropEntity ExecProp;
    QString ParentID;
    QString Hint;
    QString DisplayName;
    TFontEntity Font;
    TImageEntity Icon;
    int32_t LeftMargin = 0;
    int32_t TopMargin = 0;
    int32_t RightMargin = 0;
    int32_t BottomMargin = 0;
    int32_t IconLayout = 0;
    TImageEntity SubMenuSign;
    bool ShowSpliter = false;
    TKVColor Color = 0;
    int32_t TitleRightMargin = 0;
    int32_t TitleBottomMargin = 0;
    int32_t TitleTopMargin = 0;
    int32_t TitleLeftMargin = 0;
};

// What the loader takes from one outside program.
struct TThirdEntity : TBaseActionEntity
{
    QString Name;
    QString AppCode;
    QString IconFile;
    QString BelongChildView;
    int32_t DisplayIndex = 0;
};

class TActionListEntity : public TContainerEntity
{
public:
    TActionListEntity() = default;
    TActionListEntity(const TActionListEntity&) = delete;
    TActionListEntity& operator=(const TActionListEntity&) = delete;
    virtual ~TActionListEntity() = default;

    // Whether the list holds the menus of a channel rather than the buttons of a bar.
    virtual bool HoldsMenus() const { return false; }

    // A new empty item, not yet in the list.
    std::unique_ptr<TActionEntity> CreateItem() const { return std::make_unique<TActionEntity>(); }
    // Appends the item unless its id is there already: then it is dropped with a log line and
    // the answer is false.
    bool Add(std::unique_ptr<TActionEntity> item);
    int IndexOf(const QString& id) const;
    // A negative or too large index does nothing.
    void Delete(int index);
    // Removes every item, last first; the outside programs and special actions stay.
    void Clear();
    int Count() const { return int(m_items.size()); }
    TActionEntity& Item(int index) const { return *m_items.at(size_t(index)); }
    // Does nothing unless both indexes lie inside the list.
    void Swap(int i, int j);

    std::vector<std::unique_ptr<TThirdEntity>> ThirdApps;
    TActionEntity Default;
    TActionEntity Arrow;
    TActionEntity Spliter;
    TActionEntity ConfigButton;
    TActionEntity MoreButton;
    // The channel whose menus the list holds; empty for bars.
    QString ChannelID;
    QString MiniWindowSkin;

private:
    std::vector<std::unique_ptr<TActionEntity>> m_items;
    // The case-folded ids of the items, so that adding stays cheap on long lists.
    QSet<QString> m_ids;
};

class TPolymerButtonsEntity final : public TActionListEntity
{
};

class TPolymerMenusEntity final : public TActionListEntity
{
public:
    bool HoldsMenus() const override { return true; }
};

struct TPolymerNavigatebarEntity : TContainerEntity
{
    TPolymerButtonsEntity ToolbarPanel;
    TPolymerButtonsEntity ChannelPanel;
    TPolymerButtonsEntity SysBarPanel;
    TPolymerButtonsEntity OtherToolPanel;
    TImageEntity Logo;
    TImageEntity RightBackground;
    TImageEntity LeftBackground;
    TImageEntity CenterBackground;
    // The banner class named by the file that was read into this entity; kept when a later
    // file names none.
    QString BannerClass;
};

struct TPolymerBottombarEntity
{
    TActionEntity Expanded;
    TActionEntity Collapsed;
    TImageEntity AdvtImage;
};

struct TPolymerMenubarEntity : TContainerEntity
{
    TPolymerBottombarEntity BottomBar;
    TActionEntity CaptionAction;
    TPolymerButtonsEntity CaptionBar;
    TImageEntity Caption;
    TImageEntity BodyBar;
};

struct TPolymerChannelEntity : TContainerEntity
{
    QString ID;
    QString Comment;
    QString ViewModule;
    bool MenubarVisible = false;
    bool ToolbarVisible = false;
    // 1 for a window.
    TKVByte DisplayType = 0;
    QString MenuCfg;
    QString MenuIntfName;
    QString ExportInit;
    QString ExportFree;
    QString ExportShow;
    QString DefaultMenuID;
    QString ExportInitCompany;
    QString ExportFreeCompany;
};

class TPolymerChannelsEntity : public TContainerEntity
{
public:
    TPolymerChannelEntity& AddChannel();
    int IndexOf(const QString& id) const;
    TPolymerChannelEntity& Channel(int index) const { return *m_channels.at(size_t(index)); }
    int Count() const { return int(m_channels.size()); }
    // Empties MainChannel and frees every channel.
    void Clear();

    QString MainChannel;

private:
    std::vector<std::unique_ptr<TPolymerChannelEntity>> m_channels;
};
