/*
 * Shows the network settings as a tree of nodes beside a stack of pages. The proxy, upgrade and
 * cooperative pages belong to a hidden Tfrm_NetConfignew and are borrowed with their handlers; the
 * business page is built here and refilled for the application clicked. Edits on it go into a
 * pending list, so they outlast a change of node until saving applies them. Saving checks the
 * pages first, then writes the upgrade server, the proxy and the pending edits in that order. A
 * text made of the visible controls tells on closing whether something changed.
 */
#include "settings/f_NetConfigInner.h"

#include "company/f_CommonSettings.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "foundation/f_HttpTestThread.h"
#include "platform/KVMessageBox.h"
#include "platform/KVPaths.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSubApps.h"
#include "settings/f_BagObjects.h"
#include "settings/f_NetConfignew.h"
#include "settings/f_ParamChannels.h"
#include "settings/f_ProxyConfig.h"
#include "uikit/f_DialogKeys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// These keys serve as the pending list's keys and also as the element names looked up in the
// communication file, so their spelling must match the file.
const QString ServerIpKey = QStringLiteral("SERVERIP");
const QString PortKey = QStringLiteral("PORT");
// The values are indexes into nbParams and must follow the order in which BuildControls adds the
// pages.
enum Page { ProxyPage = 0, UpgradePage = 1, BusinessPage = 2, CooperativePage = 3 };
const QString CooperativeNode = QStringLiteral("协作版设置");
constexpr int NetConfigAppRole = Qt::UserRole;

// The configurations of the application's bag, by entry order.
QList<TCommuniConfig*> configsOf(const TSubAppInfo& app)
{
    QList<TCommuniConfig*> configs;
    // The cast is unchecked, so the bag may hold nothing but TCommuniConfig objects.
    for (const auto& entry : BagObjects(app.configs.get()))
        configs << static_cast<TCommuniConfig*>(entry.second);
    return configs;
}

TCommuniConfig* configNamed(const TSubAppInfo& app, const QString& name)
{
    for (TCommuniConfig* config : configsOf(app)) {
        if (config->GetName() == name)
            return config;
    }
    return nullptr;
}

bool readOnly(const TCommuniConfig& config)
{
    return config.GetExt(QStringLiteral("readonly")) == u"1";
}

// The value the configuration holds for the key; empty for a read-only one.
QString storedValue(const TCommuniConfig* config, const QString& key)
{
    // Serves as the baseline that Record gets beside the new text. It describes the first server,
    // the one shown in the edits. A read-only configuration has no baseline here, because its
    // edits are kept in the user configuration instead.
    if (!config || readOnly(*config) || config->GetServerCount() == 0)
        return QString();
    const TCommuniServer* server = config->GetServer(0);
    return key == PortKey ? QString::number(server->Port) : server->ServerIP;
}

} // namespace

QList<TCommuniDisplay> BusinessDisplays(const TSubAppInfo& app)
{
    QList<TCommuniDisplay> displays;
    for (TCommuniConfig* config : configsOf(app)) {
        // Configurations without servers are left out, which lets ShowBusinessSlots take the first
        // server without a check.
        if (config->GetServerCount() == 0)
            continue;
        TCommuniDisplay display;
        display.Name = config->GetName();
        display.Describe = config->GetDescribe();
        display.ReadOnly = readOnly(*config);
        display.ServerCount = config->GetServerCount();
        // The user's own choice of address and port is stored in a section named after the
        // configuration; Apply writes it there for read-only ones.
        display.UserIP = KVRuntime::GetUserConfigParam(display.Name, QStringLiteral("ip"));
        display.UserPort = KVRuntime::GetUserConfigParam(display.Name, QStringLiteral("port"));
        // The servers are copied, so a list already shown does not change when Apply edits the
        // loaded configuration.
        for (int i = 0; i < config->GetServerCount(); ++i)
            display.Servers << *config->GetServer(i);
        displays << display;
    }
    return displays;
}

void TNetModifyList::Record(const QString& appCode, const QString& configName, const QString& key,
                            const QString& text)
{
    const TSubAppInfo* app = SubApps::GetpSubAppInfo(appCode);
    TPendingEdits::Record(appCode, configName, key, text,
                          app ? storedValue(configNamed(*app, configName), key) : QString());
}

