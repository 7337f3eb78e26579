/*
 * Lets the operators of a company keep their accounts for external systems, and exchanges that
 * mapping with the server. The window holds two lists that must stay in step with its trees: the
 * systems on the left and the accounts of the chosen system on the right, each addressed by its
 * row number. Choosing a system reloads the accounts from the store, and every add or edit that
 * reaches the store is followed by a reload, so the table shows what is stored. Upload exports the
 * store to a temporary file and sends it; download fetches a package, imports it into the store
 * and reloads.
 */
#include "external/f_UserMgr.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "external/f_3rdAccountStore.h"
#include "external/f_3rdPartDialogs.h"
#include "external/f_3rdPartUnit.h"
#include "foundation/f_BaseTaskDll.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MainFrameMsg.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString componentConfig()
{
    return AppFolder() + QStringLiteral("AppComs/Task/ComponentCfg.xml");
}

QString operatorCode()
{
    return KVRuntime::GetUserInfoVO()->getStringParameter(QStringLiteral("CZY_DM"));
}

QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{color:rgb(10,67,180);border:none}"
                                         "QPushButton:hover{color:rgb(255,102,0)}"
                                         "QPushButton:disabled{color:gray}"));
    return button;
}

} // namespace

// ---- TMappingSync ----

bool TMappingSync::connected(QString& failure)
{
    // Only the yes or no of the call is used here; what it leaves in params is dropped.
    QString params;
    if (m_task.IsConnected(componentConfig(), QString(), params))
        return true;
    failure = QStringLiteral("与服务器连接不通，请检查网络环境");
    return false;
}

QString TMappingSync::header() const
{
    const TSubAppInfo* frame = SubApps::GetMainFrameInfo();
    // Without main frame information the header is built with an empty code and version rather
    // than refused.
    return TBaseTaskDll::AddPackageHeader(frame ? frame->code : QString(),
                                          frame ? frame->version : QString(), QString(), QString());
}

QString TMappingSync::Upload(const QString& exportFile)
{
    QString failure;
    if (!connected(failure))
        return failure;
    QString params = header();
    QString answer;
    // The params go in as the package header and come back carrying the result message, so the
    // same string is read again when the result is not 0.
    const int result = m_task.Transmit(
        componentConfig(), QStringLiteral("CQ04"), m_taxpayer,
        TBaseTaskDll::BuildFilePackageXml(exportFile, QString(), QString()), answer, params);
    return result == 0 ? QString() : ReadParamValue(params, QStringLiteral("ResultMsgStr"));
}

QString TMappingSync::Download()
{
    QString failure;
    if (!connected(failure))
        return failure;
    // The request travels as a file inside the package, so it has to exist on disk before
    // BuildFilePackageXml is called and is removed as soon as the transfer has returned, whatever
    // its result.
    const QString request = AppFolder() + QStringLiteral("Temp/downyhxx.xml");
    const QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>"),
                            QStringLiteral("<REQUEST>"),
                            QStringLiteral("<NSRSBH>") + EncodeXmlText(m_taxpayer) +
                                QStringLiteral("</NSRSBH>"),
                            QStringLiteral("<SSSQ>000000</SSSQ>"),
                            QStringLiteral("<SCRQ_Q></SCRQ_Q>"),
                            QStringLiteral("<SCRQ_Z></SCRQ_Z>"),
                            QStringLiteral("<QQWJ></QQWJ>"),
                            QStringLiteral("<YHQBZ></YHQBZ>"),
                            QStringLiteral("</REQUEST>")};
    if (!SaveStrToFileSafe(request, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                           &failure))
        return failure;
    QString params = header();
    QString answer;
    const int result = m_task.Transmit(
        componentConfig(), QStringLiteral("CQ05"), m_taxpayer,
        TBaseTaskDll::BuildFilePackageXml(request, QString(), QString()), answer, params);
    QFile::remove(request);
    if (result != 0)
        return ReadParamValue(params, QStringLiteral("ResultMsgStr"));
    // An answer that cannot be unpacked and one that holds no file are reported alike, as missing
    // data.
    QStringList files;
    if (!TBaseTaskDll::ParsePackageFiles(answer, files) || files.isEmpty())
        return QStringLiteral("数据不存在。");
    QString message;
    // Only the first file of the package is imported; the message from the import becomes the
    // failure text.
    return AccountStore::ImportMapping(files.first(), m_taxpayer, message) ? QString() : message;
}

