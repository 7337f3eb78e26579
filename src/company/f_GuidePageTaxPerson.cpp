/*
 * Collects a user's name, phone, post and app options on one guide page and stores them through
 * the account service. InitPage fills the post list and decides which rows show; it has to run
 * before LoadPage, which selects a post in that list and fills the fields from the session user,
 * the main frame data or a lookup. After ValidatePage, CommitPage copies the controls into
 * RegInfo->Person and either updates or adds the user. RegInfo->Person.userID is the shared
 * switch: a value means a user already exists, which steers update, re-creation and undo. Row
 * visibility is state too, because validation and commit ignore hidden options.
 */
#include "f_GuidePageTaxPerson.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "f_AgencyMgr.h"
#include "f_CommonUnit.h"
#include "f_CompanyOperations.h"
#include "f_KvAccountInterface.h"
#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"
#include "runtime/KVServices.h"
#include "runtime/KVSession.h"
#include "uikit/f_OutsideText.h"
#include "uikit/f_UikitAccessible.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPhonePlaceholder = QStringLiteral("请输入手机号");
const QString kGetCode = QStringLiteral("获取验证码");

// Text that is not valid JSON, or whose root is not an array, gives an empty array, so the loops
// over service replies simply run zero times.
QJsonArray jsonArray(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

} // namespace

