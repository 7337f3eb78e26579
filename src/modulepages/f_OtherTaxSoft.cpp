/*
 * Builds a scrolling page of clickable tiles from a channel configuration file and, when the
 * program runs from the device, from the list of programs found there. Showing the page posts an
 * event to it, and handling that event loads the content and lays it out. Loading fills rows of
 * tiles, each followed by a strip for hints, inside one root panel that Relayout sizes and
 * scrollTo moves. A tile's Data points at a TExecPropModel, from which ClickTile chooses between
 * running a device program, passing a request to another portal and calling the dispatcher's
 * select handler.
 */
#include "modulepages/f_OtherTaxSoft.h"

#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "mainwindow/f_ImageFiles.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_ListMenu.h"
#include "uikit/f_ProgressCake.h"
#include "views/f_KVViewWrappers.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <dlfcn.h>
#include <optional>
#include <stdexcept>

using f_ListMenu::TQuenzorListMenu;
using f_ListMenu::TQuenzorMenuItem;

namespace {

// Posted to the page when it is shown (101: load) or activated (1: only lay out).
constexpr QEvent::Type otherTaxRefreshEvent = QEvent::Type(QEvent::User + 3026);
constexpr int otherTaxLoadParam = 101;
// Shared by the wheel handling and the bar's single step, so both move the page by the same
// distance.
constexpr int otherTaxStep = 10;
// The hint box template (VundPanel1 and its parts).
constexpr int otherTaxHintWidth = 211;
constexpr int otherTaxHintHeight = 32;
constexpr unsigned otherTaxHintBorder = 12248056;
constexpr unsigned otherTaxHintColor = 15793919;
constexpr unsigned otherTaxHintFont = 7829367;
constexpr unsigned otherTaxHintBar = 2675198;
constexpr int otherTaxHintLabelLeft = 10;
constexpr int otherTaxHintLabelTop = 2;

// Carries its parameter through the event queue. The queue deletes a posted event, so the code
// that posts one does not.
class OtherTaxRefresh : public QEvent
{
public:
    explicit OtherTaxRefresh(int param) : QEvent(otherTaxRefreshEvent), param(param) {}
    const int param;
};

// Set by newRow on a row's menu to point at its hint strip, and read by HintRowOf.
const char* const otherTaxCompanionProperty = "kvHintRow";

// The dispatcher the portal exports; the library is loaded into the program that hosts it.
IBaseBannerDeal* hostNavDispatch()
{
    using GetNavDispatchFn = void (*)(IBaseBannerDeal**);
    // A null name opens the running program itself, so the export is looked up there and in the
    // libraries loaded globally with it.
    void* program = ::dlopen(nullptr, RTLD_NOW);
    if (!program)
        return nullptr;
    auto fn = reinterpret_cast<GetNavDispatchFn>(::dlsym(program, "GetNavDispatch"));
    ::dlclose(program);
    // Stays null when the export is missing; LoadContent turns that into its error.
    IBaseBannerDeal* deal = nullptr;
    if (fn)
        fn(&deal);
    return deal;
}

QString imageIn(const QString& folder, const QString& name)
{
    // An empty name is answered here, so the lookup does not run on the folder alone.
    return name.isEmpty() ? QString() : GetExistsFullImagePath(folder, name);
}

QString normalImageOf(IAction* action)
{
    // Any link of the chain may be null; the empty name that results counts as no image. The two
    // functions below follow the same rule.
    IImageModel* icon = action ? action->GetIcon() : nullptr;
    IImageProperty* normal = icon ? icon->GetNormal() : nullptr;
    return normal ? normal->GetImageFile() : QString();
}

int normalIconLeftOf(IAction* action)
{
    IImageModel* icon = action ? action->GetIcon() : nullptr;
    IImageProperty* normal = icon ? icon->GetNormal() : nullptr;
    return normal ? normal->GetLeftMargin() : 0;
}

QString backImageOf(IAction* action, bool focused)
{
    IImageModel* back = action ? action->GetBackImage() : nullptr;
    IImageProperty* state = back ? (focused ? back->GetFocus() : back->GetNormal()) : nullptr;
    return state ? state->GetImageFile() : QString();
}

// Progress of a device program's start, shown in the progress window.
void otherTaxDeviceProgress(const char* text)
{
    // A text such as "Pos=40;Msg=Loading" shows position 40 with that message. A null text, or a
    // Pos that is no number, shows position 0.
    const QString values = QString::fromUtf8(text ? text : "");
    bool ok = false;
    int position = GetFuncParamsValue(values, QStringLiteral("Pos")).toInt(&ok);
    if (!ok)
        position = 0;
    ProgressCakeForm::ShowProgress(position, GetFuncParamsValue(values, QStringLiteral("Msg")));
}

} // namespace

