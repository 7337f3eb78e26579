/*
 * Shows one company in three stacked groups of edits and writes the edited values back to up to
 * three tables. OpenCompany reads the rows into a loaded copy and a working copy, fills the edits
 * and drops a group whose table has no row. A press on the save button checks the input, collects
 * the edits into the working copy and compares it with the loaded one; a difference leads to
 * writeCompany. When the company is the current one, the shared value object is then updated as
 * well. The flags m_stateRow and m_localRow, set while loading, decide which tables a save
 * touches.
 */
#include "f_CompanyInfoDlg.h"

#include "f_CompanyDb.h"
#include "f_CompanyInfoShared.h"
#include "f_CompanyListLook.h"
#include "f_TaxpayerIdEdit.h"

#include "core/f_DataVO.h"
#include "desktop/KVSkin.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "uikit/f_DialogKeys.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

constexpr int kClientWidth = 660;
constexpr int kToolBarHeight = 34;
constexpr int kBaseGroupHeight = 236;
constexpr int kStateGroupHeight = 236;
constexpr int kLocalGroupHeight = 128;
constexpr int kSpacing = 6;

// KV_QYKZXX columns and the company record fields they fill.
constexpr std::pair<const char*, const char*> kBaseColumns[] = {
    {"QYID", "qyid"},     {"QYSBH", "nsrsbh"},    {"QYMC", "qymc"},        {"FDDBRMC", "fddbrmc"},
    {"CWFZR", "cwfzr"},   {"BSYBGDH", "bsybgdh"}, {"XZQHDM", "ssdxzqhdm"}, {"ZCDZ", "zcdz"},
    {"YYDZ", "yydz"},     {"YZBM", "yzbm"},       {"EMAIL", "email"},      {"QYDHHM", "qydhhm"},
    {"QYCZHM", "qyczhm"}, {"HYDM", "hydm"},       {"HYMC", "hymc"},
};

// An unknown column and a null value both come back as an empty string, so callers need no null
// check of their own.
QString columnText(TSimAdoQuery& query, const char* name)
{
    TSimField* field = query.FieldByName(QLatin1String(name));
    return field && !field->IsNull() ? field->AsString() : QString();
}

// A group of caption/edit pairs, two to a row; a wide field takes a whole row.
class FieldGrid
{
public:
    explicit FieldGrid(QGroupBox* group) : m_group(group), m_grid(new QGridLayout(group))
    {
        m_grid->setHorizontalSpacing(8);
        // Captions sit in columns 0 and 2 and edits in 1 and 3; stretching just the edit columns
        // keeps the captions at their natural width while the edits share the rest.
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(3, 1);
    }

    // Places one pair at the current cell and moves on. A narrow field fills the left half and
    // then the right half of a row. Two narrow fields, a wide one and a narrow one land at (0,0),
    // (0,2), (1,0) and (2,0). The group is the parent of the new field, so the grid object itself
    // may go out of scope.
    template <class Field = QLineEdit> Field* add(QLabel* caption, bool wide = false)
    {
        auto* field = new Field(m_group);
        // A wide field needs an empty row; if the left half is already taken, the right half stays
        // blank and the field starts on the next row.
        if (wide && m_column > 0)
            nextRow();
        m_grid->addWidget(caption, m_row, m_column);
        // A wide field spans columns 1 to 3, covering the second caption column too.
        m_grid->addWidget(field, m_row, m_column + 1, 1, wide ? 3 : 1);
        if (wide || m_column > 0)
            nextRow();
        else
            m_column = 2;
        return field;
    }
    template <class Field = QLineEdit> Field* add(const char* caption, bool wide = false)
    {
        return add<Field>(new QLabel(QString::fromUtf8(caption), m_group), wide);
    }

private:
    void nextRow()
    {
        ++m_row;
        m_column = 0;
    }

    QGroupBox* m_group;
    QGridLayout* m_grid;
    int m_row = 0;
    // Column of the next caption: 0 for the left half of a row, 2 for the right half.
    int m_column = 0;
};

// The fixed height sets the minimum and the maximum alike; dropGroup later reads the maximum to
// learn how much height the group took.
QGroupBox* newGroup(const char* title, int height, QWidget* parent)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    group->setFixedHeight(height);
    return group;
}

} // namespace