TTaxPerson::TTaxPerson(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                       const QString& caption)
    : TBaseGuideFrame(owner, regInfo, params, caption), m_form(new QFormLayout(this))
{
    // Read before the rows are built, because the caption of the role row depends on it; InitPage
    // uses it again to hide the post row.
    MergePost =
        KVRuntime::GetIndividuationValue(QStringLiteral("MergePost"), QStringLiteral("1")) == u"1";
    lbl_user = OutsideText::NewLabel(this);
    lbl_user->setObjectName(QStringLiteral("lbl_user"));
    lbl_js = OutsideText::NewLabel(this);
    lbl_js->setObjectName(QStringLiteral("lbl_js"));
    edtBsymc = AddEdit(QStringLiteral("edtBsymc"), 30);
    edt_phone = AddEdit(QStringLiteral("edt_phone"), 11);
    edt_phone->setPlaceholderText(kPhonePlaceholder);
    // Limits typing to digits, hyphens and commas and lets the field be emptied again. The length
    // is not checked here but in PhoneOK.
    edt_phone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-,0-9]*")), edt_phone));
    btn_verifyphone = new QPushButton(kGetCode, this);
    btn_verifyphone->setObjectName(QStringLiteral("btn_verifyphone"));
    edt_yzm = AddEdit(QStringLiteral("edt_yzm"), 6);
    lblGayWayErrTips = new QLabel(
        QStringLiteral("无法获取验证码，请继续进行下面的操作，\r\n系统将正常完成处理！"), this);
    lblGayWayErrTips->setObjectName(QStringLiteral("lblGayWayErrTips"));
    cbb_gw = new QComboBox(this);
    cbb_gw->setObjectName(QStringLiteral("cbb_gw"));
    GreyWhenUnchosen(cbb_gw);
    chk_ktzt = new QCheckBox(QStringLiteral("使用移动电子税务局(手机App)"), this);
    chk_ktzt->setObjectName(QStringLiteral("chk_ktzt"));
    edt_ztmm = AddEdit(QStringLiteral("edt_ztmm"), 6);
    edt_ztmm->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edt_ztmm));
    chk_jstx = new QCheckBox(QStringLiteral("接收税务机关发送的业务提醒"), this);
    chk_jstx->setObjectName(QStringLiteral("chk_jstx"));
    // The three hints share this one form row, so each label is shown or hidden by itself in
    // ShowHints and the row as a whole goes away only when none of them applies.
    pnl_tx = new QWidget(this);
    pnl_tx->setObjectName(QStringLiteral("pnl_tx"));
    auto* hints = new QVBoxLayout(pnl_tx);
    hints->setContentsMargins(0, 0, 0, 0);
    // Adds the labels in the order of the calls, which is their order from top to bottom.
    const auto hintLabel = [&](const char* name) {
        QLabel* label = OutsideText::NewLabel(pnl_tx);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color:#808080;"));
        hints->addWidget(label);
        return label;
    };
    lbl_passhint1 = hintLabel("lbl_passhint1");
    lbl_passhint2 = hintLabel("lbl_passhint2");
    lblServPhoneTip = hintLabel("lblServPhoneTip");
    lblPhoneTips = OutsideText::NewLabel(this);
    lblPhoneTips->setObjectName(QStringLiteral("lblPhoneTips"));
    lblPhoneTips->setWordWrap(true);
    lblPhoneTips->setStyleSheet(QStringLiteral("color:#808080;"));
    // Ticks twice a second so that the displayed seconds don't skip; tmr1Timer takes the elapsed
    // time from the clock and doesn't count ticks, so a late tick does no harm.
    tmr1 = new QTimer(this);
    tmr1->setInterval(500);

    // setRowShown finds a row by its field, so a field has to be added here before InitPage can
    // show or hide it.
    m_form->addRow(QStringLiteral("用户代码： "), lbl_user);
    m_form->addRow(MergePost ? QStringLiteral("岗  位：") : QStringLiteral("角  色："), lbl_js);
    m_form->addRow(QStringLiteral("姓  名： "), edtBsymc);
    m_form->addRow(QStringLiteral("手  机： "), edt_phone);
    // Their captions are spaced for the looks; the fields are named without the spaces.
    for (QLineEdit* field : {edtBsymc, edt_phone})
        field->setAccessibleName(KVUikitAccessible::SpokenName(
            static_cast<QLabel*>(m_form->labelForField(field))->text()));
    m_form->addRow(QString(), lblPhoneTips);
    m_form->addRow(QString(), btn_verifyphone);
    m_form->addRow(QStringLiteral("验证码： "), edt_yzm);
    m_form->addRow(QString(), lblGayWayErrTips);
    m_form->addRow(QStringLiteral("岗  位： "), cbb_gw);
    m_form->addRow(QString(), chk_ktzt);
    m_form->addRow(QStringLiteral("App初始密码： "), edt_ztmm);
    m_form->addRow(QString(), chk_jstx);
    m_form->addRow(QString(), pnl_tx);

    connect(btn_verifyphone, &QPushButton::clicked, this, [this] { btn_verifyphoneClick(); });
    // textChanged also fires on setText, so a phone number filled in by LoadPage updates the
    // verification rows just as typing does. The same holds for toggled and setChecked on the app
    // box below.
    connect(edt_phone, &QLineEdit::textChanged, this, [this] { edt_phoneChange(); });
    connect(chk_ktzt, &QCheckBox::toggled, this, [this] { chk_ktztClick(); });
    connect(tmr1, &QTimer::timeout, this, [this] { tmr1Timer(); });
}

// Asks for the field's own hidden state. isVisible would also be false while the page itself is
// not on screen, and the options would then count as switched off.
bool TTaxPerson::shown(QWidget* field) const
{
    return !field->isHidden();
}

// Hides the caption together with the field; hiding the widget alone would leave its caption
// standing.
void TTaxPerson::setRowShown(QWidget* field, bool on)
{
    m_form->setRowVisible(field, on);
}

// The order matters: chk_ktztClick and ShowHints read whether the check box rows are shown, so
// both come after the rows are set.
void TTaxPerson::InitPage()
{
    const bool enterprise = Params.Edition == u"10";
    // A hidden post row also switches off the post check in ValidatePage.
    setRowShown(cbb_gw, !(Params.Edition == u"50" || MergePost));
    LoadPosts();
    setRowShown(chk_ktzt, Params.DisplayKTZT && enterprise);
    setRowShown(chk_jstx, Params.DisplayJSSJXX && enterprise);
    chk_ktztClick();
    ShowHints();
    setRowShown(lblGayWayErrTips, false);
    edt_phoneChange();

    // With forced verification in the edit modes, name and phone come from the published agency
    // manager; if there is none, the fields stay as they are.
    if (Params.ForceVerifyYZM && (Params.GuideType == 2 || Params.GuideType == 3))
        if (TBaseAgencyMgrImpl* person = PublishedAgencyManager(QStringLiteral("GRDLXX"))) {
            edtBsymc->setText(person->GetName());
            edt_phone->setText(person->GetPhone());
        }
}