// ---- TFunNavBarConfig ----

TFunNavBarConfig::TFunNavBarConfig(const QString& imageFolder, const QString& fileName)
    : m_imageFolder(imageFolder), m_fileName(fileName)
{
    // Failures leave the constructor as exceptions, so an existing object has read its whole file.
    // LoadContent catches them.
    if (!QFileInfo(fileName).isFile())
        throw std::runtime_error(
            QStringLiteral("无法打开文件%1").arg(QDir::toNativeSeparators(fileName)).toStdString());
    QDomDocument document;
    QString error;
    if (!LoadXmlFile(fileName, document, error))
        throw std::runtime_error(error.toStdString());
    // Takes the direct children of the root, whatever their tag names are.
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
        auto item = std::make_unique<TFunNavBarItemData>();
        bool ok = false;
        // A missing or unreadable FunType becomes 0, which is the type FindByFunCode looks for, so
        // such an entry can still be found.
        item->FunType = e.attribute(QStringLiteral("FunType")).toInt(&ok);
        if (!ok)
            item->FunType = 0;
        // Folder and attribute are joined as they stand, so the folder has to end in a separator.
        // An empty attribute leaves the bare folder, which the isFile test in addDeviceTiles turns
        // down.
        item->NormalImage = imageFolder + e.attribute(QStringLiteral("FunNormalImage"));
        item->FocusedImage = imageFolder + e.attribute(QStringLiteral("FunFocusedImage"));
        item->SelectedImage = imageFolder + e.attribute(QStringLiteral("FunSelectedImage"));
        item->FunName = e.attribute(QStringLiteral("FunName"));
        item->FunCode = e.attribute(QStringLiteral("FunCode"));
        item->FunParam = e.attribute(QStringLiteral("FunParam"));
        // Each item has its own allocation, so pointers handed out by FindByFunCode hold for as
        // long as this object lives.
        m_items.push_back(std::move(item));
    }
}