Tfrm_CompanyInfo::Tfrm_CompanyInfo(QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_loaded(NewCompanyRecord()), m_working(NewCompanyRecord())
{
    SetTitle(QStringLiteral("单位信息"));
    setObjectName(QStringLiteral("frm_CompanyInfo"));
    auto* body = new QVBoxLayout(pnl_client);
    body->setContentsMargins(kSpacing, 0, kSpacing, kSpacing);
    body->setSpacing(kSpacing);
    buildToolBar();
    buildBaseGroup();
    buildStateGroup();
    buildLocalGroup();
    body->addStretch(1);
    pnl_bottom->hide();

    QPalette palette = pnl_client->palette();
    palette.setColor(QPalette::Window, KVRuntime::gclModuleBackColor());
    pnl_client->setPalette(palette);
    // A child widget does not paint its palette's window colour by itself, so without this the
    // module colour set above would not show.
    pnl_client->setAutoFillBackground(true);

    // These two captions come from functions instead of literals, which is why their labels are
    // created separately and handed to the grid without text.
    labDisplayCompanyCodeName->setText(CompanyCodeCaption() + QStringLiteral("："));
    Label1->setText(CompanyNameCaption() + QStringLiteral("："));
    // The height is the sum of the bar, the three groups and four gaps: 34 + 236 + 236 + 128 + 4 *
    // 6 = 658. Changing a group height constant therefore resizes the dialog with it.
    SetClientSize(kClientWidth, kToolBarHeight + kBaseGroupHeight + kStateGroupHeight +
                                    kLocalGroupHeight + 4 * kSpacing);
}

void Tfrm_CompanyInfo::buildToolBar()
{
    auto* bar = new QToolBar(pnl_client);
    bar->setFixedHeight(kToolBarHeight);
    bar->setStyleSheet(QStringLiteral("QToolBar{background:%1;border:none;}")
                           .arg(KVRuntime::gclModuleToolBarColor().name()));
    tbtnSave = new QToolButton(bar);
    tbtnSave->setText(QStringLiteral("保存"));
    tbtnClose = new QToolButton(bar);
    tbtnClose->setText(QStringLiteral("关闭"));
    // The action is kept because a widget in a QToolBar is shown and hidden through its action,
    // not through the widget; applyReadOnly uses it.
    m_saveAction = bar->addWidget(tbtnSave);
    bar->addWidget(tbtnClose);
    pnl_client->layout()->addWidget(bar);
    connect(tbtnSave, &QToolButton::clicked, this, &Tfrm_CompanyInfo::tbtnSaveClick);
    connect(tbtnClose, &QToolButton::clicked, this, &QDialog::reject);
    DialogKeys::EnterPresses(pnl_client, tbtnSave);
}

// The order of the calls is the layout: code and industry share row 0, the name and both addresses
// take rows 1 to 3, and the six narrow fields fill rows 4 to 6. The body layout must already
// exist, since the group is appended to it.
void Tfrm_CompanyInfo::buildBaseGroup()
{
    gbJbxx = newGroup("基本信息", kBaseGroupHeight, pnl_client);
    FieldGrid grid(gbJbxx);
    labDisplayCompanyCodeName = new QLabel(gbJbxx);
    edtQysbh = grid.add(labDisplayCompanyCodeName);
    edtHymc = grid.add("行业：");
    Label1 = new QLabel(gbJbxx);
    edtQymc = grid.add(Label1, true);
    edtZcdz = grid.add("注册地址：", true);
    edtYydz = grid.add("营业地址：", true);
    edtFddbr = grid.add("法定代表人：");
    edtCwfzr = grid.add("财务负责人：");
    edtDhhm = grid.add("联系电话：");
    edtCzhm = grid.add("传真号码：");
    edtMail = grid.add("电子邮箱：");
    edtYzbm = grid.add("邮政编码：");
    MakeTaxpayerIdEdit(edtQysbh, TaxpayerId::Form::Company);
    edtYydz->setMaxLength(200);
    for (QLineEdit* edit : {edtDhhm, edtCzhm, edtMail})
        edit->setMaxLength(60);
    edtYzbm->setMaxLength(6);
    // The pattern admits digits and the empty text; together with the length limit this gives at
    // most six digits.
    edtYzbm->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtYzbm));
    for (QLineEdit* edit : {edtQymc, edtHymc, edtZcdz, edtFddbr, edtCwfzr})
        edit->setReadOnly(true);
    pnl_client->layout()->addWidget(gbJbxx);
}

