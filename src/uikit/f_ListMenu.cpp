#include "uikit/f_ListMenu.h"
#include "uikit/f_UikitAccessible.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace f_ListMenu {

namespace {

bool hasPixels(const QImage& image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

bool pointIn(const TRect& r, const QPoint& p)
{
    return p.x() >= r.Left && p.x() <= r.Right && p.y() >= r.Top && p.y() <= r.Bottom;
}

} // namespace

// =============================================================================================
// TQuenzorMenuItem

TQuenzorMenuItem::TQuenzorMenuItem(TQuenzorMenus* collection)
    : m_collection(collection), m_parentItem(collection->OwnerItem()),
      m_styles(std::make_unique<TStyles>())
{
    m_styles->OnChange = [this] { UpdateLook(); };
    m_subMenus = std::make_unique<TQuenzorMenus>(this, collection->Owner());
    if (collection->Options()->Hereditary())
        m_subMenus->Options()->Assign(*collection->Options());
}

TQuenzorMenuItem::~TQuenzorMenuItem()
{
    m_subMenus.reset();
}

int TQuenzorMenuItem::Index() const
{
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Items(i) == this)
            return i;
    return -1;
}

TMenuOptions* TQuenzorMenuItem::SubMenuOptions() const
{
    return m_subMenus->Options();
}

void TQuenzorMenuItem::SetSubMenuOptions(const TMenuOptions& value)
{
    m_subMenus->Options()->Assign(value);
}

void TQuenzorMenuItem::SetMenuType(TMenuType value)
{
    setLooked(m_menuType, value);
}

void TQuenzorMenuItem::SetCaption(const QString& value)
{
    setLooked(m_caption, value);
}

void TQuenzorMenuItem::SetEnabled(bool value)
{
    setLooked(m_enabled, value);
}

void TQuenzorMenuItem::SetVisible(bool value)
{
    setLooked(m_visible, value);
}

void TQuenzorMenuItem::SetChecked(bool value)
{
    m_checked = value;
    if (value && m_radioItem)
        uncheckGroup();
}

void TQuenzorMenuItem::SetRadioItem(bool value)
{
    if (m_radioItem == value)
        return;
    m_radioItem = value;
    if (m_checked && m_radioItem)
        uncheckGroup();
    UpdateLook();
}

void TQuenzorMenuItem::SetGroupIndex(quint8 value)
{
    if (m_groupIndex == value)
        return;
    if (m_parentItem)
        verifyGroupIndex(value);
    m_groupIndex = value;
    if (m_checked && m_radioItem)
        uncheckGroup();
}

void TQuenzorMenuItem::verifyGroupIndex(quint8 value)
{
    TQuenzorMenus* siblings = m_parentItem->SubMenus();
    const int own = Index();
    for (int i = 0; i < own; ++i)
        if (siblings->Items(i)->m_groupIndex > value)
            throw EQuenzorMenuError("Group index cannot be less than a previous menu item's "
                                    "group index");
    for (int i = own; i < siblings->Count(); ++i)
        if (siblings->Items(i)->m_groupIndex < value)
            siblings->Items(i)->m_groupIndex = value;
}

void TQuenzorMenuItem::uncheckGroup()
{
    if (!m_parentItem)
        return;
    TQuenzorMenus* siblings = m_parentItem->SubMenus();
    for (int i = 0; i < siblings->Count(); ++i) {
        TQuenzorMenuItem* other = siblings->Items(i);
        if (other != this && other->m_radioItem && other->m_groupIndex == m_groupIndex)
            other->m_checked = false;
    }
}

void TQuenzorMenuItem::setState(quint8 state, bool updateLook)
{
    m_state = state;
    if (updateLook)
        UpdateLook();
}

void TQuenzorMenuItem::SetSelected(bool value)
{
    if (!m_canSelected || value == m_selected)
        return;
    if (value) {
        bool allow = true;
        if (OnSelected)
            OnSelected(this, allow);
        if (!allow)
            return;
        m_collection->ClearSelection();
        m_selected = true;
        setState(isSelected, true);
    } else {
        m_selected = false;
        if (m_state == isSelected)
            setState(isNormal, true);
    }
}

TGraphicContainerOptions* TQuenzorMenuItem::CurrentLook() const
{
    if (isDivider())
        return m_collection->Options()->DividerOptions();
    return CurrentStyle();
}

namespace {

// Walks from `item` up its parents: the item's own style picture, else (while the options are
// hereditary) its collection's style picture.
template <class PictureOf>
QImage fallBackPicture(const TQuenzorMenuItem* item, int state, PictureOf pictureOf)
{
    for (const TQuenzorMenuItem* q = item; q; q = q->ParentItem()) {
        const QImage& own = pictureOf(*q->Styles()->ByState(state));
        if (hasPixels(own))
            return own;
        const TMenuOptions* options = q->Collection()->Options();
        if (!options->Hereditary())
            return {};
        const QImage& shared = pictureOf(*options->Styles()->ByState(state));
        if (hasPixels(shared))
            return shared;
    }
    return {};
}

} // namespace