const TFunNavBarItemData* TFunNavBarConfig::FindByFunCode(const QString& code) const
{
    // Ignores case; among entries with the same code the first in the file wins.
    for (const auto& item : m_items)
        if (item->FunType == 0 && item->FunCode.compare(code, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

// ---- OtherTax ----

namespace OtherTax {

// The result's entry pointers lead into config, which must outlive them. Text that cannot be
// parsed gives an empty list.
std::vector<TDeviceApp> DeviceAppsOf(const QString& appsInfoJson, const TFunNavBarConfig& config)
{
    std::vector<TDeviceApp> apps;
    const QJsonArray list =
        QJsonDocument::fromJson(appsInfoJson.toUtf8()).object().value(u"appsinfo").toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject app = value.toObject();
        const QString softName = app.value(u"softname").toString();
        const TFunNavBarItemData* entry = config.FindByFunCode(softName);
        // A program without an entry in the configuration gets no tile, as name and picture come
        // from that entry.
        if (!entry)
            continue;
        // A cpbm of "12" and an exefile of "a.exe" give "cpbm=12;exefile=a.exe;". A value that is
        // not a JSON string reads as empty.
        apps.push_back({softName,
                        QStringLiteral("cpbm=") + app.value(u"cpbm").toString() +
                            QStringLiteral(";exefile=") + app.value(u"exefile").toString() + u';',
                        app.value(u"runparams").toString(), entry});
    }
    return apps;
}

QString OtherProcessRequest(IExecPropModel& model)
{
    // Works on a copy, so the model keeps its own parameters and a later click starts from the
    // same text.
    QString text = model.GetParams();
    text = SetFuncParamsValue(text, QStringLiteral("appcode"), model.GetAppCode());
    text = SetFuncParamsValue(text, QStringLiteral("EventType"),
                              QString::number(model.GetEventType()));
    text = SetFuncParamsValue(text, QStringLiteral("AppType"), QString::number(model.GetAppType()));
    return SetFuncParamsValue(text, QStringLiteral("ExecMode"),
                              QString::number(model.GetExecMode()));
}

// Tries four sources, each only if the file found so far does not exist: the channel's own image,
// the icon of a registered third-party application, the config button's image and the default
// picture.
QString ChannelIconFile(IAction& action, IActionList& channels, const QString& resourceFolder)
{
    QString file = imageIn(resourceFolder, normalImageOf(&action));
    IExecPropModel* exec = action.GetExecProp();
    if (!ImageFileExists(file) && exec && exec->GetAppType() == 1) {
        const std::optional<KVRuntime::T3rdAppInfo> app =
            KVRuntime::Services::ThirdApps().Getp3rdAppInfo(exec->GetAppCode());
        if (app && !app->iconFile.isEmpty()) {
            // The icon is tried as a path as it stands, then as a name within the resource folder.
            file = app->iconFile;
            if (!ImageFileExists(file))
                file = imageIn(resourceFolder, app->iconFile);
        }
    }
    if (!ImageFileExists(file))
        file = imageIn(resourceFolder, normalImageOf(channels.GetConfigButton()));
    if (!ImageFileExists(file))
        file = GetExistsFullImagePath(resourceFolder, QStringLiteral("Image\\default.png"));
    // The default picture may be missing as well; the empty result tells finishTile to load no
    // icon.
    return ImageFileExists(file) ? file : QString();
}

// Binds the real device calls. The page tests each function before calling it, so one left empty
// counts as no device, no programs or a failed start.
TDevice TDevice::Default()
{
    TDevice device;
    device.runsOnDevice = [] { return IsRunningFromDevice(); };
    device.appsInfo = [](QByteArray& buffer) { return WNBAppsInfo(buffer); };
    device.appRunning = [](void* window, WNBCallback progress, QByteArray& buffer) {
        return WNBAppRuning(window, progress, buffer);
    };
    return device;
}

} // namespace OtherTax

// ---- TfrmOtherTaxSoft ----

TfrmOtherTaxSoft::TfrmOtherTaxSoft(QWidget* parent)
    : Tfrm_CustomEx(parent), m_device(OtherTax::TDevice::Default())
{
    setObjectName(QStringLiteral("frmOtherTaxSoft"));
    resize(1318, 780);
    setFont(QFont(QStringLiteral("微软雅黑")));
    ModuleToolbar->hide();

    m_scrollBox = new QWidget(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    m_scrollBox->setAutoFillBackground(true);
    QPalette white = m_scrollBox->palette();
    // The white shows only because autoFillBackground is on; the root panel gets the same palette.
    white.setColor(QPalette::Window, Qt::white);
    m_scrollBox->setPalette(white);
    QFont boxFont(QStringLiteral("微软雅黑"));
    boxFont.setPixelSize(14);
    m_scrollBox->setFont(boxFont);
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // Drops the last item of the base's layout so that the scroll box can take its place. takeAt
    // passes ownership to the caller, hence the delete. The cast relies on the base using a
    // QVBoxLayout.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(m_scrollBox, 1);

    // Not in a layout of the scroll box: Relayout sets its geometry and scrollTo moves it, which a
    // layout would undo.
    m_pnlRoot = new QWidget(m_scrollBox);
    m_pnlRoot->setObjectName(QStringLiteral("pnlRoot"));
    m_pnlRoot->setAutoFillBackground(true);
    m_pnlRoot->setPalette(white);
    m_pnlRoot->setGeometry(0, 0, 890, 513);
    auto* rows = new QVBoxLayout(m_pnlRoot);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->setAlignment(Qt::AlignTop);
    m_pnlHead = new QWidget(m_pnlRoot);
    m_pnlHead->setObjectName(QStringLiteral("pnlHead"));
    m_pnlHead->setFixedHeight(16);
    rows->addWidget(m_pnlHead);

    m_rightScrollbar = new QScrollBar(Qt::Vertical, m_scrollBox);
    m_rightScrollbar->setObjectName(QStringLiteral("rightScrollbar"));
    m_rightScrollbar->setFixedWidth(11);
    m_rightScrollbar->hide();
    connect(m_rightScrollbar, &QScrollBar::valueChanged, this, &TfrmOtherTaxSoft::scrollTo);

    // Stays hidden; hint strips and boxes take their height from it.
    m_hintTemplate = new QFrame(this);
    m_hintTemplate->setObjectName(QStringLiteral("VundPanel1"));
    m_hintTemplate->setFixedSize(otherTaxHintWidth, otherTaxHintHeight);
    m_hintTemplate->hide();

    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    // Without a portal, or with one that has no path, images and configuration are sought in the
    // application folder.
    m_resourceFolder = portal && !portal->path.isEmpty() ? portal->path : KVRuntime::GetAppPath();
    // Wheel events go to the widget under the pointer, often a child of a tile row, so the filter
    // sits on the application and not on the page alone.
    qApp->installEventFilter(this);
}

TfrmOtherTaxSoft::~TfrmOtherTaxSoft()
{
    qApp->removeEventFilter(this);
}

void TfrmOtherTaxSoft::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    // Posted, not called, so the show is completed before the loading starts. Each show loads the
    // page afresh.
    QCoreApplication::postEvent(this, new OtherTaxRefresh(otherTaxLoadParam));
}

void TfrmOtherTaxSoft::resizeEvent(QResizeEvent* event)
{
    Tfrm_CustomEx::resizeEvent(event);
    Relayout();
}

bool TfrmOtherTaxSoft::event(QEvent* event)
{
    // Coming back to the window lays the page out again but keeps its tiles, as the parameter is
    // not the load value.
    if (event->type() == QEvent::WindowActivate)
        QCoreApplication::postEvent(this, new OtherTaxRefresh(1));
    if (event->type() == otherTaxRefreshEvent) {
        // Tested when the event is handled, since the page may have been hidden or disabled after
        // it was posted.
        if (focusPolicy() != Qt::NoFocus && isVisible() && isEnabled())
            setFocus();
        // The cast holds because events of this type are created only as OtherTaxRefresh.
        if (static_cast<OtherTaxRefresh*>(event)->param == otherTaxLoadParam)
            LoadContent();
        Relayout();
        return true;
    }
    return Tfrm_CustomEx::event(event);
}

bool TfrmOtherTaxSoft::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && m_rightScrollbar->isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees the whole application, so wheel events outside the page are let through.
        // A watched object that is no widget gives null here.
        if (widget && (widget == this || isAncestorOf(widget))) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta != 0) {
                // A negative delta moves towards the end. Only the sign counts: a delta of -120
                // and one of -15 both move by 10 pixels, and setValue keeps the result within the
                // range.
                const int step = delta < 0 ? otherTaxStep : -otherTaxStep;
                m_rightScrollbar->setValue(m_rightScrollbar->value() + step);
                return true;
            }
        }
    }
    return Tfrm_CustomEx::eventFilter(watched, event);
}

