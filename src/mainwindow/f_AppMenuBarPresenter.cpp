/*
 * Runs the left menu of the main frame: TAppMenuBarPresenter applies a model to the area around
 * the menu and folds it between two widths, TMenuViewLayout turns a TAppMenuNode tree into menu
 * items, and TMenuViewPresenter remembers clicks for that layout. A laid-out item carries in Data
 * a parameter copy whose Owner is its node, which is the way back from a click to the tree. Nodes
 * with include_appmenu=1 start with a placeholder that buildPending later replaces by the real
 * children. BuildAll and BuildSubItems free items and raise m_builds, so pointers to items must
 * not be used across them.
 */
#include "mainwindow/f_AppMenuBarPresenter.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_MainFrame.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <exception>

using namespace f_MenuBar;

namespace {

// Marks the last child of a group so that layoutItem can leave out its bottom line; it has to be
// set before layoutItem runs.
constexpr int LastChildTag = 999;
constexpr int PlaceholderTag = -1;
const QColor BottomLineColor = QColor(0xE5, 0xE5, 0xE5); // $E5E5E5

} // namespace

// The line across the bottom bar, under the resize button: inset by 5 on both ends while the
// menu is expanded, across the whole bar when collapsed.
class TBottomBarLine : public QObject
{
public:
    // The bar is the QObject parent and so deletes this object; nothing here has to.
    TBottomBarLine(QWidget* bar, QWidget* button) : QObject(bar), m_bar(bar), m_button(button)
    {
        bar->installEventFilter(this);
    }
    void SetExpanded(bool expanded)
    {
        m_expanded = expanded;
        m_bar->update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && event->type() == QEvent::Paint) {
            QPainter painter(m_bar);
            painter.setPen(BottomLineColor);
            // With a button 30 high the line lies at y = 20. On a bar 200 wide it runs from 5 to
            // 194 while expanded and from 0 to 199 when collapsed.
            const int y = m_button->height() / 2 + 5;
            const int inset = m_expanded ? 5 : 0;
            painter.drawLine(inset, y, m_bar->width() - 1 - inset, y);
        }
        // False lets the paint event go on to the bar, which still does its own painting
        // afterwards.
        return false;
    }

private:
    QWidget* m_bar;
    QWidget* m_button;
    bool m_expanded = true;
};

namespace {

// Recursive because Execute holds it while OnExecute runs: a function that leads to another click
// on the same thread would block itself on a plain mutex.
std::recursive_mutex& clickSection()
{
    static std::recursive_mutex section;
    return section;
}

// Reads the item's own copy of the parameters, not the node's; an item without Data gives an empty
// text.
QString paramOf(TQzMenuItem* item, const char* key)
{
    auto* exec = static_cast<TExecPropModel*>(item->Data);
    return exec ? GetFuncParamsValue(exec->Params, QLatin1String(key)) : QString();
}

void setParam(IExecPropModel* exec, const char* key, const QString& value)
{
    exec->SetParams(SetFuncParamsValue(exec->GetParams(), QLatin1String(key), value));
}

// The order is a contract with layoutItem, which goes by index: 0 normal, 1 selected, 2 focused, 3
// disabled, 4 expanded.
std::array<TMenuStyle*, 5> stylesOf(TQzMenuItem* item)
{
    TMenuStyles* styles = item->Styles();
    return {styles->NormalStyle(), styles->SelectedStyle(), styles->FocusedStyle(),
            styles->DisableStyle(), styles->ExpandedStyle()};
}

// A missing file leaves the label's present picture in place.
void loadLabel(QLabel* label, const QString& file)
{
    if (ImageFileExists(file))
        label->setPixmap(ImageFilePixmap(file));
}

// The button keeps its icon when it is not a QToolButton, when there is no icon model or when the
// file does not exist.
void loadButton(QWidget* button, IImageModel* icon, const QString& folder)
{
    auto* tool = qobject_cast<QToolButton*>(button);
    if (!tool || !icon)
        return;
    const QString file = GetExistsFullImagePath(folder, icon->GetNormal()->GetImageFile());
    if (!ImageFileExists(file))
        return;
    tool->setIcon(QIcon(ImageFilePixmap(file)));
    // The size comes from the model, not from the picture file.
    tool->setIconSize(QSize(icon->GetNormal()->GetWidth(), icon->GetNormal()->GetHeight()));
}

} // namespace

// An empty result means that the file does not exist, so callers need test for nothing else.
QString ProgramMenuImage(const QString& name)
{
    const QString path = KVRuntime::GetAppPath() + QStringLiteral("Images/LeftMenu/") + name;
    return ImageFileExists(path) ? path : QString();
}

// ---- TAppMenuBarPresenter ----