QImage TQuenzorMenuItem::IconGraphic() const
{
    const TIconOptions* icon = CurrentStyle()->IconOptions();
    if (hasPixels(icon->Picture()->Graphic()) || icon->PictureAssigned())
        return icon->Picture()->Graphic();
    return fallBackPicture(this, m_state, [](const TMenuStyle& style) -> const QImage& {
        return style.IconOptions()->Picture()->Graphic();
    });
}

QImage TQuenzorMenuItem::BackgroundGraphic() const
{
    const TBackgroundImage* background = CurrentStyle()->BackgroundOptions();
    if (hasPixels(background->Picture()->Graphic()) || background->PictureAssigned())
        return background->Picture()->Graphic();
    return fallBackPicture(this, m_state, [](const TMenuStyle& style) -> const QImage& {
        return style.BackgroundOptions()->Picture()->Graphic();
    });
}

QImage TQuenzorMenuItem::DividerBackground() const
{
    const TBackgroundImage* own = m_collection->Options()->DividerOptions()->BackgroundOptions();
    if (hasPixels(own->Picture()->Graphic()) || own->PictureAssigned())
        return own->Picture()->Graphic();
    for (const TQuenzorMenuItem* q = this; q && q->m_collection->Options()->Hereditary();
         q = q->m_parentItem) {
        const QImage& picture =
            q->m_collection->Options()->DividerOptions()->BackgroundOptions()->Picture()->Graphic();
        if (hasPixels(picture))
            return picture;
    }
    return {};
}

void TQuenzorMenuItem::SetItemBounds(const TRect& rect)
{
    if (!m_visible)
        return;
    if (!isDivider()) {
        TIconOptions* icon = CurrentStyle()->IconOptions();
        const QImage& picture = icon->Picture()->Graphic();
        if (icon->AutoSize() && hasPixels(picture)) {
            icon->SetWidth(picture.width());
            icon->SetHeight(picture.height());
        }
    }
    m_geometry = ItemGeometry(rect, *CurrentLook()->BorderOptions(),
                              isDivider() ? nullptr : CurrentStyle(), *m_collection->Options());
}

void TQuenzorMenuItem::PaintTo(QPainter* canvas)
{
    if (!canvas)
        return;
    m_painted = true;
    auto* buffer = dynamic_cast<QImage*>(canvas->device());
    const QRect cell = m_geometry.ItemRect.toQRect();
    if (buffer && cell.width() > 0 && cell.height() > 0) {
        const qreal ratio = buffer->devicePixelRatio();
        const QRect pixels(qFloor(cell.left() * ratio), qFloor(cell.top() * ratio),
                           qCeil(cell.width() * ratio), qCeil(cell.height() * ratio));
        m_snapshot = buffer->copy(pixels);
        m_snapshot.setDevicePixelRatio(ratio);
    } else {
        m_snapshot = QImage();
    }
    Paint(canvas);
}

void TQuenzorMenuItem::Paint(QPainter* canvas)
{
    if (!canvas || !m_visible)
        return;
    const QRect cell = m_geometry.ItemRect.toQRect();
    if (!m_snapshot.isNull())
        canvas->drawImage(cell, m_snapshot);
    if (isDivider()) {
        const QImage background = DividerBackground();
        CurrentLook()->Draw(canvas, m_geometry.ItemRect, &background, true);
    } else {
        const TMenuStyle* style = CurrentStyle();
        const QImage background = BackgroundGraphic();
        style->Draw(canvas, m_geometry.ItemRect, &background, true);
        const TIconOptions* icon = style->IconOptions();
        if (icon->Visible()) {
            const QImage graphic = IconGraphic();
            if (hasPixels(graphic))
                PaintPicture(canvas, &graphic, m_geometry.IconRect, icon->StretchEffect(),
                             icon->RepeatEffect(), icon->HorzAlign(), icon->VertAlign());
        }
        paintCaption(canvas);
        style->BorderOptions()->Draw(canvas, m_geometry.ItemRect, style->RoundOptions());
    }
    if (OnPaint)
        OnPaint(this, canvas, m_geometry.ItemRect);
    if (TQuenzorMenuPanel* panel = m_collection->Panel())
        panel->PaintFrame(canvas);
}

void TQuenzorMenuItem::paintCaption(QPainter* canvas) const
{
    if (m_caption.trimmed().isEmpty())
        return;
    const TCaptionOptions& options = *CurrentStyle()->CaptionOptions();
    int flags = Qt::TextExpandTabs | Qt::AlignTop;
    switch (options.Alignment()) {
    case taLeftJustify:
        flags |= Qt::AlignLeft;
        break;
    case taRightJustify:
        flags |= Qt::AlignRight;
        break;
    case taCenter:
        flags |= Qt::AlignHCenter;
        break;
    }
    if (options.WordWrap())
        flags |= Qt::TextWordWrap;
    if (options.ShowAccelChar())
        flags |= Qt::TextShowMnemonic;
    // A lone accelerator sign is measured and drawn with a blank so it still shows.
    const QString text = (m_caption == QLatin1String("&") && options.ShowAccelChar())
                             ? QStringLiteral("& ")
                             : m_caption;
    canvas->save();
    canvas->setFont(options.Font()->toQFont());
    canvas->setPen(ColorToQColor(options.Font()->Color()));
    canvas->setBrush(Qt::NoBrush);
    const TRect& area = m_geometry.CaptionRect;
    TRect target = area;
    if (options.Layout() != tlTop) {
        const QRect measured = canvas->boundingRect(area.toQRect(), flags, text);
        target = CaptionTextRect(area, options.Layout(), measured.height());
    }
    canvas->drawText(target.toQRect(), flags, text);
    canvas->restore();
}