// Goes through all edits even after a failure and returns false if one of them could not be saved.
// Edits whose application is not found are skipped. Being const, it leaves the list as it is, so a
// repeated save works through the same edits again.
bool TNetModifyList::Apply() const
{
    bool saved = true;
    for (const TNetModify& item : Items()) {
        const TSubAppInfo* app = SubApps::GetpSubAppInfo(item.AppCode);
        if (!app)
            continue;
        TCommuniConfig* config = configNamed(*app, item.Name);
        if (config && readOnly(*config)) {
            // The call stands before "&& saved" on purpose: the other way round, an earlier
            // failure would stop this value from being written.
            saved = KVRuntime::SetUserConfigParam(item.Name,
                                                  item.Key == PortKey ? QStringLiteral("port")
                                                                      : QStringLiteral("ip"),
                                                  item.Value) &&
                    saved;
            continue;
        }
        // The loaded configuration is changed along with the file, so a later BusinessDisplays
        // shows the new value without reading the file again.
        if (config && config->GetServerCount() > 0) {
            TCommuniServer* server = config->GetServer(0);
            if (item.Key == PortKey)
                server->Port = item.Value.toInt();
            else
                server->ServerIP = item.Value;
        }
        if (!WriteCommuniValue(*app, item.Name, item.Key, item.Value)) {
            KVRuntime::WriteLog(
                QStringLiteral("网络参数设置: 业务服务器%1的%2未能保存").arg(item.Name, item.Key));
            saved = false;
        }
    }
    return saved;
}

bool WriteCommuniValue(const TSubAppInfo& app, const QString& configName, const QString& key,
                       const QString& value)
{
    // The document is read from the file that CommuniFileToRead picks but written to the user's
    // copy.
    const QString userCopy = UserCommuniFile(app);
    QDomDocument document;
    QString error;
    if (!LoadXmlFile(CommuniFileToRead(app), document, error)) {
        KVRuntime::WriteLog(error);
        return false;
    }
    const QDomElement communications =
        document.documentElement().firstChildElement(QStringLiteral("COMMUNICATIONS"));
    for (QDomElement communication = communications.firstChildElement(); !communication.isNull();
         communication = communication.nextSiblingElement()) {
        if (communication.firstChildElement(QStringLiteral("NAME")).text() != configName)
            continue;
        // Takes the first server entry, matching the first server shown in the edits.
        const QDomElement server =
            communication.firstChildElement(QStringLiteral("SERVERS")).firstChildElement();
        QDomElement field = server.firstChildElement(key);
        // Also catches a missing SERVERS element or an empty one, since looking up a child of a
        // null element gives a null element.
        if (field.isNull())
            return false;
        // The old text has to go first; appending alone would join the new value to it.
        while (field.hasChildNodes())
            field.removeChild(field.firstChild());
        field.appendChild(document.createTextNode(value));
        // QSaveFile replaces the target at commit, so a failed write leaves the previous copy
        // intact. The folder is created first because open needs it.
        QSaveFile out(userCopy);
        return QDir().mkpath(QFileInfo(userCopy).absolutePath()) &&
               out.open(QIODevice::WriteOnly) && out.write(document.toByteArray()) >= 0 &&
               out.commit();
    }
    return false;
}

Tfrm_NetConfigInner::Tfrm_NetConfigInner(QWidget* parent, TRestartEnvironment restart)
    : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_NetConfigInner"));
    setWindowTitle(QStringLiteral("网络参数设置"));
    resize(760, 460);
    // Must exist before BuildControls, which moves its pages into this form. It stays hidden but
    // alive, since its fields and checks are used for testing and saving.
    settings = new Tfrm_NetConfignew(this, std::move(restart));
    settings->hide();
    BuildControls();
    // Opening the first node also takes the first fingerprint, against which closing compares.
    tv->expandAll();
    if (tv->topLevelItemCount() > 0)
        tvClick(tv->topLevelItem(0));
}

