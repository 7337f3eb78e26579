// The main window of the one-click tool: backup settings, the backup folder with its free
// space, backup now and the restore window.
#pragma once

#include "datamgr/DMForms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace DataMgr {

inline constexpr int MainHeightWithoutSettings = 353;

// "<megabytes>M" of the free bytes, empty for an unknown folder.
QString FreeSpaceText(qint64 freeBytes);

class Tfrm_main : public Tfrm_base
{
public:
    explicit Tfrm_main(QWidget* parent = nullptr);
    ~Tfrm_main() override;
    void ShowSettings(bool visible);
    void RefreshFreeSpace();
    // Fills the controls from the settings.
    void LoadSettings();
    QLineEdit* PathEdit() const { return m_path; }
    QLabel* SizeLabel() const { return m_size; }
    QPushButton* BackupButton() const { return m_backup; }
    QPushButton* RecoverButton() const { return m_recover; }
    QRadioButton* SettingRadio(int type) const;
    QSpinBox* MaxDayEdit() const { return m_maxDay; }
    QSpinBox* FileNumEdit() const { return m_fileNum; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void backUp();
    void openRecover();
    void pathEdited();
    bool pathLeft();

    QWidget* m_settings = nullptr;
    QRadioButton* m_remind = nullptr;
    QRadioButton* m_auto = nullptr;
    QRadioButton* m_none = nullptr;
    QCheckBox* m_reminder = nullptr;
    QSpinBox* m_maxDay = nullptr;
    QSpinBox* m_fileNum = nullptr;
    QPushButton* m_showSettings = nullptr;
    QPushButton* m_hideSettings = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_recover = nullptr;
    bool m_loading = false;
};

// The main window while the window program runs (for the refresh message), or nullptr.
Tfrm_main* MainForm();

} // namespace DataMgr