// The phone verification prompt replaces both app hints. Otherwise the first label takes the first
// hint that applies, so no gap appears: with only the reminder box shown, label 1 holds the
// reminder hint and label 2 is empty; with both boxes shown, label 1 holds the app hint and label
// 2 the reminder hint.
void TTaxPerson::ShowHints()
{
    const bool app = shown(chk_ktzt);
    const bool reminders = shown(chk_jstx);
    const bool verifyPhone =
        GuideIndividuation(QStringLiteral("DisplayJSYZTX"), QStringLiteral("0")) == u"1";
    const QString appHint = GuideIndividuation(
        QStringLiteral("Hint_KTZT"),
        QStringLiteral(
            "若您勾选了\"使用移动电子税务局(手机App)\"，将可免费使用税局手机营业厅，建议勾选。"));
    const QString remindersHint = GuideIndividuation(
        QStringLiteral("Hint_JSSJXX"), QStringLiteral("若您勾选了\"接收税务机关发送的业务提醒\"，将"
                                                      "可及时免费获取最新的税局通知，建议勾选。"));
    lbl_passhint1->setText(app ? appHint : reminders ? remindersHint : QString());
    lbl_passhint2->setText(app && reminders ? remindersHint : QString());
    // An empty text hides its label, so a hint without words takes up no space.
    lbl_passhint1->setVisible(!verifyPhone && !lbl_passhint1->text().isEmpty());
    lbl_passhint2->setVisible(!verifyPhone && !lbl_passhint2->text().isEmpty());
    lblServPhoneTip->setText(GuideIndividuation(
        QStringLiteral("Hint_JSYZTSXX"),
        QStringLiteral("如需获取软件升级、重要事项提醒等服务，请您验证手机号码。")));
    lblServPhoneTip->setVisible(verifyPhone);
    setRowShown(pnl_tx, app || reminders || verifyPhone);

    lblPhoneTips->setText(
        GuideIndividuation(QStringLiteral("PhoneHintText"),
                           QStringLiteral("为了更好的为您服务，请留下您的常用手机号码。")));
    setRowShown(lblPhoneTips, GuideIndividuation(QStringLiteral("DisplayPhoneHint"),
                                                 QStringLiteral("0")) == u"1");
}

// Configured posts are asked for with an empty qyid and filtered by their availability flag;
// otherwise editions 10 and 100 ask for the posts of their own company or agency. If the call
// fails, only the prompt entry remains, and ValidatePage refuses the page as long as the post row
// is shown.
void TTaxPerson::LoadPosts()
{
    const bool configured = UseConfiguredPosts();
    QString qyid;
    if (!configured) {
        if (Params.Edition == u"10")
            qyid = RegInfo->Company.QYID;
        else if (Params.Edition == u"100")
            qyid = RegInfo->Agency.QYID;
    }
    cbb_gw->clear();
    Posts.clear();
    // The prompt is entry 0 and carries no post id. Entry n of Posts is therefore entry n + 1 of
    // the box, and index 0 means "nothing chosen" throughout the page.
    cbb_gw->addItem(QStringLiteral("请选择岗位"));
    QString list, params;
    if (GetKVAccountImp()->GetPostList(qyid, list, params) != 0)
        return;
    for (const QJsonValue& v : jsonArray(list)) {
        const QJsonObject o = v.toObject();
        // The flag has to be the string "1". toString gives an empty string for a JSON number or
        // boolean, so such a post is skipped as well.
        if (configured && o.value(QStringLiteral("IsAvaliable")).toString() != u"1")
            continue;
        Posts.append({o.value(QStringLiteral("PostID")).toString(),
                      o.value(QStringLiteral("PostName")).toString()});
        cbb_gw->addItem(Posts.last().PostName, Posts.last().PostID);
    }
}

