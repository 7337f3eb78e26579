// The log viewer window: filters, the entry grid, deleting and exporting selected entries.
#pragma once

#include "uikit/f_CustomFormEx.h"
#include "views/f_LogMgr.h"

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QWidget;
class TGridHeader;

class Tfrm_Log : public Tfrm_CustomEx
{
    Q_OBJECT
public:
    explicit Tfrm_Log(QWidget* parent = nullptr);

    // Runs the search of the condition panel.
    void sBtnFindClick();
    void sBtnClearClick();
    void cbxDateChange();
    void SetSelectAll(bool flag);
    void DeleteSelectedLogs();
    void ExportLogs();
    // The entries of the selected rows, in grid order.
    QList<LogMgr::TLoginfo> SelectedEntries() const;

    // Asks where to export; an empty answer cancels. Replaced by tests.
    std::function<QString(LogMgr::ExportFormat&)> chooseExportFile;
    LogMgr::TDeletePermit deletePermit = LogMgr::OperatorMayDeleteLogs;
    // Today's date for the date options and the first load; the runtime clock by default.
    std::function<QDate()> today;

    QToolButton* tbtnFind = nullptr;
    QToolButton* tbtnDelete = nullptr;
    QToolButton* tbtnSelectAll = nullptr;
    QToolButton* tbtnExport = nullptr;
    QWidget* pnlCondition = nullptr;
    QComboBox* cbxDate = nullptr;
    QWidget* pnlDateCondition = nullptr;
    QDateEdit* dpBegin = nullptr;
    QDateEdit* dpEnd = nullptr;
    QLineEdit* cbxOperator = nullptr;
    QComboBox* cbxLogType = nullptr;
    QComboBox* cbxSystemType = nullptr;
    QComboBox* cbxLogLevel = nullptr;
    QPushButton* sBtnFind = nullptr;
    QPushButton* sBtnClear = nullptr;
    QLabel* lblDtBegin = nullptr;
    QLabel* lblDtEnd = nullptr;
    QLabel* lblOperator = nullptr;
    QTreeWidget* vstLog = nullptr;
    // Says in the empty grid that no entry matched.
    QLabel* lblNoMatch = nullptr;
    QMenu* pmuLogMgr = nullptr;

    // Loads today's entries; called once after the hooks are set.
    void InitLogView();

private:
    void BuildLayout();
    // Loads the entries the filter selects under the waiting text; false after the error box.
    bool QueryLogs(const LogMgr::TLogFilter& filter);
    void ShowEntries();
    void SetInfoLabels(const QString& begin, const QString& end, const QString& operatorText);
    void UpdateActions();
    void CheckDateOrder(QDateEdit* left);
    // The selected entries; an empty list after telling the user there is nothing to work on.
    QList<LogMgr::TLoginfo> EntriesToWorkOn();
    QString ExportFolder() const;

    QList<LogMgr::TLoginfo> m_entries;
    TGridHeader* m_gridHeader = nullptr;
    QString m_operatorCode;
    bool m_selectAll = false;
    bool m_syncing = false;
};

// Shows the log viewer window, one per process, docked in `parent` covering it when one is
// given; closing it frees it.
void ShowLogMgrWindow(QWidget* parent = nullptr);
// A new log viewer covering the client area of `parent`, without border; it becomes the window
// the exports remember.
Tfrm_Log* EmbedLogMgrWindow(QWidget* parent);
