// The main window's skin: applied at creation and again on every skin change.
#include "mainwindow/f_MainFrameSkin.h"

#include "desktop/KVSkin.h"
#include "mainwindow/f_BaseAppBanner.h"
#include "mainwindow/f_HelpPane.h"
#include "mainwindow/f_ImageFiles.h"
#include "mainwindow/f_MainFrame.h"
#include "runtime/KVConfig.h"
#include "uikit/f_CustomDlgNew.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTabBar>

namespace {

// The tab strip and its active tab ($D8B47D).
const QColor TabStripColor = QColor(0x7D, 0xB4, 0xD8);
constexpr int TabStripLeftMargin = 10;
constexpr int ToolsHeight = 33;
constexpr int NavBarHeight = 26;

QString mainFrameSkinValue(const QString& section, const char* key, const char* defaultValue)
{
    return KVRuntime::GetSysSkinConfigParam(section, QLatin1String(key),
                                            QLatin1String(defaultValue));
}

// The default is itself a colour text and is parsed too, as the fallback for a configured value.
// An invalid colour is the fallback for the default.
QColor mainFrameSkinColor(const QString& section, const char* key, const char* defaultValue)
{
    return ParseColorText(mainFrameSkinValue(section, key, defaultValue),
                          ParseColorText(QLatin1String(defaultValue), QColor()));
}

// The lookup uses an empty default, which fails to parse and so leads to defaultValue. The whole
// text must be a number: " 12 " gives 12, "12px" gives the default.
int mainFrameSkinInt(const QString& section, const char* key, int defaultValue)
{
    bool ok = false;
    const int value = mainFrameSkinValue(section, key, "").trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void mainFrameSkinFill(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // A plain child widget does not paint its Window colour by itself; without this flag the
    // palette change would not show as a background.
    widget->setAutoFillBackground(true);
}

void mainFrameSkinText(QLabel* label, const QColor& color, int pointSize)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
}

} // namespace

// The margins equal the border width, so widgets in the panel's layout do not cover the frame. A
// negative width counts as 0.
void TBorderPanel::SetBorder(int width, const QColor& color)
{
    m_borderWidth = qMax(0, width);
    m_borderColor = color;
    setContentsMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth);
    update();
}

void TBorderPanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // An invalid colour draws nothing, yet the margins set with the width stay.
    if (m_borderWidth <= 0 || !m_borderColor.isValid())
        return;
    QPainter painter(this);
    const QRect area = rect();
    const int width = m_borderWidth;
    painter.fillRect(QRect(area.left(), area.top(), area.width(), width), m_borderColor);
    // QRect::bottom() is the last row inside the area, hence the + 1: at height 100 and border 2
    // it is 99, and the strip covers rows 98 and 99. The right side works the same way.
    painter.fillRect(QRect(area.left(), area.bottom() - width + 1, area.width(), width),
                     m_borderColor);
    painter.fillRect(QRect(area.left(), area.top(), width, area.height()), m_borderColor);
    painter.fillRect(QRect(area.right() - width + 1, area.top(), width, area.height()),
                     m_borderColor);
}

// Tabs keep the width of their text plus padding, and the icon size of 0 leaves no room for icons.
// The $ colours are written blue, green, red and the style sheet's # colours red, green, blue, so
// $F9F1E6 appears as #E6F1F9.
void ApplyTabStripLook(QTabBar* strip)
{
    strip->setTabsClosable(true);
    strip->setExpanding(false);
    strip->setIconSize(QSize(0, 0));
    // Frame $CACACA; inactive $F0F0F0, under the mouse $F9F1E6, disabled white, active $D8B47D.
    strip->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid #CACACA; padding: 0px 28px; margin-right: 5px;"
        " background: #F0F0F0; }"
        "QTabBar::tab:top { margin-top: 7px; }"
        "QTabBar::tab:bottom { margin-bottom: 7px; }"
        "QTabBar::tab:selected { background: #7DB4D8; }"
        "QTabBar::tab:hover:!selected { background: #E6F1F9; }"
        "QTabBar::tab:disabled { background: white; }"));
}

