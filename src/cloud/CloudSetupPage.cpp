/*
 * Builds the cloud backup settings window, keeps its layout in step with the service state and
 * passes the user's choices to callbacks set by the owner. InitCloudSetupPage works out the
 * current state and calls showState, which swaps between the layout offering activation and the
 * one offering backup, restore and closing. Button clicks go to m_action with a number, and enable
 * and disable redraw the page only when that call returns true. The time spent in the agreement
 * window adds up in m_agreementTime and is reported once with the final layout, on close or at the
 * latest on destruction.
 */
#include "CloudSetupPage.h"

#include "CloudInfObj.h"
#include "CloudSupport.h"
#include "CloudUsageEvents.h"
#include "QuenzorCloudBackup.h"
#include "RtfSubset.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVServices.h"
#include "runtime/KVSubApps.h"
#include "startup/f_UsageRecords.h"
#include "uikit/f_CustomDlgNew.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace Cloud {

namespace {

// ShowFailure compares the handler's message with this exact text to recognise a cancel, so both
// sides must keep the same wording.
const QString kCancelled = QStringLiteral("取消");

QColor ActionColour()
{
    return FromTColor(0xCC7A00);
}

// A failure's text: the message, or `prefix` when there is none; nothing after a cancel.
void ShowFailure(const QString& prefix, const QString& message)
{
    // An empty message leaves only the prefix to show, which is also what the user sees when no
    // handler is set.
    if (message.isEmpty())
        KVMessageBox::information(prefix);
    else if (message != kCancelled)
        KVMessageBox::information(message);
}

} // namespace

QString CloudSetupContentRtf(bool enabled)
{
    // Each highlighted phrase switches to colour 2, bold italic, size 24 (RTF counts half points,
    // so 12 pt) and must switch back to colour 1 and size 22, or the rest of the paragraph stays
    // highlighted.
    const QString text =
        QStringLiteral("\\cf1\\fs22　　") +
        (enabled ? QStringLiteral("您已开通云备份服务，") : QString()) +
        QStringLiteral(
            "只要云备份了数据，无论是换电脑、重装系统、移动办税、异地办公等等情况，数据随时随地"
            "都可以下载到本地电脑上，安全、方便、有保障。\\par　　  "
            "在您每次退出软件时，系统\\cf2\\b\\i\\fs24自动将数据备份在云端\\cf1\\b0\\i0\\fs22；"
            "在您每次登录后，系统\\cf2\\b\\i\\fs24自动将云端的数据恢复\\cf1\\b0\\i0\\fs22，"
            "以保障数据的准确和安全。");
    // The colour table opens with an empty entry, the default colour, so \cf1 is the grey and \cf2
    // the red. The final brace closes the group opened here.
    return QStringLiteral(
               "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0"
               "\\fnil\\fcharset134 \\'ce\\'a2\\'c8\\'ed\\'d1\\'c5\\'ba\\'da;}} {\\colortbl ;"
               "\\red100\\green100\\blue100;\\red226\\green34\\blue33;}\\viewkind4\\uc1\\pard"
               "\\lang2052\\f0  ") +
           text + QStringLiteral("\\par \\par }");
}

// An agreement never opened gives IsOpenAgreement "0" and time "0"; one open for 3500 ms gives "1"
// and "3500". The result of the gathering is ignored, so a failed report does not disturb the
// page.
void SendCloudOpenEvent(bool autoOpened, qint64 agreementTime, bool enabled)
{
    (void)GatherUsageEvent(
        QStringLiteral("kv-CloudRegister"),
        {{QStringLiteral("OpenType"),
          autoOpened ? QStringLiteral("自动弹出") : QStringLiteral("手工点击")},
         {QStringLiteral("IsOpenAgreement"),
          agreementTime != 0 ? QStringLiteral("1") : QStringLiteral("0")},
         {QStringLiteral("OpenAgreementTime"), QString::number(agreementTime)},
         {QStringLiteral("IsEnable"), enabled ? QStringLiteral("1") : QStringLiteral("0")}});
}