// The edit modes 2 and 3 take everything from the session user and return early. The other modes
// prefer the phone held in the main frame data, and only if that is empty do they look up a stored
// person, the one case here that also preselects a post.
void TTaxPerson::LoadPage()
{
    TDataVO* user = KVRuntime::GetUserInfoVO();
    lbl_user->setText(user->getStringParameter(QStringLiteral("CZY_DM")));
    lbl_js->setText(user->getStringParameter(QStringLiteral("JSM_MC")));
    // A post or role without a name leaves nothing to show beside the caption.
    if (lbl_js->text().isEmpty())
        setRowShown(lbl_js, false);
    if (Params.GuideType == 2 || Params.GuideType == 3) {
        TTaxPersonInfo& p = RegInfo->Person;
        // This id later makes CommitPage update the user; if it is empty, the page adds one even
        // in an edit mode.
        p.userID = user->getStringParameter(QStringLiteral("USERID"));
        p.PostIDList = user->getStringParameter(QStringLiteral("POSTID"));
        p.OrgIDList = user->getStringParameter(QStringLiteral("ORGID"));
        p.mobile = user->getStringParameter(QStringLiteral("DHHM"));
        p.xm = user->getStringParameter(QStringLiteral("XM"));
        if (p.xm.isEmpty())
            p.xm = user->getStringParameter(QStringLiteral("CZY_MC"));
        cbb_gw->setCurrentIndex(PostIndex(p.PostIDList));
        // Mode 3 may change the post at will. Mode 2 may only choose one when the user has no post
        // that is in the list, since PostIndex then gave 0.
        cbb_gw->setEnabled(Params.GuideType == 3 || cbb_gw->currentIndex() == 0);
        edtBsymc->setText(p.xm);
        edt_phone->setText(p.mobile);
        LoadAppState(p.userID, user->getStringParameter(QStringLiteral("MAINID")));
        // The boxes still show the state just loaded, but a user of another kind than "0" cannot
        // change it.
        if (user->getStringParameter(QStringLiteral("CZY_LB")) != u"0") {
            chk_ktzt->setEnabled(false);
            chk_jstx->setEnabled(false);
        }
        return;
    }
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    const QString phone = frame->getStringParameter(QStringLiteral("VOVI_BSY"));
    if (!phone.isEmpty()) {
        edt_phone->setText(phone);
        const QString name = frame->getStringParameter(QStringLiteral("VOVI_BSYMC"));
        if (!name.isEmpty())
            edtBsymc->setText(name);
    } else if (FindTaxPersonInfo(QString(), QString(), RegInfo->Person)) {
        edt_phone->setText(RegInfo->Person.mobile);
        edtBsymc->setText(RegInfo->Person.xm);
        cbb_gw->setCurrentIndex(PostIndex(RegInfo->Person.PostIDList));
    }
}

// The placeholder wording counts as no input, should it ever stand in the field as real text.
QString TTaxPerson::PhoneText() const
{
    const QString text = edt_phone->text().trimmed();
    return text == kPhonePlaceholder ? QString() : text;
}

bool TTaxPerson::PhoneEmpty() const
{
    return PhoneText().isEmpty() || edt_phone->text() == u"请输入正确的手机号码";
}

// An empty phone passes only where AllowEmptyPhone permits it; anything else needs exactly 11
// characters after trimming.
bool TTaxPerson::PhoneOK() const
{
    if (PhoneEmpty())
        return Params.AllowEmptyPhone;
    return PhoneText().size() == 11;
}

// An unknown or empty id gives 0, not -1, so the box falls back to the prompt entry instead of
// showing a blank selection.
int TTaxPerson::PostIndex(const QString& postID) const
{
    const int index = cbb_gw->findData(postID);
    return postID.isEmpty() || index < 0 ? 0 : index;
}

QString TTaxPerson::selectedPostID() const
{
    return cbb_gw->currentIndex() > 0 ? cbb_gw->currentData().toString() : QString();
}