void TQuenzorMenuItem::UpdateLook()
{
    SetItemBounds(m_geometry.ItemRect);
    TQuenzorMenuPanel* panel = m_collection->Panel();
    if (!m_painted || !panel || panel->Painting() || panel->Buffer().isNull())
        return;
    QPainter painter(&panel->Buffer());
    Paint(&painter);
}

void TQuenzorMenuItem::MouseEnter()
{
    if (isDivider() || !m_enabled || m_subMenus->Showing() || m_state != isNormal)
        return;
    setState(isFocused, true);
    const TMenuOptions* sub = SubMenuOptions();
    if (sub->ShowStyle() == ssPopup && sub->PopupWay() == pwFocus) {
        m_collection->CloseSubMenus();
        if (m_subMenus->Count() > 0) {
            m_subMenus->SetActive(true);
            m_subMenus->PopupAtOwnerItem();
        }
    }
}

void TQuenzorMenuItem::MouseLeave()
{
    if (isDivider() || !m_enabled || m_subMenus->Showing())
        return;
    if (m_state == isFocused)
        setState(isNormal, true);
}

void TQuenzorMenuItem::Click()
{
    if (isDivider() || !m_enabled)
        return;
    if (OnClick)
        OnClick(this);
    if (m_state == isSelected)
        return;
    const TMenuOptions* sub = SubMenuOptions();
    if (m_subMenus->Count() > 0) {
        setState(isFocused, true);
        if (sub->ShowStyle() == ssPanel) {
            if (m_subMenus->Showing())
                m_subMenus->CloseMenu();
            else
                m_subMenus->ShowInPanel();
        } else if (sub->PopupWay() == pwClick) {
            m_collection->CloseSubMenus();
            m_subMenus->SetActive(true);
            m_subMenus->PopupAtOwnerItem();
        }
        return;
    }
    if (!m_canSelected)
        return;
    m_collection->ClearSelection();
    SetSelected(true);
    if (sub->ShowStyle() == ssPopup && m_parentItem) {
        TQuenzorMenuItem* top = m_parentItem;
        while (top->m_parentItem)
            top = top->m_parentItem;
        top->SubMenus()->CloseMenu();
    }
}

QSize TQuenzorMenuItem::MeasureNaturalSize() const
{
    return f_ListMenu::MeasureNaturalSize(*m_collection->Options(), m_caption);
}

// =============================================================================================
// TQuenzorMenus

TQuenzorMenus::TQuenzorMenus(TQuenzorMenuItem* ownerItem, QObject* owner)
    : m_options(std::make_unique<TMenuOptions>()), m_ownerItem(ownerItem), m_owner(owner)
{
    inheritOptions();
    m_options->OnChange = [this] { ShowInPanel(); };
}

TQuenzorMenus::TQuenzorMenus(TQuenzorMenuPanel* panel, QObject* owner)
    : TQuenzorMenus(static_cast<TQuenzorMenuItem*>(nullptr), owner)
{
    m_panel = panel;
}

TQuenzorMenus::~TQuenzorMenus()
{
    m_active = false;
    Clear();
    if (m_ownsPanel)
        delete m_panel.data();
}

void TQuenzorMenus::SetPanel(TQuenzorMenuPanel* panel)
{
    m_panel = panel;
    m_ownsPanel = false;
}

void TQuenzorMenus::inheritOptions()
{
    if (m_inherited)
        return;
    m_inherited = true;
    if (m_ownerItem && m_ownerItem->Collection()->Options()->Hereditary())
        m_options->Assign(*m_ownerItem->Collection()->Options());
}

TQuenzorMenuItem* TQuenzorMenus::Add()
{
    m_items.push_back(std::make_unique<TQuenzorMenuItem>(this));
    TQuenzorMenuItem* item = m_items.back().get();
    Notify(item);
    Update();
    return item;
}

void TQuenzorMenus::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    if (m_panel)
        m_panel->ForgetItem(m_items[size_t(index)].get());
    m_items.erase(m_items.begin() + index);
    Update();
}

void TQuenzorMenus::Clear()
{
    while (!m_items.empty()) {
        if (m_panel)
            m_panel->ForgetItem(m_items.back().get());
        m_items.pop_back();
    }
}

void TQuenzorMenus::Notify(TQuenzorMenuItem* item)
{
    if (m_options->Hereditary())
        item->Styles()->Assign(*m_options->Styles());
}

void TQuenzorMenus::Update()
{
    if (m_panel && m_panel->isVisible())
        ShowInPanel();
}