// Ten narrow fields fill rows 0 to 4, so the wide industry box starts row 5 without leaving a gap.
// Inserting a single narrow field before it would leave half a row blank.
void Tfrm_CompanyInfo::buildStateGroup()
{
    gbGsxx = newGroup("国税业务关联信息", kStateGroupHeight, pnl_client);
    FieldGrid grid(gbGsxx);
    edtGsNsrsbh = grid.add("纳税人识别号：");
    edtGsNsrbm = grid.add("纳税人编码：");
    edtGsDjzclx = grid.add("登记注册类型：");
    edtNsrzt = grid.add("纳税人状态：");
    edtKhyh = grid.add("开户银行：");
    edtYhzh = grid.add("银行账号：");
    edtNsrlx = grid.add("纳税人类型：");
    edtXydj = grid.add("信用等级：");
    edtGsZgswjg = grid.add("主管税务机关：");
    edtSsdljg = grid.add("代理机构：");
    cbxGsSSHY = grid.add<QComboBox>("所属行业：", true);
    edtJkbz = grid.add("监控标志：");
    edtYfzdh = grid.add("重点户：");
    for (QLineEdit* edit : {edtGsNsrsbh, edtGsNsrbm, edtGsDjzclx, edtNsrzt, edtKhyh, edtYhzh,
                            edtNsrlx, edtXydj, edtGsZgswjg, edtJkbz, edtYfzdh})
        edit->setReadOnly(true);
    edtSsdljg->setMaxLength(20);
    pnl_client->layout()->addWidget(gbGsxx);
}

void Tfrm_CompanyInfo::buildLocalGroup()
{
    gbDsxx = newGroup("地税业务关联信息", kLocalGroupHeight, pnl_client);
    FieldGrid grid(gbDsxx);
    edtKjywrbm = grid.add("扣缴义务人编码：");
    edtDsNsrsbh = grid.add("纳税人识别号：");
    edtDsSwdjzHm = grid.add("税务登记证号：");
    edtDsZgswjg = grid.add("主管税务机关：");
    edtJjlx = grid.add("经济类型：");
    edtGsgbze = grid.add("公司股本总额：");
    // The registration number edit is left writable, while the taxpayer id edit, filled from the
    // same column, just displays the stored value.
    for (QLineEdit* edit : {edtKjywrbm, edtDsNsrsbh, edtDsZgswjg, edtJjlx})
        edit->setReadOnly(true);
    edtDsSwdjzHm->setMaxLength(20);
    edtGsgbze->setMaxLength(16);
    pnl_client->layout()->addWidget(gbDsxx);
}

// Fills a fresh dialog for one company. The id is checked before it reaches a query, and a failed
// query or a missing base row ends the call before any member changes. Groups that get dropped are
// not brought back, so each company needs its own dialog.
bool Tfrm_CompanyInfo::OpenCompany(const QString& qyid, bool readOnly)
{
    if (!CompanyDb::IsCompanyId(qyid))
        return false;
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select * from KV_QYKZXX where QYID=?"), {qyid}, query,
                        error, true) ||
        query.Eof())
        return false;
    for (const auto& [column, field] : kBaseColumns)
        m_loaded.set(QLatin1String(field), columnText(query, column));
    m_loadedYydz = columnText(query, "YYDZ");
    m_qyid = qyid;
    m_readOnly = readOnly;
    // From here on the loaded copy is the reference for finding changes, and the working copy
    // receives the edits.
    m_working = m_loaded;
    m_workingYydz = m_loadedYydz;
    edtQymc->setText(columnText(query, "QYMC"));
    // Must run before loadStateGroup, which selects an entry in the industry list that is filled
    // here.
    fillBase();
    loadStateGroup();
    loadLocalGroup();
    // Copied after both groups are read, because each of them puts its part into m_loadedValues.
    m_values = m_loadedValues;
    applyReadOnly();
    // Centres the dialog vertically after absent groups have shortened it; the horizontal position
    // stays as it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(x(), screen->availableGeometry().center().y() - height() / 2);
    return true;
}

