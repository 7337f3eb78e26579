// The catalogue of integrated external desktop programs: one tile per visible system with a
// run button, and buttons that search the machine and open the manager.
#pragma once

#include "external/f_HoverRow.h"
#include "uikit/f_CustomFormEx.h"

#include <QFrame>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
struct TSubAppInfo;

class Tfrm_3rdPartAppItem : public THoverRow
{
    Q_OBJECT
public:
    static constexpr unsigned OddRowColour = 0xF7F7F7;
    static constexpr unsigned HoverColour = 0xF7EFB8; // $B8EFF7 as RGB

    Tfrm_3rdPartAppItem(int rowIndex, const TSubAppInfo& info, QWidget* parent);
    QString appCode() const { return m_code; }

    QLabel* imgAppIcon = nullptr;
    QLabel* lblAppCaption = nullptr;
    QLabel* lblAppDescription = nullptr;
    QPushButton* btnRun = nullptr;

signals:
    void runClicked(const QString& appCode);

private:
    QString m_code;
};

class Tfrm_3rdPartApp : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit Tfrm_3rdPartApp(QWidget* parent = nullptr);

    // Rebuilds the tiles from the registered external systems.
    void BuildList();
    const QList<Tfrm_3rdPartAppItem*>& tiles() const { return m_tiles; }

    QLabel* lblAppCount = nullptr;
    QPushButton* btnAutoSearch = nullptr;
    QPushButton* btnManager = nullptr;
    QWidget* pnlAppArea = nullptr;
    QTimer* tmFormInit = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runFunction(const QString& appCode, const QString& funcCode, bool rebuildAfter);

    QVBoxLayout* m_areaLayout = nullptr;
    QList<Tfrm_3rdPartAppItem*> m_tiles;
};

// Visit type of a system: "visittype" of sysinfo in the first XML file of its AppComs folder,
// "10" when there is none.
QString SystemVisitType(const QString& rootFolder);
