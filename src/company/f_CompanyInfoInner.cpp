/*
 * Shows one company on a page with up to three tabs and saves the edits to the tables, the shared
 * value object and the main window. OpenCompany fetches the base record and has to run before the
 * page is first shown, since the first showEvent triggers LoadCompanyInfo. That method finds out
 * which tables hold a row, chooses the tabs to show, fills them and takes a text snapshot. A save
 * compares a new snapshot with the stored one, collects the edits into m_base, m_jc and m_state,
 * and writes them table by table. The edit rules decide which controls are enabled.
 */
#include "f_CompanyInfoInner.h"

#include "f_CommonUnit.h"
#include "f_CompanyDb.h"
#include "f_CompanyInfoShared.h"
#include "f_CompanyOperations.h"
#include "f_TaxpayerIdEdit.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "runtime/KVConfig.h"
#include "runtime/KVDatabase.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_MainFrameMsg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

QLineEdit* newEdit(QWidget* parent, int maxLength, bool enabled = true)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setEnabled(enabled);
    return edit;
}

// The position of an entry is the stored value: choosing the first saves 0 in SFSS, the second 1.
// Reordering or inserting entries would change the meaning of rows already stored.
QComboBox* newListedCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->addItems({QStringLiteral("是"), QStringLiteral("否")});
    return combo;
}

// Digits, backspace, Enter and Escape only.
class DigitKeysFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            // Backspace, Enter and Escape carry control characters, which are not printable, and
            // arrow keys carry no text, so all of these pass. A letter or a sign is swallowed by
            // returning true.
            if (!text.isEmpty() && text[0].isPrint() && !text[0].isDigit())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Ten digits, a point and two decimals make the 13 characters allowed. Both parts may be empty, so
// that the field can be cleared and states such as "12." are accepted while typing.
void setMoneyInput(QLineEdit* edit)
{
    edit->setMaxLength(13);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,10}(\\.\\d{0,2})?$")), edit));
}

// Visible edits and combos (and labels captioned "lb...") of a container, in creation order.
void collectTexts(const QWidget* container, QString& out)
{
    for (const QObject* child : container->children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        // isHidden tells whether this widget itself was hidden, not whether it can be seen now.
        // The edits of a page behind another tab are therefore still read, while a field hidden on
        // purpose is left out.
        if (!widget || widget->isHidden())
            continue;
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            out += edit->text();
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            out += combo->currentText();
        else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().left(2).toLower() == u"lb")
                out += label->text();
        } else
            collectTexts(widget, out);
    }
}

} // namespace

// Builds all tabs and controls once, without any company data; which of them appear is decided
// later in LoadCompanyInfo.
Tfrm_CompanyInfoInner::Tfrm_CompanyInfoInner(QWidget* parent)
    : Tfrm_CustomEx(parent), m_base(NewCompanyRecord()), m_state(NewCompanyGSRecord())
{
    setWindowTitle(QStringLiteral("单位信息"));
    setObjectName(QStringLiteral("frm_CompanyInfoInner"));
    resize(640, 420);
    // Both captions can be set in the configuration, with the last argument as the default. They
    // are kept here and put into the labels on the first show.
    m_codeCaption = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                 QStringLiteral("DisplayCompanyCodeName"),
                                                 QStringLiteral("纳税人识别号"));
    m_nameCaption = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                 QStringLiteral("DisplayCompanyName"),
                                                 QStringLiteral("单位名称"));

    tbtnSave = new QToolButton(this);
    tbtnSave->setText(QStringLiteral("保存"));
    tbtnImport = new QToolButton(this);
    tbtnImport->setText(QStringLiteral("导入"));
    ModuleToolbar->addWidget(tbtnSave);
    // The import button is created but hidden through its toolbar action.
    ModuleToolbar->addWidget(tbtnImport)->setVisible(false);
    connect(tbtnSave, &QToolButton::clicked, this, &Tfrm_CompanyInfoInner::tbtnSaveClick);

    pgCompanyInfo = new QTabWidget(this);
    // The tab bar takes the keys; the pages are named by their tabs.
    pgCompanyInfo->setAccessibleName(windowTitle());
    pgCompanyInfo->setFocusPolicy(Qt::NoFocus);
    PlaceCompanyPageBody(this, pgCompanyInfo);
    DialogKeys::EnterPresses(pgCompanyInfo, tbtnSave);
    buildBaseTab();
    buildStateTab();
    buildLocalTab();
    pgCompanyInfo->setCurrentWidget(tbBaseInfo);
}

