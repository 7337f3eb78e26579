// The restore windows of the one-click tool: the archives of a folder in a grid, one of them
// checked, deleted from its row, restored after the confirmation code; the export of the
// regional toolbox where the area has it. On a PC the grid is the whole window; on the portable
// device the backup of the device's private area comes first and the other sources are options.
#pragma once

#include "datamgr/DMFolderBackup.h"
#include "datamgr/DMForms.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace DataMgr {

inline constexpr char ConfirmCode[] = "123";

// The size column: "%n MB", "%d 字节" or "%n KB" (the device window adds a blank and says
// "Byte").
QString FormatBackupSize(qint64 bytes, bool deviceStyle);
// The toolbox export is offered where the area code begins with 44 but not with 4403.
bool ToolboxOptionVisible(const QString& areaCode);

// What both restore windows share: the folder, the grid, the confirmation and the restore.
class TDataRecoverBase : public Tfrm_base
{
public:
    void SetPath(const QString& folder);
    // Reloads the grid from the folder of edtPath.
    void LoadList();
    QString CheckedFile() const;
    QTreeWidget* Grid() const { return m_grid; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }
    QPushButton* OkButton() const { return m_ok; }
    void DeleteRow(int row);

protected:
    TDataRecoverBase(bool deviceStyle, QWidget* parent);
    // Whether the restore takes the checked archive (else the device's private area).
    virtual bool RestoresCheckedFile() const { return true; }
    // Fills the grid from `folder` (an empty text lists nothing).
    void loadFrom(const QString& folder);
    // The rows below the folder: path row and grid, for the window to place.
    QWidget* archivePanel() const { return m_archives; }
    // Asks for a file of another source and restores it.
    void restoreChosenFile(const QString& filter, int kind);
    // The warning, the confirmation row (with `leftOfCode` at its left) and the buttons.
    void addConfirmation(QVBoxLayout* layout, QWidget* leftOfCode);
    QLineEdit* pathEdit() const { return m_path; }

private:
    void checkRow(QTreeWidgetItem* item);
    void highlightDeleteCell(QTreeWidgetItem* item, int column);
    void confirm();
    void runRestore(const QString& file, int kind);

    bool m_deviceStyle;
    QWidget* m_archives = nullptr;
    QLineEdit* m_path = nullptr;
    QTreeWidget* m_grid = nullptr;
    QLineEdit* m_confirm = nullptr;
    QPushButton* m_ok = nullptr;
    QList<TShellObjectData> m_list;
};

class Tfrm_DataRecoverPC : public TDataRecoverBase
{
public:
    explicit Tfrm_DataRecoverPC(QWidget* parent = nullptr);
    QPushButton* ToolboxButton() const { return m_toolbox; }

private:
    QPushButton* m_toolbox = nullptr;
};

// The window on the portable device: the private area's backup unless an option says
// otherwise.
class TfrmDataRecover : public TDataRecoverBase
{
public:
    explicit TfrmDataRecover(QWidget* parent = nullptr);
    // Opens or folds the options; folded, the window is OptionsHeight lower.
    void ShowOptions(bool visible);
    QRadioButton* DeviceAreaOption() const { return m_fromDevice; }
    QRadioButton* ComputerOption() const { return m_fromComputer; }
    QRadioButton* PackOption() const { return m_fromPack; }
    QRadioButton* ToolboxOption() const { return m_fromToolbox; }

    static constexpr int FullHeight = 477;
    static constexpr int OptionsHeight = 297;

protected:
    bool RestoresCheckedFile() const override;
    void showEvent(QShowEvent* event) override;

private:
    void reloadForOption();

    QWidget* m_options = nullptr;
    QPushButton* m_optionsDown = nullptr;
    QPushButton* m_optionsUp = nullptr;
    QRadioButton* m_fromDevice = nullptr;
    QRadioButton* m_fromComputer = nullptr;
    QRadioButton* m_fromPack = nullptr;
    QRadioButton* m_fromToolbox = nullptr;
};

} // namespace DataMgr
