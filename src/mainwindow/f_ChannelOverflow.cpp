/*
 * Splits the channels between the bar and a popup. SetPopMenuMore fills the popup and records the
 * ids of the visible channels; Arrange then needs both, since it recognises regular channels by
 * those ids and pairs bar item i with popup item i. It measures the items on the bar, has
 * ArrangeChannelOverflow choose a place for them, and applies the result to both menus and to the
 * popup's size.
 */
#include "mainwindow/f_ChannelOverflow.h"

#include "core/f_GlobalDefine.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "mainwindow/f_SystemMenu.h"
#include "runtime/KVLog.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_MenuBar.h"

#include <algorithm>
#include <exception>

namespace {

// The popup's item cells and its container colour (BGR 00D29950).
constexpr int OverflowItemSize = 80;
constexpr f_MenuBarGraphics::TColor OverflowColor = 13801808;

// An item's width as the layout gave it.
int overflowItemWidth(const f_MenuBar::TQzMenuItem* item)
{
    // Right counts as the last pixel inside the item, hence the 1: Left 0 and Right 79 give 80.
    return item->ItemRect().Right - item->ItemRect().Left + 1;
}

} // namespace

TChannelOverflow::TChannelOverflow() : m_popup(std::make_unique<f_ListMenu::TQuenzorPopupMenu>()) {}

TChannelOverflow::~TChannelOverflow() = default;

void TChannelOverflow::SetPopMenuMore(IActionList* channels, TItemSelect onSelect)
{
    f_ListMenu::TQuenzorMenus* menus = m_popup->Menus();
    // The items go before m_execProps, because their Data points at the objects held there.
    menus->Clear();
    m_execProps.clear();
    m_visibleIds.clear();
    if (!channels)
        return;
    try {
        f_ListMenu::TMenuOptions* options = m_popup->MenuOptions();
        options->SetAlign(f_ListMenu::miaLeft);
        options->SetSize(OverflowItemSize);
        options->ContainerOptions()->SetColor(OverflowColor);
        for (int i = 0; i < channels->GetCount(); ++i) {
            IAction* action = channels->GetItem(i);
            f_ListMenu::TQuenzorMenuItem* item = menus->Add();
            item->SetCaption(action->GetDisplayName());
            item->SetVisible(action->GetVisible());
            auto exec = std::make_unique<TExecPropModel>();
            CopyExecProp(action->GetExecProp(), exec.get());
            exec->Owner = item;
            exec->Params =
                SetFuncParamsValue(exec->Params, QStringLiteral("PopMenuId"), action->GetID());
            // Data is a bare pointer; m_execProps owns the object, and moving the unique_ptr into
            // the vector leaves its address unchanged.
            item->Data = exec.get();
            m_execProps.push_back(std::move(exec));
            item->OnSelected = onSelect;
            if (action->GetVisible())
                m_visibleIds << action->GetID();
        }
    } catch (const std::exception& e) {
        // The popup stays as far as it was filled.
        KVRuntime::WriteDebugLog(QStringLiteral("[TNavigateDispatch.SetPopMenuMore]") +
                                 QString::fromUtf8(e.what()));
    }
}

void TChannelOverflow::Arrange(f_MenuBar::TMenuBar* bar, int panelWidth,
                               f_MenuBar::TQzMenuItem* more)
{
    f_MenuBar::TQzMenus* items = bar ? bar->Menus() : nullptr;
    if (!items || items->Count() <= 1 || !more)
        return;
    const int count = items->Count();
    std::vector<bool> regular;
    // The last item is the "more" item, which is no channel and so would not be found among the
    // ids; it counts as regular by position.
    for (int i = 0; i < count; ++i)
        regular.push_back(i == count - 1 || IsVisibleChannel(items->Items(i)->Name()));
    // A hidden item has no width: every regular channel is laid out on the bar to be measured,
    // so that a wider window takes back what an earlier fit moved to the popup.
    items->BeginUpdate();
    for (int i = 0; i < count; ++i)
        if (regular.at(size_t(i)))
            items->Items(i)->SetVisible(true);
    items->EndUpdate();
    std::vector<int> widths;
    for (int i = 0; i < count; ++i)
        widths.push_back(overflowItemWidth(items->Items(i)));
    // The room for "more" is taken off beforehand: a panel of 800 with a "more" item of 60 leaves
    // 740.
    const TChannelFit fit =
        ArrangeChannelOverflow(widths, regular, panelWidth - overflowItemWidth(more));
    more->SetVisible(fit.moreVisible);

    f_ListMenu::TQuenzorMenus* popupItems = m_popup->Menus();
    items->BeginUpdate();
    bar->hide();
    for (int i = 0; i + 1 < count; ++i) {
        f_MenuBar::TQzMenuItem* barItem = items->Items(i);
        barItem->SetVisible(fit.onBar.at(size_t(i)));
        // The popup may hold fewer items than the bar has channels; a bar item without a partner
        // still gets its own visibility.
        if (i >= popupItems->Count())
            continue;
        f_ListMenu::TQuenzorMenuItem* popupItem = popupItems->Items(i);
        const bool inPopup = fit.inPopup.at(size_t(i));
        popupItem->SetVisible(inPopup);
        popupItem->SetCanSelected(inPopup);
        popupItem->SetEnabled(barItem->Enabled());
    }
    bar->show();
    items->EndUpdate();

    m_popup->SetAutoHeight(false);
    m_popup->SetAutoWidth(false);
    m_popup->SetHeight(bar->height());
    // With a cell size of 80, three shown items need 5 + 240 = 245, so a bar of 900 decides the
    // width; twelve need 965 and widen the popup beyond it.
    const int shown = int(std::count(fit.inPopup.begin(), fit.inPopup.end(), true));
    m_popup->SetWidth(std::max(bar->width(), 5 + m_popup->MenuOptions()->Size() * shown));
}

QPoint TChannelOverflow::PopupPoint(const QWidget* bar)
{
    // x() and y() are relative to the bar's parent, so the parent must do the mapping; a bar
    // without one maps from its own origin.
    const QPoint below(bar->x(), bar->y() + bar->height() + 20);
    return bar->parentWidget() ? bar->parentWidget()->mapToGlobal(below)
                               : bar->mapToGlobal(QPoint(0, bar->height() + 20));
}