// Builds the general page and pairs its edits with the rule keys that FillBaseInfo uses to enable
// them. The taxpayer id edit is disabled and has no key, so the rules cannot open it for editing.
void Tfrm_CompanyInfoInner::buildBaseTab()
{
    tbBaseInfo = new QWidget;
    // The page is created without a parent because addTab takes it over.
    pgCompanyInfo->addTab(tbBaseInfo, QStringLiteral("基本信息"));
    auto* form = new QFormLayout(tbBaseInfo);
    labDisplayCompanyCodeName = new QLabel(tbBaseInfo);
    edtQysbh = new QLineEdit(tbBaseInfo);
    edtQysbh->setEnabled(false);
    MakeTaxpayerIdEdit(edtQysbh, TaxpayerId::Form::Company);
    form->addRow(labDisplayCompanyCodeName, edtQysbh);
    labDisplayCompanyCodeName->setBuddy(edtQysbh);
    Label1 = new QLabel(tbBaseInfo);
    edtQymc = newEdit(tbBaseInfo, 200);
    form->addRow(Label1, edtQymc);
    Label1->setBuddy(edtQymc);
    edtZcdz = newEdit(tbBaseInfo, 400);
    form->addRow(QStringLiteral("注册地址："), edtZcdz);
    edtYydz = newEdit(tbBaseInfo, 400);
    form->addRow(QStringLiteral("营业地址："), edtYydz);
    edtFddbr = newEdit(tbBaseInfo, 50);
    form->addRow(QStringLiteral("法定代表人：\n（或为单位负责人）"), edtFddbr);
    lblLegalNameReg = new QLabel(QStringLiteral("法定代表人(注册)："), tbBaseInfo);
    edtLegalNameReg = newEdit(tbBaseInfo, 50);
    form->addRow(lblLegalNameReg, edtLegalNameReg);
    lblLegalNameReg->setBuddy(edtLegalNameReg);
    // Caption and edit stay hidden until LoadRegLegalName decides to show them; the checks and the
    // save ask for that state before using the field.
    lblLegalNameReg->hide();
    edtLegalNameReg->hide();
    edtCwfzr = newEdit(tbBaseInfo, 50);
    form->addRow(QStringLiteral("财务负责人："), edtCwfzr);
    edtDhhm = newEdit(tbBaseInfo, 30);
    form->addRow(QStringLiteral("联系电话："), edtDhhm);
    edtCzhm = newEdit(tbBaseInfo, 30);
    form->addRow(QStringLiteral("传真号码："), edtCzhm);
    edtMail = newEdit(tbBaseInfo, 55);
    form->addRow(QStringLiteral("电子邮箱："), edtMail);
    edtYzbm = newEdit(tbBaseInfo, 6);
    edtYzbm->installEventFilter(new DigitKeysFilter(edtYzbm));
    form->addRow(QStringLiteral("邮政编码："), edtYzbm);
    // The industry name has no row on the form. The hidden edit carries it from FillBaseInfo to
    // CollectBaseInfo, so a save writes it back unchanged.
    edtHymc = newEdit(tbBaseInfo, 60);
    edtHymc->setReadOnly(true);
    edtHymc->hide();
    m_baseKeys = {{edtQymc, "QYMC"},   {edtHymc, "HYMC"},     {edtZcdz, "ZCDZ"},
                  {edtYydz, "YYDZ"},   {edtFddbr, "FDDBRMC"}, {edtCwfzr, "CWFZR"},
                  {edtDhhm, "QYDHHM"}, {edtCzhm, "QYCZHM"},   {edtMail, "EMAIL"},
                  {edtYzbm, "YZBM"}};
    buildLocalOnlyPanel();
}

// Builds a panel that covers the general page for a company with local-tax data but no state-tax
// row. It belongs to the page but not to its form layout, so its position is set by hand in
// LoadCompanyInfo. Its mail, listed flag and share capital can be edited; the other edits are
// disabled.
void Tfrm_CompanyInfoInner::buildLocalOnlyPanel()
{
    pnlMainOnlyDS = new QWidget(tbBaseInfo);
    // The panel paints its own background, otherwise the edits beneath it would show through.
    pnlMainOnlyDS->setAutoFillBackground(true);
    auto* form = new QFormLayout(pnlMainOnlyDS);
    edtDsSwdjzHm2 = newEdit(pnlMainOnlyDS, 20, false);
    form->addRow(QStringLiteral("纳税人识别号："), edtDsSwdjzHm2);
    edtKjywrbm2 = newEdit(pnlMainOnlyDS, 20, false);
    // Filled along with the other fields but given no row on the form.
    edtKjywrbm2->hide();
    edtQymc2 = newEdit(pnlMainOnlyDS, 200, false);
    form->addRow(QStringLiteral("单位名称："), edtQymc2);
    edtDsZgswjg2 = newEdit(pnlMainOnlyDS, 80, false);
    form->addRow(QStringLiteral("主管税务机关："), edtDsZgswjg2);
    edtCwfzr2 = newEdit(pnlMainOnlyDS, 50, false);
    form->addRow(QStringLiteral("财务负责人："), edtCwfzr2);
    edtFddbr2 = newEdit(pnlMainOnlyDS, 50, false);
    form->addRow(QStringLiteral("法定代表人：\n(或单位负责人)"), edtFddbr2);
    edtDsSSHY2 = newEdit(pnlMainOnlyDS, 50, false);
    form->addRow(QStringLiteral("行业："), edtDsSSHY2);
    edtJjlx2 = newEdit(pnlMainOnlyDS, 50, false);
    form->addRow(QStringLiteral("企业类型："), edtJjlx2);
    edtZcdz2 = newEdit(pnlMainOnlyDS, 400, false);
    form->addRow(QStringLiteral("地址："), edtZcdz2);
    edtYzbm2 = newEdit(pnlMainOnlyDS, 6, false);
    form->addRow(QStringLiteral("邮政编码："), edtYzbm2);
    edtDhhm2 = newEdit(pnlMainOnlyDS, 30, false);
    form->addRow(QStringLiteral("联系电话："), edtDhhm2);
    edtMail2 = newEdit(pnlMainOnlyDS, 55);
    form->addRow(QStringLiteral("电子邮箱："), edtMail2);
    cbxSFSS2 = newListedCombo(pnlMainOnlyDS);
    form->addRow(QStringLiteral("上市公司："), cbxSFSS2);
    edtGsgbze2 = newEdit(pnlMainOnlyDS, 13);
    setMoneyInput(edtGsgbze2);
    form->addRow(QStringLiteral("公司股本总额（元）："), edtGsgbze2);
    pnlMainOnlyDS->hide();
}

