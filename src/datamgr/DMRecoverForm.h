// The restore window of the one-click tool on a PC: the archives of a folder in a grid, one
// of them checked, deleted from its row, restored after the confirmation code; the export of
// the regional toolbox where the area has it.
#pragma once

#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMForms.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace DataMgr {

inline constexpr char ConfirmCode[] = "123";

// The size column: "%n MB", "%d 字节" or "%n KB" (the device window adds a blank and says
// "Byte").
QString FormatBackupSize(qint64 bytes, bool deviceStyle);
// The toolbox export is offered where the area code begins with 44 but not with 4403.
bool ToolboxOptionVisible(const QString& areaCode);

class Tfrm_DataRecoverPC : public Tfrm_base
{
public:
    explicit Tfrm_DataRecoverPC(QWidget* parent = nullptr);
    void SetPath(const QString& folder);
    // Reloads the grid from the folder of edtPath.
    void LoadList();
    QString CheckedFile() const;
    QTreeWidget* Grid() const { return m_grid; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* ToolboxButton() const { return m_toolbox; }
    void DeleteRow(int row);

private:
    void checkRow(QTreeWidgetItem* item);
    void confirm();
    void restoreToolboxExport();
    void runRestore(const QString& file, int kind);

    QLineEdit* m_path = nullptr;
    QTreeWidget* m_grid = nullptr;
    QLineEdit* m_confirm = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_toolbox = nullptr;
    QList<TShellObjectData> m_list;
};

} // namespace DataMgr