void Tfrm_CompanyInfo::fillBase()
{
    auto field = [this](const char* name) { return m_working.value(QLatin1String(name)); };
    edtQysbh->setText(field("nsrsbh"));
    edtHymc->setText(field("hymc"));
    edtZcdz->setText(field("zcdz"));
    // The address is shown from its separate string and not from the record, whose copy may be
    // shorter.
    edtYydz->setText(m_workingYydz);
    edtFddbr->setText(field("fddbrmc"));
    edtCwfzr->setText(field("cwfzr"));
    edtDhhm->setText(field("qydhhm"));
    edtCzhm->setText(field("qyczhm"));
    edtMail->setText(field("email"));
    edtYzbm->setText(field("yzbm"));
    cbxGsSSHY->clear();
    cbxGsSSHY->addItems(IndustryLines());
}

// A failed query and a missing row are treated differently: the first leaves the group in place
// but empty, the second removes it. In both cases m_stateRow stays false, so a save leaves
// KV_QYGSXX alone.
void Tfrm_CompanyInfo::loadStateGroup()
{
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select * from KV_QYGSXX where QYID=?"), {m_qyid}, query,
                        error, true))
        return;
    if (query.Eof()) {
        dropGroup(gbGsxx);
        return;
    }
    m_stateRow = true;
    auto column = [&query](const char* name) { return columnText(query, name); };
    edtGsNsrsbh->setText(column("NSRSBH"));
    edtGsNsrbm->setText(column("NSRBM"));
    edtGsDjzclx->setText(column("DJZCLX_DM"));
    edtNsrzt->setText(column("NSRZT"));
    edtKhyh->setText(column("KKYH"));
    edtYhzh->setText(column("YHZH"));
    edtNsrlx->setText(column("NSRLX"));
    edtXydj->setText(column("XYDJ"));
    edtGsZgswjg->setText(column("SSSWJG_DM"));
    edtJkbz->setText(column("JKBZ").toLower() != u"0" ? QStringLiteral("是")
                                                      : QStringLiteral("否"));
    edtYfzdh->setText(column("ZDH"));
    m_loadedValues.taxAgency = column("SSDLJG");
    edtSsdljg->setText(m_loadedValues.taxAgency);
    m_loadedValues.industryCode = column("SSHY");
    // Without a stored industry nothing is chosen, so that saving other data sets none.
    cbxGsSSHY->setCurrentIndex(-1);
    SelectIndustryCode(cbxGsSSHY, m_loadedValues.industryCode, column("SSHYMC"));
}

// Works like loadStateGroup for KV_QYDSXX, with m_localRow as the flag that lets a save write the
// row.
void Tfrm_CompanyInfo::loadLocalGroup()
{
    TSimAdoQuery query;
    QString error;
    if (!CompanyDb::Run(QStringLiteral("select * from KV_QYDSXX where QYID=?"), {m_qyid}, query,
                        error, true))
        return;
    if (query.Eof()) {
        dropGroup(gbDsxx);
        return;
    }
    m_localRow = true;
    auto column = [&query](const char* name) { return columnText(query, name); };
    edtKjywrbm->setText(column("KJYWRBM"));
    m_loadedValues.localRegNo = column("NSRSBH");
    edtDsNsrsbh->setText(m_loadedValues.localRegNo);
    edtDsSwdjzHm->setText(m_loadedValues.localRegNo);
    edtDsZgswjg->setText(column("ZGSWJGMC"));
    edtJjlx->setText(column("DJZCLXMC"));
    // Text that does not read as a number, the empty text included, becomes 0.
    m_loadedValues.capital = column("GSGBZE").trimmed().toDouble();
    edtGsgbze->setText(CompanyMoneyText(m_loadedValues.capital));
}

