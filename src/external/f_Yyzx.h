// The app centre: the maker's products offered to the current company and the known external
// programs, as tiles under three views (all, installable, installed). A tile's button downloads
// and installs an installable product; a package runs only after its MD5 matched the list.
#pragma once

#include "external/f_BusinessImpl.h"
#include "external/f_DownFile.h"
#include "external/f_HoverRow.h"
#include "uikit/f_CustomFormEx.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPixmap>

#include <functional>
#include <memory>

class QCheckBox;
class QFontMetrics;
class QLabel;
class QPainter;
class QScrollArea;
class QUrl;
class T3rdSoftMgnt;
class TPNGImageButtonEx;
namespace f_ListMenu {
class TQuenzorListMenu;
class TQuenzorMenuItem;
} // namespace f_ListMenu
class TVundImage;

namespace AppCentre {

// The text after the last "/" of the address.
QString LastUrlPart(const QString& address);
// An address naming a file on this machine rather than on a server: "C:\..." and the like,
// an absolute path or a file: address.
bool IsLocalAddress(const QString& address);
// The local file name of a download, by the deployment's rule (DownloadFileName) for the file
// the address names. External programs take the list's file name when the address names none
// usable ("?" in it, no extension or one longer than five characters).
QString PackageFileName(const QString& address, bool externalProgram, const QString& listFileName);
// The proxy settings of that section of the user configuration.
TProxyInfo ReadProxySettings(const QString& section);
// The section that holds the proxy of the app centre: "NetWork" when "ProxyUseType" is "-1".
QString ProxySection();
// The smart check before the window opens: with "zndk" = "1" in the parameters it opens only
// when the current company has news; the company's news flag is cleared whenever it has some.
bool YyzxShouldOpen(const QString& params);
// Whether the file's MD5 is the expected one (hex digits, any case); false for an empty one.
bool DigestMatches(const QString& file, const QString& expectedMd5);

// The caption and hint of a label for the full text: a long single line is broken into lines
// no wider than `lineWidth` for the hint; the caption is the text, or its longest beginning
// that fits the label followed by "...".
void FitLabelText(const QFontMetrics& metrics, const QString& full, int labelWidth, int lineWidth,
                  QString& caption, QString& hint);

// One product's row in a box: icon, name, description, version and its button.
class TProductTile : public THoverRow
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 91;
    static constexpr int TileHeight = 90;

    TProductTile(const QString& boxName, int row, bool installable, const TCPXX& product,
                 QWidget* parent);
    // Places the parts for the tile's width.
    void Arrange();
    int row() const { return m_row; }
    const TCPXX& product() const { return m_product; }

    TVundImage* img = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    TPNGImageButtonEx* imgButton = nullptr;

signals:
    void buttonClicked(const QString& address);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_row;
    TCPXX m_product;
};

} // namespace AppCentre

class Tfrm_Yyzx : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    // What the window does with files and programs; tests replace them.
    struct Shell
    {
        // Opens a file or address with the desktop (ShellExecute "open").
        std::function<bool(const QUrl&)> open;
    };
    static void SetShell(Shell shell);

    explicit Tfrm_Yyzx(QWidget* parent = nullptr);
    ~Tfrm_Yyzx() override;

    void LoadProducts();
    void BuildProductTiles();
    void ShowBox(QScrollArea* box);
    // Downloads the product of that address and, once its MD5 matched, starts the setup
    // program on it (which goes on alone); false when it did not come that far.
    bool DownloadAndInstall(const QString& address);

    const QList<AppCentre::TCPXX>& Installable() const { return m_installable; }
    const QList<AppCentre::TCPXX>& Installed() const { return m_installed; }
    QList<AppCentre::TProductTile*> Tiles(QScrollArea* box) const;
    QScrollArea* CurrentBox() const { return m_currentBox; }
    // What a view without products says instead, and why; empty while it shows products.
    QString EmptyNote(QScrollArea* box) const;
    // The error of the last download; empty after success or a cancel.
    QString LastDownloadError() const { return m_lastError; }

    f_ListMenu::TQuenzorListMenu* QuenzorListMenu1 = nullptr;
    QScrollArea* scrollBox_all = nullptr;
    QScrollArea* ScrollBox_Kaz = nullptr;
    QScrollArea* ScrollBox_Yaz = nullptr;
    QCheckBox* chk_tx = nullptr;
    // Behind the chosen view's caption in the list menu.
    QPixmap Image1;
    // The fill of the list menu's items.
    static constexpr QColor MenuItemColor = QColor(0xCA, 0xDC, 0xF1);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The window's own message 2029: 1 builds the lists once it is visible, 2 shows a box.
    void onMessage2029(int wParam, QScrollArea* box);
    QScrollArea* newBox(const QString& name);
    // Items on the light fill, the chosen one on Image1, captions centred; dividers as drawn.
    void PaintMenuItem(f_ListMenu::TQuenzorMenuItem* item, QPainter* canvas,
                       const QRect& rect) const;
    void addTile(QScrollArea* box, int row, bool installable, const AppCentre::TCPXX& product);
    void LayoutBox(QScrollArea* box);
    // The name and kind of what that address downloads.
    struct Found
    {
        QString name;
        QString code;
        QString fileName;
        bool external = false;
        bool openInBrowser = false;
        QString md5;
    };
    Found FindProduct(const QString& address) const;
    bool install(const Found& found, const QString& file);

    // Marks the views without products with a note that says why.
    void ShowEmptyNotes();

    QString m_qysbh;
    // Why no product list could be had at the last try; empty when it came.
    QString m_fetchError;
    QList<AppCentre::TCPXX> m_installed;
    QList<AppCentre::TCPXX> m_installable;
    std::unique_ptr<T3rdSoftMgnt> m_softMgnt;
    QScrollArea* m_currentBox = nullptr;
    bool m_busy = false;
    QString m_lastError;
};