TQuenzorMenuItem* TQuenzorMenus::ItemAt(int x, int y) const
{
    for (const auto& item : m_items)
        if (item->Visible() && pointIn(item->ItemRect(), QPoint(x, y)))
            return item.get();
    return nullptr;
}

void TQuenzorMenus::ClearSelection()
{
    for (const auto& item : m_items)
        if (item->Selected())
            item->SetSelected(false);
}

void TQuenzorMenus::CloseSubMenus()
{
    for (const auto& item : m_items)
        item->SubMenus()->CloseMenu();
}

void TQuenzorMenus::CloseMenu()
{
    CloseSubMenus();
    m_showing = false;
    if (m_isPopup) {
        m_active = false;
        if (m_panel)
            m_panel->hide();
    }
    if (m_ownerItem && (m_ownerItem->State() == isFocused || m_ownerItem->State() == isSelected))
        m_ownerItem->setState(isNormal, true);
}

void TQuenzorMenus::ShowInPanel()
{
    if (!m_active)
        return;
    if (m_items.empty()) {
        if (m_panel)
            m_panel->Paint();
        return;
    }
    m_showing = true;
    if (m_panel)
        m_panel->RedrawAll();
    if (m_ownerItem && m_ownerItem->State() != isFocused)
        m_ownerItem->setState(isFocused, true);
}

void TQuenzorMenus::PopupAtOwnerItem()
{
    if (!m_ownerItem)
        return;
    const TQuenzorMenus* parent = m_ownerItem->Collection();
    TQuenzorMenuPanel* reference = parent->Panel();
    if (!reference)
        return;
    const TMenuOptions& parentOptions = *parent->Options();
    QPoint at;
    if (IsVerticalAlign(parentOptions.Align())) {
        at = QPoint(reference->width(), m_ownerItem->ItemRect().Top);
        if (parentOptions.Size() == m_options->Size()) {
            // The first sub-item lines up with the owner item.
            const TMenuContainerOptions& container = *m_options->ContainerOptions();
            at.ry() -= m_options->Margins()->Top() + container.Padding()->Top() +
                       container.BorderOptions()->Width();
        }
    } else {
        at = QPoint(m_ownerItem->ItemRect().Left - m_options->Margins()->Left(),
                    reference->height());
    }
    const QPoint screen = reference->mapToGlobal(at);
    Popup(screen.x(), screen.y());
}

void TQuenzorMenus::Popup(int x, int y)
{
    if (!m_active || m_items.empty())
        return;
    m_showing = true;
    m_isPopup = true;
    auto* panel = dynamic_cast<TQuenzorPopupPanel*>(m_panel.data());
    if (!panel) {
        if (m_ownsPanel)
            delete m_panel.data();
        panel = new TQuenzorPopupPanel();
        panel->SetMenus(this);
        panel->SetMinWidth(m_options->ContainerOptions()->MinWidth());
        panel->SetMinHeight(m_options->ContainerOptions()->MinHeight());
        m_panel = panel;
        m_ownsPanel = true;
    }
    if (panel->ShowAt(x, y)) {
        if (m_ownerItem && m_ownerItem->State() != isFocused)
            m_ownerItem->setState(isFocused, true);
        runPopupLoop(panel);
    }
    CloseMenu();
}

namespace {

bool isButtonPress(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

class PopupWatcher;

// The watchers of the open popups, innermost last: only the innermost one judges presses.
std::vector<PopupWatcher*>& openWatchers()
{
    static std::vector<PopupWatcher*> watchers;
    return watchers;
}

// Watches the application while a popup runs: focus and activation losses are dropped; a press
// outside the popup ends it and is handed on once the popup has closed.
class PopupWatcher : public QObject
{
public:
    PopupWatcher(QWidget* panel, QEventLoop* loop) : m_panel(panel), m_loop(loop)
    {
        openWatchers().push_back(this);
        qApp->installEventFilter(this);
    }
    ~PopupWatcher() override
    {
        qApp->removeEventFilter(this);
        std::erase(openWatchers(), this);
    }

    // Delivers the press that ended the popup to the window it was meant for.
    void handOnPress()
    {
        if (m_pending && m_pendingTarget)
            QCoreApplication::postEvent(m_pendingTarget, m_pending.release());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched == m_panel) {
            m_loop->exit();
            return false;
        }
        if (openWatchers().empty() || openWatchers().back() != this || m_pending)
            return false;
        switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
            return true;
        default:
            break;
        }
        if (!isButtonPress(event->type()) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (m_panel && (widget == m_panel || m_panel->isAncestorOf(widget)))
            return false;
        m_pendingTarget = widget;
        m_pending.reset(static_cast<QMouseEvent*>(event)->clone());
        m_loop->exit();
        return true;
    }

private:
    QPointer<QWidget> m_panel;
    QEventLoop* m_loop;
    QPointer<QObject> m_pendingTarget;
    std::unique_ptr<QEvent> m_pending;
};

} // namespace

