/*
 * Adds a login section to the tax person page: password rows, remembered-login boxes, and a phone
 * field that is locked once verified. InitPage chooses the visible rows by guide type, and the
 * first show queues AfterShow, which loads the stored person and picks the phone mode.
 * ValidatePage checks the passwords before the base page's own rules. CommitPage runs the base
 * commit, then in a first registration the company's commit, then the password change, and last
 * stores the remembered login; each failure before that last step keeps the page open.
 * UseConfiguredPosts separately brings the account store's posts in line with a text file.
 */
#include "f_GuidePageUserLogin.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_CommonSettings.h"
#include "f_GuideDataFiles.h"
#include "f_GuidePageCompany.h"
#include "f_KvAccountInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVLog.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

QLineEdit* passwordEdit(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Yields "0" when there is no skin file or no such key, so the options read through it stay hidden
// by default.
QString skinValue(const QString& key)
{
    const QString file = GetSkinConfigFile();
    return file.isEmpty() ? QStringLiteral("0")
                          : KVRuntime::ReadIniValueStr(file, QStringLiteral("loginview"), key,
                                                       QStringLiteral("0"))
                                .trimmed();
}

// The reply is the request text after the call: the service replaces it with its answer, which is
// why callers pass the same variable they sent.
void logPostFailure(const QString& id, const QString& what, const QString& reply)
{
    KVRuntime::WriteLog(QStringLiteral("sCode=") + id + what + reply);
}

} // namespace

TTaxPersonQyjs::TTaxPersonQyjs(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                               const QString& caption)
    : TTaxPerson(owner, regInfo, params, caption)
{
    edtOldPwd = passwordEdit(AddEdit(QStringLiteral("edtOldPwd"), 30));
    edtPwd1 = passwordEdit(AddEdit(QStringLiteral("edtPwd1"), 30));
    edtPwd2 = passwordEdit(AddEdit(QStringLiteral("edtPwd2"), 30));
    chkRemember = new QCheckBox(QStringLiteral("记住密码"), this);
    chkRemember->setObjectName(QStringLiteral("chkRemember"));
    chkAutoLogin = new QCheckBox(QStringLiteral("自动登录"), this);
    chkAutoLogin->setObjectName(QStringLiteral("chkAutoLogin"));
    btnverifyed = new QPushButton(QStringLiteral("已验证"), this);
    btnverifyed->setObjectName(QStringLiteral("btnverifyed"));
    btnverifyed->setEnabled(false);
    lblEdit = new QPushButton(QStringLiteral("修改"), this);
    lblEdit->setObjectName(QStringLiteral("lblEdit"));
    lblEdit->setFlat(true);
    lblEditPwd = new QPushButton(QStringLiteral("修改密码"), this);
    lblEditPwd->setObjectName(QStringLiteral("lblEditPwd"));
    lblEditPwd->setFlat(true);

    // The fixed indices 0 to 6 push the base page's rows down, so the second heading at row 6 ends
    // up directly above them. A row added here shifts the indices that follow.
    m_form->insertRow(0, new QLabel(QStringLiteral("登录信息"), this));
    m_form->insertRow(1, QStringLiteral("请输入旧密码： "), edtOldPwd);
    m_form->insertRow(2, QStringLiteral("登录密码： "), edtPwd1);
    m_form->insertRow(3, QStringLiteral("确认密码： "), edtPwd2);
    m_form->insertRow(4, chkRemember, chkAutoLogin);
    m_form->insertRow(5, QString(), lblEditPwd);
    m_form->insertRow(6, new QLabel(QStringLiteral("个人信息"), this));
    m_form->addRow(btnverifyed, lblEdit);
    m_form->setRowVisible(btnverifyed, false);

    connect(lblEditPwd, &QPushButton::clicked, this, [this] { lblEditPwdClick(); });
    connect(lblEdit, &QPushButton::clicked, this, [this] { PhoneEditMode(true); });
    // These two handlers keep one rule: automatic login implies a remembered password. Clearing
    // the first box clears the second, and ticking the second ticks the first. They do not loop,
    // because toggled is emitted only when the state changes.
    connect(chkRemember, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            chkAutoLogin->setChecked(false);
    });
    connect(chkAutoLogin, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkRemember->setChecked(true);
    });
}