TAppMenuBarPresenter::TAppMenuBarPresenter(Tfrm_MainFrame* form)
    : m_form(form), m_expandedWidth(form->pnl_ListBox()->minimumWidth())
{
    QObject::connect(qobject_cast<QToolButton*>(form->btnResize()), &QToolButton::clicked,
                     [this] { Toggle(); });
    // The bar owns the line object through its QObject parent, so it goes away with the bar.
    m_bottomLine = new TBottomBarLine(form->vundpnlBottom(), form->btnResize());
    applyBottomBar();
}

// Tries the name without a folder first, then under m_imageFolder. The result is either an
// existing file or empty, which lets callers test isEmpty() alone.
QString TAppMenuBarPresenter::resolve(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    if (ImageFileExists(GetExistsFullImagePath(QString(), name)))
        return GetExistsFullImagePath(QString(), name);
    const QString path = GetExistsFullImagePath(m_imageFolder, name);
    return ImageFileExists(path) ? path : QString();
}

// Applies the parts the model supplies; a part it lacks mostly leaves the matching control as it
// is. Without a model nothing changes.
void TAppMenuBarPresenter::Refresh()
{
    if (!m_model)
        return;
    QWidget* list = m_form->pnl_ListBox();
    if (m_model->GetWidth() > 0)
        list->setFixedWidth(m_model->GetWidth());
    if (IColorModel* color = m_model->GetBackColor()) {
        QPalette palette = list->palette();
        palette.setColor(QPalette::Window, ColorToQColor(color->GetColor()));
        list->setPalette(palette);
    }
    if (IImageProperty* caption = m_model->GetCaption())
        if (const QString file = resolve(caption->GetImageFile()); ImageFileExists(file))
            m_form->SetMenuLogo(ImageFilePixmap(file));
    if (IAction* action = m_model->GetCaptionAction()) {
        QLabel* label = m_form->lblMenuCaption();
        m_form->SetMenuCaption(action->GetDisplayName());
        if (IFont* font = action->GetFont(); font && !font->GetName().isEmpty()) {
            QFont qfont(font->GetName());
            // QFont takes point sizes above zero, so a model without a size keeps the default one.
            if (font->GetSize() > 0)
                qfont.setPointSize(font->GetSize());
            qfont.setBold(font->GetBold());
            qfont.setItalic(font->GetItalic());
            qfont.setUnderline(font->GetUnderline());
            label->setFont(qfont);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, ColorToQColor(font->GetColor()));
            label->setPalette(palette);
        }
        if (IColorModel* back = action->GetBackColor())
            m_form->vundpnlHeadbkg()->SetColor(ColorToQColor(back->GetColor()));
        if (IImageModel* back = action->GetBackImage())
            loadLabel(m_form->imgCaptionBottom(), resolve(back->GetNormal()->GetImageFile()));
        IImageModel* icon = action->GetIcon();
        // No icon, or an icon whose normal picture is invisible, hides the tip button.
        m_tipVisible = icon && icon->GetNormal()->GetVisible();
        if (m_tipVisible)
            loadButton(m_form->btnCaptionTip(), icon, m_imageFolder);
        m_form->btnCaptionTip()->setVisible(m_tipVisible);
    }
    if (IImageModel* body = m_model->GetBodyBar()) {
        if (const QString file = resolve(body->GetNormal()->GetImageFile()); !file.isEmpty()) {
            m_form->vundpnlMenuBodybkg()->SetBackground(ImageFilePixmap(file));
            m_form->vundpnlMenuBodybkg()->SetStretchBackground(true);
        }
    }
    // The order matters: applyBottomBar shows imgERWM while the menu is expanded, and applyQrCode
    // then hides it again if the model has no picture for it.
    applyBottomBar();
    applyQrCode();
}

// An empty text is stored but leaves the caption on screen unchanged.
void TAppMenuBarPresenter::SetCaption(const QString& text)
{
    m_caption = text;
    if (!text.isEmpty())
        m_form->SetMenuCaption(text);
}

void TAppMenuBarPresenter::SetCaptionLeft(int left)
{
    m_captionLeft = left;
    // The label's margin is the requested position less 66, and at least 0: 80 gives 14 and 50
    // gives 0. A negative position is stored without touching the margins.
    if (left >= 0)
        m_form->lblMenuCaption()->setContentsMargins(qMax(0, left - 66), 0, 0, 0);
}