// ---- Tfrm_UserMgr ----

Tfrm_UserMgr::Tfrm_UserMgr(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_UserMgr"));
    setWindowTitle(QStringLiteral("第三方用户管理"));
    resize(760, 460);
    m_taxpayer = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYSBH"));
    auto* upload = new QToolButton(ModuleToolbar);
    upload->setText(QStringLiteral("上传"));
    ModuleToolbar->addWidget(upload);
    auto* download = new QToolButton(ModuleToolbar);
    download->setText(QStringLiteral("下载"));
    ModuleToolbar->addWidget(download);

    auto* body = new QSplitter(this);
    tvSystems = new QTreeWidget(body);
    tvSystems->setHeaderLabel(QStringLiteral("当前子系统 "));
    tvSystems->setAccessibleName(QStringLiteral("当前子系统"));
    tvSystems->setRootIsDecorated(false);
    auto* right = new QWidget(body);
    auto* rightLayout = new QVBoxLayout(right);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("系统名称："), right));
    edtSysName = new QLineEdit(right);
    edtSysName->setReadOnly(true);
    nameRow->addWidget(edtSysName, 1);
    rightLayout->addLayout(nameRow);
    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(new QLabel(QStringLiteral("用户操作："), right));
    lblAdd = linkButton(QStringLiteral("增加"), right);
    lblDelete = linkButton(QStringLiteral("删除"), right);
    lblEdit = linkButton(QStringLiteral("修改"), right);
    linkRow->addWidget(lblAdd);
    linkRow->addWidget(lblDelete);
    linkRow->addWidget(lblEdit);
    linkRow->addStretch(1);
    rightLayout->addLayout(linkRow);
    vstUserList = new QTreeWidget(right);
    vstUserList->setAccessibleName(QStringLiteral("子系统用户"));
    vstUserList->setHeaderLabels({QStringLiteral("门户用户名"), QStringLiteral("子系统用户代码"),
                                  QStringLiteral("子系统用户密码")});
    vstUserList->setRootIsDecorated(false);
    vstUserList->setAlternatingRowColors(true);
    vstUserList->header()->setStyleSheet(
        QStringLiteral("QHeaderView::section{background:rgb(228,242,255)}"));
    rightLayout->addWidget(vstUserList, 1);
    body->setStretchFactor(1, 1);
    body->setSizes({200, 540});

    // Takes the last item off the layout set up by the base class and puts the splitter in its
    // place. This relies on that layout being a QVBoxLayout with at least one item.
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(body, 1);

    // A tree without a current item gives index -1, which SelectSystem ignores. The connections
    // are made before the tree is filled, so that choosing the first system further down already
    // loads its accounts.
    connect(tvSystems, &QTreeWidget::currentItemChanged, this,
            [this] { SelectSystem(tvSystems->indexOfTopLevelItem(tvSystems->currentItem())); });
    connect(vstUserList, &QTreeWidget::currentItemChanged, this, &Tfrm_UserMgr::currentRowChanged);
    connect(lblAdd, &QPushButton::clicked, this, &Tfrm_UserMgr::addClick);
    connect(lblDelete, &QPushButton::clicked, this, &Tfrm_UserMgr::deleteClick);
    connect(lblEdit, &QPushButton::clicked, this, &Tfrm_UserMgr::editClick);
    connect(upload, &QToolButton::clicked, this, &Tfrm_UserMgr::UploadMapping);
    connect(download, &QToolButton::clicked, this, &Tfrm_UserMgr::DownloadMapping);

    // The table is ensured before a system is chosen, because choosing one reads from the store at
    // once. A failure does not keep the window from opening.
    QString error;
    (void)AccountStore::EnsureTable(error);
    // The tree gets one item per entry in the same order; SelectSystem uses the item's row as the
    // index into this list.
    m_systems = ManagedSystems();
    for (const TSysInfo& s : m_systems)
        new QTreeWidgetItem(tvSystems, {s.name});
    lblAdd->setEnabled(!m_systems.isEmpty());
    if (!m_systems.isEmpty())
        tvSystems->setCurrentItem(tvSystems->topLevelItem(0));
    // With no system to choose nothing has been loaded, so this call is what disables the delete
    // and edit links.
    currentRowChanged();
}

