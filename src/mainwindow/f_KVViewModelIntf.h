// The view models through which the configurable e-tax views travel from the modules library
// to the main window (navigation bar, left menu bar, the menus of a channel and their parts),
// and the portal's own implementations of the building blocks. Both programs compile this
// unit; the method order of each interface is part of the contract between them.
#pragma once

#include "mainwindow/f_KVInterface.h"

#include <memory>

// IBaseViewModel names IColorModel and IImageModel before they are defined; it only passes
// pointers to them, so declarations are enough.
class IColorModel;
class IImageModel;
class IImageProperty;
class IFont;
class IExecPropModel;
class IAction;
class IActionList;
class ISwitchAction;

// The common root of actions and panels: background, size, visibility and enabled state. Its
// methods come first in the method table of each interface derived from it, so adding, removing or
// moving one here shifts the slots of IAction, IPanel and the panels' own descendants. Both
// programs then have to be rebuilt together.
class IBaseViewModel : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    // Each interface in this header pairs an alias for its direct base with an identifier of its
    // own. When a block is copied to start a new interface, both must be changed, or two
    // interfaces would share one identity.
    static constexpr KVGuid IID{
        0xAF2A6CD0, 0x629C, 0x4392, {0xA7, 0x26, 0x2B, 0x13, 0x5E, 0x4A, 0x81, 0x78}};

    virtual IColorModel* GetBackColor() = 0;
    virtual IImageModel* GetBackImage() = 0;
    virtual bool GetEnabled() = 0;
    virtual int32_t GetHeight() = 0;
    virtual bool GetVisible() = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetBackColor(IColorModel* value) = 0;
    virtual void SetBackImage(IImageModel* value) = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual void SetHeight(int32_t value) = 0;
    virtual void SetVisible(bool value) = 0;
    virtual void SetWidth(int32_t value) = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile. The other interfaces
    // here follow the same pattern.
    ~IBaseViewModel() = default;
};

// A plain colour and the two ends of a gradient. No flag tells which of them applies, so whoever
// draws the element has to decide that from the values.
class IColorModel : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0xD6726247, 0x9A21, 0x48FD, {0x8F, 0x93, 0xD0, 0x81, 0xF5, 0x47, 0xB8, 0xDC}};

    virtual TKVColor GetColor() = 0;
    virtual TKVColor GetGradientColorStart() = 0;
    virtual TKVColor GetGradientColorEnd() = 0;
    virtual void SetColor(TKVColor value) = 0;
    virtual void SetGradientColorStart(TKVColor value) = 0;
    virtual void SetGradientColorEnd(TKVColor value) = 0;

protected:
    ~IColorModel() = default;
};

// One picture with its drawing options. This interface has no descendants in this header, so a
// method added after the last one leaves the existing slots where they are, while one sorted in
// among the getters would move the slots after it.
class IImageProperty : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x8ADB4F46, 0xD912, 0x485D, {0x99, 0xB6, 0xF9, 0x63, 0x2D, 0x81, 0x34, 0x70}};

    virtual int32_t GetHeight() = 0;
    // The file path as written in the view file.
    virtual QString GetImageFile() = 0;
    virtual TKVColor GetStateColor() = 0;
    virtual bool GetStretch() = 0;
    virtual bool GetTile() = 0;
    virtual bool GetTransparent() = 0;
    virtual bool GetVisible() = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t value) = 0;
    virtual void SetImageFile(const QString& value) = 0;
    virtual void SetStateColor(TKVColor value) = 0;
    virtual void SetStretch(bool value) = 0;
    virtual void SetTile(bool value) = 0;
    virtual void SetTransparent(bool value) = 0;
    virtual void SetVisible(bool value) = 0;
    virtual void SetWidth(int32_t value) = 0;
    // From here on getter and setter alternate side by side, unlike the block above, where the
    // getters come first. The order is part of the contract, so it must not be tidied up.
    virtual int32_t GetLeftMargin() = 0;
    virtual void SetLeftMargin(int32_t value) = 0;
    virtual int32_t GetTopMargin() = 0;
    virtual void SetTopMargin(int32_t value) = 0;
    virtual int32_t GetRightMargin() = 0;
    virtual void SetRightMargin(int32_t value) = 0;
    virtual int32_t GetBottomMargin() = 0;
    virtual void SetBottomMargin(int32_t value) = 0;