// The base runs first, so the row choices made here override its own for the same rows.
void TTaxPersonQyjs::InitPage()
{
    TTaxPerson::InitPage();
    setRowShown(cbb_gw, true);
    setRowShown(lbl_js, false);
    // The passwords are set at the first registration and changed only in the change area.
    const bool change = Params.GuideType == 3;
    // Hidden even in guide type 3, because a visible old-password row is what PasswordAreaOpen
    // takes as an open change area.
    setRowShown(edtOldPwd, false);
    setRowShown(lblEditPwd, change);
    setRowShown(edtPwd1, !change);
    setRowShown(edtPwd2, !change);
    LoadRememberOptions();
}

void TTaxPersonQyjs::LoadRememberOptions()
{
    const bool remember = skinValue(QStringLiteral("ShowRememberLogin")) == u"1";
    const bool autoLogin = skinValue(QStringLiteral("ShowAutoLogin")) == u"1";
    // The remember box also appears when the skin enables automatic login alone, since that option
    // cannot be on without it.
    chkRemember->setVisible(remember || autoLogin);
    chkAutoLogin->setVisible(autoLogin);
    if (!remember && !autoLogin)
        return;
    const TRememberedLogin stored = GetRememberLoginInfo();
    // The order matters little thanks to the handlers: a stored pair of remember off and automatic
    // login on ends with both boxes ticked.
    chkRemember->setChecked(stored.remember);
    chkAutoLogin->setChecked(stored.autoLogin);
}

void TTaxPersonQyjs::showEvent(QShowEvent* event)
{
    TTaxPerson::showEvent(event);
    if (!m_afterShowDone) {
        // A show event arrives each time the page is displayed again; without the flag, going back
        // to the page would overwrite what the user typed. The zero timer lets the current show
        // event finish before the lookup runs.
        m_afterShowDone = true;
        QTimer::singleShot(0, this, [this] { AfterShow(); });
    }
}

void TTaxPersonQyjs::AfterShow()
{
    // Outside guide type 3 there is a person to look up only if an earlier step of the run found
    // an account.
    if (Params.GuideType != 3 && !RegInfo->AccountFound)
        return;
    TTaxPersonInfo found;
    if (!FindTaxPersonInfo(QString(), lbl_user->text(), found))
        return;
    // The whole shared record is replaced, so later steps such as SavePostForAccounting work with
    // the stored user id and posts.
    RegInfo->Person = found;
    edt_phone->setText(found.mobile);
    edtBsymc->setText(found.xm);
    cbb_gw->setCurrentIndex(PostIndex(found.PostIDList));
    if (found.userID.isEmpty())
        RegInfo->AccountFound = false;
    const bool verified = found.sfyz == u"1";
    m_form->setRowVisible(btnverifyed, verified);
    PhoneEditMode(!verified);
}

// Switches the phone between locked and editable. Locking notes whether the code button was
// visible and hides the code rows; editing brings them back only if that note is set, so a page
// that never offered a code does not gain one. Editing also hides the verified mark, which no
// longer applies to a number being changed.
void TTaxPersonQyjs::PhoneEditMode(bool enable)
{
    edt_phone->setEnabled(enable);
    if (!enable) {
        m_codeButtonHidden = shown(btn_verifyphone);
        setRowShown(btn_verifyphone, false);
        setRowShown(edt_yzm, false);
        lblEdit->setVisible(true);
        return;
    }
    if (m_codeButtonHidden) {
        setRowShown(btn_verifyphone, true);
        setRowShown(edt_yzm, true);
    }
    lblEdit->setVisible(false);
    btnverifyed->setVisible(false);
}