void TQuenzorMenus::runPopupLoop(TQuenzorPopupPanel* panel)
{
    QEventLoop loop;
    auto watcher = std::make_unique<PopupWatcher>(panel, &loop);
    const QMetaObject::Connection gone =
        QObject::connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QMetaObject::Connection quitting =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    if (panel->isVisible())
        loop.exec();
    QObject::disconnect(gone);
    QObject::disconnect(quitting);
    // The press that ended the popup takes effect after the popup has closed.
    CloseMenu();
    watcher->handOnPress();
}

// =============================================================================================
// TQuenzorMenuPanel

TQuenzorMenuPanel::TQuenzorMenuPanel(QWidget* parent) : QWidget(parent)
{
    KVUikitAccessible::Install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_repeatTimer.setSingleShot(false);
    connect(&m_repeatTimer, &QTimer::timeout, this, [this] { repeatStep(); });
}

TQuenzorMenuPanel::TQuenzorMenuPanel(TQuenzorMenus* menus, QWidget* parent)
    : TQuenzorMenuPanel(parent)
{
    m_menus = menus;
}

TQuenzorMenuPanel::~TQuenzorMenuPanel() = default;

void TQuenzorMenuPanel::ForgetItem(TQuenzorMenuItem* item)
{
    if (m_hoveredItem == item)
        m_hoveredItem = nullptr;
}

TLayoutInput TQuenzorMenuPanel::layoutInput() const
{
    TLayoutInput input;
    if (!m_menus)
        return input;
    input.Options = m_menus->Options();
    input.ScrollBar = m_scrollBar;
    input.Entries.reserve(size_t(m_menus->Count()));
    for (int i = 0; i < m_menus->Count(); ++i) {
        const TQuenzorMenuItem* item = m_menus->Items(i);
        input.Entries.push_back({item->Visible(), item->MenuType() == mtDivider});
    }
    return input;
}

void TQuenzorMenuPanel::applyCells()
{
    if (!m_menus)
        return;
    for (int i = 0; i < m_menus->Count() && i < int(m_layout.Cells.size()); ++i)
        if (m_layout.Cells[size_t(i)])
            m_menus->Items(i)->SetItemBounds(*m_layout.Cells[size_t(i)]);
}

void TQuenzorMenuPanel::Realign()
{
    m_layout = LayoutPanel(TRect::fromQRect(rect()), layoutInput(), m_layout);
    applyCells();
    ensureBuffer();
}

void TQuenzorMenuPanel::RedrawAll()
{
    m_copyToScreen = false;
    if (m_menus && m_menus->Count() > 0)
        Realign();
    m_copyToScreen = true;
    Paint();
}

void TQuenzorMenuPanel::placeAndPaint()
{
    PlaceItems(m_layout, layoutInput());
    applyCells();
    Paint();
}

void TQuenzorMenuPanel::ScrollBy(int delta)
{
    if (!m_menus)
        return;
    const std::optional<int> offset = ScrolledOffset(m_layout, layoutInput(), delta);
    if (!offset)
        return;
    m_layout.ScrollOffset = *offset;
    placeAndPaint();
}

void TQuenzorMenuPanel::DragSliderTo(const QPoint& point)
{
    if (!m_scrollBar || !m_menus)
        return;
    const int requested = point.y() + m_dragSliderTop - m_dragMouse.y();
    const std::optional<int> offset = DraggedOffset(m_layout, *m_scrollBar, requested);
    if (!offset)
        return;
    m_layout.ScrollOffset = *offset;
    placeAndPaint();
}

void TQuenzorMenuPanel::ensureBuffer()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_buffer.size() == pixels && qFuzzyCompare(m_buffer.devicePixelRatio(), ratio))
        return;
    if (pixels.isEmpty()) {
        m_buffer = QImage();
        return;
    }
    m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_buffer.setDevicePixelRatio(ratio);
    m_buffer.fill(palette().color(QPalette::Window));
}

void TQuenzorMenuPanel::Paint()
{
    ensureBuffer();
    if (m_buffer.isNull())
        return;
    if (!m_menus) {
        m_buffer.fill(palette().color(QPalette::Window));
        if (!m_inPaintEvent)
            update();
        return;
    }
    m_painting = true;
    QPainter painter(&m_buffer);
    m_copyToScreen = false;
    const TRect client = TRect::fromQRect(rect());
    m_menus->Options()->ContainerOptions()->Draw(&painter, client, nullptr, true);
    if (m_menus->Showing()) {
        const TRect& content = m_layout.ContentRect;
        for (int i = 0; i < m_menus->Count(); ++i) {
            TQuenzorMenuItem* item = m_menus->Items(i);
            if (item->Visible() && item->ItemRect().Left < content.Right &&
                item->ItemRect().Top < content.Bottom)
                item->PaintTo(&painter);
        }
    }
    m_copyToScreen = true;
    PaintFrame(&painter);
    m_painting = false;
}

void TQuenzorMenuPanel::PaintFrame(QPainter* canvas)
{
    if (m_menus && m_menus->Showing() && canvas) {
        paintPadding(canvas);
        paintScrollBar(canvas);
        m_menus->Options()->ContainerOptions()->BorderOptions()->Draw(
            canvas, TRect::fromQRect(rect()), nullptr);
    }
    if (m_copyToScreen && !m_inPaintEvent)
        update();
}