protected:
    ~IImageProperty() = default;
};

// The four state pictures of an element; they are fixed sub-objects of the model.
class IImageModel : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x20648099, 0x0A50, 0x406F, {0x94, 0x59, 0xEF, 0xCD, 0x80, 0x8C, 0xD8, 0x1E}};

    // There are no setters for the states: a picture is changed through the setters of the object
    // returned here. In TBaseImageModel these four answers are never null, because the states are
    // members.
    virtual IImageProperty* GetDisable() = 0;
    virtual IImageProperty* GetFocus() = 0;
    virtual IImageProperty* GetNormal() = 0;
    virtual IImageProperty* GetSelected() = 0;
    // The alignment belongs to the model as a whole, not to a state, so the four pictures share
    // it. The codes are only carried here, not interpreted.
    virtual TKVByte GetHAlign() = 0;
    virtual TKVByte GetVAlign() = 0;
    virtual void SetHAlign(TKVByte value) = 0;
    virtual void SetVAlign(TKVByte value) = 0;

protected:
    ~IImageModel() = default;
};

// The text style of an element as bare values. The name is a plain string that is not checked
// against installed fonts here, and the size is a number without a unit.
class IFont : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0xD40286E4, 0x5961, 0x4A85, {0x97, 0x7A, 0xD6, 0x1F, 0xC7, 0x94, 0x6B, 0xD4}};

    virtual bool GetBold() = 0;
    virtual TKVColor GetColor() = 0;
    virtual bool GetItalic() = 0;
    virtual QString GetName() = 0;
    virtual int32_t GetSize() = 0;
    virtual bool GetUnderline() = 0;
    virtual void SetBold(bool value) = 0;
    virtual void SetColor(TKVColor value) = 0;
    virtual void SetItalic(bool value) = 0;
    virtual void SetName(const QString& value) = 0;
    virtual void SetSize(int32_t value) = 0;
    virtual void SetUnderline(bool value) = 0;

protected:
    ~IFont() = default;
};

// What happens when an action is triggered; the action execution interprets the numbers.
class IExecPropModel : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x4EE90A7C, 0xD807, 0x44C9, {0xA7, 0x58, 0x9D, 0xE5, 0xC4, 0xD7, 0x00, 0x0B}};

    virtual TKVByte GetAppType() = 0;
    virtual QString GetAppCode() = 0;
    virtual QString GetExtraCode() = 0;
    // The search for a left menu item by function code in f_LocateRequests.cpp accepts mode 1 only
    // and then reads "funccode" out of the parameters, so both values have to be set for an item
    // to be found there.
    virtual TKVByte GetExecMode() = 0;
    // name=value items, each closed by ";".
    virtual QString GetParams() = 0;
    virtual TKVByte GetEventType() = 0;
    virtual void SetAppType(TKVByte value) = 0;
    virtual void SetAppCode(const QString& value) = 0;
    virtual void SetExecMode(TKVByte value) = 0;
    virtual void SetParams(const QString& value) = 0;
    virtual void SetEventType(TKVByte value) = 0;
    virtual void SetExtraCode(const QString& value) = 0;

protected:
    ~IExecPropModel() = default;
};

// One button of a bar or one menu item.
class IAction : public IBaseViewModel
{
public:
    using Parent = IBaseViewModel;
    static constexpr KVGuid IID{
        0xC7CD941E, 0xD119, 0x42CC, {0xB7, 0xAF, 0x18, 0x86, 0xD9, 0xC5, 0x3E, 0x62}};