void TfrmOtherTaxSoft::scrollTo(int position)
{
    // Moves by the difference to the last position: going from 0 to 30 shifts the panel up by 30,
    // then going to 10 shifts it down by 20. m_scrollPosition must therefore match the offset
    // already applied.
    m_pnlRoot->move(m_pnlRoot->x(), m_pnlRoot->y() + (m_scrollPosition - position));
    m_scrollPosition = position;
}

void TfrmOtherTaxSoft::removeRows()
{
    // Direct children are enough, as deleting a row panel or hint strip deletes what is inside it.
    const QList<QWidget*> children = m_pnlRoot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (child != m_pnlHead)
            delete child;
    // Follows the deletion of the rows, because their tiles point at these models. The count goes
    // back to 0 so that the next tile opens a row.
    m_deviceModels.clear();
    m_tileCount = 0;
}

void TfrmOtherTaxSoft::LoadContent()
{
    try {
        m_dispatch = hostNavDispatch();
        // Thrown before removeRows, so without a dispatcher the rows of an earlier load stay.
        if (!m_dispatch)
            throw std::runtime_error("未找到GetNavDispatch接口");
        removeRows();
        const QString file = GetExistsFullImagePath(
            m_resourceFolder, QStringLiteral("AppComs\\YYZX\\OtherTaxCfg.app"));
        (void)KVViews::InitParams(QStringLiteral("canLoad3rd=1"));
        // When the file is missing, the view model of an earlier load is used again; the error
        // below comes only if none is held.
        if (QFileInfo(file).isFile())
            m_viewModel = KVIntfPtr<INavigatorViewModel>::attach(KVViews::OtherTaxView(file));
        if (!m_viewModel)
            throw std::runtime_error(
                QStringLiteral("其他办税配置无法读取：%1").arg(file).toStdString());
        IActionList* channels = m_viewModel->GetChannelPanel();
        if (!channels)
            throw std::runtime_error("其他办税配置没有频道");
        for (int32_t i = 0; i < channels->GetCount(); ++i) {
            IAction* action = channels->GetItem(i);
            // Set for each channel before the dispatcher is asked, so a flag left by an earlier
            // load plays no part.
            action->SetVisible(true);
            if (m_dispatch->IsChannelVisible(action))
                addChannelTile(*channels, *action);
        }
        // Comes after the channels, and shares their tile count, so device tiles go on in the last
        // row while it has room.
        if (m_device.runsOnDevice && m_device.runsOnDevice())
            addDeviceTiles(*channels);
    } catch (const std::exception& error) {
        KVRuntime::WriteDebugLog(QStringLiteral("加载其他办税异常：") +
                                 QString::fromUtf8(error.what()));
    }
    // Runs after a failure too, so the rows made before it are still laid out.
    Relayout();
}

