/*
 * Shows the dialog that creates or edits one operator and saves the result. showDialog opens it;
 * showEvent fills the lists and decides by edition and switches which fields appear, and in edit
 * mode showRecord then puts the record in. Confirming runs checkForm, formToRecord and then add or
 * update, which write through TGuardedOperatorMgr and afterwards save the app permissions.
 * m_record is the working copy and m_original the state at opening; comparing them tells whether
 * anything has to be written.
 */
#include "f_OperatorEditDlg.h"

#include "company/f_AgencyMgr.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_OperatorAuthority.h"
#include "f_PasswordChange.h"
#include "f_PrivilegeMgr.h"
#include "f_RoleDeptDlgs.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_UikitAccessible.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString edition()
{
    return KVRuntime::gsAppVerTypeCode();
}

// Only the exact text "1" means on; "0", "true" or an empty value means off.
bool subAppSwitch(const char* key)
{
    return SubApps::GetSubAppIndividuationParam(QString(), QLatin1String(key),
                                                QStringLiteral("1")) == u"1";
}

void editDlgMessage(const char* id, const QString& params = QString())
{
    ModuleInforMsg(QLatin1String(id), params, 0);
}

QLineEdit* newOperatorEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// Builds the widgets for both modes with the title for adding; what depends on mode, edition or
// record is settled in showEvent, and showRecord replaces the title when editing.
Tfrm_OperatorAddNew::Tfrm_OperatorAddNew(Mode mode, const TOperatorInfo& rec, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_mode(mode), m_original(rec), m_record(rec), m_word(RoleWord()),
      m_roles(m_word, m_rolesMgr)
{
    setObjectName(QStringLiteral("frm_OperatorAddNew"));
    SetTitle(QStringLiteral("新增用户"));
    auto* layout = new QVBoxLayout(pnl_client);
    auto* form = new QFormLayout;
    edt_uesr = newOperatorEdit("edt_uesr", pnl_client);
    // Letters, digits, ".", "#", "$" and spaces only.
    edt_uesr->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9 #$.]*")), edt_uesr));
    edt_xm = newOperatorEdit("edt_xm", pnl_client);
    cbb_js = new QComboBox(pnl_client);
    cbb_js->setObjectName(QStringLiteral("cbb_js"));
    // Where the role itself goes by the word for "post", this field carries that caption and
    // showEvent hides the separate post field.
    lbl10 = new QLabel(m_word == u"岗位" ? QStringLiteral("岗      位：")
                                         : QStringLiteral("角      色："),
                       pnl_client);
    cbb_gw = new QComboBox(pnl_client);
    cbb_gw->setObjectName(QStringLiteral("cbb_gw"));
    lbl_gw = new QLabel(QStringLiteral("所属岗位："), pnl_client);
    form->addRow(QStringLiteral("用户代码："), edt_uesr);
    form->addRow(QStringLiteral("姓      名："), edt_xm);
    form->addRow(lbl10, cbb_js);
    form->addRow(lbl_gw, cbb_gw);
    lbl10->setBuddy(cbb_js);
    lbl_gw->setBuddy(cbb_gw);
    layout->addLayout(form);

    chk_ktzt = new QCheckBox(QStringLiteral("使用移动电子税务局(手机App)"), pnl_client);
    chk_ktzt->setObjectName(QStringLiteral("chk_ktzt"));
    chk_jstx = new QCheckBox(QStringLiteral("接收税务机关发送的业务提醒"), pnl_client);
    chk_jstx->setObjectName(QStringLiteral("chk_jstx"));
    edt_ztmm = newOperatorEdit("edt_ztmm", pnl_client);
    edt_ztmm->setEchoMode(QLineEdit::Password);
    lbl_ztmm = new QLabel(QStringLiteral("App初始密码："), pnl_client);
    auto* appForm = new QFormLayout;
    appForm->addRow(chk_ktzt);
    appForm->addRow(chk_jstx);
    appForm->addRow(lbl_ztmm, edt_ztmm);
    lbl_ztmm->setBuddy(edt_ztmm);
    layout->addLayout(appForm);
    pnl_tx = new QWidget(pnl_client);
    auto* hints = new QVBoxLayout(pnl_tx);
    lbl_passhint1 = new QLabel(pnl_tx);
    lbl_passhint2 = new QLabel(pnl_tx);
    hints->addWidget(lbl_passhint1);
    hints->addWidget(lbl_passhint2);
    layout->addWidget(pnl_tx);

    pnl_pwd = new QWidget(pnl_client);
    auto* pwdForm = new QFormLayout(pnl_pwd);
    edt_pwd = newOperatorEdit("edt_pwd", pnl_pwd);
    edt_pwd->setEchoMode(QLineEdit::Password);
    edt_pwd2 = newOperatorEdit("edt_pwd2", pnl_pwd);
    edt_pwd2->setEchoMode(QLineEdit::Password);
    pwdForm->addRow(QStringLiteral("密      码："), edt_pwd);
    pwdForm->addRow(QStringLiteral("密码确认："), edt_pwd2);
    // Their captions are spaced for the looks; the fields are named without the spaces.
    for (const auto& [rows, field] : {std::pair{form, edt_xm}, std::pair{pwdForm, edt_pwd}})
        field->setAccessibleName(KVUikitAccessible::SpokenName(
            static_cast<QLabel*>(rows->labelForField(field))->text()));
    layout->addWidget(pnl_pwd);
    layout->addStretch();

    btnConfirm = new QPushButton(QStringLiteral("确定"), pnl_bottom);
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    btn_cancle = new QPushButton(QStringLiteral("取消"), pnl_bottom);
    btn_cancle->setObjectName(QStringLiteral("btn_cancle"));
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch();
    bottom->addWidget(btnConfirm);
    bottom->addWidget(btn_cancle);
    connect(btnConfirm, &QPushButton::clicked, this, &Tfrm_OperatorAddNew::btnConfirmClick);
    connect(btn_cancle, &QPushButton::clicked, this, &QDialog::reject);
    // Ticking the app box can bring up the field for the initial app password, so its visibility
    // is worked out again at each toggle.
    connect(chk_ktzt, &QCheckBox::toggled, this, [this] { applyAppVisibility(); });
    SetClientSize(420, 360);
}

void Tfrm_OperatorAddNew::showEvent(QShowEvent* event)
{
    Tfrm_CustomDlgNew::showEvent(event);
    // Posts and roles must be loaded before showRecord, which selects the record's entries in both
    // lists.
    loadPosts();
    QStringList names;
    m_roles.FillNames(names);
    cbb_js->clear();
    cbb_js->addItems(names);
    // Entry 0 counts as "nothing chosen": checkForm insists on an index of at least 1 unless the
    // record is a system user.
    cbb_js->setCurrentIndex(0);

    const QString ed = edition();
    const bool own = m_record.CZY_DM == KVRuntime::UserInfoValue("CZY_DM");
    chk_ktzt->setVisible(subAppSwitch("DisplayKTZT") && ed == u"10");
    chk_jstx->setVisible(subAppSwitch("DisplayJSSJXX") && ed == u"10");
    m_showInitialPassword = subAppSwitch("DisplayAppInitPWD");
    // For somebody else's record the initial password is offered only if the app box is shown and
    // "VerifyPhone" is off. isHidden() reads the box's own flag, set by setVisible above, whatever
    // the state of its parents.
    if ((chk_ktzt->isHidden() || subAppSwitch("VerifyPhone")) && !own)
        m_showInitialPassword = false;
    pnl_tx->setVisible(!chk_ktzt->isHidden() || !chk_jstx->isHidden());
    const auto hint = [](const char* key, const QString& caption, const QString& tail) {
        return KVRuntime::GetIndividuationValue(QLatin1String(key), QStringLiteral("若您勾选了\"") +
                                                                        caption + u'"' + tail);
    };
    const QString ktzt = hint("Hint_KTZT", chk_ktzt->text(),
                              QStringLiteral("，将可免费使用税局手机营业厅，建议勾选。"));
    const QString jssjxx = hint("Hint_JSSJXX", chk_jstx->text(),
                                QStringLiteral("，将可及时免费获取最新的税局通知，建议勾选。"));
    // The first label takes the hint of the app box if that is shown, otherwise that of the
    // reminder box; the second is used only when both are shown. With the reminder box alone, its
    // hint stands in the first label and the second stays empty.
    if (!chk_ktzt->isHidden() || !chk_jstx->isHidden()) {
        lbl_passhint1->setText(chk_ktzt->isHidden() ? jssjxx : ktzt);
        lbl_passhint2->setText(!chk_ktzt->isHidden() && !chk_jstx->isHidden() ? jssjxx : QString());
    }
    pnl_pwd->setVisible(m_mode == Mode::Add);
    const bool postShown = ed != u"50" && m_word != u"岗位";
    cbb_gw->setVisible(postShown);
    lbl_gw->setVisible(postShown);
    if (m_mode == Mode::Edit)
        showRecord();
    // Runs last because it depends on the app box's visibility and tick and on
    // m_showInitialPassword, which are set above.
    applyAppVisibility();
}

// Fills cbb_gw and m_posts in step, with the prompt as an extra entry 0, so that m_posts[i] is
// entry i + 1. showRecord and formToRecord rely on this offset. In editions other than "10" and
// "100", or without a published agency, the owner passed on is empty.
void Tfrm_OperatorAddNew::loadPosts()
{
    const QString ed = edition();
    QString owner;
    if (ed == u"10") {
        owner = KVRuntime::GetCompanyInfoVO()->getStringParameter(QStringLiteral("QYID"));
    } else if (ed == u"100") {
        // The tax agent's posts belong to the agency the company value object holds.
        if (const TBaseAgencyMgrImpl* agency = PublishedAgencyManager(QStringLiteral("DLJGXX")))
            owner = agency->GetID();
    }
    QString list;
    QString params;
    cbb_gw->clear();
    cbb_gw->addItem(QStringLiteral("请选择岗位"));
    // Emptied before the request, so a failed one leaves just the prompt and no posts of an
    // earlier showing.
    m_posts.clear();
    if (GetKVAccountImp()->GetPostList(owner, list, params) != 0)
        return;
    for (const QJsonValue& value : QJsonDocument::fromJson(list.toUtf8()).array()) {
        // Going through QVariant accepts an ID sent as number or as text: 12 and "12" both give
        // "12".
        const QJsonObject post = value.toObject();
        m_posts.append(
            {post.value(u"PostID").toVariant().toString(), post.value(u"PostName").toString()});
        cbb_gw->addItem(m_posts.last().name);
    }
}

// The initial password is asked for only while adding, with the app box shown and ticked and the
// setting from showEvent allowing it. checkForm and saveAppPermissions look at the field's hidden
// flag instead of repeating these conditions.
void Tfrm_OperatorAddNew::applyAppVisibility()
{
    const bool shown = m_mode == Mode::Add && !chk_ktzt->isHidden() && chk_ktzt->isChecked() &&
                       m_showInitialPassword;
    edt_ztmm->setVisible(shown);
    lbl_ztmm->setVisible(shown);
}

void Tfrm_OperatorAddNew::showRecord()
{
    SetTitle(QStringLiteral("修改用户信息"));
    // The code identifies the stored operator when the update is saved, so it cannot be edited.
    edt_uesr->setEnabled(false);
    edt_uesr->setText(m_record.CZY_DM);
    edt_xm->setText(m_record.XM.isEmpty() ? m_record.CZY_MC : m_record.XM);
    edt_xm->setFocus();
    // Stays 0, the prompt, if the record's post is not in the list. A match at m_posts[2] selects
    // entry 3.
    int post = 0;
    for (int i = 0; i < m_posts.size(); ++i) {
        if (m_posts[i].id == m_record.POSTID)
            post = i + 1;
    }
    cbb_gw->setCurrentIndex(post);
    // A system user's role is fixed: the list shrinks to that one disabled entry, checkForm skips
    // the role check and formToRecord writes ZeroRoleCode without reading the list.
    if (m_record.ISSysUser) {
        cbb_js->clear();
        cbb_js->addItem(BuiltInRoleName(ZeroRoleCode));
        cbb_js->setEnabled(false);
    } else {
        // findText gives -1 for a role not in the list; this turns it into entry 0, so the user
        // has to choose a role before he can save.
        cbb_js->setCurrentIndex(std::max(0, cbb_js->findText(m_roles.NameOfCode(m_record.JS_DM))));
    }
    if (edition() != u"10" || (chk_ktzt->isHidden() && chk_jstx->isHidden()))
        return;
    QString list;
    QString params;
    SetFuncParam(params, "userID", m_record.UserID);
    SetFuncParam(params, "qyid", KVRuntime::UserInfoValue("MAINID"));
    if (GetKVAccountImp()->GetAccountAppList(list, params) != 0)
        return;
    for (const QJsonValue& value : QJsonDocument::fromJson(list.toUtf8()).array()) {
        const QJsonObject app = value.toObject();
        // Only apps with status 1, sent as number or text, are treated as switched on.
        if (app.value(u"status").toVariant().toString() != u"1")
            continue;
        const QString id = app.value(u"appid").toVariant().toString();
        if (id == u"00002" && !chk_ktzt->isHidden()) {
            chk_ktzt->setChecked(true);
            // m_appOn and m_remindersOn remember the ticks as loaded, so that unchanged can notice
            // when the user alters one.
            m_appOn = true;
        } else if (id == u"00003" && !chk_jstx->isHidden()) {
            chk_jstx->setChecked(true);
            m_remindersOn = true;
        }
    }
}

// Stops at the first problem, reports it and puts the focus on the field concerned. formToRecord
// relies on these checks, for instance on a role having been chosen.
bool Tfrm_OperatorAddNew::checkForm()
{
    const auto refuse = [](QWidget* field) {
        field->setFocus();
        return false;
    };
    if (edt_uesr->text().trimmed().isEmpty()) {
        editDlgMessage("104017");
        return refuse(edt_uesr);
    }
    if (edt_xm->text().trimmed().isEmpty()) {
        editDlgMessage("104018");
        return refuse(edt_xm);
    }
    // Both fields are emptied because the typed text is masked and the user cannot see which of
    // the two was wrong.
    if (m_mode == Mode::Add && edt_pwd->text() != edt_pwd2->text()) {
        editDlgMessage("104019");
        edt_pwd->clear();
        edt_pwd2->clear();
        return refuse(edt_pwd);
    }
    // A new operator's password follows the rule of every password change (an empty one too).
    if (m_mode == Mode::Add && !IsStrongPassword(edt_pwd->text())) {
        KVRuntime::InfoMsgBox(WeakPasswordText);
        edt_pwd->clear();
        edt_pwd2->clear();
        return refuse(edt_pwd);
    }
    if (!m_record.ISSysUser && cbb_js->currentIndex() < 1) {
        KVRuntime::InfoMsgBox(QStringLiteral("请先选择%1。").arg(m_word));
        return refuse(cbb_js);
    }
    // A hidden post field is not required, so editions without it can save with no post chosen.
    if (!cbb_gw->isHidden() && cbb_gw->currentIndex() < 1) {
        KVRuntime::InfoMsgBox(QStringLiteral("请先选择岗位。"));
        return refuse(cbb_gw);
    }
    if (!edt_ztmm->isHidden()) {
        const QString password = edt_ztmm->text();
        if (m_mode == Mode::Add && password.isEmpty()) {
            KVRuntime::InfoMsgBox(QStringLiteral("请输入APP初始密码！"));
            return refuse(edt_ztmm);
        }
        if (!password.isEmpty() && password.size() != 6) {
            KVRuntime::InfoMsgBox(QStringLiteral("APP初始密码必须为6位数字！"));
            return refuse(edt_ztmm);
        }
    }
    return true;
}

// Copies the fields into m_record; btnConfirmClick calls it only after checkForm has passed. The
// one name field feeds both CZY_MC and XM.
void Tfrm_OperatorAddNew::formToRecord()
{
    const QString name = edt_xm->text().trimmed();
    m_record.CZY_MC = name;
    m_record.XM = name;
    // An edited operator keeps his stored password: this dialog never changes it.
    if (m_mode == Mode::Add)
        m_record.PWD = GetMD5Str(edt_pwd->text());
    m_record.CZY_DM = edt_uesr->text().trimmed();
    m_record.JS_DM = m_record.ISSysUser ? ZeroRoleCode : m_roles.CodeAt(cbb_js->currentIndex());
    m_record.JS_MC = cbb_js->currentText();
    // Cleared first so that choosing the prompt removes a former post. Entry 3 takes m_posts[2];
    // entry 0 leaves both members empty.
    m_record.POSTID.clear();
    m_record.PostName.clear();
    const int post = cbb_gw->currentIndex();
    if (post >= 1 && post <= m_posts.size()) {
        m_record.POSTID = m_posts[post - 1].id;
        m_record.PostName = m_posts[post - 1].name;
    }
}

// Meaningful only after formToRecord, since it compares the name, post and role in m_record with
// those at opening. The ticks and the app password are not part of the record and are read from
// the widgets.
bool Tfrm_OperatorAddNew::unchanged() const
{
    return m_record.CZY_MC == m_original.CZY_MC && m_record.POSTID == m_original.POSTID &&
           m_record.JS_DM == m_original.JS_DM && chk_ktzt->isChecked() == m_appOn &&
           chk_jstx->isChecked() == m_remindersOn && edt_ztmm->text().isEmpty();
}

void Tfrm_OperatorAddNew::btnConfirmClick()
{
    if (!checkForm())
        return;
    formToRecord();
    if (m_mode == Mode::Add)
        add();
    else
        update();
}

void Tfrm_OperatorAddNew::add()
{
    TOperatorMgr store;
    // A code already in use is reported before the store is asked to add anything; the dialog
    // stays open with the code field emptied for another try.
    if (store.IsAccountActive(m_record.CZY_DM)) {
        editDlgMessage("104022");
        edt_uesr->clear();
        edt_uesr->setFocus();
        return;
    }
    QString reply;
    if (!TGuardedOperatorMgr(store).AddOperator(m_record, reply)) {
        // The user sees a general message with an error number, while the detailed reason goes to
        // the log.
        const QString reason = GetFuncParamsValue(reply, QStringLiteral("ResultMsgStr"));
        editDlgMessage("104016", QStringLiteral("70018509"));
        if (!reason.isEmpty())
            KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("1"), reason);
        return;
    }
    // Follows the successful add, because permissions are stored for the user ID in the record and
    // must not be written for an operator who was refused.
    saveAppPermissions();
    editDlgMessage("104024");
    KVRuntime::Log(KVRuntime::LogLevel::Info, QStringLiteral("1"),
                   QStringLiteral("新增%1用户。").arg(m_record.CZY_MC));
    accept();
}