// Builds the state-tax page, and with it the list of controls and rule keys that FillStateInfo
// walks through.
void Tfrm_CompanyInfoInner::buildStateTab()
{
    tbGsInfo = new QWidget;
    pgCompanyInfo->addTab(tbGsInfo, QStringLiteral("国税信息"));
    auto* form = new QFormLayout(tbGsInfo);
    // Adds one row and, when a key is given, registers the field under it. The field is a plain
    // QWidget so that the industry box can be registered like the edits.
    auto add = [&](QWidget* caption, QWidget* field, const char* key) {
        form->addRow(caption, field);
        if (auto* label = qobject_cast<QLabel*>(caption))
            label->setBuddy(field); // names the field for screen readers
        if (key)
            m_stateKeys.append({field, key});
    };
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), tbGsInfo); };
    // Created without text, as its caption is the configured one that is set on the first show.
    Label17 = new QLabel(tbGsInfo);
    add(Label17, edtGsNsrsbh = newEdit(tbGsInfo, 30), "NSRSBH");
    add(label("纳税人编码："), edtGsNsrbm = newEdit(tbGsInfo, 30), "NSRBM");
    add(label("注册类型："), edtGsDjzclx = newEdit(tbGsInfo, 8), "DJZCLX_DM");
    add(label("纳税人类型："), edtGsNsrlx = newEdit(tbGsInfo, 20), "NSRLX");
    add(label("所属行业："), cbxGsSSHY = new QComboBox(tbGsInfo), "SSHY");
    add(label("企业类型："), edtGsQylx = newEdit(tbGsInfo, 50), "QYLXMC");
    add(label("纳税人状态："), edtGsNsrzt = newEdit(tbGsInfo, 20), "NSRZT");
    add(label("主管税务机关："), edtGsZgswjg = newEdit(tbGsInfo, 20), "SSSWJG_DM");
    add(label("信用等级："), edtGsXydj = newEdit(tbGsInfo, 20), "XYDJ");
    QLabel* zdhLabel = label("是否重点户：");
    // No key here or for the monitoring flag below: both edits show a yes or no derived from the
    // stored code. They are not collected on saving, and writeStateRow binds the codes as they
    // were loaded.
    add(zdhLabel, edtGsYfzdh = newEdit(tbGsInfo, 2), nullptr);
    zdhLabel->hide();
    edtGsYfzdh->hide();
    add(label("监控标志："), edtGsJkbz = newEdit(tbGsInfo, 2), nullptr);
    add(label("代理机构："), edtGsSsdljg = newEdit(tbGsInfo, 20), "SSDLJG");
    add(label("开户银行："), edtGsKhyh = newEdit(tbGsInfo, 40), "KKYH");
    add(label("银行帐号："), edtGsYhzh = newEdit(tbGsInfo, 100), "YHZH");
    add(label("基本帐户："), edtGsJbzh = newEdit(tbGsInfo, 50), "JBZH");
    add(label("福利证书号："), edtGsFlzsh = newEdit(tbGsInfo, 50), "FLZSH");

    // Title and list share one widget, so the configuration can hide the whole card section with a
    // single call.
    pnl_IC = new QWidget(tbGsInfo);
    auto* icLayout = new QVBoxLayout(pnl_IC);
    icLayout->setContentsMargins(0, 0, 0, 0);
    icLayout->addWidget(new QLabel(QStringLiteral("您当前拥有的IC卡信息"), pnl_IC));
    vstGsICCardList = new QTreeWidget(pnl_IC);
    vstGsICCardList->setRootIsDecorated(false);
    vstGsICCardList->setAlternatingRowColors(true);
    vstGsICCardList->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("IC卡编号"),
                                      QStringLiteral("IC卡类型"), QStringLiteral("开票机号")});
    vstGsICCardList->setStyleSheet(
        QStringLiteral("QHeaderView::section{background:#FFEEE4;}"
                       "QTreeView{alternate-background-color:#F5F5F5;}"));
    vstGsICCardList->setMaximumHeight(90);
    icLayout->addWidget(vstGsICCardList);
    form->addRow(pnl_IC);
}

// Builds the local-tax page. The first edit and the registration number edit show the same column,
// but the second is the one CollectLocalInfo reads back.
void Tfrm_CompanyInfoInner::buildLocalTab()
{
    tbDsInfo = new QWidget;
    pgCompanyInfo->addTab(tbDsInfo, QStringLiteral("地税信息"));
    auto* form = new QFormLayout(tbDsInfo);
    edtDsNsrsbh = newEdit(tbDsInfo, 20, false);
    edtDsNsrsbh->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^a-z]*")), edtDsNsrsbh));
    form->addRow(QStringLiteral("纳税人识别号："), edtDsNsrsbh);
    edtKjywrbm = newEdit(tbDsInfo, 20, false);
    form->addRow(QStringLiteral("扣缴义务人编码："), edtKjywrbm);
    edtDsSwdjzHm = newEdit(tbDsInfo, 20);
    form->addRow(QStringLiteral("税务登记证号："), edtDsSwdjzHm);
    edtDsSSHY = newEdit(tbDsInfo, 50, false);
    form->addRow(QStringLiteral("所属行业："), edtDsSSHY);
    edtDsZgswjg = newEdit(tbDsInfo, 80, false);
    form->addRow(QStringLiteral("主管税务机关："), edtDsZgswjg);
    edtGsgbze = newEdit(tbDsInfo, 13);
    setMoneyInput(edtGsgbze);
    form->addRow(QStringLiteral("公司股本总额："), edtGsgbze);
    edtJjlx = newEdit(tbDsInfo, 50, false);
    form->addRow(QStringLiteral("经济类型："), edtJjlx);
    cbxSFSS = newListedCombo(tbDsInfo);
    form->addRow(QStringLiteral("上市公司："), cbxSFSS);
}