// Can run repeatedly on the same widgets, so the borders are also set back to 0 when the skin has
// none. The order matters in places: the general font goes before the company name's size, and the
// navigation bar's border before the client area's, which copies it.
void Tfrm_MainFrame::ApplySkin()
{
    // The frame's font and colours from the skin.
    QFont formFont = font();
    formFont.setPointSize(KVRuntime::giSysFontSize());
    setFont(formFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, KVRuntime::gclSysFontColor());
    setPalette(palette);
    const QColor frameBack = KVRuntime::gclFrameBackColor();
    mainFrameSkinFill(this, frameBack);
    mainFrameSkinFill(m_helpSplitter, KVRuntime::gclBarColor());
    mainFrameSkinFill(m_helpPane->pnlHelpTitle(), KVRuntime::gclBarColor());
    mainFrameSkinFill(m_sbar, frameBack);
    m_sbar->setFont(QFont()); // the parent's

    // Function tabs or the one-line navigation bar.
    const QString statusBar = QStringLiteral("StatusBar");
    const QString mainView = QStringLiteral("mainview");
    m_pnlTools->setFixedHeight(ToolsHeight);
    if (m_multiTab) {
        m_pnlNavBar->hide();
        m_pnlNavBar->setEnabled(false);
        m_pnlNavBar->setFixedHeight(0);
        m_pnlMultTab->show();
        m_pnlMultTab->setEnabled(true);
        m_pnlMultTab->setFixedHeight(ToolsHeight);
        const bool atBottom =
            mainFrameSkinValue(QStringLiteral("SysCofig"), "MultiTabPos", "0") == u"1";
        placeToolsPanel(atBottom);
        // The shape has to match the place of the panel: the style sheet's :top and :bottom rules
        // follow it and put the 7 px gap on the matching side.
        m_pcWindows->setShape(atBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    } else {
        m_pnlMultTab->hide();
        m_pnlMultTab->setFixedHeight(0);
        m_pnlNavBar->show();
        m_pnlNavBar->setFixedHeight(NavBarHeight);
    }

    // The skin's system font names the font of everything on the form.
    const QString sysFont = KVRuntime::gsSysFont();
    if (!sysFont.isEmpty() && sysFont != u"宋体") {
        QFont named;
        named.setFamilies({sysFont});
        // Direct children are enough, as Qt hands the font down to widgets that have not set their
        // own. Only the family is named, so the sizes still come from the parent.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setFont(named);
    }

    ApplyTabStripLook(m_pcWindows);
    mainFrameSkinFill(m_pnlMultTab, TabStripColor);
    m_pnlMultTab->layout()->setContentsMargins(TabStripLeftMargin, 0, 0, 0);

    // The company name above in the banner or below in the status strip.
    const QString scheme = KVRuntime::gsSysSkinScheme();
    const int companyFontSize = mainFrameSkinInt(statusBar, "StatusQymcFontSize", 11);
    // Any value other than exactly "bottom" means the banner. Both places read the same colour key
    // but differ in the default, light for the banner and dark for the status strip.
    if (mainFrameSkinValue(statusBar, "CompanyNamePos", "bottom") != u"bottom") {
        if (QLabel* top = m_banner ? m_banner->Getlbl_qymc_top() : nullptr)
            mainFrameSkinText(top, mainFrameSkinColor(scheme, "StatusQymcColor", "$EEEEEE"),
                              companyFontSize);
    } else {
        mainFrameSkinText(m_lblQymcBottom, mainFrameSkinColor(scheme, "StatusQymcColor", "$454546"),
                          companyFontSize);
    }

    mainFrameSkinFill(m_pnlNavBar, mainFrameSkinColor(mainView, "NavBarBackColor", "$00F0F0F0"));
    if (mainFrameSkinValue(mainView, "ShowNavBarBoarder", "0") == u"1") {
        m_pnlNavBar->SetBorder(1, mainFrameSkinColor(mainView, "NavBarBoarderColor", "$00D8D8D8"));
        // Has to follow the SetBorder call above, because it copies width and colour from the
        // navigation bar.
        UpdateClientBorder();
    } else {
        m_pnlNavBar->SetBorder(0, QColor());
        m_pnlClient->SetBorder(0, QColor());
    }

    const bool hideStatusBar = mainFrameSkinValue(statusBar, "HideStatusBar", "0") == u"1";
    m_pnlAppStatusBar->setVisible(!hideStatusBar);
    if (!hideStatusBar) {
        const QString backImage = mainFrameSkinValue(statusBar, "BackImage", "").trimmed();
        const QString file = backImage.isEmpty() ? QString() : KVRuntime::ConfigPath(backImage);
        // A missing or unreadable picture leaves the strip as it was.
        if (const QPixmap picture = ImageFilePixmap(file); !picture.isNull())
            m_pnlAppStatusBar->SetBackground(picture);
    }

    // A missing or non-numeric width counts as 0, which removes the border and its margins.
    const int boarderWidth = mainFrameSkinInt(mainView, "boarderwidth", 0);
    m_pnlBoarder->SetBorder(
        boarderWidth,
        boarderWidth != 0 ? mainFrameSkinColor(mainView, "boarderColor", "$00FFFFFF") : QColor());

    ApplyMenuRightMargin(mainFrameSkinInt(mainView, "MenuRightMergin", 0),
                         mainFrameSkinColor(mainView, "MenuRightMerginColor", "$00FFFFFF"));
}

void Tfrm_MainFrame::UpdateClientBorder()
{
    // isHidden tells the panel's own state. isVisible would also be false while the main window
    // itself is not shown yet, and a skin applied at creation would then lose the border.
    if (!m_pnlListBox->isHidden())
        m_pnlClient->SetBorder(m_pnlNavBar->BorderWidth(), m_pnlNavBar->BorderColor());
    else
        m_pnlClient->SetBorder(0, QColor());
}

void Tfrm_MainFrame::placeToolsPanel(bool atBottom)
{
    auto* column = qobject_cast<QBoxLayout*>(m_pnlTools->parentWidget()->layout());
    if (!column)
        return;
    // Taking the panel out first makes count() the index after the last remaining item: of three
    // items two remain, and index 2 puts the panel at the end. The widget itself is neither
    // deleted nor given another parent, so repeating the call is harmless.
    column->removeWidget(m_pnlTools);
    column->insertWidget(atBottom ? column->count() : 0, m_pnlTools);
}