void Tfrm_OperatorAddNew::update()
{
    // With nothing altered the dialog closes as accepted without touching the store or the
    // permissions.
    if (unchanged()) {
        accept();
        return;
    }
    TOperatorMgr store;
    QString reply;
    if (!TGuardedOperatorMgr(store).UpdateOperator(m_record, m_original.PWD, reply, false)) {
        const QString text = QStringLiteral("[70018518]修改用户信息操作失败：") +
                             GetFuncParamsValue(reply, QStringLiteral("ResultMsgStr"));
        KVRuntime::ErrorMsgBox(text);
        KVRuntime::Log(KVRuntime::LogLevel::Error, QStringLiteral("1"), text);
        return;
    }
    saveAppPermissions();
    const QString self = KVRuntime::UserInfoValue("CZY_DM");
    // An operator who edits himself also needs his session data reloaded, or the program would go
    // on with the old values. If that fails, the change remains stored but the dialog stays open.
    if (m_record.CZY_DM == self && !TPrivilegeMgr().InitGlobalUserInfo(self, QString())) {
        KVRuntime::ErrorMsgBox(
            QStringLiteral("系统错误：[70018502]\r\n修改用户信息操作失败：数据库操作出错。"));
        return;
    }
    editDlgMessage("104026");
    accept();
}