// Takes QYID from the parameter string, or the current company when it is absent. If there is no
// id or the base record cannot be read, m_qyid and m_viewOnly keep their former values. The
// controls are not touched here.
void Tfrm_CompanyInfoInner::OpenCompany(const QString& params)
{
    QString qyid = GetFuncParamsValue(params, QStringLiteral("QYID"));
    if (qyid.isEmpty())
        qyid = CompanyDb::CurrentQyid();
    if (qyid.isEmpty() || !m_companyMgr.GetCompanyBaseInfo(qyid, m_base, &m_jc))
        return;
    m_qyid = qyid;
    // Case and surrounding blanks do not matter: " True " and "1" both select view-only, any other
    // text does not.
    const QString view = GetFuncParamsValue(params, QStringLiteral("TOVIEW")).trimmed().toLower();
    m_viewOnly = view == u"1" || view == u"true";
}

void Tfrm_CompanyInfoInner::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    // Loads on the first show and not on later ones; reloading each time the page comes back would
    // overwrite edits not yet saved.
    if (m_shown)
        return;
    m_shown = true;
    labDisplayCompanyCodeName->setText(m_codeCaption + QStringLiteral("："));
    Label17->setText(m_codeCaption + QStringLiteral("："));
    Label1->setText(m_nameCaption + QStringLiteral("："));
    // Comes before the load, which sets the enabled state of many controls again from the rules.
    applyViewOnly();
    LoadCompanyInfo();
}

void Tfrm_CompanyInfoInner::applyViewOnly()
{
    if (!m_viewOnly)
        return;
    tbtnSave->hide();
    tbtnSave->setEnabled(false);
    tbtnImport->hide();
    tbtnImport->setEnabled(false);
    for (QLineEdit* edit :
         {edtQysbh, edtDhhm, edtCzhm, edtYzbm, edtYydz, edtDsSwdjzHm, edtGsSsdljg}) {
        edit->setEnabled(false);
        // Read-only is set besides disabled because the fill methods may enable an edit again
        // according to the rules, but they leave the read-only flag as it is.
        edit->setReadOnly(true);
    }
    cbxGsSSHY->setEnabled(false);
}

// The table name is put into the statement because an identifier cannot be bound as a parameter;
// callers pass fixed names. The company id is bound.
bool Tfrm_CompanyInfoInner::queryHasRow(const QString& table) const
{
    return CompanyDb::HasRow(QStringLiteral("select * from %1 where QYID=?").arg(table),
                             {m_base.value(QStringLiteral("qyid"))});
}

// Decides from the rows present what the page shows. With both rows all three tabs appear; with
// just the local row the panel covers the general page and the local tab is hidden; with just the
// state row the local tab is hidden. It also runs again after another company than the current one
// is saved.
void Tfrm_CompanyInfoInner::LoadCompanyInfo()
{
    // The rules come first: the fill methods ask them which controls to enable, and gsVisible is
    // read below.
    m_rules.LoadAll();
    m_localRow = queryHasRow(QStringLiteral("KV_QYDSXX"));
    m_stateRow = queryHasRow(QStringLiteral("KV_QYGSXX"));
    // Worked out before m_stateRow may be raised below, so a company without a state row still
    // gets the panel when the rules show the state tab.
    m_localOnly = m_localRow && !m_stateRow;
    FillBaseInfo();
    pnlMainOnlyDS->setVisible(m_localOnly);
    if (m_localOnly) {
        pnlMainOnlyDS->setGeometry(0, 0, 633, 297);
        pnlMainOnlyDS->show();
        // The panel overlaps controls of the same parent and has to lie on top of them.
        pnlMainOnlyDS->raise();
        FillLocalInfo();
    }
    bool stateVisible = m_stateRow;
    if (!stateVisible && m_rules.gsVisible) {
        stateVisible = true;
        m_stateRow = true; // the save inserts the row
    }
    pgCompanyInfo->setTabVisible(pgCompanyInfo->indexOf(tbGsInfo), stateVisible);
    if (stateVisible) {
        // The list must be filled before FillStateInfo looks for the company's industry in it.
        LoadIndustries();
        (void)m_companyMgr.GetCompanyGSInfo(m_qyid, m_state);
        FillStateInfo();
        pnl_IC->setHidden(KVRuntime::GetSysConfigParam(QStringLiteral("individuation"),
                                                       QStringLiteral("hideic")) == u"1");
    }
    pgCompanyInfo->setTabVisible(pgCompanyInfo->indexOf(tbDsInfo), m_localRow && !m_localOnly);
    if (m_localRow && !m_localOnly)
        FillLocalInfo();
    // Taken last, when all tabs are filled and shown or hidden; filling a control after this would
    // count as an edit.
    m_snapshot = TakeSnapshot();
}