// Walks the codes of all sub-applications and keeps those whose setting is exactly "1". A system
// without the setting counts as "0", and one without application information is left out, since
// its name could not be shown.
QList<TSysInfo> Tfrm_UserMgr::ManagedSystems()
{
    QList<TSysInfo> systems;
    for (const QString& code : SubApps::GetALLSubAppCodeList())
        if (SubApps::GetSubAppSysConfigParam(code, QStringLiteral("thirdinfo"),
                                             QStringLiteral("needusermgr"),
                                             QStringLiteral("0")) == QLatin1String("1"))
            if (const TSubAppInfo* info = SubApps::GetpSubAppInfo(code))
                systems << TSysInfo{code, info->name};
    return systems;
}

void Tfrm_UserMgr::SelectSystem(int index)
{
    // An index out of range leaves the earlier choice and its rows as they are.
    if (index < 0 || index >= m_systems.size())
        return;
    m_current = index;
    edtSysName->setText(m_systems[index].name);
    LoadRows();
}

void Tfrm_UserMgr::LoadRows()
{
    vstUserList->clear();
    m_rows.clear();
    if (m_current < 0)
        return;
    QString error;
    // A failed load may have filled part of the list, so it is emptied and the table shows no
    // rows.
    if (!AccountStore::LoadAccounts(m_systems[m_current].code, m_taxpayer, QString(), m_rows,
                                    error))
        m_rows.clear();
    // Items are added in the order of m_rows, since the click handlers turn the tree row back into
    // an index of that list. The password column gets a fixed text, which shows neither the
    // password nor its length.
    for (const TThirdAccount& row : m_rows)
        new QTreeWidgetItem(vstUserList, {row.CZY_DM, row.A3RD_DM, QStringLiteral("******")});
    // The reload has dropped the selection, so the links are set again for the new state.
    currentRowChanged();
}

// An operator whose CZY_LB is "0" may change every row; any other operator only the rows that
// carry the operator's own CZY_DM.
bool Tfrm_UserMgr::CanChange(const TThirdAccount& row) const
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    return user->getStringParameter(QStringLiteral("CZY_LB")) == QLatin1String("0") ||
           row.CZY_DM == user->getStringParameter(QStringLiteral("CZY_DM"));
}

void Tfrm_UserMgr::currentRowChanged()
{
    // The row is -1 when nothing is selected, and the size is checked because the tree can signal
    // a change while the list is being refilled.
    const int row = vstUserList->indexOfTopLevelItem(vstUserList->currentItem());
    const bool allowed = row >= 0 && row < m_rows.size() && CanChange(m_rows[row]);
    lblDelete->setEnabled(allowed);
    lblEdit->setEnabled(allowed);
}

void Tfrm_UserMgr::addClick()
{
    if (m_current < 0)
        return;
    // The new account starts out for the logged-in operator and the chosen system; the dialog gets
    // it by reference and fills in the rest.
    TThirdAccount account;
    account.CZY_DM = operatorCode();
    account.XT_DM = m_systems[m_current].code;
    T3rdPartConfig config;
    // The result is ignored on purpose: the dialog is opened with the configuration in whatever
    // state the load left it.
    QString message;
    (void)config.LoadByAppCode(account.XT_DM, message);
    if (!AskThirdPartyUser(0, account, true, &config))
        return;
    QList<TThirdAccount> existing;
    QString error;
    // Looks for an account this operator already has in the system. The check comes before the
    // save because UpsertAccount is also how editClick changes a row, so it is this test that
    // makes adding refuse a second account.
    if (!AccountStore::LoadAccounts(account.XT_DM, m_taxpayer, account.CZY_DM, existing, error)) {
        KVMessageBox::information(QStringLiteral("新增失败，操作数据发生错误。"));
        return;
    }
    if (!existing.isEmpty()) {
        KVMessageBox::information(QStringLiteral("新增失败：该用户代码[") + account.CZY_DM +
                                  QStringLiteral("]已存在。"));
        return;
    }
    account.isDefault = true;
    if (!AccountStore::UpsertAccount(account, m_taxpayer, error))
        KVMessageBox::information(QStringLiteral("新增失败，操作数据发生错误。"));
    LoadRows();
}