    // Lists look items up by this id ignoring case, so two items whose ids differ only in case
    // cannot both be reached through IndexOf: the first one wins.
    virtual QString GetID() = 0;
    virtual QString GetDisplayName() = 0;
    virtual bool GetFlag() = 0;
    // In a menu list this names the parent item by its id. The tree exists only through these
    // references, so a changed id has to be carried over to the children of that item.
    virtual QString GetParentID() = 0;
    virtual int32_t GetDisplayIndex() = 0;
    virtual QString GetComment() = 0;
    virtual bool GetAlwaysDisplay() = 0;
    // The execution data, font and pictures are objects of their own; a value inside them is
    // changed through their setters, while the setters further down take a whole model.
    virtual IExecPropModel* GetExecProp() = 0;
    virtual IFont* GetFont() = 0;
    virtual QString GetHint() = 0;
    virtual IImageModel* GetIcon() = 0;
    virtual int32_t GetTopMargin() = 0;
    virtual int32_t GetLeftMargin() = 0;
    virtual int32_t GetRightMargin() = 0;
    virtual int32_t GetBottomMargin() = 0;
    virtual int32_t GetTitleTopMargin() = 0;
    virtual int32_t GetTitleLeftMargin() = 0;
    virtual int32_t GetTitleRightMargin() = 0;
    virtual int32_t GetTitleBottomMargin() = 0;
    virtual TKVByte GetIconLayout() = 0;
    virtual IImageModel* GetSubMenuSign() = 0;
    virtual bool GetShowSpliter() = 0;
    virtual void SetID(const QString& value) = 0;
    virtual void SetParentID(const QString& value) = 0;
    virtual void SetDisplayName(const QString& value) = 0;
    virtual void SetFlag(bool value) = 0;
    virtual void SetDisplayIndex(int32_t value) = 0;
    virtual void SetComment(const QString& value) = 0;
    virtual void SetAlwaysDisplay(bool value) = 0;
    virtual void SetExecProp(IExecPropModel* value) = 0;
    virtual void SetFont(IFont* value) = 0;
    virtual void SetHint(const QString& value) = 0;
    virtual void SetIcon(IImageModel* value) = 0;
    virtual void SetTopMargin(int32_t value) = 0;
    virtual void SetLeftMargin(int32_t value) = 0;
    virtual void SetRightMargin(int32_t value) = 0;
    virtual void SetBottomMargin(int32_t value) = 0;
    virtual void SetTitleTopMargin(int32_t value) = 0;
    virtual void SetTitleLeftMargin(int32_t value) = 0;
    virtual void SetTitleRightMargin(int32_t value) = 0;
    virtual void SetTitleBottomMargin(int32_t value) = 0;
    virtual void SetIconLayout(TKVByte value) = 0;
    virtual void SetSubMenuSign(IImageModel* value) = 0;
    virtual void SetShowSpliter(bool value) = 0;
    // Separate from the colour of the font and from the background colour of the base interface;
    // setting one of the three does not imply the others.
    virtual TKVColor GetColor() = 0;
    virtual void SetColor(TKVColor value) = 0;

protected:
    ~IAction() = default;
};

// A positioned container.
class IPanel : public IBaseViewModel
{
public:
    using Parent = IBaseViewModel;
    static constexpr KVGuid IID{
        0xEB6BABA7, 0xA5EE, 0x4726, {0x94, 0x78, 0x10, 0x3B, 0xF0, 0x3B, 0x09, 0x5D}};

    // Top and Left complete the width and height inherited from IBaseViewModel to a rectangle.
    // Four interfaces below derive from this one, so a method added even at the end here shifts
    // the slots that they add themselves.
    virtual TKVByte GetHAlign() = 0;
    virtual TKVByte GetVAlign() = 0;
    virtual int32_t GetTop() = 0;
    virtual int32_t GetLeft() = 0;
    virtual void SetHAlign(TKVByte value) = 0;
    virtual void SetVAlign(TKVByte value) = 0;
    virtual void SetTop(int32_t value) = 0;
    virtual void SetLeft(int32_t value) = 0;

protected:
    ~IPanel() = default;
};

// A bar of buttons or a flat list of menu items, with five actions that style the bar.
class IActionList : public IPanel
{
public:
    using Parent = IPanel;
    static constexpr KVGuid IID{
        0x87B3C406, 0xCB47, 0x4BF3, {0x97, 0x50, 0xC0, 0xB2, 0xA8, 0x09, 0x88, 0x11}};