// Name and addresses come from m_jc, the other fields from the base record. The panel's edits are
// then copied from the edits of the page, so those must be filled first.
void Tfrm_CompanyInfoInner::FillBaseInfo()
{
    auto field = [this](const char* name) { return m_base.value(QLatin1String(name)); };
    edtQysbh->setText(field("nsrsbh"));
    edtQymc->setText(m_jc.qymc);
    edtZcdz->setText(m_jc.zcdz);
    edtYydz->setText(m_jc.yydz);
    edtFddbr->setText(field("fddbrmc"));
    edtCwfzr->setText(field("cwfzr"));
    edtDhhm->setText(field("qydhhm"));
    edtCzhm->setText(field("qyczhm"));
    edtMail->setText(field("email"));
    edtYzbm->setText(field("yzbm"));
    edtHymc->setText(field("hymc"));
    edtQymc2->setText(edtQymc->text());
    edtZcdz2->setText(edtZcdz->text());
    edtFddbr2->setText(edtFddbr->text());
    edtCwfzr2->setText(edtCwfzr->text());
    edtDhhm2->setText(edtDhhm->text());
    edtMail2->setText(edtMail->text());
    edtYzbm2->setText(edtYzbm->text());
    for (const auto& [control, key] : m_baseKeys)
        control->setEnabled(m_rules.IsBaseEditable(QLatin1String(key)));
}

// Fills the local tab and the panel with the same values, so it does not matter here which of them
// is shown. A failed query or a missing row leaves all fields as they are.
void Tfrm_CompanyInfoInner::FillLocalInfo()
{
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select * from KV_QYDSXX where QYID=?"),
                        {m_base.value(QStringLiteral("qyid"))}, query, error, true) ||
        query.Eof())
        return;
    auto column = [&query](const char* name) {
        TSimField* field = query.FieldByName(QLatin1String(name));
        return field && !field->IsNull() ? field->AsString() : QString();
    };
    edtKjywrbm->setText(column("KJYWRBM"));
    edtKjywrbm2->setText(column("KJYWRBM"));
    m_localRegNo = column("NSRSBH");
    // One stored number feeds three edits; m_localRegNo keeps it for the save.
    for (QLineEdit* edit : {edtDsNsrsbh, edtDsSwdjzHm, edtDsSwdjzHm2})
        edit->setText(m_localRegNo);
    edtDsZgswjg->setText(column("ZGSWJGMC"));
    edtDsZgswjg2->setText(column("ZGSWJGMC"));
    edtDsSSHY->setText(column("HYMC"));
    edtDsSSHY2->setText(column("HYMC"));
    edtJjlx->setText(column("DJZCLXMC"));
    edtJjlx2->setText(column("DJZCLXMC"));
    m_shareCapital = column("GSGBZE").trimmed().toDouble();
    edtGsgbze->setText(CompanyMoneyText(m_shareCapital));
    edtGsgbze2->setText(CompanyMoneyText(m_shareCapital));
    // The text "0" selects the first entry; any other text, an empty one included, selects the
    // second. Saving writes the position back, so "0" stays "0".
    m_listedIndex = column("SFSS") == u"0" ? 0 : 1;
    cbxSFSS->setCurrentIndex(m_listedIndex);
    cbxSFSS2->setCurrentIndex(m_listedIndex);
}

void Tfrm_CompanyInfoInner::LoadIndustries()
{
    // Clearing matters when the page is loaded again: the lines would otherwise appear twice, and
    // an entry added for an unknown code would remain.
    cbxGsSSHY->clear();
    cbxGsSSHY->addItems(IndustryLines());
    cbxGsSSHY->setCurrentIndex(cbxGsSSHY->count() > 0 ? 0 : -1);
}

// Fills the state page from m_state, marks the industry, applies the edit rules and finishes with
// the cards and the registered legal name.
void Tfrm_CompanyInfoInner::FillStateInfo()
{
    auto field = [this](const char* name) { return m_state.value(QLatin1String(name)); };
    edtGsNsrsbh->setText(field("NSRSBH"));
    edtGsNsrbm->setText(field("NSRBM"));
    edtGsDjzclx->setText(field("DJZCLX_DM"));
    edtGsNsrlx->setText(field("NSRLX"));
    edtGsQylx->setText(field("QYLXMC"));
    edtGsNsrzt->setText(field("NSRZT"));
    edtGsZgswjg->setText(field("SSSWJG_DM"));
    edtGsXydj->setText(field("XYDJ"));
    // A code other than "0" reads as yes here and in the next line, and so does an empty one.
    edtGsYfzdh->setText(field("ZDH") == u"0" ? QStringLiteral("否") : QStringLiteral("是"));
    edtGsJkbz->setText(field("JKBZ") == u"0" ? QStringLiteral("否") : QStringLiteral("是"));
    edtGsSsdljg->setText(field("SSDLJG"));
    edtGsKhyh->setText(field("KKYH"));
    edtGsYhzh->setText(field("YHZH"));
    edtGsJbzh->setText(field("JBZH"));
    edtGsFlzsh->setText(field("FLZSH"));
    const QString industry = field("SSHY");
    if (!industry.isEmpty()) {
        const int index = cbxGsSSHY->findText(industry, Qt::MatchContains);
        if (index >= 0) {
            cbxGsSSHY->setCurrentIndex(index);
        } else {
            // A code the list does not know stays the company's: it is offered as it is stored.
            cbxGsSSHY->insertItem(0, industry + u'|' + field("SSHYMC"));
            // The inserted line has the same form as the others, a code and a name with a bar
            // between them, so CollectStateInfo can split it on saving.
            cbxGsSSHY->setCurrentIndex(0);
        }
    }
    for (const auto& [control, key] : m_stateKeys)
        control->setEnabled(m_rules.IsStateEditable(QLatin1String(key)));
    LoadICCards();
    LoadRegLegalName();
}