// Stops at the first refusal, going from top to bottom. A disabled phone field skips the phone and
// code checks together, matching withVerification, which then adds nothing to the request.
bool TTaxPerson::ValidatePage(QString& msg)
{
    if (edtBsymc->text().trimmed().isEmpty())
        return Refuse(msg, QStringLiteral("请输入姓名！"), edtBsymc);
    if (shown(cbb_gw) && cbb_gw->currentIndex() <= 0)
        return Refuse(msg, QStringLiteral("请选择正确的岗位！"), cbb_gw);
    const bool verify = Params.VerifyPhone || Params.ForceVerifyYZM;
    if (edt_phone->isEnabled()) {
        const QString wrongPhone = QStringLiteral("请输入正确的11位手机号码！");
        if ((verify || !Params.AllowEmptyPhone) && !PhoneOK())
            return Refuse(msg, wrongPhone, edt_phone);
        // Edition 50 needs a full phone number even where AllowEmptyPhone is set and the check
        // above let an empty one through.
        if (Params.Edition == u"50" && (PhoneEmpty() || PhoneText().size() != 11))
            return Refuse(msg, wrongPhone, edt_phone);
        // Only a missing code is caught here; the code itself goes to the account service on
        // commit. With VerifyPhone and AllowEmptyPhone set and nothing forced, an empty phone
        // needs no code, while an 11-digit one does. After a gateway failure no code is asked for.
        if (verify && !m_gatewayDown &&
            (!PhoneEmpty() || !Params.AllowEmptyPhone || Params.ForceVerifyYZM) &&
            edt_yzm->text().isEmpty())
            return Refuse(msg, QStringLiteral("请输入6位验证码！"), edt_yzm);
    }
    if (!CheckAppPassword(msg, edt_ztmm))
        return false;
    msg.clear();
    return true;
}

bool TTaxPerson::CommitPage(QString& msg)
{
    bool done;
    if ((Params.GuideType == 2 || Params.GuideType == 3) && !RegInfo->Person.userID.isEmpty()) {
        done = UpdateTaxPerson(msg);
    } else {
        // An edit mode without a user id ends up adding a user, and AddTaxPerson takes the owner's
        // id from RegInfo, so it has to be put there first from the page parameters.
        if (Params.GuideType == 2 || Params.GuideType == 3) {
            const QString id = GetFuncParamsValue(Params.ParamStr, QStringLiteral("ID"));
            if (Params.Edition == u"10")
                RegInfo->Company.QYID = id;
            else if (Params.Edition == u"100")
                RegInfo->Agency.QYID = id;
        }
        done = AddTaxPerson(msg);
    }
    // Only success ends the countdown and drops the code; after a failure both stay, so the user
    // can correct the page and commit again with the same code.
    if (done) {
        stopCountdown();
        edt_yzm->clear();
    }
    return done;
}

// Returns the request extended by the verification fields. With VerifyPhone and AllowEmptyPhone
// set and nothing forced, an empty phone sends SyncType 2 and no code; once a number is entered,
// SyncType 0 goes out with the code. A disabled phone field leaves the request unchanged.
QString TTaxPerson::withVerification(QString params, bool update) const
{
    if (!edt_phone->isEnabled())
        return params;
    const bool verify = Params.VerifyPhone || Params.ForceVerifyYZM;
    if (!verify || (PhoneEmpty() && Params.AllowEmptyPhone && !Params.ForceVerifyYZM))
        return SetFuncParamsValue(params, QStringLiteral("SyncType"), QStringLiteral("2"));
    params = SetFuncParamsValue(params, QStringLiteral("SyncType"), QStringLiteral("0"));
    // Without a gateway the code stays empty and the account service decides.
    params = SetFuncParamsValue(params, QStringLiteral("Sjyzm"), edt_yzm->text());
    if (update && Params.ForceVerifyYZM)
        params =
            SetFuncParamsValue(params, QStringLiteral("ForceVerifyPhone"), QStringLiteral("1"));
    return params;
}

