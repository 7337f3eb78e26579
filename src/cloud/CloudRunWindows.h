// The windows of the backup and restore runs: the conflict and retry question, the choice of the
// first backup's range, and the period window of manual backup and restore.
#pragma once

#include "CloudDialog.h"
#include "CloudRuns.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace Cloud {

// Kind 0 restore, 1 backup, 2 retry; the rich text is the question's content.
class CloudConflictDialog : public CloudDialog
{
public:
    CloudConflictDialog(int kind, const QString& richText, QWidget* owner = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

// True when the user chose to continue.
bool ShowConflictDialog(int kind, const QString& richText, QWidget* owner = nullptr);

// The first backup's range; it ends only through "确定" with a choice.
class CloudDataAreaSelDialog : public CloudDialog
{
public:
    CloudDataAreaSelDialog(const QString& companyName, QWidget* owner = nullptr);
    bool allData() const;
    void reject() override;

private:
    void enter();

    QRadioButton* m_last12;
    QRadioButton* m_all;
    bool m_mayClose = false;
};

// The summary above the period window's rows, as rich text.
QString PeriodWindowSummary(const QString& companyName, bool backup, const RestoreInfoList& rows,
                            bool fetchFailed);
// The rows as the window first shows them: checked exactly when the target side has no data.
RestoreInfoList WithInitialChecks(RestoreInfoList rows);

class CloudDataRestoreDialog : public CloudDialog
{
public:
    using RunAction = std::function<bool(bool backup, const RestoreInfoList& rows)>;
    using YearLoader = std::function<bool(bool backup, int year, RestoreInfoList& rows)>;

    CloudDataRestoreDialog(bool backup, const QString& companyName, RestoreInfoList rows,
                           int currentYear, RunAction runAction, YearLoader yearLoader,
                           QWidget* owner = nullptr);
    ~CloudDataRestoreDialog() override;

    QTreeWidget* tree() const { return m_tree; }
    QComboBox* yearBox() const { return m_years; }
    int loadedYear() const { return m_loadedYear; }
    const RestoreInfoList& rows() const { return m_rows; }
    // Runs the action on the rows (the run button).
    void run();
    // Loads the selected year unless it is loaded already.
    void yearChanged();

private:
    void showRows(bool fetchFailed);
    void rowChanged(QTreeWidgetItem* item, int column);

    bool m_backup;
    QString m_companyName;
    RestoreInfoList m_rows;
    int m_loadedYear = -1;
    RunAction m_runAction;
    YearLoader m_yearLoader;
    QTextBrowser* m_summary;
    QComboBox* m_years;
    QTreeWidget* m_tree;
    QPushButton* m_run;
};

} // namespace Cloud
