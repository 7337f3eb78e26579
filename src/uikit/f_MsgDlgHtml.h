// Message boxes with a detail area under the message: plain text in a read-only rich-text
// control, or HTML (text, local file or a "solution" list built from JSON) with a link to the
// online help. The HTML view is a QTextBrowser: it runs no script and loads no remote page.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;
class QTextEdit;
class QWidget;

namespace MsgDlgHtml {
// The HTML of a solution JSON {"type":"solution","content":[{"key","value"}…]} with keys and
// values escaped; empty when the type (compared in lower case) is not "solution".
QString SolutionHtml(const QString& json, bool& isSolution);
// Where a generated solution page goes: setting [individuation] MsgBoxDetailsPath, else
// <installation>/Image/MsgBox/MsgBox_<hhmmsszzz>.html.
QString SolutionFilePath(const QTime& now);
} // namespace MsgDlgHtml

// The message box with a detail panel that the two detail dialogs fill.
class TMsgDlgDetailBase : public QDialog
{
public:
    TMsgDlgDetailBase(const QString& message, QWidget* parent = nullptr);

    virtual QString GetDetailMsg() const = 0;
    virtual void SetDetailMsg(const QString& text) = 0;
    virtual QString GetShowDetailCaption() const { return QStringLiteral("显示详细信息"); }
    virtual QString GetHideDetailCaption() const { return QStringLiteral("隐藏详细信息"); }
    virtual int DetailHeight() const { return 160; }
    // Shows or hides the detail panel.
    virtual void sBtnDetailClick();

    QLabel* lblMessage = nullptr;
    QPushButton* sBtnDetail = nullptr;
    QPushButton* sBtnOk = nullptr;
    QWidget* pnlDetail = nullptr;
    QWidget* pnlBody = nullptr;

protected:
    void UpdateDetailCaption();
};

class Tfrm_MsgDlgRich : public TMsgDlgDetailBase
{
public:
    explicit Tfrm_MsgDlgRich(const QString& message, QWidget* parent = nullptr);
    QString GetDetailMsg() const override;
    void SetDetailMsg(const QString& text) override;

    QLabel* Panel3 = nullptr;
    QTextEdit* moInfo = nullptr;
};

class Tfrm_MsgDlgHtml : public TMsgDlgDetailBase
{
public:
    enum MsgType : quint8 { HtmlText = 1, LocalFile = 2, Url = 3, SolutionJson = 4 };
    Tfrm_MsgDlgHtml(const QString& message, quint8 msgType, QWidget* parent = nullptr);
    ~Tfrm_MsgDlgHtml() override;

    QString GetDetailMsg() const override { return m_detailMsg; }
    void SetDetailMsg(const QString& text) override;
    QString GetShowDetailCaption() const override;
    QString GetHideDetailCaption() const override;
    int DetailHeight() const override { return 280; }
    void sBtnDetailClick() override;

    bool IsSolution() const { return m_isSolution; }
    QString DetailFile() const { return m_detailFile; }
    // How many times the detail was loaded into the view.
    int Navigations() const { return m_navigations; }
    // Runs the online help; the dialog hides meanwhile. Replaced by tests.
    std::function<void()> runOnlineHelp;
    void btnHelpOnlineClick();

    QTextBrowser* moInfo = nullptr;
    QWidget* pnlHelpOnline = nullptr;
    QLabel* btnHelpOnline = nullptr;

private:
    quint8 m_msgType;
    QString m_detailMsg;
    bool m_isSolution = false;
    QString m_detailFile;
    int m_navigations = 0;
};

// Registers the two dialogs as the message-box service's detail dialogs: plain text in
// Tfrm_MsgDlgRich, the HTML kinds in Tfrm_MsgDlgHtml.
void RegisterMessageDetailDialogs();