// The page has no fields for id card, region and address, so they are cleared to keep values of a
// looked-up person out of the record. userID is left alone, since the callers rely on it.
void TTaxPerson::fillPersonFromControls()
{
    TTaxPersonInfo& p = RegInfo->Person;
    p.IDCard.clear();
    p.regionCode.clear();
    p.address.clear();
    p.xm = edtBsymc->text().trimmed();
    p.mobile = PhoneText();
    p.PostIDList = selectedPostID();
}

// Creates the user, ties the login account to it and then brings the session up to date. An id
// left from an earlier commit is deleted first, so going back and committing again doesn't leave a
// second user behind.
bool TTaxPerson::AddTaxPerson(QString& msg)
{
    TTaxPersonInfo& p = RegInfo->Person;
    if (!p.userID.isEmpty()) {
        DeleteAccountUser(p.userID, true);
        p.userID.clear();
    }
    fillPersonFromControls();
    const TAppInitStatusScope status(Params.GuideType == int(GuideKind::EditUser)
                                         ? QStringLiteral("正在保存，请稍候...")
                                         : QStringLiteral("正在操作，请稍候..."));
    QString params = SetFuncParamsValue(QString(), QStringLiteral("mobile"), p.mobile);
    params = SetFuncParamsValue(params, QStringLiteral("PostIDList"), p.PostIDList);
    params = SetFuncParamsValue(params, QStringLiteral("xm"), p.xm);
    params = SetFuncParamsValue(params, QStringLiteral("account"), lbl_user->text());
    params = withVerification(params, false);
    QString qyid;
    int result = 0;
    if (Params.Edition == u"10" || Params.Edition == u"100") {
        qyid = Params.Edition == u"10" ? RegInfo->Company.QYID : RegInfo->Agency.QYID;
        params = SetFuncParamsValue(params, QStringLiteral("qyid"), qyid);
        params =
            SetFuncParamsValue(params, QStringLiteral("personType"),
                               Params.Edition == u"10" ? QStringLiteral("1") : QStringLiteral("2"));
        result = GetKVAccountImp()->AddUser(params);
    } else if (Params.Edition == u"50") {
        params = SetFuncParamsValue(params, QStringLiteral("qyid"), QString());
        params = SetFuncParamsValue(params, QStringLiteral("personType"), QStringLiteral("0"));
        result = GetKVAccountImp()->AddAccounting(params);
    }
    // The service writes its reply into the same string that carried the request: the error text
    // on failure, the new userID on success.
    if (result != 0) {
        msg = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
        return false;
    }
    // Stored before the account call on purpose of order: if that call fails, the user already
    // exists, and the kept id lets the next commit replace it, or update it in an edit mode.
    p.userID = GetFuncParamsValue(params, QStringLiteral("userID"));
    QString account = SetFuncParamsValue(QString(), QStringLiteral("account"), lbl_user->text());
    account = SetFuncParamsValue(account, QStringLiteral("userID"), p.userID);
    account = SetFuncParamsValue(account, QStringLiteral("accountName"), p.xm);
    if (GetKVAccountImp()->ChangeAccountInfo(account) != 0) {
        msg = QStringLiteral("增加用户信息出现异常:[%1]")
                  .arg(GetFuncParamsValue(account, QStringLiteral("ResultMsgStr")));
        return false;
    }
    // The session user changes only after both service calls succeeded. LoadPage reads these same
    // keys in the edit modes.
    TDataVO* user = KVRuntime::GetUserInfoVO();
    user->setStringParameter(QStringLiteral("USERID"), p.userID);
    user->setStringParameter(QStringLiteral("POSTID"), p.PostIDList);
    user->setStringParameter(QStringLiteral("DHHM"), p.mobile);
    user->setStringParameter(QStringLiteral("XM"), p.xm);
    user->setStringParameter(QStringLiteral("CZY_MC"), p.xm);
    // The result is not looked at: the user is registered by now, and the commit counts as done
    // whether or not the app options were granted.
    RegisterApps(p.userID, qyid);
    return true;
}