void Tfrm_NetConfigInner::BuildControls()
{
    tv = new QTreeWidget(this);
    tv->setHeaderHidden(true);
    tv->setAccessibleName(windowTitle());
    tv->setFixedWidth(190);
    lblParams = new QLabel(this);
    nbParams = new QStackedWidget(this);
    // The proxy and upgrade pages with their handlers, shown here.
    nbParams->addWidget(settings->tsProxySet); // ProxyPage
    nbParams->addWidget(settings->tsNetSet);   // UpgradePage
    // The cooperative client's page, where the installation offers it.
    const bool cooperative = settings->OffersCooperativeClient();

    auto* sbNet = new QScrollArea(this);
    sbNet->setWidgetResizable(true);
    sbNet->setFrameShape(QFrame::NoFrame);
    receiveserver = new QWidget(sbNet);
    auto* grid = new QGridLayout(receiveserver);
    lblN3Hint = new QLabel(QStringLiteral("进行业务子系统服务器参数的配置"), receiveserver);
    grid->addWidget(lblN3Hint, 0, 0, 1, 4);
    for (int k = 0; k < SlotCount; ++k) {
        lblTip[k] = new QLabel(receiveserver);
        edtaddr[k] = new QLineEdit(receiveserver);
        cmbaddr[k] = new QComboBox(receiveserver);
        edtport[k] = new QLineEdit(receiveserver);
        edtport[k]->setValidator(new QIntValidator(0, 99999999, edtport[k]));
        edtport[k]->setFixedWidth(70);
        btnTestCon[k] = new QPushButton(QStringLiteral("测试连接"), receiveserver);
        // A slot takes two rows below the hint in row 0, a label and a line of fields: slot 0 uses
        // rows 1 and 2, slot 2 uses rows 5 and 6. The address edit and the list share one cell,
        // and ShowBusinessSlots shows one of them.
        const int row = 1 + k * 2;
        grid->addWidget(lblTip[k], row, 0, 1, 4);
        grid->addWidget(edtaddr[k], row + 1, 0);
        grid->addWidget(cmbaddr[k], row + 1, 0);
        grid->addWidget(edtport[k], row + 1, 1);
        grid->addWidget(btnTestCon[k], row + 1, 2);
        connect(edtaddr[k], &QLineEdit::editingFinished, this,
                [this, k] { edtaddrExit(k, edtaddr[k]); });
        connect(edtport[k], &QLineEdit::editingFinished, this,
                [this, k] { edtaddrExit(k, edtport[k]); });
        // "activated" reports a choice by the user and not a setCurrentIndex from code, so filling
        // a slot does not record an edit.
        connect(cmbaddr[k], &QComboBox::activated, this, [this, k] { cmbaddrChange(k); });
        connect(btnTestCon[k], &QPushButton::clicked, this, [this, k] { btnTestConClick(k); });
    }
    // The first row after the slots takes the spare height and keeps them at the top.
    grid->setRowStretch(1 + SlotCount * 2, 1);
    grid->setColumnStretch(0, 1);
    sbNet->setWidget(receiveserver);
    nbParams->addWidget(sbNet); // BusinessPage
    // Added last, so the other three indexes stay the same where this page is not offered.
    if (cooperative)
        nbParams->addWidget(settings->tsXZ); // CooperativePage

    auto addNode = [this](QTreeWidgetItem* parent, const QString& text) {
        return parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tv, {text});
    };
    // tvClick picks the page by the text of a top-level node, so the texts given here and those
    // compared there must stay equal.
    const QString portal = MicroPortalOrBaseCode();
    if (SubApps::GetSubAppIndividuationParam(portal, QStringLiteral("upgradeServVisible"),
                                             QStringLiteral("1")) == u"1")
        addNode(nullptr, QStringLiteral("升级服务器"));
    addNode(nullptr, QStringLiteral("代理服务器"));
    if (SubApps::GetSubAppIndividuationParam(portal, QStringLiteral("businessServVisible"),
                                             QStringLiteral("1")) == u"1") {
        QTreeWidgetItem* business = addNode(nullptr, QStringLiteral("业务服务器"));
        for (const QString& code : SubApps::GetEnabledSubAppCodeList()) {
            const TSubAppInfo* app = SubApps::GetpSubAppInfo(code);
            // An application without a communication file setting gets no node.
            if (!app || app->comConfig.trimmed().isEmpty())
                continue;
            // The code is kept on the node because the visible text is the application's name,
            // which is no key for the lookup in ShowBusinessSlots.
            addNode(business, app->name)->setData(0, NetConfigAppRole, app->code);
        }
    }
    if (cooperative)
        addNode(nullptr, CooperativeNode);

    tbtnSave = new QToolButton(this);
    tbtnSave->setText(QStringLiteral("保存"));
    tbtnSave->setObjectName(QStringLiteral("tbtnSave"));
    tbtnClose = new QToolButton(this);
    tbtnClose->setText(QStringLiteral("关闭"));
    tbtnClose->setObjectName(QStringLiteral("tbtnClose"));
    auto* tools = new QHBoxLayout;
    tools->addWidget(tbtnSave);
    tools->addWidget(tbtnClose);
    tools->addStretch(1);
    // Shown where the installation offers the data manager tool's restore here.
    tools->addWidget(settings->btnRestoreData);
    auto* right = new QVBoxLayout;
    right->addWidget(lblParams);
    right->addWidget(nbParams, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(tv);
    body->addLayout(right, 1);
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    // The last item of the inherited layout is taken out to make room for the toolbar and body.
    // This relies on the base form having a QVBoxLayout with at least one item.
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addLayout(tools);
    pageLayout->addLayout(body, 1);

    connect(tv, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { tvClick(node); });
    connect(tbtnSave, &QToolButton::clicked, this, [this] { (void)tbtnSaveClick(); });
    connect(tbtnClose, &QToolButton::clicked, this, [this] { close(); });
    // Enter in a field saves; a connection is tested only by its own button.
    DialogKeys::EnterPresses(this, tbtnSave);
}