void Tfrm_CompanyInfo::dropGroup(QGroupBox* group)
{
    // Has to be read before the height is set to 0 below, or nothing would be taken off the
    // dialog.
    const int groupHeight = group->maximumHeight();
    group->hide();
    group->setFixedHeight(0);
    resize(width(), height() - groupHeight);
}

void Tfrm_CompanyInfo::applyReadOnly()
{
    if (!m_readOnly) {
        edtYydz->setFocus();
        return;
    }
    m_saveAction->setVisible(false);
    tbtnSave->setEnabled(false);
    for (QLineEdit* edit : {edtQysbh, edtDhhm, edtCzhm, edtYzbm, edtYydz, edtDsSwdjzHm, edtSsdljg,
                            edtMail, edtGsgbze}) {
        // The edits listed are those the builders leave writable; the others are read-only from
        // the start.
        edit->setEnabled(false);
        edit->setReadOnly(true);
    }
    cbxGsSSHY->setEnabled(false);
}

bool Tfrm_CompanyInfo::checkInput()
{
    return CheckCompanyContactEdits({edtQysbh, edtDhhm, edtCzhm, edtMail, edtYzbm});
}

// Copies the edits into the working copy without judging them, so checkInput has to come first.
// The id, phone and fax numbers are trimmed; the postcode, mail and address are taken as typed.
void Tfrm_CompanyInfo::collectEdits()
{
    m_working.set(QStringLiteral("nsrsbh"), edtQysbh->text().trimmed());
    m_working.set(QStringLiteral("qydhhm"), edtDhhm->text().trimmed());
    m_working.set(QStringLiteral("qyczhm"), edtCzhm->text().trimmed());
    m_working.set(QStringLiteral("yzbm"), edtYzbm->text());
    m_working.set(QStringLiteral("email"), edtMail->text());
    m_workingYydz = edtYydz->text();
    m_values.taxAgency = edtSsdljg->text();
    // With nothing chosen the stored code is kept, so a company without an industry does not count
    // as changed.
    m_values.industryCode = cbxGsSSHY->currentIndex() < 0
                                ? m_loadedValues.industryCode
                                : IndustryCodeOf(cbxGsSSHY->currentText());
    m_values.localRegNo = edtDsSwdjzHm->text();
    bool number = false;
    const double capital = edtGsgbze->text().trimmed().toDouble(&number);
    // An empty or unreadable amount is saved as 0.
    m_values.capital = number ? capital : 0;
}

// Runs check, collect, compare, write and value object update in that order; a failed check or
// write leaves the dialog open with the edits in place.
void Tfrm_CompanyInfo::tbtnSaveClick()
{
    tbtnSave->setEnabled(false);
    // Enables the button again on every way out of the method, the early returns included.
    struct Reenable
    {
        QToolButton* button;
        ~Reenable() { button->setEnabled(true); }
    } reenable{tbtnSave};

    if (!checkInput())
        return;
    collectEdits();
    auto changed = [this](const char* field) {
        return m_working.value(QLatin1String(field)) != m_loaded.value(QLatin1String(field));
    };
    // Every local-tax change is found, not only the first change: the value object follows it.
    m_localChanged =
        changed("email") || (m_localRow && (CompanyMoneyText(m_values.capital) !=
                                                CompanyMoneyText(m_loadedValues.capital) ||
                                            m_values.localRegNo != m_loadedValues.localRegNo));
    const bool baseChanged = changed("nsrsbh") || changed("qydhhm") || changed("qyczhm") ||
                             changed("yzbm") || m_workingYydz != m_loadedYydz;
    const bool stateChanged = m_stateRow && (m_values.taxAgency != m_loadedValues.taxAgency ||
                                             m_values.industryCode != m_loadedValues.industryCode);
    if (!baseChanged && !m_localChanged && !stateChanged) {
        accept();
        return;
    }
    if (!writeCompany()) {
        ShowCompanyInfoMessage("106018", QStringLiteral("70019507"));
        return;
    }
    // The written values become the new reference, so another press after a failed value object
    // update finds no difference and closes the dialog.
    m_loaded = m_working;
    m_loadedYydz = m_workingYydz;
    m_loadedValues = m_values;
    // The value object describes the current company; for another one the tables are all there is
    // to update.
    if (!CompanyDb::IsCurrentCompany(m_qyid)) {
        ShowCompanyInfoMessage("106019");
        accept();
        return;
    }
    if (!updateCompanyVO()) {
        ShowCompanyInfoMessage("106020", QStringLiteral("70019508"));
        return;
    }
    ShowCompanyInfoMessage("106019");
    reject();
}