void TAppMenuBarPresenter::applyBottomBar()
{
    ISwitchAction* bottom = m_model ? m_model->GetBottomBar() : nullptr;
    // A model without a bottom bar hides the whole bar, resize button included.
    if (m_model && !bottom) {
        m_form->vundpnlBottom()->hide();
        return;
    }
    // Without a menu-bar model the bar keeps its button with the portal's own arrows, so that
    // the collapsed menu can always be expanded again.
    m_form->vundpnlBottom()->show();
    // The model describes the button separately for both states; the entry for the present state
    // is taken, so m_expanded must be up to date before this runs.
    IAction* state = !bottom      ? nullptr
                     : m_expanded ? bottom->GetExpanded()
                                  : bottom->GetCollapsed();
    if (state) {
        loadButton(m_form->btnResize(), state->GetIcon(), m_imageFolder);
    } else if (!m_model) {
        auto* button = qobject_cast<QToolButton*>(m_form->btnResize());
        const QString arrow = ProgramMenuImage(m_expanded ? QStringLiteral("MenuCollapse.png")
                                                          : QStringLiteral("MenuExpand.png"));
        if (button && !arrow.isEmpty())
            button->setIcon(QIcon(ImageFilePixmap(arrow)));
    }
    // The picture button's hint, which also names it to screen readers: what a click does now.
    QString hint = state ? state->GetHint() : QString();
    // The hint falls back in steps: the model's hint, its display name, then the built-in text for
    // the present state.
    if (hint.isEmpty() && state)
        hint = state->GetDisplayName();
    if (hint.isEmpty())
        hint = m_expanded ? QStringLiteral("收起菜单") : QStringLiteral("展开菜单");
    m_form->btnResize()->setToolTip(hint);
    m_form->imgERWM()->setVisible(m_expanded);
}

void TAppMenuBarPresenter::applyQrCode()
{
    ISwitchAction* bottom = m_model ? m_model->GetBottomBar() : nullptr;
    IImageModel* advert = bottom ? bottom->GetAdvtImage() : nullptr;
    // A missing model, bottom bar, image or file all end in an empty name, and the one test below
    // hides both the picture and its panel.
    const QString file = advert ? resolve(advert->GetNormal()->GetImageFile()) : QString();
    if (file.isEmpty()) {
        m_form->imgERWM()->hide();
        m_form->vundpnlERWM()->hide();
        return;
    }
    IImageProperty* picture = advert->GetNormal();
    m_form->imgERWM()->setScaledContents(picture->GetStretch());
    m_form->vundpnlERWM()->setFixedSize(picture->GetWidth(), picture->GetHeight());
    m_form->imgERWM()->setPixmap(ImageFilePixmap(file));
    // The picture follows the expanded state, while the panel around it is shown in both.
    m_form->imgERWM()->setVisible(m_expanded);
    m_form->vundpnlERWM()->show();
}

void TAppMenuBarPresenter::Toggle()
{
    QWidget* holder = m_form->vundpnlLeftTmp();
    holder->hide();
    // The destructor shows the holder again on any way out of Toggle, an exception included, so
    // the menu cannot stay hidden after a failed rebuild of the styles.
    struct Reshow
    {
        QWidget* widget;
        ~Reshow() { widget->show(); }
    } reshow{holder};
    if (m_expanded) {
        int width = m_collapsedWidth;
        // The right margin counts towards the collapsed width while it is not hidden: 40 plus a
        // margin of 5 gives 45.
        QWidget* margin = m_form->pnlMenuRightMergin();
        if (!margin->isHidden() && margin->width() > 0)
            width += margin->width();
        m_form->pnl_ListBox()->setFixedWidth(width);
        m_expanded = false;
        collapseMenu();
    } else {
        m_form->pnl_ListBox()->setFixedWidth(m_expandedWidth);
        m_expanded = true;
        expandMenu();
    }
    // The line and the bottom bar are updated last because both depend on the new state.
    if (m_bottomLine)
        m_bottomLine->SetExpanded(m_expanded);
    applyBottomBar();
}

// Turns the groups into pop-ups: the submenu signs go, the header entries appear, and groups with
// real entries get a frame and a background picture. expandMenu takes back the display style,
// signs, headers and pictures.
void TAppMenuBarPresenter::collapseMenu()
{
    TQzMenus* menus = m_form->mnbrLeftMenu()->Menus();
    // Open groups are closed before their containers change to the pop-up style.
    menus->CollapseAll();
    // The model's image folder has precedence over the program's own picture; if neither has the
    // file, the backgrounds stay as they are.
    QString background = resolve(QStringLiteral("images/Itembkg_3.png"));
    if (background.isEmpty())
        background = ProgramMenuImage(QStringLiteral("Itembkg_3.png"));
    for (int i = 0; i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        TQzMenus* sub = item->SubMenus();
        sub->MenuContainer()->SetDisplayStyle(dsPopup);
        if (sub->Count() > 0)
            sub->Items(0)->SetVisible(true); // the header names the group in the pop-up
        for (TMenuStyle* style : stylesOf(item))
            style->SubMenuSign()->SetVisible(false);
        // The first entry is the header or placeholder, so a count above 1 means there is
        // something more to pop up.
        if (sub->Count() > 1) {
            sub->MenuContainer()->Border()->SetBorderSides(sdTop | sdRight | sdBottom);
            sub->MenuContainer()->Border()->SetWidth(1);
            TMenuStyles* styles = item->Styles();
            for (TMenuStyle* style :
                 {styles->FocusedStyle(), styles->SelectedStyle(), styles->ExpandedStyle()}) {
                if (!background.isEmpty()) {
                    style->BackgroundImage()->Picture()->LoadFromFile(background);
                    style->BackgroundImage()->SetStretchEffect(seStretchAll);
                }
            }
        }
    }
    m_form->mnbrLeftMenu()->Repaint();
}

