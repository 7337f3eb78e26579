// The message-history window: one month of the message centre's messages, ten per page, with
// keyword search, paging, sorting, check boxes, deletion and read marks.
#pragma once

#include "uikit/f_CommonFormSkinIntf.h"
#include "uikit/f_PopupCtl.h"
#include "views/f_HistoryMessage.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGridHeader;

class TfrmHistoryMessage : public QDialog
{
    Q_OBJECT
public:
    TfrmHistoryMessage(KVRuntime::IKVMessageCenter& center,
                       const HistoryMessage::THistoryParams& params, QWidget* parent = nullptr);

    // Runs the search of the keyword box and the month label; false when the keyword was refused.
    bool btnSearchClick();
    void btnDeleteClick();
    void GotoPage(int page);
    // Opens the message of a grid row (a click on its "信息" cell).
    void OpenRow(int row);
    // The month the messages are of, on the picker that opens the month list.
    void ShowMonth(const QString& month);
    void SelectMonth();

    HistoryMessage::THistoryMessagePresenter& Presenter() { return m_presenter; }
    // Runs portal functions for "tcfk" and "xtbg" messages; replaced by tests.
    HistoryMessage::TFuncRunner runFunction;
    std::function<QDate()> today;

    QLabel* lblCalendar = nullptr;
    QLineEdit* edtSearch = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnDelete = nullptr;
    QTreeWidget* vstInfo = nullptr;
    QCheckBox* cbxSelAll = nullptr;
    QLabel* lblPageInfo = nullptr;
    QPushButton* btnPrior = nullptr;
    QPushButton* btnNext = nullptr;
    QList<QPushButton*> pageButtons;
    QListWidget* monthList = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void ShowPage();
    void UpdatePageButtons();

    HistoryMessage::THistoryMessagePresenter m_presenter;
    std::shared_ptr<ICommonFormSkin> m_skin;
    std::shared_ptr<IPopupControl> m_monthPopup;
    TGridHeader* m_gridHeader = nullptr;
    bool m_filling = false;
    // The caller's period holds for the first search only; later ones follow the month label.
    bool m_callerPeriod = false;
    HistoryMessage::THistoryParams m_params;
};

// Creates the window for the caller's parameters, runs the first search, shows it modally.
// True when it closed with the OK result.
bool ShowHistoryMessageForm(const HistoryMessage::THistoryParams& params);