void Tfrm_NetConfigInner::tvClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Needed for the call from the constructor, where no click has selected the node.
    tv->setCurrentItem(node);
    const QString text = node->text(0);
    // The test for a parent keeps an application that bears the name of a fixed node on the
    // business page.
    if (!node->parent() && text == u"升级服务器") {
        nbParams->setCurrentIndex(UpgradePage);
    } else if (!node->parent() && text == u"代理服务器") {
        nbParams->setCurrentIndex(ProxyPage);
    } else if (!node->parent() && text == CooperativeNode) {
        nbParams->setCurrentIndex(CooperativePage);
    } else {
        // The group node of the business servers lands here too; it has no application, so the
        // hint is shown.
        nbParams->setCurrentIndex(BusinessPage);
        ShowBusinessSlots(node);
    }
    lblParams->setText(u' ' + text + QStringLiteral("参数 "));
    // The fingerprint covers the visible controls, so changing the page changes it. Taking it anew
    // keeps a mere change of node from counting as an edit.
    m_fingerprint = Fingerprint();
}

void Tfrm_NetConfigInner::ShowBusinessSlots(QTreeWidgetItem* node)
{
    // All slots are hidden and emptied first, because the next application may use fewer of them
    // than the last.
    for (int k = 0; k < SlotCount; ++k) {
        for (QWidget* w : std::initializer_list<QWidget*>{lblTip[k], edtaddr[k], cmbaddr[k],
                                                          edtport[k], btnTestCon[k]})
            w->hide();
        edtaddr[k]->clear();
        edtport[k]->clear();
        cmbaddr[k]->clear();
    }
    lblN3Hint->show();
    m_app = SubApps::GetpSubAppInfo(node->data(0, NetConfigAppRole).toString());
    // The test for a parent leaves the list empty for the group node. Configurations beyond
    // SlotCount are cut off on the next line, which keeps k within the control arrays.
    m_shown = m_app && node->parent() ? BusinessDisplays(*m_app) : QList<TCommuniDisplay>();
    m_shown = m_shown.mid(0, SlotCount);
    lblN3Hint->setVisible(m_shown.isEmpty());
    for (int k = 0; k < m_shown.size(); ++k) {
        const TCommuniDisplay& d = m_shown[k];
        lblTip[k]->setText(!d.Describe.isEmpty()
                               ? d.Describe + QStringLiteral("：")
                               : node->text(0) + QStringLiteral("服务器%1：").arg(k + 1));
        const TCommuniServer& first = d.Servers.first();
        edtaddr[k]->setText(first.ServerIP);
        edtaddr[k]->setToolTip(first.ServerAction);
        edtport[k]->setText(QString::number(first.Port));
        // The item data joins port and action, as in "8001_action"; cmbaddrChange takes it apart
        // at the first "_".
        for (const TCommuniServer& server : d.Servers)
            cmbaddr[k]->addItem(server.ServerIP,
                                QString::number(server.Port) + u'_' + server.ServerAction);
        // A choice is offered for a read-only configuration with several servers. The user's saved
        // address and port then replace those of the first server.
        const bool choose = d.ReadOnly && d.ServerCount > 1;
        if (choose) {
            if (!d.UserIP.isEmpty())
                edtaddr[k]->setText(d.UserIP);
            if (!d.UserPort.isEmpty())
                edtport[k]->setText(d.UserPort);
        }
        for (QWidget* w : {static_cast<QWidget*>(lblTip[k]), static_cast<QWidget*>(edtport[k]),
                           static_cast<QWidget*>(btnTestCon[k])})
            w->show();
        // With a choice the list stands in place of the address edit.
        cmbaddr[k]->setVisible(choose);
        edtaddr[k]->setVisible(!choose);
        // Pending edits come last, over the file's and the user's saved values, so unsaved text
        // reappears when the user returns to this application.
        for (QLineEdit* edit : {edtaddr[k], edtport[k]}) {
            const QString key = edit == edtport[k] ? PortKey : ServerIpKey;
            if (const TNetModify* pending = m_pending.Find(m_app->shortCode, d.Name, key))
                edit->setText(pending->Value);
            edit->setReadOnly(d.ReadOnly);
        }
        if (choose) {
            // findText gives -1 for an address that is not in the list, and the first entry is
            // selected then.
            const int index = cmbaddr[k]->findText(edtaddr[k]->text());
            cmbaddr[k]->setCurrentIndex(std::max(0, index));
        }
    }
}