void TAppMenuBarPresenter::expandMenu()
{
    TQzMenus* menus = m_form->mnbrLeftMenu()->Menus();
    for (int i = 0; i < menus->Count(); ++i) {
        TQzMenuItem* item = menus->Items(i);
        TQzMenus* sub = item->SubMenus();
        sub->MenuContainer()->SetDisplayStyle(dsExpand);
        // In the expanded menu the group item itself shows the title, so its header is hidden. A
        // placeholder also sits at index 0 but stays visible, being the sole entry until the
        // children are built.
        if (sub->Count() > 0 && sub->Items(0)->Tag() != PlaceholderTag)
            sub->Items(0)->SetVisible(false);
        for (TMenuStyle* style : stylesOf(item))
            style->SubMenuSign()->SetVisible(true);
        if (sub->Count() > 0) {
            sub->MenuContainer()->Border()->SetWidth(1);
            TMenuStyles* styles = item->Styles();
            // An empty image removes the background that collapseMenu loaded.
            for (TMenuStyle* style :
                 {styles->FocusedStyle(), styles->SelectedStyle(), styles->ExpandedStyle()})
                style->BackgroundImage()->Picture()->SetGraphic(QImage());
        }
    }
    m_form->mnbrLeftMenu()->Repaint();
}

// ---- TMenuViewLayout ----

TMenuViewLayout::TMenuViewLayout(TMenuBar* bar) : m_bar(bar)
{
    // Without a portal m_portalFolder stays empty, a case findFile allows for.
    if (const TSubAppInfo* portal = SubApps::GetMicroPortalInfo())
        m_portalFolder = SubApps::GetSubAppPath(portal->shortCode);
    m_baseFolder = SubApps::GetSubAppPath(SubApps::BaseAppCode());
}

// Gives null for a null item and for one without Data, such as the header of a group with
// children. The node is borrowed from the tree, which must outlive the items.
TAppMenuNode* TMenuViewLayout::NodeOf(TQzMenuItem* item)
{
    auto* exec = item ? static_cast<TExecPropModel*>(item->Data) : nullptr;
    return exec ? static_cast<TAppMenuNode*>(exec->Owner) : nullptr;
}

void TMenuViewLayout::BuildAll(TAppMenuNode* root)
{
    // Raised before the items go, so that an Execute still on the stack notices that its item is
    // gone.
    ++m_builds;
    m_currentItem = nullptr;
    TQzMenus* menus = m_bar->Menus();
    // The items are cleared before m_execProps, since their Data points to the copies held there.
    menus->Clear();
    m_execProps.clear();
    menus->MenuContainer()->SetTransparent(true);
    menus->MenuContainer()->SetItemAlign(miaTop);
    m_bar->hide();
    menus->BeginUpdate();
    // A null root leaves an empty menu. An exception from one entry is logged and the loop goes on
    // with the next.
    for (int i = 0; root && i < root->GetChildCount(); ++i) {
        try {
            layoutItem(menus->Add(), root->GetChild(i));
        } catch (const std::exception& error) {
            KVRuntime::WriteDebugLog(QStringLiteral("[TMenuViewLayout.CreateRootMenuItems]") +
                                     QString::fromUtf8(error.what()));
        }
    }
    menus->EndUpdate();
    // isHidden() tells whether the panel itself was hidden, so a panel whose window is not on
    // screen yet does not keep the bar hidden.
    m_bar->setVisible(!m_listPanel || !m_listPanel->isHidden());
}

// Compares a whole level before going deeper, so a match on the same level wins over one inside an
// earlier sibling. The name is the node's comment and ID joined by a bar, as layoutItem sets it.
TQzMenuItem* TMenuViewLayout::FindItem(const QString& name) const
{
    const std::function<TQzMenuItem*(TQzMenus*)> search = [&](TQzMenus* level) -> TQzMenuItem* {
        for (int i = 0; i < level->Count(); ++i) {
            if (level->Items(i)->Name() == name)
                return level->Items(i);
        }
        for (int i = 0; i < level->Count(); ++i) {
            if (TQzMenuItem* found = search(level->Items(i)->SubMenus()))
                return found;
        }
        return nullptr;
    };
    return search(m_bar->Menus());
}