// Splits the stored text into lines and makes one list row per line, with the same data kept in
// m_icCards. Without any text the method returns before it clears the list.
void Tfrm_CompanyInfoInner::LoadICCards()
{
    const QString text = m_state.value(QStringLiteral("ICCARD"));
    if (text.isEmpty())
        return;
    m_icCards.clear();
    vstGsICCardList->clear();
    // The pair CR LF stands first in the pattern so that it counts as one break; otherwise each
    // pair would be split twice and put an empty line between two cards.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int i = 0; i < lines.size(); ++i) {
        // Rows are numbered from 1, while the lines are counted from 0.
        TICCardEntry entry{i + 1, GetFuncParamsValue(lines[i], QStringLiteral("ICBH")),
                           GetFuncParamsValue(lines[i], QStringLiteral("ICLX")),
                           GetFuncParamsValue(lines[i], QStringLiteral("KPJH"))};
        m_icCards << entry;
        // An item created with the tree as its parent adds itself to the tree and belongs to it,
        // so the pointer need not be kept.
        new QTreeWidgetItem(vstGsICCardList,
                            {QString::number(entry.No), entry.ICBH, entry.ICLX, entry.KPJH});
    }
}

// Reads the registered name and shows its row when a portal is present and its ShowNsrlb setting
// is "1". Without a portal the setting is not asked for.
void Tfrm_CompanyInfoInner::LoadRegLegalName()
{
    edtLegalNameReg->setText(m_companyMgr.GetCompanyFDDBRMCReg(m_qyid));
    const TSubAppInfo* portal = SubApps::GetMicroPortalInfo();
    const bool show = portal && SubApps::GetSubAppIndividuationParam(
                                    portal->shortCode, QStringLiteral("ShowNsrlb")) == u"1";
    lblLegalNameReg->setVisible(show);
    edtLegalNameReg->setVisible(show);
    // The password mode changes what is drawn, not the content: text() still returns the name for
    // the snapshot and the save.
    edtFddbr->setEchoMode(show ? QLineEdit::Password : QLineEdit::Normal);
}

// Joins the texts of the visible tabs into one string that serves to detect edits. Fields on a
// hidden tab and controls hidden themselves take no part, so a change in them alone does not lead
// to a save.
QString Tfrm_CompanyInfoInner::TakeSnapshot() const
{
    QString snapshot;
    for (QWidget* tab : {tbBaseInfo, tbGsInfo, tbDsInfo})
        if (pgCompanyInfo->isTabVisible(pgCompanyInfo->indexOf(tab)))
            collectTexts(tab, snapshot);
    return snapshot;
}

bool Tfrm_CompanyInfoInner::CheckInput()
{
    // The local-only panel's e-mail is checked with the others.
    if (!CheckCompanyContactEdits({edtQysbh, edtDhhm, edtCzhm, edtMail, nullptr}) ||
        !CheckCompanyContactEdits({nullptr, nullptr, nullptr, edtMail2, edtYzbm}))
        return false;
    // The registered name is required when its field is in use and the general page is in front.
    // Blanks count as empty, since the text is trimmed.
    if (pgCompanyInfo->currentWidget() == tbBaseInfo && !m_localOnly &&
        !edtLegalNameReg->isHidden() && edtLegalNameReg->text().trimmed().isEmpty()) {
        KVRuntime::InfoMsgBox(QStringLiteral("法定代表人(注册)不允许为空！"));
        edtLegalNameReg->setFocus();
        return false;
    }
    return true;
}

// Leaves without a message when nothing changed. Otherwise it writes the tables, then the
// registered name, and for the current company the value object and the main window. The button is
// disabled meanwhile and enabled again on each way out.
void Tfrm_CompanyInfoInner::tbtnSaveClick()
{
    tbtnSave->setEnabled(false);
    struct Reenable
    {
        QToolButton* button;
        ~Reenable() { button->setEnabled(true); }
    } reenable{tbtnSave};

    if (!CheckInput() || TakeSnapshot() == m_snapshot)
        return;
    if (!SaveCompanyInfo()) {
        ShowCompanyInfoMessage("106018", QStringLiteral("70019507"));
        return;
    }
    const QString qyid = m_base.value(QStringLiteral("qyid"));
    if (pgCompanyInfo->currentWidget() == tbBaseInfo && !edtLegalNameReg->isHidden() &&
        !m_localOnly)
        (void)SaveFDDBRMCReg(qyid, edtLegalNameReg->text().trimmed());
    // Another company than the current one has no value object to update; its page is read again
    // instead, which also renews the snapshot.
    if (!CompanyDb::IsCurrentCompany(qyid)) {
        ShowCompanyInfoMessage("106019");
        LoadCompanyInfo();
        return;
    }
    // UpdateCompanyVO takes these two texts, not the number and the index, so they must be set
    // before it is called.
    if (m_localRow) {
        m_localGsgbze = CompanyMoneyText(m_shareCapital);
        m_localSfss = QString::number(m_listedIndex);
    }
    if (UpdateCompanyVO())
        ShowCompanyInfoMessage("106019");
    else
        ShowCompanyInfoMessage("106020", QStringLiteral("70019508"));
    // Sent whether or not the value object could be updated, because the tables have changed in
    // both cases.
    SendCopyDataToMainFrame(CompanyInfoChanged, QString());
    // The saved texts become the reference, so pressing save again without an edit does nothing.
    m_snapshot = TakeSnapshot();
}