    // These five are reached by name, whereas the buttons or menu items themselves are reached by
    // index further down.
    virtual IAction* GetArrow() = 0;
    virtual IAction* GetConfigButton() = 0;
    virtual IAction* GetDefault() = 0;
    virtual IAction* GetMoreButton() = 0;
    virtual IAction* GetSpliter() = 0;
    // Throws std::out_of_range outside 0 .. count-1.
    virtual IAction* GetItem(int32_t index) = 0;
    virtual QString GetMiniWindowSkin() = 0;
    virtual void SetMiniWindowSkin(const QString& value) = 0;
    // A new empty action, appended.
    virtual IAction* Add() = 0;
    virtual void Clear() = 0;
    // A negative index does nothing; one at or past the count throws std::out_of_range.
    virtual void Delete(int32_t index) = 0;
    // The first index whose id equals id ignoring case; -1 if none.
    virtual int32_t IndexOf(const QString& id) = 0;
    // The last valid index is one less than this: with three items GetItem(2) gives the last one
    // and GetItem(3) throws. The index rules fit together: IndexOf answers -1 for an unknown id
    // and Delete ignores a negative index, so deleting by a looked-up id needs no test in between.
    virtual int32_t GetCount() = 0;

protected:
    ~IActionList() = default;
};

// The navigation bar at the top of the main window.
class INavigatorViewModel : public IPanel
{
public:
    using Parent = IPanel;
    static constexpr KVGuid IID{
        0xAF00A519, 0x772E, 0x4FD1, {0x9D, 0xBE, 0xFE, 0x68, 0xD6, 0xA9, 0x4C, 0x83}};

    // The bar is made of action lists and pictures and offers no setters for them. Whoever fills
    // or changes the bar obtains a part here and works on it through the part's own interface.
    virtual IActionList* GetChannelPanel() = 0;
    virtual IActionList* GetToolbarPanel() = 0;
    virtual IActionList* GetOtherToolPanel() = 0;
    virtual IImageModel* GetLogo() = 0;
    virtual IImageModel* GetLeftBackground() = 0;
    virtual IImageModel* GetCenterBackground() = 0;
    virtual IImageModel* GetRightBackground() = 0;
    virtual IActionList* GetSysBarPanel() = 0;
    // The class name of the banner to show.
    virtual QString GetBannerClass() = 0;

protected:
    ~INavigatorViewModel() = default;
};

// A two-state element: the bottom bar of the menu bar.
class ISwitchAction : public IKVUnknown
{
public:
    using Parent = IKVUnknown;
    static constexpr KVGuid IID{
        0x2F68B933, 0x9249, 0x4D33, {0xA9, 0xFD, 0xDC, 0x9E, 0xA7, 0xCC, 0x92, 0x04}};

    // Each state is a complete action with its own icon, text and execution data, so the two can
    // look and act differently. The interface does not derive from IBaseViewModel: size and
    // visibility are found on the actions, not on the switch.
    virtual IAction* GetExpanded() = 0;
    virtual IAction* GetCollapsed() = 0;
    virtual IImageModel* GetAdvtImage() = 0;

protected:
    ~ISwitchAction() = default;
};

// The left menu bar.
class IMenuBarViewModel : public IPanel
{
public:
    using Parent = IPanel;
    static constexpr KVGuid IID{
        0x47B67FE9, 0xF575, 0x496B, {0xA4, 0xB9, 0x42, 0x4F, 0x16, 0x66, 0xB7, 0x6C}};

    // The caption is a single picture without states, while the body bar is an image model with
    // four. Code that handles one cannot be reused for the other without choosing a state first.
    virtual IImageProperty* GetCaption() = 0;
    virtual IAction* GetCaptionAction() = 0;
    virtual IActionList* GetCaptionBar() = 0;
    virtual IImageModel* GetBodyBar() = 0;
    virtual ISwitchAction* GetBottomBar() = 0;

protected:
    ~IMenuBarViewModel() = default;
};

// The menu tree of one channel as a flat list whose items name their parents by id.
class IMenusViewModel : public IPanel
{
public:
    using Parent = IPanel;
    static constexpr KVGuid IID{
        0x05812A81, 0xB92C, 0x47E2, {0x97, 0x39, 0xF3, 0xEE, 0x92, 0x54, 0x4A, 0xD0}};