// Changes the existing user in place. The owner's id comes from the session user's MAINID, not
// from RegInfo as in AddTaxPerson.
bool TTaxPerson::UpdateTaxPerson(QString& msg)
{
    TTaxPersonInfo& p = RegInfo->Person;
    fillPersonFromControls();
    TDataVO* user = KVRuntime::GetUserInfoVO();
    QString params = SetFuncParamsValue(QString(), QStringLiteral("userID"), p.userID);
    params = SetFuncParamsValue(params, QStringLiteral("qyid"),
                                user->getStringParameter(QStringLiteral("MAINID")));
    params = SetFuncParamsValue(params, QStringLiteral("mobile"), p.mobile);
    // Without a chosen post, for instance while the post row is hidden, the field is left out of
    // the request instead of being sent empty.
    if (!p.PostIDList.isEmpty())
        params = SetFuncParamsValue(params, QStringLiteral("PostIDList"), p.PostIDList);
    params = SetFuncParamsValue(params, QStringLiteral("xm"), p.xm);
    params = withVerification(params, true);
    // The initial app password travels with the user data here, passed through GetMD5Str; a new
    // user's password goes through RegisterApps instead.
    if (Params.Edition == u"10" && shown(chk_ktzt) && shown(edt_ztmm) && chk_ktzt->isChecked())
        params = SetFuncParamsValue(params, QStringLiteral("initPWD"), GetMD5Str(edt_ztmm->text()));
    if (GetKVAccountImp()->ChangeUserInfo(params) != 0) {
        msg = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
        return false;
    }
    // The account name follows the user's name. Its result is dropped, because the user data has
    // already been changed and the page counts as committed.
    QString account = SetFuncParamsValue(QString(), QStringLiteral("account"), lbl_user->text());
    account = SetFuncParamsValue(account, QStringLiteral("accountName"), p.xm);
    (void)GetKVAccountImp()->ChangeAccountInfo(account);
    user->setStringParameter(QStringLiteral("POSTID"), p.PostIDList);
    user->setStringParameter(QStringLiteral("DHHM"), p.mobile);
    user->setStringParameter(QStringLiteral("XM"), p.xm);
    user->setStringParameter(QStringLiteral("CZY_MC"), p.xm);
    return true;
}

// Only mode 0 takes back the user it created; in the edit modes the user existed before the page
// and must stay. Clearing the id keeps a later commit from deleting the same user again.
bool TTaxPerson::UndoPage(QString& msg)
{
    msg.clear();
    if (Params.GuideType == 0 && !RegInfo->Person.userID.isEmpty()) {
        DeleteAccountUser(RegInfo->Person.userID, true);
        RegInfo->Person.userID.clear();
    }
    return true;
}

// A box in a hidden row counts as unticked, whatever its state, and the password is passed only
// when the app is chosen and its row is shown. Editions other than 10 return false without calling
// the service.
bool TTaxPerson::RegisterApps(const QString& userID, const QString& qyid)
{
    if (Params.Edition != u"10")
        return false;
    const bool app = shown(chk_ktzt) && chk_ktzt->isChecked();
    return GrantApps(userID, qyid, app, shown(chk_jstx) && chk_jstx->isChecked(),
                     app && shown(edt_ztmm) ? edt_ztmm->text() : QString());
}

// Only ticks boxes and doesn't clear them: an entry with status "1" ticks its box if that option
// is offered, and other app ids are ignored. Ticking the app box fires toggled, which updates the
// password row.
void TTaxPerson::LoadAppState(const QString& userID, const QString& qyid)
{
    if (Params.Edition != u"10" || !(Params.DisplayKTZT || Params.DisplayJSSJXX))
        return;
    QString params = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    params = SetFuncParamsValue(params, QStringLiteral("qyid"), qyid);
    QString list;
    if (GetKVAccountImp()->GetAccountAppList(list, params) != 0)
        return;
    for (const QJsonValue& v : jsonArray(list)) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("status")).toString() != u"1")
            continue;
        const QString app = o.value(QStringLiteral("appid")).toString();
        if (app == u"00002" && Params.DisplayKTZT)
            chk_ktzt->setChecked(true);
        else if (app == u"00003" && Params.DisplayJSSJXX)
            chk_jstx->setChecked(true);
    }
}