void TQuenzorMenuPanel::paintPadding(QPainter* canvas) const
{
    const TRect& b = m_layout.BorderedRect;
    const TRect& c = m_layout.ContentRect;
    const QColor color = ColorToQColor(m_menus->Options()->ContainerOptions()->Color());
    auto band = [&](int l, int t, int r, int bottom) {
        if (r > l && bottom > t)
            canvas->fillRect(QRect(l, t, r - l, bottom - t), color);
    };
    band(b.Left, b.Top, c.Left, b.Bottom);
    band(b.Left, b.Top, b.Right, c.Top);
    band(c.Right, b.Top, b.Right, b.Bottom);
    band(b.Left, c.Bottom, b.Right, b.Bottom);
}

void TQuenzorMenuPanel::paintScrollBar(QPainter* canvas) const
{
    if (!m_layout.BarShown || !m_scrollBar)
        return;
    const TScrollBarOptions& bar = *m_scrollBar;
    if (bar.ScrollBarType() == stSlider) {
        bar.CurrentStyle()->Draw(canvas, m_layout.BarRect, nullptr, true);
        const TScrollBarStyle* look = m_sliderHot ? bar.FocusedStyle() : bar.NormalStyle();
        look->SliderOptions()->Draw(canvas, m_layout.SliderRect, nullptr, true);
    } else if (bar.ScrollBarType() == stSpinButton) {
        bar.CurrentStyle()->Draw(canvas, m_layout.BarRect, nullptr, true);
    }
    const TScrollBarStyle* first = !m_layout.CanScrollStart ? bar.DisableStyle()
                                   : m_firstHot             ? bar.FocusedStyle()
                                                            : bar.NormalStyle();
    first->FirstScrollButton()->Draw(canvas, m_layout.FirstButtonRect, nullptr, true);
    const TScrollBarStyle* last = !m_layout.CanScrollEnd ? bar.DisableStyle()
                                  : m_lastHot            ? bar.FocusedStyle()
                                                         : bar.NormalStyle();
    last->LastScrollButton()->Draw(canvas, m_layout.LastButtonRect, nullptr, true);
}

void TQuenzorMenuPanel::repaintBar()
{
    if (m_buffer.isNull() || m_painting)
        return;
    QPainter painter(&m_buffer);
    paintScrollBar(&painter);
    painter.end();
    if (m_copyToScreen && !m_inPaintEvent)
        update();
}

void TQuenzorMenuPanel::paintEvent(QPaintEvent*)
{
    m_inPaintEvent = true;
    const qreal ratio = devicePixelRatioF();
    if (m_buffer.isNull() || m_buffer.size() != (QSizeF(size()) * ratio).toSize())
        Paint();
    QPainter painter(this);
    if (!m_buffer.isNull())
        painter.drawImage(0, 0, m_buffer);
    m_inPaintEvent = false;
}

void TQuenzorMenuPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) {
        Realign();
        Paint();
    }
}

void TQuenzorMenuPanel::setHot(bool& flag, bool value, bool repaint)
{
    if (flag == value)
        return;
    flag = value;
    if (!value && (&flag == &m_firstHot || &flag == &m_lastHot))
        stopRepeat();
    if (repaint)
        repaintBar();
}

void TQuenzorMenuPanel::leaveBar()
{
    if (m_overBar) {
        m_overBar = false;
        if (m_scrollBar)
            m_scrollBar->SetCurrentState(0);
        repaintBar();
    }
    setHot(m_sliderHot, false);
    setHot(m_firstHot, false, m_layout.CanScrollStart);
    setHot(m_lastHot, false, m_layout.CanScrollEnd);
}

void TQuenzorMenuPanel::dropHoveredItem(bool closeSubMenus)
{
    if (!m_hoveredItem)
        return;
    TQuenzorMenuItem* item = m_hoveredItem;
    m_hoveredItem = nullptr;
    if (closeSubMenus)
        item->SubMenus()->CloseMenu();
    item->MouseLeave();
}

void TQuenzorMenuPanel::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    event->accept();
    if (!isEnabled())
        return;
    const QPoint p = event->position().toPoint();
    TQuenzorMenuItem* found = nullptr;
    if (m_dragging) {
        DragSliderTo(p);
    } else if (m_layout.BarShown && pointIn(m_layout.BarRect, p)) {
        if (!m_overBar) {
            m_overBar = true;
            setFocus();
            if (m_scrollBar)
                m_scrollBar->SetCurrentState(1);
            repaintBar();
        }
        const bool onSlider = pointIn(m_layout.SliderRect, p);
        const bool onFirst = !onSlider && pointIn(m_layout.FirstButtonRect, p);
        const bool onLast = !onSlider && !onFirst && pointIn(m_layout.LastButtonRect, p);
        setHot(m_sliderHot, onSlider);
        setHot(m_firstHot, onFirst, m_layout.CanScrollStart);
        setHot(m_lastHot, onLast, m_layout.CanScrollEnd);
    } else {
        leaveBar();
        if (m_menus)
            found = m_menus->ItemAt(p.x(), p.y());
    }
    if (m_hoveredItem && m_hoveredItem != found)
        m_hoveredItem->MouseLeave();
    if (found) {
        m_hoveredItem = found;
        found->MouseEnter();
    }
}