// Adds a panel for the tiles and then a strip for their hints, in this order, so the hints show
// right below their row. The measures come from the channel list's actions, and one that is null
// counts as 0.
TQuenzorListMenu* TfrmOtherTaxSoft::newRow(IActionList& channels)
{
    IAction* spliter = channels.GetSpliter();
    IAction* config = channels.GetConfigButton();
    IAction* font = channels.GetDefault();

    auto* panel = new QWidget(m_pnlRoot);
    panel->setObjectName(QStringLiteral("otherTaxRow"));
    // Relayout adds up minimum heights, so a panel without a fixed height would be missing from
    // the page's height.
    panel->setFixedHeight(spliter ? spliter->GetHeight() : 0);
    auto* fill = new QHBoxLayout(panel);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* row = new TQuenzorListMenu(panel);
    fill->addWidget(row);
    static_cast<QVBoxLayout*>(m_pnlRoot->layout())->addWidget(panel);

    f_ListMenu::TMenuOptions* options = row->MenuOptions();
    options->SetSize(config ? config->GetWidth() : 0);
    options->Margins()->SetLeft(spliter ? spliter->GetLeftMargin() : 0);
    options->Margins()->SetTop(spliter ? spliter->GetTopMargin() : 0);
    options->SetAlign(f_ListMenu::miaLeft);
    const QString appPath = KVRuntime::GetAppPath();
    // Both styles get the same margins and font and differ only in the background, so a tile's
    // content stays in place when the focus changes.
    for (const bool focused : {false, true}) {
        f_ListMenu::TMenuStyle* style =
            focused ? options->Styles()->FocusedStyle() : options->Styles()->NormalStyle();
        const QString back = appPath + backImageOf(config, focused);
        // back is at least the application folder, so the image name has to be tested for itself.
        if (!backImageOf(config, focused).isEmpty() && QFileInfo(back).isFile())
            (void)style->BackgroundOptions()->Picture()->LoadFromFile(back);
        style->IconOptions()->SetVertAlign(f_ListMenu::vaCenter);
        style->IconOptions()->Margins()->SetLeft(normalIconLeftOf(config));
        f_ListMenu::TFont* caption = style->CaptionOptions()->Font();
        caption->SetCharset(134);
        caption->SetColor(0);
        if (IFont* source = font ? font->GetFont() : nullptr) {
            caption->SetName(source->GetName());
            caption->SetSize(source->GetSize());
        }
        style->CaptionOptions()->Margins()->SetLeft(config ? config->GetLeftMargin() : 0);
    }

    auto* hints = new QWidget(m_pnlRoot);
    hints->setObjectName(QStringLiteral("otherTaxHints"));
    hints->setAutoFillBackground(true);
    QPalette white = hints->palette();
    white.setColor(QPalette::Window, Qt::white);
    hints->setPalette(white);
    hints->setFixedHeight(m_hintTemplate->height());
    auto* hintLayout = new QHBoxLayout(hints);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(0);
    // Stays the last item: addHint inserts in front of it, which keeps the hints together at the
    // left.
    hintLayout->addStretch(1);
    static_cast<QVBoxLayout*>(m_pnlRoot->layout())->addWidget(hints);
    row->setProperty(otherTaxCompanionProperty, QVariant::fromValue<QObject*>(hints));
    return row;
}

