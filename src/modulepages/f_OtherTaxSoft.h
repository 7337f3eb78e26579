// The other-tax page: the other-tax functions of the suite as tiles in rows of three — the
// channels of the other-tax navigation bar and, on the portable tax device, the device's own
// tax programs that the function-navigation file lists. A tile runs its function through the
// portal's navigation dispatcher, hands it to another process or starts the device program.
#pragma once

#include "mainwindow/f_AppBannerIntf.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "startup/WNBDeviceAbi.h"
#include "uikit/f_CustomFormEx.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QScrollBar;
class QLabel;
class QFrame;
namespace f_ListMenu {
class TQuenzorListMenu;
class TQuenzorMenuItem;
} // namespace f_ListMenu

// One entry of the function-navigation file.
struct TFunNavBarItemData
{
    int FunType = 0;
    QString NormalImage;
    QString FocusedImage;
    QString SelectedImage;
    QString FunName;
    QString FunCode;
    QString FunParam;
};

// The entries of one function-navigation file, in file order.
class TFunNavBarConfig
{
public:
    // Reads the file at once; throws std::runtime_error when it cannot be read as XML.
    TFunNavBarConfig(const QString& imageFolder, const QString& fileName);

    int Count() const { return int(m_items.size()); }
    const TFunNavBarItemData* Items(int index) const { return m_items.at(size_t(index)).get(); }
    // The first entry of type 0 whose code equals code ignoring case; nullptr when none.
    const TFunNavBarItemData* FindByFunCode(const QString& code) const;
    const QString& ImageFolder() const { return m_imageFolder; }
    const QString& FileName() const { return m_fileName; }

private:
    std::vector<std::unique_ptr<TFunNavBarItemData>> m_items;
    QString m_imageFolder;
    QString m_fileName;
};

namespace OtherTax {

// Tiles per row.
inline constexpr int TilesPerRow = 3;
// The room a tile's icon is centred in.
inline constexpr int IconRoom = 74;
// Buffer sizes the device library is given.
inline constexpr int AppsInfoBufferSize = 152048;
inline constexpr int AppRunBufferSize = 1024;

// The icon's left margin: centred in the icon room after the style's own margin.
constexpr int CentredIconLeft(int styleLeft, int iconWidth)
{
    return styleLeft + (IconRoom - iconWidth) / 2;
}

// The device program a tile starts: its app code and extra code, from one element of the
// device's "appsinfo" list.
struct TDeviceApp
{
    QString softName;
    QString extraCode; // "cpbm=...;exefile=...;"
    QString runParams;
    const TFunNavBarItemData* entry = nullptr;
};
// The elements of the device's answer that the function-navigation file lists, in order.
std::vector<TDeviceApp> DeviceAppsOf(const QString& appsInfoJson, const TFunNavBarConfig& config);

// The text handed to another process for a model whose parameters name "OpenInKVMode".
QString OtherProcessRequest(IExecPropModel& model);

// The icon file of a channel tile, by the fall-back chain: the action's normal icon, for an
// outside program its registered icon, then the channel panel's "configbutton" icon, then
// "Image\default.png"; empty when none of them exists.
QString ChannelIconFile(IAction& action, IActionList& channels, const QString& resourceFolder);

// What the page needs of the portable tax device; the defaults use the device binding.
struct TDevice
{
    std::function<bool()> runsOnDevice;
    std::function<int(QByteArray& buffer)> appsInfo;
    std::function<int(void* window, WNBCallback progress, QByteArray& buffer)> appRunning;

    static TDevice Default();
};

} // namespace OtherTax

class TfrmOtherTaxSoft : public Tfrm_CustomEx
{
public:
    explicit TfrmOtherTaxSoft(QWidget* parent = nullptr);
    ~TfrmOtherTaxSoft() override;

    void SetDevice(OtherTax::TDevice device) { m_device = std::move(device); }
    const QString& ResourceFolder() const { return m_resourceFolder; }

    // Rebuilds the rows from scratch; a failure ends the load with one debug-log line, the
    // rows built so far stay.
    void LoadContent();
    // Sizes pnlRoot to its rows, shows the right scroll bar when they do not fit, centres them.
    void Relayout();

    QWidget* pnlRoot() const { return m_pnlRoot; }
    QWidget* ScrollBox() const { return m_scrollBox; }
    QScrollBar* RightScrollbar() const { return m_rightScrollbar; }
    // The tile rows' list menus, top to bottom.
    QList<f_ListMenu::TQuenzorListMenu*> TileRows() const;
    // The hint row that belongs to a tile row.
    QWidget* HintRowOf(f_ListMenu::TQuenzorListMenu* row) const;
    void ClickTile(f_ListMenu::TQuenzorMenuItem* tile);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeRows();
    f_ListMenu::TQuenzorListMenu* newRow(IActionList& channels);
    f_ListMenu::TQuenzorListMenu* rowForTile(IActionList& channels);
    void addChannelTile(IActionList& channels, IAction& action);
    void addDeviceTiles(IActionList& channels);
    void addHint(f_ListMenu::TQuenzorListMenu* row, IActionList& channels, const QString& hint);
    void finishTile(f_ListMenu::TQuenzorMenuItem* tile, const QString& iconFile);
    void runDeviceProgram(TExecPropModel& model);
    void scrollTo(int position);

    QString m_resourceFolder;
    IBaseBannerDeal* m_dispatch = nullptr;
    KVIntfPtr<INavigatorViewModel> m_viewModel;
    std::unique_ptr<TFunNavBarConfig> m_funNavBar;
    // Device tiles' models (channel tiles' belong to the dispatcher).
    std::vector<std::unique_ptr<TExecPropModel>> m_deviceModels;
    OtherTax::TDevice m_device;
    int m_tileCount = 0;
    int m_scrollPosition = 0;

    QWidget* m_scrollBox = nullptr;
    QWidget* m_pnlRoot = nullptr;
    QWidget* m_pnlHead = nullptr;
    QScrollBar* m_rightScrollbar = nullptr;
    QFrame* m_hintTemplate = nullptr; // VundPanel1
};