// The state is read from the row itself, with no separate flag, so validation and commit follow
// what the user sees.
bool TTaxPersonQyjs::PasswordAreaOpen() const
{
    return Params.GuideType == 3 && shown(edtOldPwd);
}

void TTaxPersonQyjs::lblEditPwdClick()
{
    // The new state comes from the old-password row and goes to all three rows, which keeps them
    // in step.
    const bool open = !shown(edtOldPwd);
    setRowShown(edtOldPwd, open);
    setRowShown(edtPwd1, open);
    setRowShown(edtPwd2, open);
}

// A first registration (type 0) needs a new password, an open change area needs the old one as
// well, and all other cases go straight to the base rules. The old password is compared by digest
// with the one kept in the session.
bool TTaxPersonQyjs::ValidatePage(QString& msg)
{
    if (PasswordAreaOpen() && GetMD5Str(edtOldPwd->text()) != KVRuntime::LoginPasswordDigest())
        return Refuse(msg, QStringLiteral("您输入的用户原密码不正确，请重新输入！"), edtOldPwd);
    if (!PasswordAreaOpen() && Params.GuideType != 0)
        return TTaxPerson::ValidatePage(msg);
    // The trimmed text is written back because ChangePassword later hashes this field: " abc " is
    // validated and stored as "abc". The second field is trimmed just for the comparison.
    edtPwd1->setText(edtPwd1->text().trimmed());
    if (edtPwd1->text().isEmpty())
        return Refuse(msg, QStringLiteral("请输入登录密码！"), edtPwd1);
    if (edtPwd1->text() != edtPwd2->text().trimmed())
        return Refuse(msg, QStringLiteral("您两次输入的密码不一致，请重新输入！"), edtPwd2);
    return TTaxPerson::ValidatePage(msg);
}

bool TTaxPersonQyjs::CommitPage(QString& msg)
{
    bool done = TTaxPerson::CommitPage(msg);
    if (done && Params.GuideType == 0) {
        // Edition "10" has no company commit to run from here; the other editions fail when the
        // guide has not set CompanyCommit.
        if (Params.Edition == u"10") {
            FinishAfterCommit = true;
            DeleteFirstReg();
        } else if (!CompanyCommit) {
            done = false;
        } else {
            done = CompanyCommit(msg, false);
            // The first-registration file goes only after the post is saved. A post that cannot be
            // saved leaves the file in place but does not fail the commit.
            if (done && SavePostForAccounting())
                DeleteFirstReg();
        }
    }
    if (!done)
        return false;
    const bool setsPassword = PasswordAreaOpen() || Params.GuideType == 0;
    // A refused change keeps the page open and remembers nothing.
    if (setsPassword && !ChangePassword(msg))
        return false;
    // The flag tells the store whether edtPwd1 holds a password set in this commit; with the
    // change area closed the field was not checked.
    SaveRememberLoginInfo(chkRemember->isChecked(), chkAutoLogin->isChecked(), setsPassword,
                          lbl_user->text(), edtPwd1->text());
    return true;
}

bool TTaxPersonQyjs::ChangePassword(QString& msg)
{
    const QString digest = GetMD5Str(edtPwd1->text());
    QString params = SetFuncParamsValue(QString(), QStringLiteral("account"), lbl_user->text());
    // The old digest comes from the session, as a first registration shows no old-password field;
    // in the change area ValidatePage has already matched the field against it.
    params =
        SetFuncParamsValue(params, QStringLiteral("OldPassword"), KVRuntime::LoginPasswordDigest());
    params = SetFuncParamsValue(params, QStringLiteral("NewPassword"), digest);
    if (GetKVAccountImp()->ChangeAccountPassword(params) != 0) {
        msg = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
        return false;
    }
    // The session must follow at once: the service builds each request's token from this digest,
    // and the next old-password check compares with it.
    KVRuntime::SetLoginPasswordDigest(digest);
    if (PasswordAreaOpen())
        KVRuntime::InfoMsgBox(QStringLiteral("修改密码成功！"));
    return true;
}

