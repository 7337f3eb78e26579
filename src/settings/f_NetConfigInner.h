// The network settings page: the upgrade server and the proxy (the controls, checks and stores
// of the network dialog, hosted here) and up to four business servers per application, taken
// from the communication configurations in the application's bag. Business edits are pending
// until the user saves; each names its configuration, so the slot shown, the entry changed in
// memory and the communication written to the user copy of the .ncc file are always the same.
#pragma once

#include "settings/f_CommuniConfig.h"
#include "settings/f_PendingEdits.h"
#include "startup/f_AutoLogin.h"
#include "uikit/f_CustomFormEx.h"

#include <QList>
#include <QString>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class Tfrm_NetConfignew;
struct TSubAppInfo;

// One business server slot as shown: a configuration of the application with servers.
struct TCommuniDisplay
{
    QString Name;
    QList<TCommuniServer> Servers;
    QString Describe;
    QString UserIP;
    QString UserPort;
    bool ReadOnly = false;
    int ServerCount = 0;
};

// The application's configurations with at least one server, in bag order.
QList<TCommuniDisplay> BusinessDisplays(const TSubAppInfo& app);

// Pending edits of business servers: Name is the configuration's NAME, Key SERVERIP or PORT.
using TNetModify = TPendingEdit;

class TNetModifyList : public TPendingEdits
{
public:
    // Records against the configuration's stored value (empty for a read-only one).
    void Record(const QString& appCode, const QString& configName, const QString& key,
                const QString& text);
    // Applies every entry in order: a read-only configuration's value goes to the user
    // configuration (section = NAME, "ip" or "port"); any other changes the configuration in
    // memory and the communication of that NAME in the user copy of the application's file.
    // False when any value could not be stored.
    [[nodiscard]] bool Apply() const;
};

// Sets SERVERIP or PORT of the first server of the communication NAME in the user copy (made
// from the installed file when missing); false when neither loads or has that communication.
[[nodiscard]] bool WriteCommuniValue(const TSubAppInfo& app, const QString& configName,
                                     const QString& key, const QString& value);

// The portal function of the network settings page (the login window's "网络设置"): the page
// on its own, modal, at least as large as the request's "Width" and "Height", fixed in size
// unless "canResize" is "1".
inline constexpr char NetConfigFuncCode[] = "01010-01-04-04-00";
bool RunNetConfigFunction(void* control, QString& params);
// The page on its own, modal, over the active window (else in the middle of the screen), at
// least as large as `asked`; fixed in size unless `canResize`.
void ShowNetConfigPage(const QSize& asked = {}, bool canResize = true);

class Tfrm_NetConfigInner : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    static constexpr int SlotCount = 4;

    // `restart` starts the program again after a cooperative client was made and saved.
    explicit Tfrm_NetConfigInner(QWidget* parent = nullptr,
                                 TRestartEnvironment restart = DefaultRestartEnvironment());

    void tvClick(QTreeWidgetItem* node);
    // Checks, stores the upgrade server and the proxy, then the business edits; true when all
    // were saved.
    bool tbtnSaveClick();
    // Leaving a slot's address or port edit records what it holds.
    void edtaddrExit(int slot, QLineEdit* edit);
    const TNetModifyList& Pending() const { return m_pending; }
    // The texts of the visible inputs; a change since the last tree click or save asks before
    // the page closes.
    QString Fingerprint() const;

    QTreeWidget* tv = nullptr;
    QLabel* lblParams = nullptr;
    QStackedWidget* nbParams = nullptr;
    QWidget* receiveserver = nullptr;
    QLabel* lblN3Hint = nullptr;
    std::array<QLabel*, SlotCount> lblTip{};
    std::array<QLineEdit*, SlotCount> edtaddr{};
    std::array<QComboBox*, SlotCount> cmbaddr{};
    std::array<QLineEdit*, SlotCount> edtport{};
    std::array<QPushButton*, SlotCount> btnTestCon{};
    QToolButton* tbtnSave = nullptr;
    QToolButton* tbtnClose = nullptr;
    Tfrm_NetConfignew* settings = nullptr; // the upgrade and proxy controls, hosted

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ShowBusinessSlots(QTreeWidgetItem* node);
    void cmbaddrChange(int slot);
    void btnTestConClick(int slot);

    const TSubAppInfo* m_app = nullptr;
    QList<TCommuniDisplay> m_shown;
    TNetModifyList m_pending;
    QString m_fingerprint;
};
