// The channels that do not fit on the banner's channel bar: the "more" popup holds one item per
// channel, paired by index with the bar's items, and the channel bar is fitted to its panel so
// that what does not fit shows in the popup instead. The ids of the regular visible channels are
// the ones the popup was filled with.
#pragma once

#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IActionList;
class QWidget;
class TExecPropModel;

namespace f_ListMenu {
class TQuenzorMenuItem;
class TQuenzorPopupMenu;
} // namespace f_ListMenu
namespace f_MenuBar {
class TMenuBar;
class TQzMenuItem;
} // namespace f_MenuBar

class TChannelOverflow
{
public:
    using TItemSelect = std::function<void(f_ListMenu::TQuenzorMenuItem* item, bool& allow)>;

    TChannelOverflow();
    ~TChannelOverflow();
    TChannelOverflow(const TChannelOverflow&) = delete;
    TChannelOverflow& operator=(const TChannelOverflow&) = delete;

    f_ListMenu::TQuenzorPopupMenu* PopMenuMore() const { return m_popup.get(); }
    // The channels offered (visible) when the popup was last filled.
    const QStringList& VisibleChannelIds() const { return m_visibleIds; }
    bool IsVisibleChannel(const QString& id) const { return m_visibleIds.contains(id); }

    // One popup item per action of the channel list, in order: its caption, its visibility and
    // a copy of its execute properties naming the channel ("PopMenuId"); a selection goes to
    // `onSelect`.
    void SetPopMenuMore(IActionList* channels, TItemSelect onSelect);

    // Fits the bar to `panelWidth`: the channels that fit stay on the bar, the others show in
    // the popup, and `more` (the bar's last item) shows only when something went there. Does
    // nothing unless the bar has more than one item and `more` is known.
    void Arrange(f_MenuBar::TMenuBar* bar, int panelWidth, f_MenuBar::TQzMenuItem* more);

    // Where the popup opens: the bar's left, 20 px below its bottom, in screen coordinates.
    static QPoint PopupPoint(const QWidget* bar);

private:
    std::unique_ptr<f_ListMenu::TQuenzorPopupMenu> m_popup;
    QStringList m_visibleIds;
    std::vector<std::unique_ptr<TExecPropModel>> m_execProps;
};