// Only edition "50" maps to type "0" and reaches the service. Every other edition returns true
// without a call, while edition "50" without posts returns false.
bool TTaxPersonQyjs::SavePostForAccounting()
{
    const QString edition = Params.Edition;
    const QString type = edition == u"10"    ? QStringLiteral("1")
                         : edition == u"50"  ? QStringLiteral("0")
                         : edition == u"100" ? QStringLiteral("2")
                                             : QString();
    if (type != u"0")
        return true;
    if (RegInfo->Person.PostIDList.isEmpty())
        return false;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("qyid"), RegInfo->Company.QYID);
    params = SetFuncParamsValue(params, QStringLiteral("personType"), type);
    params = SetFuncParamsValue(params, QStringLiteral("userID"), RegInfo->Person.userID);
    params = SetFuncParamsValue(params, QStringLiteral("PostIDList"), RegInfo->Person.PostIDList);
    return GetKVAccountImp()->ChangeUserInfo(params) == 0;
}

void TTaxPersonQyjs::DeleteFirstReg()
{
    QFile::remove(Tframe_CompInfo::FirstRegFile());
}

// The first pass walks the stored posts, the second adds configured ones the store lacks. With
// 01=A, 02=B and 04=D configured and 01=A, 02=X and a custom 03=C stored, 01 is kept, 02 renamed
// to B, 03 deleted and 04 added. The result is true once at least one configured post matched, was
// renamed or was added; failures are logged and the loop goes on.
bool TTaxPersonQyjs::UseConfiguredPosts()
{
    QVector<QPair<QString, QString>> configured;
    const QString file = SubApps::GetSubAppPath(KVRuntime::GetCurSubAppCode()) +
                         QStringLiteral("AppComs/Dmzd/sygw.txt");
    if (!LoadConfiguredPosts(file, configured))
        return false;
    auto configuredName = [&](const QString& id) {
        for (const auto& post : configured)
            if (post.first.compare(id, Qt::CaseInsensitive) == 0)
                return post.second;
        return QString();
    };
    bool result = false;
    QString list, params;
    QStringList known;
    // An answer that is not a JSON array leaves the known list empty, so the second pass then
    // tries to add every configured post.
    if (GetKVAccountImp()->GetPostList(QString(), list, params) == 0 &&
        list.trimmed().startsWith(u'[')) {
        for (const QJsonValue& v : QJsonDocument::fromJson(list.toUtf8()).array()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value(QStringLiteral("PostID")).toString();
            const QString name = o.value(QStringLiteral("PostName")).toString();
            known << id;
            const QString wanted = configuredName(id);
            if (!wanted.isEmpty() && wanted.compare(name, Qt::CaseInsensitive) == 0) {
                result = true;
            } else if (!wanted.isEmpty()) {
                QString change =
                    QStringLiteral("PostID=") + id + QStringLiteral(";PostName=") + wanted;
                if (GetKVAccountImp()->ChangePost(change) == 0)
                    result = true;
                else
                    logPostFailure(id, QStringLiteral(" 更新失败！"), change);
            } else if (o.value(QStringLiteral("IsCustomed")).toString() != u"0") {
                // Reached for a stored post without a configured name, unless it is marked "0" as
                // not custom. A missing mark reads as empty text and counts as custom.
                QString del = QStringLiteral("PostID=") + id;
                if (GetKVAccountImp()->DelPost(del) != 0)
                    logPostFailure(id, QStringLiteral(" 删除失败！"), del);
            }
        }
    }
    for (const auto& [id, name] : configured) {
        if (known.contains(id, Qt::CaseInsensitive))
            continue;
        QString add = QStringLiteral("PostID=") + id + QStringLiteral(";PostName=") + name;
        if (GetKVAccountImp()->AddPost(add) == 0)
            result = true;
        else
            logPostFailure(id, QStringLiteral(" 新增失败！"), add);
    }
    return result;
}