// Builds the statements first and then runs them in order, stopping at the first failure. Each row
// that was found gets all its editable columns, whichever of them changed. Values are bound by
// position, so each list must follow the order of the question marks in its statement.
bool Tfrm_CompanyInfo::writeCompany() const
{
    auto field = [this](const char* name) { return m_working.value(QLatin1String(name)); };
    const QString today = CompanyDb::Today();
    QList<QPair<QString, QVariantList>> statements;
    statements << qMakePair(QStringLiteral("UPDATE KV_QYKZXX SET QYSBH=?, QYDHHM=?, QYCZHM=?, "
                                           "YZBM=?, EMAIL=?, YYDZ=? where QYID=?"),
                            QVariantList{field("nsrsbh"), field("qydhhm"), field("qyczhm"),
                                         field("yzbm"), field("email"), m_workingYydz, m_qyid});
    // The mail goes to DZXX here as well as to EMAIL above, which keeps both tables in step; GXSJ
    // and Gxbz mark the row as updated today.
    if (m_localRow)
        statements << qMakePair(QStringLiteral("UPDATE KV_QYDSXX SET Nsrsbh=?, DZXX=?, GSGBZE=?, "
                                               "GXSJ=?, Gxbz=1 where QYID=?"),
                                QVariantList{m_values.localRegNo, field("email"),
                                             CompanyMoneyText(m_values.capital), today, m_qyid});
    // Address, phone and postcode are repeated in this table, so they are written along with the
    // two values of the state group.
    if (m_stateRow)
        statements << qMakePair(QStringLiteral("UPDATE KV_QYGSXX SET YYDZ=?, DHHM=?, YZBM=?, "
                                               "SSHY=?, SSDLJG=? where QYID=?"),
                                QVariantList{m_workingYydz, field("qydhhm"), field("yzbm"),
                                             m_values.industryCode, m_values.taxAgency, m_qyid});
    for (const auto& [sql, values] : statements) {
        TSimAdoQuery query;
        QString error;
        if (!CompanyDb::Run(sql, values, query, error, false))
            return false;
    }
    return true;
}

// A missing value object and a thrown exception both give false, which the caller reports
// separately from a failed write because the tables are already up to date.
bool Tfrm_CompanyInfo::updateCompanyVO() const
{
    try {
        TDataVO* vo = KVRuntime::GetCompanyInfoVO();
        if (!vo)
            return false;
        vo->setStringParameter(QStringLiteral("QYSBH"), m_working.value(QStringLiteral("nsrsbh")));
        vo->setStringParameter(QStringLiteral("QYMC"), edtQymc->text());
        vo->setStringParameter(QStringLiteral("QYDHHM"), m_working.value(QStringLiteral("qydhhm")));
        // The cast relies on QYDSXX holding a TDataVO; a null result just skips the local part.
        auto* ds = static_cast<TDataVO*>(vo->getObjectParameter(QStringLiteral("QYDSXX")));
        // Only a written local-tax row is mirrored.
        if (ds && m_localChanged && m_localRow) {
            ds->setStringParameter(QStringLiteral("GSGBZE"), CompanyMoneyText(m_values.capital));
            ds->setStringParameter(QStringLiteral("GXSJ"), CompanyDb::Today());
            ds->setStringParameter(QStringLiteral("GXBZ"), QStringLiteral("1"));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ShowCompanyInfoDialog(const QString& qyid, bool readOnly)
{
    auto* dialog = Tfrm_CustomDlgNew::Create<Tfrm_CompanyInfo>(nullptr);
    if (!dialog)
        return false;
    const bool opened = dialog->OpenCompany(qyid, readOnly);
    // ShowModal is not reached when the company could not be read, and the result is taken before
    // the dialog is freed below.
    const bool ok = opened && dialog->ShowModal() == QDialog::Accepted;
    Tfrm_CustomDlgNew::Free(dialog);
    return ok;
}