TQuenzorListMenu* TfrmOtherTaxSoft::rowForTile(IActionList& channels)
{
    const QList<TQuenzorListMenu*> rows = TileRows();
    // With 3 tiles to a row, for example, counts 0, 1 and 2 share one and count 3 opens the next.
    // The test for no rows keeps last() from an empty list.
    TQuenzorListMenu* row =
        m_tileCount % OtherTax::TilesPerRow == 0 || rows.isEmpty() ? newRow(channels) : rows.last();
    ++m_tileCount;
    return row;
}

void TfrmOtherTaxSoft::finishTile(TQuenzorMenuItem* tile, const QString& iconFile)
{
    f_ListMenu::TStyles* styles = tile->Styles();
    if (!iconFile.isEmpty() && QFileInfo(iconFile).isFile()) {
        (void)styles->NormalStyle()->IconOptions()->Picture()->LoadFromFile(iconFile);
        (void)styles->FocusedStyle()->IconOptions()->Picture()->LoadFromFile(iconFile);
    }
    tile->OnClick = [this](TQuenzorMenuItem* clicked) { ClickTile(clicked); };
    const f_ListMenu::TMenuOptions* options = tile->Collection()->Options();
    // The margin comes from the row's common style, set in newRow, and the width from the picture
    // just loaded, so the pictures must be loaded first.
    const int styleLeft = options->Styles()->NormalStyle()->IconOptions()->Margins()->Left();
    const int iconWidth = styles->FocusedStyle()->IconOptions()->Picture()->Graphic().width();
    const int left = OtherTax::CentredIconLeft(styleLeft, iconWidth);
    // Given to both styles, or the icon would jump when the tile gets the focus.
    styles->NormalStyle()->IconOptions()->Margins()->SetLeft(left);
    styles->FocusedStyle()->IconOptions()->Margins()->SetLeft(left);
}

void TfrmOtherTaxSoft::addChannelTile(IActionList& channels, IAction& action)
{
    TQuenzorListMenu* row = rowForTile(channels);
    TQuenzorMenuItem* tile = row->Menus()->Add();
    tile->SetCanSelected(false);
    tile->SetCaption(action.GetDisplayName());
    TExecPropModel* model = m_dispatch->CreateExecProp(action.GetExecProp(), tile);
    // Takes the tile's caption as the title, so the caption has to be set before.
    model->Params = SetFuncParamsValue(model->Params, QStringLiteral("Title"), tile->Caption());
    // ClickTile casts Data back to TExecPropModel, so nothing else may be stored there.
    tile->Data = model;
    finishTile(tile, OtherTax::ChannelIconFile(action, channels, m_resourceFolder));
    // A tile without a hint adds nothing; the strip below its row keeps its height all the same.
    if (!action.GetHint().isEmpty())
        addHint(row, channels, action.GetHint());
}

void TfrmOtherTaxSoft::addDeviceTiles(IActionList& channels)
{
    // Read once and kept over later loads, as the models' Owner pointers lead into it.
    if (!m_funNavBar)
        m_funNavBar = std::make_unique<TFunNavBarConfig>(
            KVRuntime::GetAppPath(),
            KVRuntime::GetAppPath() + QStringLiteral("AppComs/YYZX/OtherFunCfgr.xml"));
    QByteArray buffer(OtherTax::AppsInfoBufferSize, '\0');
    if (m_device.appsInfo)
        (void)m_device.appsInfo(buffer);
    // The text decides, not the call's result: an empty AppsInfo ends this without tiles.
    const QString appsInfo = GetFuncParamsValue(BufferText(buffer), QStringLiteral("AppsInfo"));
    if (appsInfo.isEmpty())
        return;
    for (const OtherTax::TDeviceApp& app : OtherTax::DeviceAppsOf(appsInfo, *m_funNavBar)) {
        TQuenzorListMenu* row = rowForTile(channels);
        auto model = std::make_unique<TExecPropModel>();
        model->AppCode = app.softName;
        model->ExecMode = 0;
        model->ExtraCode = app.extraCode;
        model->Params = app.runParams;
        model->Owner = const_cast<TFunNavBarItemData*>(app.entry);
        TQuenzorMenuItem* tile = row->Menus()->Add();
        tile->SetCanSelected(false);
        tile->SetCaption(app.entry->FunName);
        // Taken before the move below. The model belongs to m_deviceModels, and ClickTile knows a
        // device tile by finding its model there.
        tile->Data = model.get();
        m_deviceModels.push_back(std::move(model));
        const QString icon =
            QFileInfo(app.entry->NormalImage).isFile()
                ? app.entry->NormalImage
                : GetExistsFullImagePath(m_resourceFolder + QStringLiteral("Image/"),
                                         QStringLiteral("default.png"));
        finishTile(tile, icon);
    }
}