// Replaces the sub-items of one existing item and keeps the item itself, with its Data and
// handlers. False when the node is null or has no item in the menu.
bool TMenuViewLayout::BuildSubItems(TAppMenuNode* node)
{
    if (!node)
        return false;
    TQzMenuItem* item = FindItem(node->GetComment() + u'|' + node->GetID());
    if (!item)
        return false;
    ++m_builds;
    // Hidden while its sub-items are replaced; the node's own visibility is put back at the end.
    item->SetVisible(false);
    item->SubMenus()->Clear();
    // The header must be the first sub-item, because collapseMenu and expandMenu switch index 0.
    if (node->Level() == 1)
        makeHeader(item->SubMenus()->Add(), node);
    for (int i = 0; i < node->GetChildCount(); ++i) {
        try {
            TQzMenuItem* sub = item->SubMenus()->Add();
            if (i == node->GetChildCount() - 1)
                sub->SetTag(LastChildTag);
            layoutItem(sub, node->GetChild(i));
        } catch (const std::exception&) {
            // One broken child leaves the others in place.
        }
    }
    item->SetVisible(node->GetVisible());
    return true;
}

// Looks for the item's own file in the portal folder, then for the default name in the portal's
// Images folder, the base application's Image folder and the program's menu pictures. Empty when
// none of them has it.
QString TMenuViewLayout::findFile(const QString& own, const QString& defaultName) const
{
    if (!own.isEmpty() && ImageFileExists(GetExistsFullImagePath(m_portalFolder, own)))
        return GetExistsFullImagePath(m_portalFolder, own);
    if (const QString path =
            GetExistsFullImagePath(m_portalFolder, QStringLiteral("Images/") + defaultName);
        !m_portalFolder.isEmpty() && ImageFileExists(path))
        return path;
    if (const QString path =
            GetExistsFullImagePath(m_baseFolder, QStringLiteral("Image/") + defaultName);
        ImageFileExists(path))
        return path;
    return ProgramMenuImage(defaultName);
}

// m_execProps owns the copy and the item's Data just points to it. Copies of replaced sub-items
// stay there until BuildAll clears the list. Changes made to the node's parameters afterwards do
// not reach the item, so they have to be set first.
void TMenuViewLayout::attachExecProp(TQzMenuItem* item, TAppMenuNode* node)
{
    auto copy = std::make_unique<TExecPropModel>();
    CopyExecProp(node->GetExecProp(), copy.get());
    copy->Owner = node;
    item->Data = copy.get();
    m_execProps.push_back(std::move(copy));
}