// Reached when an edit is finished, after a choice from the list and again before saving, so it
// must bear being called repeatedly with the same text. Slots that show no configuration are
// ignored.
void Tfrm_NetConfigInner::edtaddrExit(int slot, QLineEdit* edit)
{
    if (!m_app || slot < 0 || slot >= m_shown.size())
        return;
    const bool port = edit == edtport[slot];
    // Cut before recording, so the field and the pending value agree. An empty text counts as 0
    // here and stays empty.
    if (port && edit->text().trimmed().toLongLong() > MaxServerPort)
        edit->setText(QString::number(MaxServerPort));
    m_pending.Record(m_app->shortCode, m_shown[slot].Name, port ? PortKey : ServerIpKey,
                     edit->text().trimmed());
}

void Tfrm_NetConfigInner::cmbaddrChange(int slot)
{
    QComboBox* box = cmbaddr[slot];
    const QString entry = box->currentData().toString();
    const qsizetype cut = entry.indexOf(u'_');
    bool numeric = false;
    // For "8001_a_b" the port is 8001 and the action "a_b". Data without "_" or with no number
    // before it gives port 5001.
    const int port = entry.left(cut < 0 ? 0 : cut).toInt(&numeric);
    edtaddr[slot]->setText(box->currentText());
    edtport[slot]->setText(QString::number(numeric ? port : 5001));
    edtaddr[slot]->setToolTip(cut < 0 ? QString() : entry.mid(cut + 1));
    // setText does not emit editingFinished, so both values are recorded by hand.
    edtaddrExit(slot, edtaddr[slot]);
    edtaddrExit(slot, edtport[slot]);
}

void Tfrm_NetConfigInner::btnTestConClick(int slot)
{
    TServerInfo server;
    server.Host = edtaddr[slot]->text();
    server.Port = edtport[slot]->text();
    // The tooltip carries the server's action and is read back here as the path, so changing what
    // it shows changes what is tested.
    server.Path = edtaddr[slot]->toolTip();
    // Use type 1 applies the proxy to system management only.
    if (settings->cbx_proxyusetype->currentIndex() != 1)
        server.Proxy = settings->ProxyFromControls();
    // Stays off until the test returns, whatever its result. The test uses the text now in the
    // fields, saved or not.
    btnTestCon[slot]->setEnabled(false);
    QString status;
    const bool ok = TestServerConnect(server, status, ServerTestWaitMs);
    btnTestCon[slot]->setEnabled(true);
    KVMessageBox::information(ConnectionTestMessage(QStringLiteral("接收服务器"), ok, status));
}

QString Tfrm_NetConfigInner::Fingerprint() const
{
    QString text;
    for (QWidget* w : findChildren<QWidget*>()) {
        // isVisibleTo asks whether the control would be visible if the form were, which works in
        // the constructor before the form is shown. Controls on the stack's other pages are left
        // out.
        if (!w->isVisibleTo(const_cast<Tfrm_NetConfigInner*>(this)))
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            text += edit->text();
        else if (auto* box = qobject_cast<QComboBox*>(w))
            text += box->currentText();
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            text += check->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    }
    return text;
}