void TfrmOtherTaxSoft::addHint(TQuenzorListMenu* row, IActionList& channels, const QString& hint)
{
    // Needs a row made by newRow, which is where the strip is attached.
    QWidget* hints = HintRowOf(row);
    auto* hintLayout = static_cast<QHBoxLayout*>(hints->layout());
    IAction* spliter = channels.GetSpliter();
    IAction* config = channels.GetConfigButton();

    auto* spacer = new QWidget(hints);
    // Spacer and box repeat the left margin and width of the tiles, so hints are spaced like the
    // tiles above them.
    spacer->setFixedWidth(spliter ? spliter->GetLeftMargin() : 0);
    // count() - 1 is the place just before the closing stretch; the box goes in the same way and
    // so lands right of its spacer.
    hintLayout->insertWidget(hintLayout->count() - 1, spacer);

    auto* box = new QFrame(hints);
    box->setObjectName(QStringLiteral("otherTaxHint"));
    const int width = config ? config->GetWidth() : otherTaxHintWidth;
    box->setFixedSize(width, m_hintTemplate->height());
    // The selector by name limits border and background to the box; without it the label and the
    // bar inside would take them on.
    box->setStyleSheet(
        QStringLiteral("QFrame#otherTaxHint{border:1px solid %1;background:%2;}")
            .arg(FromTColor(otherTaxHintBorder).name(), FromTColor(otherTaxHintColor).name()));
    auto* bar = new QFrame(box);
    // Lies inside the border of one pixel: at a height of 32 the bar covers rows 1 to 30.
    bar->setGeometry(1, 1, 2, m_hintTemplate->height() - 2);
    bar->setStyleSheet(
        QStringLiteral("background:%1;border:none;").arg(FromTColor(otherTaxHintBar).name()));
    auto* label = new QLabel(hint, box);
    label->setWordWrap(true);
    QFont hintFont(QStringLiteral("微软雅黑"));
    hintFont.setPixelSize(11);
    label->setFont(hintFont);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;border:none;")
                             .arg(FromTColor(otherTaxHintFont).name()));
    // At a width of 211 and a height of 32 the text gets 211 - 10 - 5 = 196 by 32 - 2 * 2 = 28
    // pixels.
    label->setGeometry(otherTaxHintLabelLeft, otherTaxHintLabelTop,
                       width - otherTaxHintLabelLeft - 5,
                       m_hintTemplate->height() - 2 * otherTaxHintLabelTop);
    hintLayout->insertWidget(hintLayout->count() - 1, box);
}

QList<TQuenzorListMenu*> TfrmOtherTaxSoft::TileRows() const
{
    QList<TQuenzorListMenu*> rows;
    // Children are listed in the order they were created, so the last row is the one rowForTile
    // goes on filling.
    for (QWidget* panel : m_pnlRoot->findChildren<QWidget*>(QStringLiteral("otherTaxRow"),
                                                            Qt::FindDirectChildrenOnly))
        if (auto* row = panel->findChild<TQuenzorListMenu*>())
            rows << row;
    return rows;
}

QWidget* TfrmOtherTaxSoft::HintRowOf(TQuenzorListMenu* row) const
{
    return row ? qobject_cast<QWidget*>(row->property(otherTaxCompanionProperty).value<QObject*>())
               : nullptr;
}