// Creates the widgets, lays them out and connects them. The agreement panel must exist before the
// check box that takes it as parent, which the order of the members in the class ensures. The
// callbacks are still empty here, so each click tests its callback before calling it.
CloudSetupPage::CloudSetupPage(QWidget* parent)
    : Tfrm_CustomEx(parent), m_content(new QTextBrowser(this)), m_agreementPanel(new QWidget(this)),
      m_agreement(new QCheckBox(QStringLiteral("已阅读并同意"), m_agreementPanel)),
      m_setEnable(new TModalSpeedButton(QStringLiteral("立即开通"), this, ActionColour())),
      m_backup(new TModalSpeedButton(QStringLiteral("数据备份"), this, ActionColour())),
      m_restore(new TModalSpeedButton(QStringLiteral("数据恢复"), this, ActionColour())),
      m_setup(new TModalSpeedButton(QStringLiteral("安全设置"), this, ActionColour())),
      m_hint(new QLabel(QStringLiteral("如果您不需要在云端备份数据，请选择"), this)),
      m_closeFun(new QPushButton(QStringLiteral("关闭云备份"), this))
{
    setObjectName(QStringLiteral("Tfrm_CloudSetup"));
    setWindowTitle(QStringLiteral("云备份设置"));
    // Freed by its owner: the portal's own window sets delete-on-close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    ModuleToolbar->hide();
    m_content->setObjectName(QStringLiteral("rchContent"));
    m_content->setFrameShape(QFrame::NoFrame);
    m_agreementPanel->setObjectName(QStringLiteral("pnlAgreement"));
    m_agreement->setObjectName(QStringLiteral("chkAgreement"));
    m_agreement->setChecked(true);
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">数据服务协议</a>"), m_agreementPanel);
    link->setObjectName(QStringLiteral("lblCloudAgreement"));
    m_setEnable->setObjectName(QStringLiteral("btnSetEnable"));
    m_backup->setObjectName(QStringLiteral("btnBackup"));
    m_restore->setObjectName(QStringLiteral("btnRestore"));
    m_setup->setObjectName(QStringLiteral("btnSetup"));
    m_hint->setObjectName(QStringLiteral("lblHint"));
    m_closeFun->setObjectName(QStringLiteral("btnCloseFun"));
    m_closeFun->setFlat(true);
    m_closeFun->setCursor(Qt::PointingHandCursor);
    m_closeFun->setStyleSheet(QStringLiteral("QPushButton{color:rgb(10,67,180);border:none;}"
                                             "QPushButton:hover{color:rgb(255,102,0);}"));
    for (QPushButton* button :
         {static_cast<QPushButton*>(m_setEnable), m_backup, m_restore, m_setup})
        button->setMinimumSize(96, 32);

    auto* agreement = new QHBoxLayout(m_agreementPanel);
    agreement->setContentsMargins(0, 0, 0, 0);
    agreement->setSpacing(2);
    agreement->addWidget(m_agreement);
    agreement->addWidget(link);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_backup);
    actions->addWidget(m_restore);
    actions->addWidget(m_setup);
    actions->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_agreementPanel);
    bottom->addWidget(m_setEnable);
    bottom->addStretch();
    bottom->addWidget(m_hint);
    bottom->addWidget(m_closeFun);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    body->setSpacing(12);
    body->addLayout(actions);
    body->addWidget(m_content, 1);
    body->addLayout(bottom);
    // The body takes the place of the page's closing stretch, under its tool bar.
    auto* page = static_cast<QVBoxLayout*>(layout());
    // takeAt gives up ownership of the layout item, so it has to be deleted here. This relies on
    // the base class having set a vertical layout whose last item is the stretch.
    delete page->takeAt(page->count() - 1);
    page->addLayout(body, 1);

    // Adds up over repeated readings: windows open for 3000 ms and then 2000 ms give 5000.
    connect(link, &QLabel::linkActivated, this, [this] {
        if (m_showAgreement)
            m_agreementTime += m_showAgreement();
    });
    connect(m_setEnable, &QPushButton::clicked, this, &CloudSetupPage::enable);
    connect(m_closeFun, &QPushButton::clicked, this, &CloudSetupPage::disable);
    // Pairs each button with its action number for the handler. The number is copied into the
    // lambda under its own name because C++17 does not let a lambda capture a structured binding
    // directly.
    for (auto [button, action] :
         {std::pair<QPushButton*, int>{m_backup, 0}, std::pair<QPushButton*, int>{m_restore, 1}})
        connect(button, &QPushButton::clicked, this, [this, action = action] {
            // The handler shows its own outcome.
            QString message;
            if (m_action)
                (void)m_action(action, QString(), message, QString(), QString());
        });
    connect(m_setup, &QPushButton::clicked, this, [this] {
        if (m_showSecurity)
            m_showSecurity();
    });
    resize(640, 420);
    // Starts in the layout for a service not enabled, so the page is consistent before its owner
    // sets the real state.
    showState(false, false);
}

// Covers a page destroyed without being closed, such as an embedded one. The child widgets still
// exist at this point, so enabledLayout can be read, and the callback must still be usable.
CloudSetupPage::~CloudSetupPage()
{
    sendOpenEventOnce();
}