// Copies the edits into m_base, and the name and addresses into m_jc as well, because later steps
// prefer the m_jc strings and fall back on the record.
void Tfrm_CompanyInfoInner::CollectBaseInfo()
{
    auto set = [this](const char* name, const QString& text) {
        m_base.set(QLatin1String(name), text);
    };
    set("qyczhm", edtCzhm->text().trimmed());
    set("yydz", edtYydz->text());
    m_jc.yydz = edtYydz->text();
    m_jc.fddbrmcReg = edtLegalNameReg->text().trimmed();
    // With the panel in front, phone, postcode and mail come from its edits. The early return
    // leaves name, registered address and persons as they were loaded, since the panel offers no
    // way to change them.
    if (m_localOnly) {
        set("qydhhm", edtDhhm2->text().trimmed());
        set("yzbm", edtYzbm2->text());
        set("email", edtMail2->text());
        return;
    }
    set("qymc", edtQymc->text());
    m_jc.qymc = edtQymc->text();
    set("hymc", edtHymc->text());
    set("zcdz", edtZcdz->text());
    m_jc.zcdz = edtZcdz->text();
    set("fddbrmc", edtFddbr->text());
    set("cwfzr", edtCwfzr->text());
    set("qydhhm", edtDhhm->text().trimmed());
    set("qyczhm", edtCzhm->text());
    set("email", edtMail->text());
    set("yzbm", edtYzbm->text());
}

// Reads capital and listed flag from whichever of the two sets of controls the operator sees; the
// other set still holds the loaded values.
void Tfrm_CompanyInfoInner::CollectLocalInfo()
{
    m_localRegNo = edtDsSwdjzHm->text();
    const QString capital = (m_localOnly ? edtGsgbze2 : edtGsgbze)->text();
    bool ok = false;
    const double value = capital.toDouble(&ok);
    // Text that is no number, such as an empty field, is stored as 0.
    m_shareCapital = ok ? value : 0;
    m_listedIndex = (m_localOnly ? cbxSFSS2 : cbxSFSS)->currentIndex();
}

// Moves the page into m_state, where writeStateRow and UpdateCompanyVO pick it up. An empty
// registration type becomes "0", so that it can be bound as a number.
void Tfrm_CompanyInfoInner::CollectStateInfo()
{
    auto set = [this](const char* name, const QString& text) {
        m_state.set(QLatin1String(name), text);
    };
    set("NSRSBH", edtGsNsrsbh->text());
    set("NSRBM", edtGsNsrbm->text());
    set("DJZCLX_DM", edtGsDjzclx->text().isEmpty() ? QStringLiteral("0") : edtGsDjzclx->text());
    set("NSRZT", edtGsNsrzt->text());
    set("KKYH", edtGsKhyh->text());
    set("YHZH", edtGsYhzh->text());
    set("NSRLX", edtGsNsrlx->text());
    set("XYDJ", edtGsXydj->text());
    set("SSSWJG_DM", edtGsZgswjg->text());
    set("SSDLJG", edtGsSsdljg->text());
    const QString item = cbxGsSSHY->currentText();
    // The part after the bar is the name: for "12|ab" the bar is at 2 and the name starts at 3,
    // giving "ab". A line without a bar has no code, and its whole text is taken as the name.
    const qsizetype bar = item.indexOf(u'|');
    set("SSHY", bar < 0 ? QString() : IndustryCodeOf(item));
    set("SSHYMC", bar < 0 ? item : item.mid(bar + 1));
    set("JBZH", edtGsJbzh->text());
    set("FLZSH", edtGsFlzsh->text());
    set("QYLXMC", edtGsQylx->text());
}