// Lays out one item and, unless its children are deferred, calls itself for each child. Level 1
// entries expand in place and deeper ones pop up.
void TMenuViewLayout::layoutItem(TQzMenuItem* item, TAppMenuNode* node)
{
    const int level = node->Level();
    item->SetName(node->GetComment() + u'|' + node->GetID());
    item->SetEnabled(true);
    item->SetVisible(node->GetVisible());
    TQzMenus* sub = item->SubMenus();
    sub->MenuContainer()->SetDisplayStyle(level == 1 ? dsExpand : dsPopup);
    sub->MenuContainer()->Border()->SetBorderSides(AllSides);
    sub->MenuContainer()->Border()->SetColor(RGBColor(0xD9, 0xD9, 0xD9));
    sub->MenuContainer()->Border()->SetWidth(1);

    // At level 1 the selected style alone takes the second picture; at deeper levels the normal
    // style takes the first and the other four take the second.
    const QString signNormal =
        level == 1 ? QStringLiteral("Expand.png") : QStringLiteral("indicator_Popup_normal.png");
    const QString signOther =
        level == 1 ? QStringLiteral("Collapse.png") : QStringLiteral("indicator_Popup_Focus.png");
    const std::array<TMenuStyle*, 5> styles = stylesOf(item);
    for (size_t index = 0; index < styles.size(); ++index) {
        TMenuStyle* style = styles[index];
        const bool normal = index == 0;
        style->SetGlyphLayout(glGlyphLeft);
        style->Border()->SetBorderSides(sdBottom);
        // The last child below level 1 gets no bottom line, as it would double the frame of the
        // container.
        style->Border()->SetWidth(level > 1 && item->Tag() == LastChildTag ? 0 : 1);
        style->Border()->SetColor(level == 1 ? RGBColor(0xE5, 0xE5, 0xE5)
                                             : RGBColor(0xD1, 0xD1, 0xD1));
        style->Border()->SetStyle(level == 1 ? psSolid : psDot);
        style->SetSize(level == 1 ? 40 : 30);
        style->Title()->SetLayout(tlCenter);
        style->Title()->SetAlignment(taLeftJustify);
        style->Margins()->SetAll(node->GetLeftMargin(), node->GetTopMargin(),
                                 node->GetRightMargin(), node->GetBottomMargin());
        if (level == 2) {
            style->Padding()->SetLeft(20);
            style->Title()->Margins()->SetLeft(15);
            style->Title()->Padding()->SetRight(15);
        } else if (level > 2) {
            style->Title()->Padding()->SetRight(20);
            style->Icon()->SetVisible(false);
            style->Title()->Margins()->SetLeft(20);
        }
        if (level >= 2) {
            style->SetTransparent(false);
            style->SetColor(normal ? clWhite : RGBColor(0xF0, 0xF5, 0xF9));
        } else {
            style->SetTransparent(true);
        }
        // Sub-menu sign: index 1 is the selected style.
        const QString sign = findFile(QString(), level == 1 ? (index == 1 ? signOther : signNormal)
                                                            : (normal ? signNormal : signOther));
        // The sign's extent across the item is its size: 8 px, unframed, its picture centred.
        TSubMenuSign* signLayer = style->SubMenuSign();
        // Without a picture the sign gets size 0 and so takes no room beside the title.
        if (!sign.isEmpty()) {
            signLayer->BackgroundImage()->Picture()->LoadFromFile(sign);
            signLayer->BackgroundImage()->SetHorzAlign(haCenter);
            signLayer->BackgroundImage()->SetVertAlign(vaCenter);
            signLayer->SetSize(8);
            signLayer->Border()->SetWidth(0);
            signLayer->Margins()->SetRight(10);
        } else {
            signLayer->SetSize(0);
        }
        // Title font.
        TFont* font = style->Title()->Font();
        IFont* model = node->GetFont();
        // Level 1 takes name, size and colour from the node, while deeper levels use a fixed font.
        // Bold, italic and underline come from the node at any level, and are switched on but not
        // off.
        font->SetName(level == 1 ? model->GetName() : QStringLiteral("微软雅黑"));
        if (level == 1) {
            if (model->GetSize() > 0)
                font->SetSize(model->GetSize());
            font->SetColor(model->GetColor());
        } else {
            font->SetSize(10);
            font->SetColor(RGBColor(0x55, 0x55, 0x55));
        }
        if (model->GetBold())
            font->SetBold(true);
        if (model->GetItalic())
            font->SetItalic(true);
        if (model->GetUnderline())
            font->SetUnderline(true);
        // Set after the colours above, so that selected and focused titles have the same blue at
        // any level.
        if (index == 1 || index == 2)
            font->SetColor(RGBColor(0x3D, 0x8B, 0xBC));
        // Icon.
        if (level == 1) {
            // The expanded style, index 4, shares the selected picture with index 1.
            IImageProperty* picture = index == 3   ? node->GetIcon()->GetDisable()
                                      : index == 2 ? node->GetIcon()->GetFocus()
                                      : index == 0 ? node->GetIcon()->GetNormal()
                                                   : node->GetIcon()->GetSelected();
            QString file = picture->GetImageFile();
            // The name is tried by itself, then under m_appPath, then replaced by the default
            // picture. If that is missing too, the icon settings are left alone.
            if (!ImageFileExists(GetExistsFullImagePath(QString(), file)))
                file = GetExistsFullImagePath(m_appPath, file);
            if (!ImageFileExists(file))
                file = findFile(QString(), QStringLiteral("left_default.png"));
            if (ImageFileExists(file)) {
                style->Icon()->IconImage()->Picture()->LoadFromFile(file);
                style->Icon()->IconImage()->SetHorzAlign(haCenter);
                style->Icon()->IconImage()->SetVertAlign(vaCenter);
                // The icon's extent along the item is its size: 40 px, the whole width of
                // the collapsed menu, so that the title starts beyond it.
                style->Icon()->SetSize(40);
                style->Icon()->SetVisible(picture->GetVisible());
            }
        } else if (level == 2) {
            const QString line = findFile(QString(), QStringLiteral("Icon_Line.png"));
            // Level 2 uses the icon area for a line picture 12 wide; without the file the area
            // shrinks to 0 and the title moves up to it.
            style->Icon()->SetWidth(line.isEmpty() ? 0 : 12);
            if (!line.isEmpty())
                style->Icon()->IconImage()->Picture()->LoadFromFile(line);
        }
    }
    item->SetTitle(node->GetDisplayName());

    IExecPropModel* exec = node->GetExecProp();
    // A value of 1 means that the children are still to be built, which is what buildPending
    // checks for. The parameters go to the node first because attachExecProp copies them from
    // there.
    setParam(exec, "Loaded", QStringLiteral("1"));
    setParam(exec, "TAppMenuNode", QString::number(quintptr(node)));
    bindHandlers(item, exec->GetEventType());

    if (GetFuncParamsValue(exec->GetParams(), QStringLiteral("include_appmenu")) != u"1") {
        // The children are laid out right here, so the flag is cleared before the copy is made and
        // a later click does not build them again.
        setParam(exec, "Loaded", QStringLiteral("0"));
        attachExecProp(item, node);
        if (level == 1 && node->GetChildCount() > 0)
            makeHeader(sub->Add(), node);
        for (int i = 0; i < node->GetChildCount(); ++i) {
            TQzMenuItem* child = sub->Add();
            // Tagged before layoutItem, which reads the tag to choose the border.
            if (i == node->GetChildCount() - 1)
                child->SetTag(LastChildTag);
            layoutItem(child, node->GetChild(i));
        }
    } else {
        // This copy keeps Loaded=1, so the first click that reaches buildPending swaps the
        // placeholder for the children.
        attachExecProp(item, node);
        // The real sub-items come with the first click.
        TQzMenuItem* placeholder = sub->Add();
        makeHeader(placeholder, node);
        // makeHeader hides the entry it fills, so the placeholder has to be shown again
        // afterwards.
        placeholder->SetVisible(true);
        placeholder->SetTag(PlaceholderTag);
    }
}