// Remembers djxhKnown so that enable and disable can redraw the page without asking for it again.
void CloudSetupPage::showState(bool enabled, bool djxhKnown)
{
    m_djxhKnown = djxhKnown;
    m_content->setHtml(RtfToHtml(CloudSetupContentRtf(enabled)));
    m_agreementPanel->setVisible(!enabled);
    m_setEnable->setVisible(!enabled);
    for (QWidget* widget : {static_cast<QWidget*>(m_backup), static_cast<QWidget*>(m_restore),
                            static_cast<QWidget*>(m_closeFun), static_cast<QWidget*>(m_hint)})
        widget->setVisible(enabled);
    m_setup->setVisible(enabled && djxhKnown);
}

// Replaces only the text; the buttons stay as the last showState left them. Plain text keeps
// markup characters in a failure message from being interpreted.
void CloudSetupPage::showFailure(const QString& text)
{
    m_content->setPlainText(text);
}

// Uses isHidden, the widget's own flag, and not isVisible, which is false for every child once the
// page is closed. The event sent on close depends on this.
bool CloudSetupPage::enabledLayout() const
{
    return m_setEnable->isHidden();
}

void CloudSetupPage::enable()
{
    if (!m_agreement->isChecked()) {
        KVMessageBox::information(QStringLiteral("请同意《数据服务协议》"));
        return;
    }
    // The hidden account edit's value; the password is asked by the registration itself.
    QString message;
    // Action 2 with the fixed account "001"; the mobile number and password are passed empty. The
    // layout changes only after success, so a failed attempt leaves the button ready for another
    // try.
    if (m_action && m_action(2, QString(), message, QString(), QStringLiteral("001"))) {
        KVMessageBox::information(
            QStringLiteral("开通成功，历史数据请使用“数据备份”功能手工备份！"));
        showState(true, m_djxhKnown);
        return;
    }
    ShowFailure(QStringLiteral("开通失败："), message);
}

void CloudSetupPage::disable()
{
    if (!KVMessageBox::confirm(QStringLiteral("您确定要关闭云备份功能吗？")))
        return;
    QString message;
    // Action 3 needs no further values. On failure or cancel the enabled layout stays.
    if (m_action && m_action(3, QString(), message, QString(), QString())) {
        showState(false, m_djxhKnown);
        return;
    }
    ShowFailure(QStringLiteral("关闭云备份失败："), message);
}

// Raises the top-level window, which is the caller's when the page is embedded.
void CloudSetupPage::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    (void)ForceForegroundWindow(window());
}

void CloudSetupPage::closeEvent(QCloseEvent* event)
{
    Tfrm_CustomEx::closeEvent(event);
    sendOpenEventOnce();
}

// The flag is set before the callback runs, so a close followed by destruction, or a nested call,
// sends nothing more. It is set even without a callback, which must therefore be given before the
// first close.
void CloudSetupPage::sendOpenEventOnce()
{
    if (m_eventSent)
        return;
    m_eventSent = true;
    if (m_sendEvent)
        m_sendEvent(m_agreementTime, enabledLayout());
}

void InitCloudSetupPage(CloudSetupPage& page, CloudDataAccess& access, ICloudEntries& entries,
                        const CloudRegStateStore& store, const CloudCompany& company,
                        const QString& entryDjxh)
{
    // The returned answer is ignored; only the notRegistered flag and the message are used below.
    bool notRegistered = false;
    QString message;
    (void)access.cloudIsActive(notRegistered, message, true, 0);
    access.ui().showSplash(QStringLiteral("正在请求业务数据，请稍候..."));
    // Closes the splash on every way out, including the early returns and an exception.
    const auto closeSplash = qScopeGuard([&access] { access.ui().closeSplash(); });
    const bool djxhKnown = company.hasDjxh() || !entryDjxh.isEmpty();
    QString mobile, account, password;
    int state = store.load(company.nsrsbh, mobile, account, password);
    // With a valid entry, its switch decides unless the company is not registered. Even then a
    // pending activation is shown as enabled, so the user is not offered to open the service a
    // second time.
    if (IQuenzorCloudInf* intf = entries.firstValid()) {
        if (notRegistered || !intf->isCloudEnabled())
            page.showState(state == RegEnablePending, djxhKnown);
        else
            page.showState(true, djxhKnown);
        return;
    }
    // Without a valid entry, a remembered pending state stands; otherwise the taxpayer's stored
    // switch replaces it.
    if (state != RegEnablePending && state != RegDisablePending)
        state = store.cloudSwitch(company.nsrsbh);
    // State 1 shows the enabled layout and 2 the disabled one. Anything else is treated as a
    // service not in effect, and the reason is shown and logged.
    if (state == 1 || state == 2) {
        page.showState(state == 1, djxhKnown);
        return;
    }
    const QString text = QStringLiteral("当前云服务未能生效！") + message;
    page.showFailure(text);
    WriteCloudLog(text);
}

} // namespace Cloud