// Collects and writes base, local and state data in this order and stops at the first failure. The
// base data has to be collected first, because both other writes bind values from m_base or m_jc.
// An exception counts as a failure.
bool Tfrm_CompanyInfoInner::SaveCompanyInfo()
{
    try {
        CollectBaseInfo();
        const QString qyid = m_base.value(QStringLiteral("qyid"));
        if (!m_companyMgr.UpdateCompanyToAccount(qyid, m_base, &m_jc))
            return false;
        if (m_localRow) {
            CollectLocalInfo();
            if (!writeLocalRow())
                return false;
        }
        // Also true when the rules opened the tab for a company that has no row yet; writeStateRow
        // then inserts one.
        if (m_stateRow) {
            CollectStateInfo();
            if (!writeStateRow())
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes what CollectLocalInfo left in the members, plus the mail from the base record. The values
// are bound by position and must keep the order of the columns in the statement.
bool Tfrm_CompanyInfoInner::writeLocalRow()
{
    TSimAdoQuery query;
    QString error;
    return CompanyDb::Run(QStringLiteral("UPDATE KV_QYDSXX SET Nsrsbh=?, DZXX=?, GSGBZE=?, "
                                         "SFSS=?, GXSJ=?, Gxbz=1 where QYID=?"),
                          {m_localRegNo, m_base.value(QStringLiteral("email")),
                           CompanyMoneyText(m_shareCapital), QString::number(m_listedIndex),
                           CompanyDb::Today(), m_base.value(QStringLiteral("qyid"))},
                          query, error, false);
}

// Builds an update or an insert from one list of columns and values, so a new column needs a
// single entry and cannot get out of step with its value.
bool Tfrm_CompanyInfoInner::writeStateRow()
{
    auto state = [this](const char* name) { return m_state.value(QLatin1String(name)); };
    // Prefers the m_jc string and falls back on the base record when that string is empty.
    auto longOr = [this](const QString& whole, const char* name) {
        return whole.isEmpty() ? m_base.value(QLatin1String(name)) : whole;
    };
    // DJZCLX_DM is a number column: the code is bound as one when it reads as one.
    bool numeric = false;
    // "110" is bound as the number 110; a code with letters fails the conversion and is bound as
    // text.
    const qlonglong registrationType = state("DJZCLX_DM").toLongLong(&numeric);
    const QList<QPair<const char*, QVariant>> columns = {
        {"NSRSBH", state("NSRSBH")},
        {"NSRBM", state("NSRBM")},
        {"NSRMC", longOr(m_jc.qymc, "qymc")},
        {"FDDBRMC", m_base.value(QStringLiteral("fddbrmc"))},
        {"DHHM", m_base.value(QStringLiteral("qydhhm"))},
        {"YZBM", m_base.value(QStringLiteral("yzbm"))},
        {"ZCDZ", longOr(m_jc.zcdz, "zcdz")},
        {"YYDZ", longOr(m_jc.yydz, "yydz")},
        {"SSHY", state("SSHY")},
        {"DJZCLX_DM", numeric ? QVariant(registrationType) : QVariant(state("DJZCLX_DM"))},
        {"NSRZT", state("NSRZT")},
        {"KKYH", state("KKYH")},
        {"YHZH", state("YHZH")},
        {"NSRLX", state("NSRLX")},
        {"XYDJ", state("XYDJ")},
        {"SSSWJG_DM", state("SSSWJG_DM")},
        {"SSDLJG", state("SSDLJG")},
        {"JKBZ", state("JKBZ")},
        {"ZDH", state("ZDH")},
        {"JBZH", state("JBZH")},
        {"FLZSH", state("FLZSH")},
        {"QYLXMC", state("QYLXMC")},
        {"SSHYMC", state("SSHYMC")},
        {"SSSWJG_MC", state("SSSWJG_MC")},
        {"GXSJ", CompanyDb::Today()},
    };
    const QString qyid = m_base.value(QStringLiteral("qyid"));
    QStringList names;
    QVariantList values;
    for (const auto& [name, value] : columns) {
        names << QLatin1String(name);
        values << value;
    }
    QString sql;
    // Asks the table itself, since m_stateRow may have been set without a row being there.
    if (m_companyMgr.CompanyGSExists(qyid)) {
        // The names are joined with "=?, " and the template adds the last "=?": A and B give "A=?,
        // B=?". The id belongs to the final question mark, so it is appended after the column
        // values.
        sql = QStringLiteral("UPDATE KV_QYGSXX SET %1=?, GXBZ=1 where QYID=?")
                  .arg(names.join(QStringLiteral("=?, ")));
        values << qyid;
    } else {
        // Here the id comes first: one question mark for it, then one per column. The 25 columns
        // listed give 26 bound values, and GXBZ is a literal 1.
        sql = QStringLiteral("INSERT INTO KV_QYGSXX (QYID, %1, GXBZ) VALUES (?%2, 1)")
                  .arg(names.join(QStringLiteral(", ")),
                       QStringLiteral(", ?").repeated(names.size()));
        values.prepend(qyid);
    }
    TSimAdoQuery query;
    QString error;
    return CompanyDb::Run(sql, values, query, error, false);
}

// Carries the saved values into the value object of the current company, so that its readers see
// them without another query. It relies on a completed SaveCompanyInfo, which has filled m_base,
// m_jc and m_state.
bool Tfrm_CompanyInfoInner::UpdateCompanyVO()
{
    try {
        TDataVO* vo = KVRuntime::GetCompanyInfoVO();
        auto base = [this](const char* name) { return m_base.value(QLatin1String(name)); };
        auto longOr = [&](const QString& whole, const char* name) {
            return whole.isEmpty() ? base(name) : whole;
        };
        vo->setStringParameter(QStringLiteral("QYMC"), longOr(m_jc.qymc, "qymc"));
        vo->setStringParameter(QStringLiteral("ZCDZ"), longOr(m_jc.zcdz, "zcdz"));
        vo->setStringParameter(QStringLiteral("YYDZ"), longOr(m_jc.yydz, "yydz"));
        const QList<QPair<const char*, const char*>> fields = {
            {"FDDBRMC", "fddbrmc"}, {"CWFZR", "cwfzr"},   {"YZBM", "yzbm"}, {"QYDHHM", "qydhhm"},
            {"EMAIL", "email"},     {"QYCZHM", "qyczhm"}, {"HYDM", "hydm"}, {"HYMC", "hymc"},
            {"BSY", "bsy"},         {"NSRSBH", "swdjzh"}};
        for (const auto& [key, field] : fields)
            vo->setStringParameter(QLatin1String(key), base(field));
        // Read back through the manager and not taken from the edit, which may be hidden or not
        // saved.
        vo->setStringParameter(QStringLiteral("FDDBRMCReg"),
                               m_companyMgr.GetCompanyFDDBRMCReg(m_qyid));
        // A value object without a local-tax part skips this block. The date and the flag match
        // what writeLocalRow puts into the table.
        if (auto* ds = static_cast<TDataVO*>(vo->getObjectParameter(QStringLiteral("QYDSXX")))) {
            ds->setStringParameter(QStringLiteral("GSGBZE"), m_localGsgbze);
            ds->setStringParameter(QStringLiteral("SFSS"), m_localSfss);
            ds->setStringParameter(QStringLiteral("DZXX"), base("email"));
            ds->setStringParameter(QStringLiteral("GXSJ"), CompanyDb::Today());
            ds->setStringParameter(QStringLiteral("GXBZ"), QStringLiteral("1"));
        }
        if (pgCompanyInfo->isTabVisible(pgCompanyInfo->indexOf(tbGsInfo))) {
            // writeStateRow sends the date and the flag to the table without storing them in
            // m_state, so they are added here before the record is handed on.
            m_state.set(QStringLiteral("GXSJ"), CompanyDb::Today());
            m_state.set(QStringLiteral("GXBZ"), QStringLiteral("1"));
            return m_companyMgr.SetGlobalCompanyGSInfo(m_state);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