// Runs on each change of the phone and takes back an earlier gateway failure, so a new number
// needs a code again. With VerifyPhone and AllowEmptyPhone set, the button and code row are hidden
// while the phone is empty and appear with the first digit.
void TTaxPerson::edt_phoneChange()
{
    const bool button =
        Params.ForceVerifyYZM || (Params.VerifyPhone && !(Params.AllowEmptyPhone && PhoneEmpty()));
    setRowShown(btn_verifyphone, button);
    setRowShown(edt_yzm, button);
    setRowShown(lblGayWayErrTips, false);
    m_gatewayDown = false;
}

void TTaxPerson::btn_verifyphoneClick()
{
    // Brings the code row back and clears the failure flag from an earlier attempt before the new
    // result sets them again.
    edt_phoneChange();
    if (!PhoneOK()) {
        KVRuntime::InfoMsgBox(QStringLiteral("请填入正确的11位手机号码"));
        edt_phone->setFocus();
        return;
    }
    QString params = SetFuncParamsValue(QString(), QStringLiteral("mobile"), PhoneText());
    params = SetFuncParamsValue(params, QStringLiteral("YZMType"),
                                QString::number(Params.PhoneVerifyType));
    const int result = GetKVAccountImp()->GetMobileYZM(params);
    if (result == 0) {
        const QString validity = GetFuncParamsValue(params, QStringLiteral("YZMYHQ"));
        // The wait is at most 60 seconds: a reply of "300" gives 60, "30" gives 30, and a missing
        // value gives 60. Text that is not a number gives 0, which ends the countdown at the first
        // tick.
        CodeValidity = qMin(validity.isEmpty() ? 60 : validity.toInt(), 60);
        // Set before the timer starts, since each tick measures from it; UTC keeps time zone
        // changes out of the difference.
        SentTime = KVRuntime::Services::Clock().nowUtc();
        tmr1->start();
        btn_verifyphone->setEnabled(false);
    } else if (result == SmsGatewayUnavailable) {
        // Forced verification leaves the code required, so the page cannot be passed until a code
        // arrives. Otherwise the code row makes way for the notice, and m_gatewayDown tells
        // ValidatePage not to ask for a code.
        if (Params.ForceVerifyYZM) {
            KVRuntime::InfoMsgBox(QStringLiteral("当前短信网关不可用，请联系服务提供商。"));
        } else {
            setRowShown(edt_yzm, false);
            // withVerification sends whatever stands in this field, so an old code must not remain
            // in it once the row is hidden.
            edt_yzm->clear();
            setRowShown(lblGayWayErrTips, true);
            m_gatewayDown = true;
        }
    } else {
        KVRuntime::InfoMsgBox(GetFuncParamsValue(params, QStringLiteral("ResultMsgStr")));
    }
}

// With a validity of 60 and 12 seconds elapsed the button reads 48. At 60 the zero is replaced at
// once, as stopCountdown restores the caption and enables the button.
void TTaxPerson::tmr1Timer()
{
    const qint64 elapsed = SentTime.secsTo(KVRuntime::Services::Clock().nowUtc());
    btn_verifyphone->setText(QStringLiteral("剩余%1秒").arg(CodeValidity - elapsed));
    if (elapsed >= CodeValidity)
        stopCountdown();
}

// Also called after a successful commit when no countdown is running; stopping an idle timer has
// no effect.
void TTaxPerson::stopCountdown()
{
    tmr1->stop();
    btn_verifyphone->setText(kGetCode);
    btn_verifyphone->setEnabled(true);
}

// Needs the app row to be set already, because a hidden app box hides the password row even when
// it is ticked.
void TTaxPerson::chk_ktztClick()
{
    setRowShown(edt_ztmm, shown(chk_ktzt) && chk_ktzt->isChecked() && Params.DisplayAppInitPWD);
}