    // The items hang on this list and not on the view model itself, which is a panel and has no
    // index methods. The list has a GetDefault of its own, so the method below and
    // GetMenus()->GetDefault() are two separate calls.
    virtual IActionList* GetMenus() = 0;
    virtual IAction* GetDefault() = 0;

protected:
    ~IMenusViewModel() = default;
};

// ---- Implementations of the building blocks, used by both programs ----

class TBaseColorModel : public TKVInfImpl<TCustomInfObject, IColorModel>
{
public:
    // Plain storage: values pass through unchecked, and a change is announced to nobody, so
    // whoever shows the model has to refresh after changing it. The fields are public, and code
    // that holds the class rather than the interface may use them directly.
    TKVColor GetColor() override { return Color; }
    TKVColor GetGradientColorStart() override { return GradientColorStart; }
    TKVColor GetGradientColorEnd() override { return GradientColorEnd; }
    void SetColor(TKVColor value) override { Color = value; }
    void SetGradientColorStart(TKVColor value) override { GradientColorStart = value; }
    void SetGradientColorEnd(TKVColor value) override { GradientColorEnd = value; }

    // Copies the three colours; nothing without a source.
    void AssignFrom(IColorModel* source);

    // Zero until set. An unset colour therefore cannot be told from one set to 0.
    TKVColor Color = 0;
    TKVColor GradientColorStart = 0;
    TKVColor GradientColorEnd = 0;
};

// The storage behind one picture. It keeps the path as text and does not open the file, so a wrong
// path shows up only where the picture is loaded.
class TBaseImageProperty : public TKVInfImpl<TCustomInfObject, IImageProperty>
{
public:
    int32_t GetHeight() override { return Height; }
    QString GetImageFile() override { return ImageFile; }
    TKVColor GetStateColor() override { return StateColor; }
    bool GetStretch() override { return Stretch; }
    bool GetTile() override { return Tile; }
    bool GetTransparent() override { return Transparent; }
    bool GetVisible() override { return Visible; }
    int32_t GetWidth() override { return Width; }
    void SetHeight(int32_t value) override { Height = value; }
    void SetImageFile(const QString& value) override { ImageFile = value; }
    void SetStateColor(TKVColor value) override { StateColor = value; }
    void SetStretch(bool value) override { Stretch = value; }
    void SetTile(bool value) override { Tile = value; }
    void SetTransparent(bool value) override { Transparent = value; }
    void SetVisible(bool value) override { Visible = value; }
    void SetWidth(int32_t value) override { Width = value; }
    int32_t GetLeftMargin() override { return LeftMargin; }
    void SetLeftMargin(int32_t value) override { LeftMargin = value; }
    int32_t GetTopMargin() override { return TopMargin; }
    void SetTopMargin(int32_t value) override { TopMargin = value; }
    int32_t GetRightMargin() override { return RightMargin; }
    void SetRightMargin(int32_t value) override { RightMargin = value; }
    int32_t GetBottomMargin() override { return BottomMargin; }
    void SetBottomMargin(int32_t value) override { BottomMargin = value; }

    // Copies file, size, the four flags and the margins; the state colour stays.
    void AssignFrom(IImageProperty* source);
    // Copies file, size and the four flags only.
    void AssignPictureFrom(IImageProperty* source);

    QString ImageFile;
    // Width and height are not taken from the picture file; they stay 0 until a setter or an
    // assignment fills them.
    int32_t Width = 0;
    int32_t Height = 0;
    bool Stretch = false;
    bool Tile = false;
    bool Transparent = false;
    // Off at the start: a picture that was given only a file name still reports itself as not
    // visible until this is switched on.
    bool Visible = false;
    // Neither assignment brings this over, so a copy that needs the state colour must set it
    // separately.
    TKVColor StateColor = 0;
    // AssignPictureFrom leaves the margins alone, so an element can change its picture and keep
    // its layout; AssignFrom replaces them too.
    int32_t LeftMargin = 0;
    int32_t RightMargin = 0;
    int32_t BottomMargin = 0;
    int32_t TopMargin = 0;
};