bool Tfrm_NetConfigInner::tbtnSaveClick()
{
    // Whatever edit the user is in reports before the values are read.
    for (int k = 0; k < m_shown.size(); ++k) {
        edtaddrExit(k, edtaddr[k]);
        edtaddrExit(k, edtport[k]);
    }
    // Both checks run before the loop starts; if both fail, the upgrade server is reported first.
    // Nothing has been written yet at this point.
    for (const auto& failure : {settings->CheckUpgradeServer(), settings->CheckProxy()}) {
        if (failure) {
            KVMessageBox::information(failure->message);
            nbParams->setCurrentWidget(failure->page);
            return false;
        }
    }
    for (int k = 0; k < m_shown.size(); ++k) {
        const qint64 port = edtport[k]->text().trimmed().toLongLong();
        // The port fields are visible while the business page is the one shown, so the check is
        // passed over on the other pages.
        if (edtport[k]->isVisible() && (port < 0 || port > MaxServerPort)) {
            KVMessageBox::information(QStringLiteral("服务器端口号不能大于65535！"));
            nbParams->setCurrentIndex(BusinessPage);
            edtport[k]->setFocus();
            return false;
        }
    }
    // The three saves run one after another and the first failure ends the method with its page in
    // front. What was saved before it stays saved.
    if (!SaveAuthCommunicationServer(settings->UpdateServer->currentText(),
                                     settings->UpdatePort->text())) {
        KVRuntime::WriteLog(QStringLiteral("网络参数设置: 升级服务器未能保存"));
        KVMessageBox::information(QStringLiteral("升级服务器设置未能保存，请联系系统管理员。"));
        nbParams->setCurrentIndex(UpgradePage);
        return false;
    }
    if (!ProxyConfig::SaveProxyByUseType(settings->ProxyFromControls(),
                                         settings->cbx_proxyusetype->currentIndex())) {
        KVRuntime::WriteLog(QStringLiteral("网络参数设置: 代理信息未能保存"));
        KVMessageBox::information(QStringLiteral("代理设置未能保存，请联系系统管理员。"));
        nbParams->setCurrentIndex(ProxyPage);
        return false;
    }
    if (!m_pending.Apply()) {
        KVMessageBox::information(QStringLiteral("业务服务器设置未能全部保存，请联系系统管理员。"));
        nbParams->setCurrentIndex(BusinessPage);
        return false;
    }
    // The saved state becomes the new baseline, so closing afterwards does not ask again.
    m_fingerprint = Fingerprint();
    // With a cooperative client made, the restart takes the place of the success message and the
    // resizing.
    if (settings->CooperativeClientMade()) {
        settings->RestartForCooperativeClient();
        return true;
    }
    KVMessageBox::information(QStringLiteral("网络参数保存成功！"));
    // A saved page goes back to its normal size, as its restore button does.
    spToolPageForm->click();
    return true;
}

void Tfrm_NetConfigInner::closeEvent(QCloseEvent* event)
{
    // The order of the tests matters: the question is asked after a change alone, and saving
    // starts after a yes alone. The form stays open if that save fails; a no closes it without
    // saving.
    if (Fingerprint() != m_fingerprint &&
        KVRuntime::ConfirmMsgBoxA(QStringLiteral("是否保存您当前的修改？")) && !tbtnSaveClick()) {
        event->ignore();
        return;
    }
    Tfrm_CustomEx::closeEvent(event);
}

bool RunNetConfigFunction(void*, QString& params)
{
    // Text that is not a number turns into 0, which leaves the page's own size in force in
    // ShowNetConfigPage.
    ShowNetConfigPage(QSize(ReadParamValue(params, QStringLiteral("Width")).toInt(),
                            ReadParamValue(params, QStringLiteral("Height")).toInt()),
                      ReadParamValue(params, QStringLiteral("canResize")) == u"1");
    return true;
}

void ShowNetConfigPage(const QSize& asked, bool canResize)
{
    auto* page = new Tfrm_NetConfigInner(nullptr);
    // The page keeps the room its controls need, however small the caller asks it to be.
    const QSize size = page->size().expandedTo(asked);
    if (canResize)
        page->resize(size);
    else
        page->setFixedSize(size);
    // Shown over the window it was opened from (the login window).
    page->ShowModal();
    // The page has no parent to delete it, so it is freed here once ShowModal has returned.
    Tfrm_Custom::Free(page);
}