void TQuenzorMenuPanel::mousePressEvent(QMouseEvent* event)
{
    // Taken here: a press passed on to the form would count as a press outside a popup.
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
    if (!isEnabled() || !m_layout.BarShown || event->button() != Qt::LeftButton)
        return;
    if (m_sliderHot) {
        if (m_dragging)
            return;
        m_dragging = true;
        m_dragMouse = event->position().toPoint();
        m_dragSliderTop = m_layout.SliderRect.Top;
        const bool popupSubMenus =
            m_hoveredItem && m_hoveredItem->SubMenuOptions()->ShowStyle() == ssPopup;
        dropHoveredItem(popupSubMenus);
    } else if (m_firstHot && m_layout.CanScrollStart) {
        startRepeat(+1);
    } else if (m_lastHot && m_layout.CanScrollEnd) {
        startRepeat(-1);
    }
}

void TQuenzorMenuPanel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint p = event->position().toPoint();
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(p);
    m_pressed = false;
    QPointer<TQuenzorMenuPanel> self(this);
    if (click)
        Click(p);
    if (!self || !m_layout.BarShown)
        return;
    stopRepeat();
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void TQuenzorMenuPanel::Click(const QPoint& p)
{
    if (!isEnabled() || !m_menus)
        return;
    if (!m_layout.BarShown || !pointIn(m_layout.BarRect, p)) {
        if (TQuenzorMenuItem* item = m_menus->ItemAt(p.x(), p.y()))
            item->Click();
        return;
    }
    if (m_dragging || !m_scrollBar)
        return;
    const int increment = m_scrollBar->Increment();
    if (pointIn(m_layout.FirstButtonRect, p)) {
        if (m_layout.CanScrollStart)
            ScrollBy(increment);
    } else if (pointIn(m_layout.LastButtonRect, p)) {
        if (m_layout.CanScrollEnd)
            ScrollBy(-increment);
    } else if (!pointIn(m_layout.SliderRect, p) && pointIn(m_layout.TrackRect, p)) {
        // A page jump: the slider moves by its own length toward the click.
        m_dragSliderTop = m_layout.SliderRect.Top;
        const int length = m_layout.SliderLength;
        m_dragMouse =
            QPoint(p.x(), p.y() > m_layout.SliderRect.Top ? p.y() - length : p.y() + length);
        DragSliderTo(p);
    }
}

void TQuenzorMenuPanel::wheelEvent(QWheelEvent* event)
{
    if (m_overBar)
        dropHoveredItem(true);
    event->accept();
    if (!isEnabled() || !m_menus || !m_layout.BarShown || m_dragging || m_repeating || !m_scrollBar)
        return;
    const int dy = event->angleDelta().y();
    if (dy < 0 && m_layout.CanScrollEnd)
        ScrollBy(-m_scrollBar->Increment());
    else if (dy > 0 && m_layout.CanScrollStart)
        ScrollBy(m_scrollBar->Increment());
}

void TQuenzorMenuPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
}

void TQuenzorMenuPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    MouseLeft();
}

void TQuenzorMenuPanel::MouseLeft()
{
    stopRepeat();
    if (m_layout.BarShown && !m_dragging)
        leaveBar();
    dropHoveredItem(false);
}

void TQuenzorMenuPanel::startRepeat(int direction)
{
    m_repeating = true;
    m_repeatDirection = direction;
    // A first wait before the repeat sets in, then a step every 100 ms.
    m_repeatTimer.start(300);
}

void TQuenzorMenuPanel::stopRepeat()
{
    m_repeating = false;
    m_repeatTimer.stop();
}

void TQuenzorMenuPanel::repeatStep()
{
    const bool canGo = m_repeatDirection > 0 ? m_layout.ScrollOffset < 0 : m_layout.CanScrollEnd;
    if (!m_repeating || !m_scrollBar || !canGo) {
        stopRepeat();
        return;
    }
    m_repeatTimer.setInterval(100);
    ScrollBy(m_repeatDirection * m_scrollBar->Increment());
}

// =============================================================================================
// TQuenzorPopupPanel

TQuenzorPopupPanel::TQuenzorPopupPanel(QWidget* parent) : TQuenzorMenuPanel(parent)
{
    resize(200, 200);
    hide();
}

void TQuenzorPopupPanel::AutoSizePanel()
{
    TQuenzorMenus* menus = Menus();
    if (!menus || (!m_autoWidth && !m_autoHeight))
        return;
    if (m_autoWidth != m_autoHeight)
        Realign();
    TAutoSizeInput input;
    input.Options = menus->Options();
    input.HasVisibleScrollBar = ScrollBarOptions() && ScrollBarOptions()->Visible();
    input.AutoWidth = m_autoWidth;
    input.AutoHeight = m_autoHeight;
    input.MinWidth = m_minWidth;
    input.MinHeight = m_minHeight;
    input.Current = size();
    input.WrapCount = Layout().WrapCount;
    for (int i = 0; i < menus->Count(); ++i) {
        const TQuenzorMenuItem* item = menus->Items(i);
        input.Entries.push_back({item->Visible(), item->MenuType() == mtDivider});
        input.NaturalSizes.push_back(item->MeasureNaturalSize());
    }
    resize(AutoPanelSize(input));
}