// Holds the four state pictures by value, so they are created and destroyed together with the
// model.
class TBaseImageModel : public TKVInfImpl<TCustomInfObject, IImageModel>
{
public:
    // The pointers lead into this object and must not be used after it is gone; a caller has to
    // keep the model alive while it works on a state.
    IImageProperty* GetDisable() override { return &Disable; }
    IImageProperty* GetFocus() override { return &Focus; }
    IImageProperty* GetNormal() override { return &Normal; }
    IImageProperty* GetSelected() override { return &Selected; }
    TKVByte GetHAlign() override { return HAlign; }
    TKVByte GetVAlign() override { return VAlign; }
    void SetHAlign(TKVByte value) override { HAlign = value; }
    void SetVAlign(TKVByte value) override { VAlign = value; }

    // Copies the four state pictures; the alignment codes stay.
    void AssignFrom(IImageModel* source);
    // Copy file, size and flags into one state.
    void SetNormalFrom(IImageProperty* source) { Normal.AssignPictureFrom(source); }
    // Keeps the margins of the state, whereas AssignFrom on the whole model overwrites them. A
    // null source leaves the state unchanged.
    void SetSelectedFrom(IImageProperty* source) { Selected.AssignPictureFrom(source); }
    void SetDisableFrom(IImageProperty* source) { Disable.AssignPictureFrom(source); }
    void SetFocusFrom(IImageProperty* source) { Focus.AssignPictureFrom(source); }

    // Not part of AssignFrom: a new model filled from another one stays at alignment 0 until the
    // codes are set by hand.
    TKVByte HAlign = 0;
    TKVByte VAlign = 0;
    TBaseImageProperty Normal;
    TBaseImageProperty Selected;
    TBaseImageProperty Disable;
    TBaseImageProperty Focus;
};

class TBaseFontModel : public TKVInfImpl<TCustomInfObject, IFont>
{
public:
    bool GetBold() override { return Bold; }
    TKVColor GetColor() override { return Color; }
    bool GetItalic() override { return Italic; }
    QString GetName() override { return Name; }
    int32_t GetSize() override { return Size; }
    bool GetUnderline() override { return Underline; }
    void SetBold(bool value) override { Bold = value; }
    void SetColor(TKVColor value) override { Color = value; }
    void SetItalic(bool value) override { Italic = value; }
    void SetName(const QString& value) override { Name = value; }
    void SetSize(int32_t value) override { Size = value; }
    void SetUnderline(bool value) override { Underline = value; }

    // Takes over all six values of the source; without a source the font stays as it is.
    void AssignFrom(IFont* source);

    // An empty name and size 0 mean that nothing was set. No default font is put in their place,
    // so the code that draws the text has to cope with both.
    QString Name;
    int32_t Size = 0;
    TKVColor Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// Execution data plus an Owner that the interface does not expose: only code that has the class
// itself, not an IExecPropModel pointer, can get back to the holder.
class TExecPropModel : public TKVInfImpl<TCustomInfObject, IExecPropModel>
{
public:
    TKVByte GetAppType() override { return AppType; }
    QString GetAppCode() override { return AppCode; }
    QString GetExtraCode() override { return ExtraCode; }
    TKVByte GetExecMode() override { return ExecMode; }
    // Hands out the text as stored. It is not parsed or checked here, so the form of the items is
    // up to whoever sets it.
    QString GetParams() override { return Params; }
    TKVByte GetEventType() override { return EventType; }
    void SetAppType(TKVByte value) override { AppType = value; }
    void SetAppCode(const QString& value) override { AppCode = value; }
    void SetExecMode(TKVByte value) override { ExecMode = value; }
    void SetParams(const QString& value) override { Params = value; }
    void SetEventType(TKVByte value) override { EventType = value; }
    void SetExtraCode(const QString& value) override { ExtraCode = value; }

    // Copies every value of the interface; Owner stays.
    void AssignFrom(IExecPropModel* source);

    TKVByte EventType = 0;
    TKVByte AppType = 0;
    QString AppCode;
    QString ExtraCode;
    QString Params;
    // Starts at 0, so a model nobody filled in is passed over by the left menu search, which wants
    // 1.
    TKVByte ExecMode = 0;
    // The menu node or bar item that holds this model; set by its creator, never owning.
    void* Owner = nullptr;
};