// Fills the title entry at the top of a group. It starts hidden, as the group item shows the same
// title while the menu is expanded, and collapseMenu brings it out for the pop-up.
void TMenuViewLayout::makeHeader(TQzMenuItem* header, TAppMenuNode* node)
{
    header->SetCanSelected(true);
    header->SetTitle(node->GetDisplayName());
    header->SetVisible(false);
    header->SetEnabled(true);
    TMenuStyles* styles = header->Styles();
    for (TMenuStyle* style : {styles->NormalStyle(), styles->DisableStyle(), styles->FocusedStyle(),
                              styles->SelectedStyle()}) {
        style->SetSize(40);
        style->SetTransparent(false);
        style->SetColor(RGBColor(0xE5, 0xE5, 0xE5));
        style->Icon()->SetVisible(false);
        style->Padding()->SetLeft(10);
        style->Padding()->SetRight(10);
        style->Title()->Font()->SetName(node->GetFont()->GetName());
        if (node->GetFont()->GetSize() > 0)
            style->Title()->Font()->SetSize(node->GetFont()->GetSize());
        style->Title()->Font()->SetColor(RGBColor(0x54, 0x93, 0xCD));
    }
    // With no children the header stands for the function itself and needs parameters and handlers
    // of its own. Otherwise it stays a plain title without Data.
    if (node->GetChildCount() == 0) {
        attachExecProp(header, node);
        bindHandlers(header, node->GetExecProp()->GetEventType());
    }
}

// Type 1 runs the function through Execute, type 0 hands the click to OnSelect, and other types
// just build deferred children. The hooks are read at the click, so one set later also works for
// items already laid out.
void TMenuViewLayout::bindHandlers(TQzMenuItem* item, TKVByte eventType)
{
    if (eventType == 1) {
        item->OnClick = [this](TQzMenuItem* clicked) { Execute(clicked); };
        const auto check = [this](TQzMenuItem* checked, bool& allow) {
            // CanSelect is asked last because the presenter's version also clears m_modalItem; an
            // item that cannot be selected must not use that up. Without a hook the item's own
            // setting decides.
            allow = checked->CanSelected() && (!CanSelect || CanSelect(checked));
        };
        item->OnSelected = check;
        item->OnExpanded = check;
    } else if (eventType == 0) {
        item->OnClick = [this](TQzMenuItem* clicked) {
            if (OnSelect)
                OnSelect(clicked);
        };
    } else {
        item->OnClick = [this](TQzMenuItem* clicked) { buildPending(clicked); };
    }
}

// Builds the deferred children in place of the placeholder. Does nothing unless the item's copy
// says Loaded=1, so repeated clicks are harmless. The clicked item survives, and m_builds is
// therefore not raised.
void TMenuViewLayout::buildPending(TQzMenuItem* item)
{
    TAppMenuNode* node = NodeOf(item);
    if (!node || paramOf(item, "Loaded") != u"1")
        return;
    auto* exec = static_cast<TExecPropModel*>(item->Data);
    // The flag is kept both in the item's copy and on the node, and both are cleared before the
    // children are built.
    exec->Params = SetFuncParamsValue(exec->Params, QStringLiteral("Loaded"), QStringLiteral("0"));
    setParam(node->GetExecProp(), "Loaded", QStringLiteral("0"));
    item->SetVisible(false);
    item->SubMenus()->Clear();
    if (node->Level() == 1)
        makeHeader(item->SubMenus()->Add(), node);
    for (int i = 0; i < node->GetChildCount(); ++i) {
        TQzMenuItem* child = item->SubMenus()->Add();
        if (i == node->GetChildCount() - 1)
            child->SetTag(LastChildTag);
        layoutItem(child, node->GetChild(i));
    }
    item->SetVisible(node->GetVisible());
}