void Tfrm_OperatorAddNew::saveAppPermissions()
{
    if (edition() != u"10")
        return;
    const bool app = !chk_ktzt->isHidden() && chk_ktzt->isChecked();
    // "00001" is part of every list; the boxes add to it. Both ticked gives "00001|00002|00003",
    // reminders alone "00001|00003".
    QString apps = QStringLiteral("00001");
    if (app)
        apps += QStringLiteral("|00002");
    if (!chk_jstx->isHidden() && chk_jstx->isChecked())
        apps += QStringLiteral("|00003");
    const QString mainID = KVRuntime::UserInfoValue("MainID");
    QString params;
    SetFuncParam(params, "userID", m_record.USERID);
    SetFuncParam(params, "qyid", mainID);
    SetFuncParam(params, "appIdList", apps);
    const auto accounts = GetKVAccountImp();
    // The app list is sent first in any case. The password follows only if the list was accepted,
    // the app is ticked and the password field is shown.
    if (accounts->BatchAccountAppUpdate(params) != 0 || !app || edt_ztmm->isHidden())
        return;
    if (m_mode == Mode::Edit && edt_ztmm->text().isEmpty())
        return;
    QString password;
    SetFuncParam(password, "userID", m_record.USERID);
    SetFuncParam(password, "qyid", mainID);
    SetFuncParam(password, "ZTPassword", GetMD5Str(edt_ztmm->text()));
    // Like the app list above, a refused app password does not undo the saved operator.
    (void)accounts->SetZTPassword(password);
}

namespace {

// The record is copied back before the dialog is freed, and on cancel as well, so callers must go
// by the result, not by rec. If the dialog cannot be created, rec stays as it was and the result
// is false.
bool showDialog(Tfrm_OperatorAddNew::Mode mode, TOperatorInfo& rec)
{
    auto* dialog = Tfrm_CustomDlgNew::Create<Tfrm_OperatorAddNew>(mode, rec);
    if (!dialog)
        return false;
    const bool ok = dialog->ShowModal() == QDialog::Accepted;
    rec = dialog->Record();
    Tfrm_CustomDlgNew::Free(dialog);
    return ok;
}

} // namespace

bool ShowAddOperatorDlg(TOperatorInfo& rec)
{
    return showDialog(Tfrm_OperatorAddNew::Mode::Add, rec);
}

bool ShowEditOperatorDlg(TOperatorInfo& rec)
{
    return showDialog(Tfrm_OperatorAddNew::Mode::Edit, rec);
}