QWidget* TQuenzorPopupPanel::hostForm() const
{
    auto formAbove = [](QObject* object) -> QWidget* {
        for (; object; object = object->parent())
            if (object->isWidgetType())
                return static_cast<QWidget*>(object)->window();
        return nullptr;
    };
    TQuenzorMenus* menus = Menus();
    QWidget* host = nullptr;
    if (TQuenzorMenuItem* owner = menus->OwnerItem()) {
        if (TQuenzorMenuPanel* panel = owner->Collection()->Panel())
            host = panel->window();
        else
            host = formAbove(owner->Collection()->Owner());
    } else {
        host = formAbove(menus->Owner());
    }
    if (host == this)
        host = nullptr;
    if (!host)
        host = QApplication::activeWindow();
    if (!host)
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != this && widget->isVisible()) {
                host = widget;
                break;
            }
    return host;
}

bool TQuenzorPopupPanel::ShowAt(int x, int y)
{
    TQuenzorMenus* menus = Menus();
    if (!menus || menus->Count() == 0)
        return false;
    QWidget* host = hostForm();
    if (!host)
        return false;
    AutoSizePanel();
    QPoint at = host->mapFromGlobal(QPoint(x, y));
    const int clientHeight = host->height();
    if (at.y() + height() > clientHeight)
        at.setY(clientHeight - height() - 3);
    if (parentWidget() != host) {
        const QSize keep = size();
        setParent(host);
        resize(keep);
    }
    move(at);
    show();
    const TRoundOptions& rounds = *menus->Options()->ContainerOptions()->RoundOptions();
    if (rounds.InEffect()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width(), height()), rounds.Width() / 2.0,
                            rounds.Height() / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    raise();
    Realign();
    RedrawAll();
    return true;
}

// =============================================================================================
// TQuenzorListMenu

TQuenzorListMenu::TQuenzorListMenu(QWidget* parent)
    : TQuenzorMenuPanel(parent), m_ownMenus(std::make_unique<TQuenzorMenus>(this, this)),
      m_ownBar(std::make_unique<TScrollBarOptions>())
{
    m_ownMenus->SetActive(true);
    SetMenus(m_ownMenus.get());
    SetScrollBarOptions(m_ownBar.get());
}

TQuenzorListMenu::~TQuenzorListMenu()
{
    SetMenus(nullptr);
    m_ownMenus.reset();
}

void TQuenzorListMenu::paintEvent(QPaintEvent* event)
{
    if (Menus() && !Menus()->Showing()) {
        Menus()->SetShowing(true);
        RedrawAll();
    }
    TQuenzorMenuPanel::paintEvent(event);
}

// =============================================================================================
// TQuenzorPopupMenu

TQuenzorPopupMenu::TQuenzorPopupMenu(QObject* owner)
    : QObject(owner), m_panel(new TQuenzorPopupPanel()),
      m_menus(std::make_unique<TQuenzorMenus>(m_panel.data(), this)),
      m_scrollBar(std::make_unique<TScrollBarOptions>())
{
    m_menus->SetActive(true);
    m_panel->SetMenus(m_menus.get());
    m_scrollBar->OnChange = [this] { m_menus->ShowInPanel(); };
}

TQuenzorPopupMenu::~TQuenzorPopupMenu()
{
    m_menus->SetPanel(nullptr);
    delete m_panel.data();
    m_menus.reset();
}

bool TQuenzorPopupMenu::AutoWidth() const
{
    return m_panel && m_panel->AutoWidth();
}

bool TQuenzorPopupMenu::AutoHeight() const
{
    return m_panel && m_panel->AutoHeight();
}

void TQuenzorPopupMenu::SetAutoWidth(bool value)
{
    if (m_panel)
        m_panel->SetAutoWidth(value);
}

void TQuenzorPopupMenu::SetAutoHeight(bool value)
{
    if (m_panel)
        m_panel->SetAutoHeight(value);
}

int TQuenzorPopupMenu::Width() const
{
    return m_panel ? m_panel->width() : 0;
}

int TQuenzorPopupMenu::Height() const
{
    return m_panel ? m_panel->height() : 0;
}

void TQuenzorPopupMenu::SetWidth(int value)
{
    if (!m_panel)
        return;
    m_panel->resize(value, m_panel->height());
    m_panel->SetMinWidth(value);
}

void TQuenzorPopupMenu::SetHeight(int value)
{
    if (!m_panel)
        return;
    m_panel->resize(m_panel->width(), value);
    m_panel->SetMinHeight(value);
}

void TQuenzorPopupMenu::Popup(int x, int y)
{
    m_popupPoint = QPoint(x, y);
    m_menus->SetActive(true);
    m_menus->Popup(x, y);
}

} // namespace f_ListMenu