void Tfrm_UserMgr::deleteClick()
{
    const int row = vstUserList->indexOfTopLevelItem(vstUserList->currentItem());
    // The right to change the row is tested again here, so the rule does not depend on the link
    // being disabled.
    if (row < 0 || row >= m_rows.size() || !CanChange(m_rows[row]))
        return;
    if (!KVMessageBox::confirm(QStringLiteral("确定要删除该用户[") + m_rows[row].A3RD_DM +
                               QStringLiteral("]吗？")))
        return;
    QString error;
    if (AccountStore::DeleteAccount(m_rows[row], m_taxpayer, error))
        LoadRows();
}

void Tfrm_UserMgr::editClick()
{
    const int row = vstUserList->indexOfTopLevelItem(vstUserList->currentItem());
    if (row < 0 || row >= m_rows.size() || !CanChange(m_rows[row]))
        return;
    // The dialog works on a copy, so cancelling leaves the loaded row untouched.
    TThirdAccount account = m_rows[row];
    if (!AskThirdPartyUser(1, account, false, nullptr))
        return;
    // Operator and account code stay; name, password and login mode change.
    account.CZY_DM = m_rows[row].CZY_DM;
    // Both codes are put back from the loaded row, whatever the dialog left in the copy, so that
    // the save meets the account that was opened.
    account.A3RD_DM = m_rows[row].A3RD_DM;
    QString error;
    if (!AccountStore::UpsertAccount(account, m_taxpayer, error))
        KVMessageBox::information(QStringLiteral("修改子系统用户信息失败。"));
    LoadRows();
}

// Returns the path of the written file, or an empty string when the export fails; the caller has
// to remove the file.
QString Tfrm_UserMgr::ExportMapping()
{
    const QString file = AppFolder() + QStringLiteral("Temp/export.xml");
    QString error;
    return AccountStore::ExportMapping(m_taxpayer, file, error) ? file : QString();
}

void Tfrm_UserMgr::UploadMapping()
{
    // The export runs before the question, so that an operator with nothing to send is not asked
    // at all. From here on each way out removes the file.
    const QString file = ExportMapping();
    if (file.isEmpty()) {
        KVMessageBox::information(QStringLiteral("没有需要上传的数据。"));
        return;
    }
    if (!KVMessageBox::confirm(QStringLiteral("确定需要上传吗？"))) {
        QFile::remove(file);
        return;
    }
    ShowSplashStatus(QStringLiteral("正在上传，请稍候……"));
    const QString failure = TMappingSync(GetBaseTaskDll(), m_taxpayer).Upload(file);
    QFile::remove(file);
    CloseSplashStatus();
    KVMessageBox::information(failure.isEmpty() ? QStringLiteral("上传成功")
                                                : QStringLiteral("上传失败：") + failure);
}

void Tfrm_UserMgr::DownloadMapping()
{
    ShowSplashStatus(QStringLiteral("正在下载，请稍候……"));
    const QString failure = TMappingSync(GetBaseTaskDll(), m_taxpayer).Download();
    CloseSplashStatus();
    KVMessageBox::information(failure.isEmpty() ? QStringLiteral("下载成功")
                                                : QStringLiteral("下载失败：") + failure);
    // The table is loaded again after a failure as well, so it matches the store in either case.
    LoadRows();
}