void TfrmOtherTaxSoft::ClickTile(TQuenzorMenuItem* tile)
{
    auto* model = tile ? static_cast<TExecPropModel*>(tile->Data) : nullptr;
    if (!model)
        return;
    const TListItemSelect select = m_dispatch ? m_dispatch->GetSelectHandler() : TListItemSelect();
    // Compares pointers, not contents: a model is a device program's exactly when m_deviceModels
    // owns it.
    const bool deviceProgram =
        std::any_of(m_deviceModels.begin(), m_deviceModels.end(),
                    [model](const auto& owned) { return owned.get() == model; });
    if (deviceProgram) {
        runDeviceProgram(*model);
        return;
    }
    // Any value that is not empty counts, "0" included.
    if (!GetFuncParamsValue(model->Params, QStringLiteral("OpenInKVMode")).isEmpty()) {
        // The portal of frame A01 opens it; the daemon brings that portal up.
        (void)KVRuntime::Services::OtherProcess().GotoPortal(QStringLiteral("A01"),
                                                             OtherTax::OtherProcessRequest(*model));
        return;
    }
    model->Owner = nullptr;
    // Keeps a second click from starting the same thing while the handler runs.
    tile->SetEnabled(false);
    struct Reenable
    {
        TQuenzorMenuItem* tile;
        // Enables the tile on every way out, an exception included, so the tile has to outlive the
        // handler's call.
        ~Reenable() { tile->SetEnabled(true); }
    } reenable{tile};
    bool allow = true;
    // Without a dispatcher or a handler the click has no effect.
    if (select)
        select(tile, allow);
}

void TfrmOtherTaxSoft::runDeviceProgram(TExecPropModel& model)
{
    // Works in both directions: it takes the program's name in, and a ResultMsgStr is read from it
    // after a failure.
    QByteArray buffer =
        ParamBuffer(SetFuncParamsValue(QString(), QStringLiteral("SoftName"), model.AppCode),
                    OtherTax::AppRunBufferSize);
    ProgressCakeForm::ShowProgressWithOwner(this);
    ProgressCakeForm::ShowProgress(0, QString());
    // Without a start function the result is -1, which ends in the general error message.
    const int result = m_device.appRunning ? m_device.appRunning(reinterpret_cast<void*>(Handle()),
                                                                 otherTaxDeviceProgress, buffer)
                                           : -1;
    if (result != 0) {
        const QString message =
            GetFuncParamsValue(BufferText(buffer), QStringLiteral("ResultMsgStr"));
        KVRuntime::InfoMsgBox(message.isEmpty() ? QStringLiteral("运行时有错误发生！") : message);
    }
    // Reached after success and failure alike, so the progress window does not stay behind.
    ProgressCakeForm::HideProgress(true);
}

void TfrmOtherTaxSoft::Relayout()
{
    // A resize may come before both panels exist.
    if (!m_scrollBox || !m_pnlRoot)
        return;
    // Every panel of pnlRoot has a fixed height.
    int height = 20;
    for (QWidget* child : m_pnlRoot->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isHidden())
            height += child->minimumHeight();
    const int boxWidth = m_scrollBox->width();
    const int boxHeight = m_scrollBox->height();
    // At most 890 wide and centred: a box of 1318 gives a left edge of (1318 - 890) / 2 = 214, one
    // of 600 gives 0.
    const int width = qMin(890, boxWidth);
    m_pnlRoot->setGeometry((boxWidth - width) / 2, 0, width, height);
    // The line above put the panel back to the top, so the stored position must follow, or the
    // next scrollTo would move it by a wrong difference.
    m_scrollPosition = 0;
    if (height > boxHeight) {
        m_rightScrollbar->setGeometry(boxWidth - m_rightScrollbar->width(), 0,
                                      m_rightScrollbar->width(), boxHeight - 1);
        // Changing range and value would otherwise call scrollTo and move the panel that was just
        // placed.
        m_rightScrollbar->blockSignals(true);
        // Content of 1000 in a box of 700 gives positions 0 to 300, and at 300 the panel's lower
        // edge meets the box's.
        m_rightScrollbar->setRange(0, height - boxHeight);
        m_rightScrollbar->setSingleStep(otherTaxStep);
        m_rightScrollbar->setValue(0);
        m_rightScrollbar->blockSignals(false);
        m_rightScrollbar->show();
        m_rightScrollbar->raise();
    } else {
        // A hidden bar also switches off the wheel handling in eventFilter.
        m_rightScrollbar->hide();
        // Needs no blocked signals: a change to value 0 calls scrollTo(0), and from position 0
        // that moves nothing.
        m_rightScrollbar->setRange(0, 0);
    }
}