// Runs a click in a fixed order: the function, the check for a rebuilt menu, the remembering, and
// then, if the selection is allowed, the deferred children.
void TMenuViewLayout::Execute(TQzMenuItem* item)
{
    std::lock_guard<std::recursive_mutex> lock(clickSection());
    if (!item || !item->Data)
        return;
    bool allow = true;
    const QString funcCode = paramOf(item, "funccode");
    // Extra parameters follow the first caret: "1001^IsShowModal=1" gives "IsShowModal=1", and a
    // code without a caret gives an empty text. They are read before OnExecute, which may free the
    // item.
    const qsizetype caret = funcCode.indexOf(u'^');
    const QString extra = caret >= 0 ? funcCode.mid(caret + 1).trimmed() : QString();
    if (OnExecute) {
        // If the count was 7 before the call and is 8 after it, the item pointer is stale and
        // nothing below may touch it.
        const quint64 builds = m_builds;
        OnExecute(item, allow);
        // The function rebuilt the menu (another view, say): the clicked item is gone.
        if (m_builds != builds)
            return;
    }
    // A modal function keeps the selection where it was.
    if (GetFuncParamsValue(extra, QStringLiteral("IsShowModal")) == u"1")
        allow = false;
    // Also called when the selection is refused, because the presenter has to note the item of a
    // modal function.
    if (OnRemember)
        OnRemember(item, allow);
    if (!allow)
        return;
    m_currentItem = item;
    buildPending(item);
}

// ---- TMenuViewPresenter ----

TMenuViewPresenter::TMenuViewPresenter(Tfrm_MainFrame* form)
    : m_form(form), m_layout(form->mnbrLeftMenu())
{
    m_layout.SetListPanel(form->pnl_ListBox());
    // An allowed click becomes the last selection; a refused one is kept apart as the modal item,
    // leaving the last selection as it was.
    m_layout.OnRemember = [this](TQzMenuItem* item, bool allowed) {
        (allowed ? m_lastSelected : m_modalItem) = item;
    };
    m_layout.CanSelect = [this](TQzMenuItem* item) {
        m_form->raise();
        // If A was selected and B then ran a modal function, the next check for B is refused. The
        // note is cleared by that check, so the one after it lets B through.
        const bool allowed = !(item == m_modalItem && item != m_lastSelected);
        m_modalItem = nullptr;
        return allowed;
    };
}

void TMenuViewPresenter::SetAppPath(const QString& path)
{
    m_appPath = path;
    m_layout.SetAppPath(path);
}

// A null node rebuilds the whole menu from m_root, and any other rebuilds that node's sub-items,
// with no change if it has no item. A hook left empty here does not remove one the layout already
// has.
void TMenuViewPresenter::ShowMenuView(TAppMenuNode* node)
{
    if (OnExecute)
        m_layout.OnExecute = OnExecute;
    if (OnSelect)
        m_layout.OnSelect = OnSelect;
    // The rebuild frees the items remembered from clicks.
    m_lastSelected = nullptr;
    m_modalItem = nullptr;
    // A failed build is logged and goes no further, so the menu keeps the entries made up to then.
    try {
        if (node)
            m_layout.BuildSubItems(node);
        else
            m_layout.BuildAll(m_root);
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(QStringLiteral("[TMenuViewPresenter.ShowMenuView]") +
                                 QString::fromUtf8(error.what()));
    }
    m_form->imgERWM()->update();
}

// The key is the part of the item name before the bar: "A1|20" gives "A1". There is none until an
// allowed click follows the latest ShowMenuView.
std::optional<QString> TMenuViewPresenter::ClickedItemKey() const
{
    if (!m_lastSelected)
        return std::nullopt;
    return m_lastSelected->Name().section(u'|', 0, 0);
}

void TMenuViewPresenter::DeselectMenuItemByKey(const QString& key, bool clearWhenMissing)
{
    f_MenuBar::TMenuBar* bar = m_form->mnbrLeftMenu();
    if (!bar)
        return;
    // An item, then its sub-items, then the next item.
    const std::function<TQzMenuItem*(TQzMenus*)> search = [&](TQzMenus* level) -> TQzMenuItem* {
        for (int i = 0; level && i < level->Count(); ++i) {
            TQzMenuItem* item = level->Items(i);
            // The ID after the bar is ignored, so among items that share a key the first in menu
            // order is taken.
            if (item->Name().section(u'|', 0, 0) == key)
                return item;
            if (TQzMenuItem* found = search(item->SubMenus()))
                return found;
        }
        return nullptr;
    };
    // A match loses its own selection. Without one the whole selection is cleared if the caller
    // asked for it, and otherwise stays.
    if (TQzMenuItem* item = search(bar->Menus()))
        item->SetSelected(false);
    else if (clearWhenMissing)
        bar->Menus()->ClearSelection();
    bar->Repaint();
}
