/*
 * Lets the user choose, per sub-application or for all of them together, how data is encrypted,
 * and stores the passwords or certificate files that the choice needs. The crypt manager library
 * supplies the offered types and their current settings, and it validates and stores new ones. A
 * change of mode or sub-application reloads the list of types, and a chosen type reloads the
 * settings and decides which inputs and buttons appear. Code that replaces the shown
 * sub-application, type or mode by the user's action first offers to save, so the members
 * describing the stored state must stay in step with the inputs. Small dialogs ask for a changed
 * password or show newly generated ones, and exchanges with the server run as steps of a progress
 * window.
 */
#include "settings/f_caConfig.h"

#include "core/CallBuffer.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_ModuleServices.h"
#include "platform/IniFile.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVGuarded.h"
#include "runtime/KVLog.h"
#include "runtime/KVRedact.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "settings/f_AutoCASet.h"
#include "settings/f_CryptType.h"
#include "startup/f_KVIODll.h"
#include "uikit/f_CustomProgress.h"
#include "uikit/f_DispResult.h"
#include "uikit/f_ToolbarWidgets.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <tuple>

#include <dlfcn.h>

namespace {

// Key under which the open page registers itself in the main-frame data. RefreshSecurityConfig()
// casts whatever it finds here to Tfrm_certConfig, so nothing else may be stored under it.
const QString FrameEntry = QStringLiteral("frm_certConfig");
// Name of the parameter in which the crypt manager's answers carry their message text; the failure
// paths read it to tell the user what went wrong.
const QString caConfigResultKey = QStringLiteral("ResultMsgStr");

QLineEdit* passwordEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QString fullPath(const QString& file)
{
    // An empty name must stay empty: QFileInfo gives no defined absolute path for one, and an
    // unset file has to remain recognisable as unset.
    return file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
}

bool differs(const QString& stored, const QString& shown)
{
    // Both names are made absolute first, so a stored "CA/a.cer" equals a shown "/app/CA/a.cer" as
    // long as the current directory is /app. Two empty names are equal too.
    return fullPath(stored).compare(fullPath(shown), Qt::CaseInsensitive) != 0;
}

void say(const QString& text)
{
    KVMessageBox::information(text);
}

// A focus request and false: the shape of every input check's failure.
bool refuse(const QString& text, QWidget* focus)
{
    say(text);
    focus->setFocus();
    return false;
}

} // namespace

// ---- Tfrm_updatePwd ----

Tfrm_updatePwd::Tfrm_updatePwd(QWidget* owner) : Tfrm_CustomDlgNew(owner)
{
    SetTitle(QStringLiteral("修改加密密码"));
    auto* form = new QFormLayout(pnl_client);
    cb_oldpwd = passwordEdit(pnl_client);
    cb_pwd = passwordEdit(pnl_client);
    cb_pwd1 = passwordEdit(pnl_client);
    form->addRow(QStringLiteral("原始密码："), cb_oldpwd);
    form->addRow(QStringLiteral("新的密码："), cb_pwd);
    form->addRow(QStringLiteral("新的密码确认："), cb_pwd1);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->addStretch();
    btn_ok = new QPushButton(QStringLiteral(" 确定"), pnl_bottom);
    auto* cancel = new QPushButton(QStringLiteral("取消"), pnl_bottom);
    bottom->addWidget(btn_ok);
    bottom->addWidget(cancel);
    connect(btn_ok, &QPushButton::clicked, this, &Tfrm_updatePwd::sBtnCloseClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetClientSize(320, 120);
}

// Checks run from the old password to the confirmation and stop at the first failure, leaving the
// dialog open with the focus on the field to correct. The results are written only when all three
// pass.
void Tfrm_updatePwd::sBtnCloseClick()
{
    // An empty OldPassword means that the caller knows of no earlier one, so whatever was typed is
    // let through unchecked.
    if (!OldPassword.isEmpty() && cb_oldpwd->text() != OldPassword) {
        refuse(QStringLiteral("原密码不正确，请核对重新输入。"), cb_oldpwd);
        return;
    }
    if (cb_pwd->text().isEmpty()) {
        refuse(QStringLiteral("新密码不能为空，请重新输入。"), cb_pwd);
        return;
    }
    if (cb_pwd1->text() != cb_pwd->text()) {
        refuse(QStringLiteral("您两次输入的新密码不相同，请核对重新输入。"), cb_pwd1);
        return;
    }
    // Matters when the caller passed no old password: the typed text then goes back to it.
    // Otherwise this assigns an equal value.
    OldPassword = cb_oldpwd->text();
    NewPassword = cb_pwd->text();
    accept();
}

// oldPwd goes in as the password to check against and comes back as the one entered. After a
// cancel both strings are as the caller left them.
bool ShowUpdatePwdDialog(QString& oldPwd, QString& newPwd, const QString& title)
{
    Tfrm_updatePwd dialog;
    dialog.SetTitle(title);
    dialog.OldPassword = oldPwd;
    if (dialog.ShowModal() != QDialog::Accepted)
        return false;
    oldPwd = dialog.OldPassword;
    newPwd = dialog.NewPassword;
    return true;
}

// ---- Tfrm_NewKeyPasswords ----

Tfrm_NewKeyPasswords::Tfrm_NewKeyPasswords(const QString& heading,
                                           const QList<QPair<QString, QString>>& passwords,
                                           QWidget* owner)
    : Tfrm_CustomDlgNew(owner)
{
    SetTitle(QStringLiteral("安全设置"));
    auto* layout = new QVBoxLayout(pnl_client);
    auto* label = new QLabel(heading, pnl_client);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* form = new QFormLayout;
    // One row per caption and password pair, so the same dialog serves a single certificate (one
    // pair) and separate encryption and signature certificates (two pairs).
    for (const auto& [caption, password] : passwords) {
        auto* row = new QHBoxLayout;
        auto* field = passwordEdit(pnl_client);
        field->setReadOnly(true);
        field->setText(password);
        auto* copy = new QPushButton(QStringLiteral("复制"), pnl_client);
        // QLineEdit refuses to copy text while it is masked, so the button reads text() itself.
        // With the field as context, the connection ends together with the field it captures.
        connect(copy, &QPushButton::clicked, field,
                [field] { QGuiApplication::clipboard()->setText(field->text()); });
        row->addWidget(field, 1);
        row->addWidget(copy);
        form->addRow(caption, row);
        m_fields << field;
    }
    layout->addLayout(form);
    auto* bottom = new QHBoxLayout(pnl_bottom);
    m_reveal = new QPushButton(QStringLiteral("显示密码"), pnl_bottom);
    m_reveal->setCheckable(true);
    // One switch for all the fields: only the echo mode changes, the text stays the same, so
    // copying works in either state.
    connect(m_reveal, &QPushButton::toggled, this, [this](bool shown) {
        for (QLineEdit* field : std::as_const(m_fields))
            field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    auto* ok = new QPushButton(QStringLiteral("确定"), pnl_bottom);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(m_reveal);
    bottom->addStretch();
    bottom->addWidget(ok);
    SetClientSize(420, 150);
}

// ---- Tfrm_certConfig ----

Tfrm_certConfig::Tfrm_certConfig(const QString& params, QWidget* parent)
    : Tfrm_CustomEx(parent), m_params(params)
{
    setObjectName(QStringLiteral("frm_certConfig"));
    setWindowTitle(QStringLiteral("安全设置"));
    resize(720, 520);
    // The sub-application and type the caller wants shown. The parameter name "InputCrptyType" is
    // part of the call's text and has to keep this spelling to be found.
    m_inputSubAppCode = ReadParamValue(params, QStringLiteral("InputSubAppCode"));
    m_inputCryptType = ReadParamValue(params, QStringLiteral("InputCrptyType"));
    // The parameters are redacted before they are logged, so the raw text must not be added to
    // this line.
    KVRuntime::WriteDebugLog(QStringLiteral("Tfrm_certConfig.Create Param:") +
                             KVRuntime::RedactParams(params));
    KVRuntime::GetMainFrameDataVO()->setObjectParameter(FrameEntry, this);
    m_uploadCryptInfo =
        NormalizeBoolText(KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                       QStringLiteral("uploadCryptInfo"))
                              .trimmed(),
                          QStringLiteral("False")) == u"True";
    // The order counts: LoadConfig() writes into the controls that BuildControls() creates. The
    // selection of the caller's sub-application waits for the event loop, by which time the
    // constructor has finished, and is dropped if the page is destroyed earlier.
    BuildControls();
    LoadConfig();
    QTimer::singleShot(0, this, &Tfrm_certConfig::SelectInputSubApp);
}

Tfrm_certConfig::~Tfrm_certConfig()
{
    TDataVO* frame = KVRuntime::GetMainFrameDataVO();
    // Another page may have registered under the same key in the meantime; its entry must survive
    // the destruction of this one.
    if (frame->getObjectParameter(FrameEntry) == this)
        frame->setObjectParameter(FrameEntry, nullptr);
}

// Creates a text button in the toolbar and wraps its handler. The whole toolbar is disabled while
// the handler runs, because handlers open dialogs and process events, and a second click could
// otherwise start another action in the middle of the first.
QToolButton* Tfrm_certConfig::ToolButton(const QString& caption, void (Tfrm_certConfig::*click)())
{
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ModuleToolbar->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, click] {
        ModuleToolbar->setEnabled(false);
        (this->*click)();
        ModuleToolbar->setEnabled(true);
    });
    return button;
}

void Tfrm_certConfig::BuildControls()
{
    tb_generateCert =
        ToolButton(QStringLiteral("生成证书"), &Tfrm_certConfig::tb_generateCertClick);
    tb_uploadCert =
        ToolButton(QStringLiteral("上传本地证书"), &Tfrm_certConfig::tb_uploadCertClick);
    tb_getcert = ToolButton(QStringLiteral("获取服务器证书"), &Tfrm_certConfig::tb_getcertClick);
    // Two buttons carry the same caption, but ShowCryptType() never shows both: this one is for
    // types that are not certificates, the next for the key password of a certificate.
    tb_updatePwd = ToolButton(QStringLiteral("修改密码"), &Tfrm_certConfig::tb_updatePwdClick);
    tb_updateCaPwd = ToolButton(QStringLiteral("修改密码"), &Tfrm_certConfig::tb_updateCaPwdClick);
    tb_save = ToolButton(QStringLiteral("保存"), &Tfrm_certConfig::tb_saveClick);
    tb_qxzs = ToolButton(QStringLiteral("撤销证书"), &Tfrm_certConfig::tb_qxzsClick);

    auto* body = new QWidget(this);
    auto* main = new QVBoxLayout(body);
    auto* modes = new QHBoxLayout;
    // Both radio buttons have the same parent, which makes Qt treat them as exclusive. Moving one
    // to another parent would end that.
    rb_common = new QRadioButton(QStringLiteral("子系统统一安全设置"), body);
    rb_single = new QRadioButton(QStringLiteral("子系统单独安全设置"), body);
    rb_common->setChecked(true);
    modes->addWidget(rb_common);
    modes->addWidget(rb_single);
    modes->addStretch();
    main->addLayout(modes);

    auto* choice = new QFormLayout;
    cb_system = new QComboBox(body);
    cb_cryptType = new QComboBox(body);
    lab_cryptInfo = new QLabel(QStringLiteral("不加密"), body);
    lab_cryptInfo->setWordWrap(true);
    choice->addRow(QStringLiteral("请选择待设置的子系统："), cb_system);
    choice->addRow(QStringLiteral("加解密方式："), cb_cryptType);
    choice->addRow(QStringLiteral("说明："), lab_cryptInfo);
    main->addLayout(choice);

    Pnl_password = new QWidget(body);
    m_passwordRows = new QFormLayout(Pnl_password);
    cb_user = new QLineEdit(Pnl_password);
    cb_pwd = passwordEdit(Pnl_password);
    cb_pwd1 = passwordEdit(Pnl_password);
    m_passwordRows->addRow(QStringLiteral("用户名："), cb_user);
    m_passwordRows->addRow(QStringLiteral("加密密码："), cb_pwd);
    m_passwordRows->addRow(QStringLiteral("密码确认："), cb_pwd1);
    main->addWidget(Pnl_password);

    // Builds a certificate group and hands the created widgets back through the reference
    // parameters. The two file rows must come first, because ShowCryptType() hides them by their
    // indexes 0 and 1.
    const auto certGroup = [this, body](const QString& title, QLineEdit*& cert, QLineEdit*& key,
                                        QLineEdit*& pwd, QLineEdit*& pwd1, const QString& certTitle,
                                        const QString& keyTitle, QFormLayout*& rows) {
        auto* group = new QGroupBox(title, body);
        rows = new QFormLayout(group);
        const std::array<std::tuple<QLineEdit**, QString, QString>, 2> fileRows{
            std::tuple{&cert, QStringLiteral("证书文件："), certTitle},
            std::tuple{&key, QStringLiteral("私钥文件："), keyTitle}};
        for (const auto& fileRow : fileRows) {
            auto* row = new QHBoxLayout;
            QLineEdit* target = new QLineEdit(group);
            *std::get<0>(fileRow) = target;
            auto* browse = new QPushButton(QStringLiteral("浏览"), group);
            // Copied out of the array, which is gone when the button is clicked; the handler
            // captures the title and the target by value for the same reason.
            const QString dialogTitle = std::get<2>(fileRow);
            connect(browse, &QPushButton::clicked, this,
                    [this, target, dialogTitle] { Browse(target, dialogTitle); });
            row->addWidget(target, 1);
            row->addWidget(browse);
            rows->addRow(std::get<1>(fileRow), row);
        }
        pwd = passwordEdit(group);
        pwd1 = passwordEdit(group);
        rows->addRow(QStringLiteral("私钥密码："), pwd);
        rows->addRow(QStringLiteral("密码确认："), pwd1);
        return group;
    };
    // Only fills the reference parameter. The signature group is shown or hidden as a whole, so
    // its row layout is not kept.
    QFormLayout* signRows = nullptr;
    gb_cryptCert =
        certGroup(QStringLiteral("加密证书文件"), cb_CCert, cb_Ckey, CB_Cpwd, CB_Cpwd1,
                  QStringLiteral("加密证书选择"), QStringLiteral("加密私钥文件选择"), m_encRows);
    lblPIN = new QLabel(QStringLiteral("(PIN码)"), gb_cryptCert);
    m_encRows->addRow(QString(), lblPIN);
    gb_signCert =
        certGroup(QStringLiteral("签名证书文件"), cb_Scert, cb_Skey, cb_Spwd, cb_Spwd1,
                  QStringLiteral("签名证书选择"), QStringLiteral("签名私钥选择"), signRows);
    main->addWidget(gb_cryptCert);
    main->addWidget(gb_signCert);
    pnl_custom = new QWidget(body);
    pnl_custom->setObjectName(QStringLiteral("pnl_custom"));
    pnl_custom->hide();
    main->addWidget(pnl_custom, 1);
    main->addStretch(1);
    // Everything that depends on the type starts hidden, and ShowCryptType() shows what the chosen
    // type needs. The casts give the list one element type.
    for (QWidget* hidden :
         {static_cast<QWidget*>(Pnl_password), static_cast<QWidget*>(gb_cryptCert),
          static_cast<QWidget*>(gb_signCert), static_cast<QWidget*>(tb_generateCert),
          static_cast<QWidget*>(tb_uploadCert), static_cast<QWidget*>(tb_getcert),
          static_cast<QWidget*>(tb_updatePwd), static_cast<QWidget*>(tb_updateCaPwd),
          static_cast<QWidget*>(tb_qxzs)})
        SetToolbarWidgetVisible(hidden, false);
    tb_save->setEnabled(false);

    // The cast relies on the base page's layout being a QVBoxLayout. The body goes in at position
    // 2 with stretch 1, and the last item's stretch is set to 0 so that it does not compete for
    // the free height.
    auto* form = static_cast<QVBoxLayout*>(layout());
    form->insertWidget(2, body, 1);
    form->setStretch(form->count() - 1, 0);

    // activated and clicked fire for the user's actions only, not for setCurrentIndex() or
    // setChecked(). The handlers can therefore put an earlier choice back without calling
    // themselves, and code that selects an entry must call the handler itself.
    connect(cb_cryptType, &QComboBox::activated, this, &Tfrm_certConfig::ShowCryptType);
    connect(cb_system, &QComboBox::activated, this, &Tfrm_certConfig::cb_systemChange);
    connect(rb_common, &QRadioButton::clicked, this, &Tfrm_certConfig::rb_commonClick);
    connect(rb_single, &QRadioButton::clicked, this, &Tfrm_certConfig::rb_commonClick);
}

void Tfrm_certConfig::closeEvent(QCloseEvent* event)
{
    // From here on RefreshSecurityConfig() no longer finds the page, even if the object outlives
    // its window.
    KVRuntime::GetMainFrameDataVO()->setObjectParameter(FrameEntry, nullptr);
    Tfrm_CustomEx::closeEvent(event);
}

QString Tfrm_certConfig::CryptConfigFile() const
{
    // Follows m_subAppCode, so RefreshSubApp() must have run for the selected entry. In the common
    // mode the code is empty, and the lookup is made with that empty code.
    return CryptType::GetSubAppCryptConfigFile(m_subAppCode);
}

// Full load: tax number, mode, sub-application list, then the types. ReloadConfig() is the shorter
// form that keeps the list.
void Tfrm_certConfig::LoadConfig()
{
    m_savedCryptType.clear();
    m_taxNo = CertExchange::GetCompanyTaxNo();
    m_savedCommon = CryptType::IsCryptCommon();
    m_commonMode = m_savedCommon;
    m_subAppList.clear();
    for (const QString& code : SubApps::GetEnabledSubAppCodeList()) {
        const TSubAppInfo* info = SubApps::GetpSubAppInfo(code);
        // Entries have the form "code=name". A sub-application without a record or without a crypt
        // configuration file cannot be set here and is left out.
        if (info && !CryptType::GetSubAppCryptConfigFile(code).isEmpty())
            m_subAppList << code + u'=' + info->name;
    }
    cb_system->clear();
    // Runs parallel to the combo box, index for index, with an empty code for the "please choose"
    // entry at 0. With sub-applications A and B it holds "", "A", "B"; an item added to one must
    // be added to the other.
    m_systemCodes = QStringList{QString()};
    cb_system->addItem(QStringLiteral("--请选择--"));
    for (const QString& entry : std::as_const(m_subAppList)) {
        cb_system->addItem(entry.section(u'=', 1));
        m_systemCodes << entry.section(u'=', 0, 0);
    }
    // The radio buttons must be right before ApplyCommonMode(), which takes the mode from them and
    // not from m_savedCommon.
    rb_common->setChecked(m_savedCommon);
    rb_single->setChecked(!m_savedCommon);
    ApplyCommonMode();
    // Has to follow ApplyCommonMode(): m_savedCryptType was cleared at the top and gets the common
    // type only through RefreshSubApp().
    if (m_savedCommon)
        CryptType::SetCryptType(true, QString(), m_savedCryptType);
}

// Takes over settings changed elsewhere while the page is open. Mode and type are read again; in
// the single mode the selected sub-application stays, in the common mode the selection returns to
// entry 0.
void Tfrm_certConfig::ReloadConfig()
{
    m_savedCryptType.clear();
    m_savedCommon = m_commonMode = CryptType::IsCryptCommon();
    rb_common->setChecked(m_savedCommon);
    rb_single->setChecked(!m_savedCommon);
    if (m_commonMode)
        cb_system->setCurrentIndex(0);
    cb_system->setEnabled(!m_commonMode);
    RefreshSubApp();
}

// Makes the mode shown by the radio buttons the current one without storing it; m_savedCommon
// changes only on load and after a save. Either mode starts at entry 0, and the combo box is
// usable in the single mode only.
void Tfrm_certConfig::ApplyCommonMode()
{
    m_commonMode = rb_common->isChecked();
    cb_system->setCurrentIndex(0);
    m_shownSystem = 0;
    cb_system->setEnabled(!m_commonMode);
    RefreshSubApp();
}

// Common last step of every change of mode or sub-application: it fixes the shown index and code,
// loads the offered types, finds the configured one and lets ShowCryptType() fill the inputs.
void Tfrm_certConfig::RefreshSubApp()
{
    // A combo box without a selection answers -1; it is treated as entry 0, whose code is empty.
    // cb_systemChange() later uses this index to go back.
    m_shownSystem = std::max(0, cb_system->currentIndex());
    m_subAppCode = m_systemCodes.value(m_shownSystem);
    LoadCryptList(m_commonMode, m_subAppCode);
    // The type passed by the caller is a default for the caller's own sub-application only. Two
    // empty codes also compare equal, so a page opened without a code hands its type on in the
    // common mode.
    const QString fallback = m_subAppCode.compare(m_inputSubAppCode, Qt::CaseInsensitive) == 0
                                 ? m_inputCryptType
                                 : QString();
    m_savedCryptType = CryptType::GetCryptTypeDef(m_commonMode, m_subAppCode, fallback);
    m_cryptType = m_savedCryptType;
    cb_cryptType->clear();
    // Parallel to the type combo box, which shows descriptions: for an entry "X=Description" the
    // box shows "Description" and this list keeps "X". Without a description the name itself is
    // shown.
    m_cryptTypeNames.clear();
    for (const QString& entry : std::as_const(m_cryptList)) {
        const QString name = entry.section(u'=', 0, 0);
        const QString description = entry.section(u'=', 1);
        cb_cryptType->addItem(description.isEmpty() ? name : description);
        m_cryptTypeNames << name;
    }
    // A configured type that is not among the offered ones gives -1: nothing is selected,
    // ShowCryptType() sees an empty type, and saving stays disabled until one is chosen.
    cb_cryptType->setCurrentIndex(int(m_cryptTypeNames.indexOf(m_savedCryptType)));
    ShowCryptType();
}

// Fills m_cryptList with "name=description" entries. For a single sub-application these are its
// own filtered types; in the common mode it is the intersection of the filtered lists of all
// listed sub-applications.
void Tfrm_certConfig::LoadCryptList(bool common, const QString& code)
{
    m_cryptList.clear();
    TCryptManageDll& dll = GetCryptManageDll();
    if (!common) {
        const QString file = CryptType::GetSubAppCryptConfigFile(code);
        if (file.isEmpty())
            return;
        QString params;
        if (!dll.GetCryptList(file, m_cryptList, params))
            say(ReadParamValue(params, caConfigResultKey));
        FilterCryptList(code, m_cryptList);
        return;
    }
    // Tells "no list taken yet" from "the intersection is already empty". Testing m_cryptList for
    // emptiness instead would let a later sub-application fill it again.
    bool first = true;
    const bool skipMissing = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                          QStringLiteral("continuecert")) == u"1";
    for (const QString& entry : std::as_const(m_subAppList)) {
        const QString subApp = entry.section(u'=', 0, 0);
        const QString file = CryptType::GetSubAppCryptConfigFile(subApp);
        if (file.isEmpty()) {
            // With "continuecert" set to "1" a sub-application without a configuration file has no
            // say. Otherwise one such sub-application leaves no common type at all.
            if (skipMissing)
                continue;
            m_cryptList.clear();
            return;
        }
        QStringList offered;
        QString params;
        if (!dll.GetCryptList(file, offered, params)) {
            say(ReadParamValue(params, caConfigResultKey));
            return;
        }
        FilterCryptList(subApp, offered);
        // The first list is the starting point and later ones only take away. From {A=x, B=y} and
        // then {B=y, C=z} only B=y remains.
        if (first) {
            m_cryptList = offered;
            first = false;
            continue;
        }
        // Only the types every sub-application offers alike stay.
        m_cryptList.erase(std::remove_if(m_cryptList.begin(), m_cryptList.end(),
                                         [&offered](const QString& kept) {
                                             // The whole entry is compared, not just the name, so
                                             // the same type with a different description counts
                                             // as not offered.
                                             return !offered.contains(kept, Qt::CaseInsensitive);
                                         }),
                          m_cryptList.end());
    }
}

// Removes the types that ask not to be displayed and those limited to other editions. An answer
// with neither parameter keeps its entry.
void Tfrm_certConfig::FilterCryptList(const QString& code, QStringList& list) const
{
    const QString file = CryptType::GetSubAppCryptConfigFile(code);
    // Commas around both texts make the search match whole codes: edition "1" looks for ",1," and
    // is not found in ",10,11,", while "10" is.
    const QString edition = u',' + KVRuntime::gsAppVerTypeCode() + u',';
    // Runs backwards, so that removing an entry does not shift the ones still to be looked at.
    for (qsizetype index = list.size() - 1; index >= 0; --index) {
        QString answer;
        (void)GetCryptManageDll().GetCryptInfo(file, list.at(index).section(u'=', 0, 0), m_taxNo,
                                               answer);
        const QString versions = ReadParamValue(answer, QStringLiteral("AppVerType"));
        if (ReadParamValue(answer, QStringLiteral("display"))
                    .compare(u"false", Qt::CaseInsensitive) == 0 ||
            (!versions.isEmpty() && !(u',' + versions + u',').contains(edition)))
            list.removeAt(index);
    }
}

// Brings the page in line with the type selected in the combo box: it fetches the type's settings,
// shows the buttons and groups that apply, and writes the settings into the inputs. Anything typed
// but not saved is replaced.
void Tfrm_certConfig::ShowCryptType()
{
    TAppFolderScope appFolder;
    // All type-dependent buttons are hidden first, so the branches below only have to show their
    // own and nothing is left over from the previous type.
    for (QToolButton* button :
         {tb_generateCert, tb_uploadCert, tb_getcert, tb_updatePwd, tb_updateCaPwd, tb_qxzs})
        SetToolbarWidgetVisible(button, false);
    m_cryptType = m_cryptTypeNames.value(cb_cryptType->currentIndex());
    tb_save->setEnabled(!m_cryptType.isEmpty());
    // Reset before the query: with no type selected or after a failed answer, the inputs must not
    // show the previous type's files and passwords.
    m_cryptInfo = TCryptInfo();
    m_cryptInfoEx = TCryptInfoEx();
    if (!m_cryptType.isEmpty()) {
        QString answer;
        if (GetCryptManageDll().GetCryptInfo(CryptConfigFile(), m_cryptType, m_taxNo, answer)) {
            ParseCryptInfo(answer, m_cryptInfo);
            ParseCryptInfoEx(answer, m_cryptInfoEx);
        } else {
            say(QStringLiteral("获取加解密信息出现异常，系统出现故障。"));
        }
        const TCryptInfo& info = m_cryptInfo;
        const TCryptInfoEx& ex = m_cryptInfoEx;
        QString kind;
        // Mode decides the kind of input: "1" is a certificate, "2" a password, "3" a user name
        // with a password, and anything else needs neither. Within "1", CAMode "1" means
        // certificate files and other values a USB key.
        if (info.Mode == u"1") {
            SetToolbarWidgetVisible(tb_uploadCert, ex.CanUploadCert);
            tb_uploadCert->setEnabled(!info.EncCertFile.isEmpty());
            SetToolbarWidgetVisible(tb_getcert, ex.CanDownloadCert);
            if (info.CAMode == u"1") {
                kind = QStringLiteral("文件");
                if (!ex.CreateCertCaption.isEmpty()) {
                    tb_generateCert->setText(ex.CreateCertCaption);
                    SetToolbarWidgetVisible(tb_generateCert, true);
                }
            } else {
                kind = QStringLiteral("USB棒");
            }
            kind +=
                info.CAIsMulti == u"1" ? QStringLiteral("、双证书") : QStringLiteral("、单证书");
            // Changing the key password and revoking both need a key password already on record;
            // without one the buttons stay hidden.
            SetToolbarWidgetVisible(tb_updateCaPwd,
                                    ex.CanChangeKeyPwd && !info.EncKeyPwd.isEmpty());
            SetToolbarWidgetVisible(tb_qxzs, ex.CanRevokeCert && !info.EncKeyPwd.isEmpty());
        } else if (info.Mode == u"2" || info.Mode == u"3") {
            // The defaults differ: password types show the button unless the setting is "0", other
            // types only when it is "1". An unset value thus shows it here and hides it below.
            SetToolbarWidgetVisible(tb_updatePwd, ex.ShowChangePasswordBtn != u"0");
            m_passwordRows->setRowVisible(cb_user, info.Mode == u"3");
        } else {
            SetToolbarWidgetVisible(tb_updatePwd, ex.ShowChangePasswordBtn == u"1");
        }
        // Says what the type uses, in words that do not repeat its name.
        const QString how = info.Mode == u"1" ? QStringLiteral("用证书（%1）加解密数据。").arg(kind)
                            : info.Mode == u"2" ? QStringLiteral("用您设置的加密密码加解密数据。")
                            : info.Mode == u"3"
                                ? QStringLiteral("用用户名和加密密码加解密数据。")
                                : QStringLiteral("是普通加解密方式，无需证书或密码。");
        // A description supplied by the type wins over the sentence put together above.
        lab_cryptInfo->setText(ex.DescInfo.isEmpty()
                                   ? QStringLiteral("“%1”").arg(cb_cryptType->currentText()) + how
                                   : ex.DescInfo);
    } else {
        lab_cryptInfo->setText(m_cryptList.isEmpty()
                                   ? QStringLiteral("无可用加解密方式。")
                                   : QStringLiteral("请选择所需要的加解密方式。"));
    }
    const bool certificates =
        !m_cryptType.isEmpty() && m_cryptInfo.Mode == u"1" && m_cryptInfoEx.ShowCertFiles;
    gb_cryptCert->setVisible(certificates);
    // A USB key that needs only its PIN: the PIN rows alone, under their own caption.
    const bool pinOnly = m_cryptInfo.CAMode == u"0";
    gb_cryptCert->setTitle(certificates && pinOnly ? QStringLiteral("加密证书设置")
                                                   : QStringLiteral("加密证书文件"));
    // Rows 0 and 1 are the certificate and key files from certGroup. A key that needs only its PIN
    // has no files to choose, so the password rows remain with the PIN label below them.
    m_encRows->setRowVisible(0, !pinOnly);
    m_encRows->setRowVisible(1, !pinOnly);
    m_encRows->setRowVisible(lblPIN, pinOnly);
    gb_signCert->setVisible(certificates && m_cryptInfo.CAMode == u"1" &&
                            m_cryptInfo.CAIsMulti == u"1");
    Pnl_password->setVisible(!m_cryptType.isEmpty() &&
                             (m_cryptInfo.Mode == u"2" || m_cryptInfo.Mode == u"3"));

    // Filled from m_cryptInfo, which IsModified() later compares with the inputs. Both password
    // fields get the stored value, so an untouched page counts as unchanged.
    cb_CCert->setText(fullPath(m_cryptInfo.EncCertFile));
    cb_Ckey->setText(fullPath(m_cryptInfo.EncKeyFile));
    CB_Cpwd->setText(m_cryptInfo.EncKeyPwd);
    CB_Cpwd1->setText(m_cryptInfo.EncKeyPwd);
    cb_Scert->setText(fullPath(m_cryptInfo.SignCertFile));
    cb_Skey->setText(fullPath(m_cryptInfo.SignKeyFile));
    cb_Spwd->setText(m_cryptInfo.SignKeyPwd);
    cb_Spwd1->setText(m_cryptInfo.SignKeyPwd);
    cb_pwd->setText(m_cryptInfo.Password);
    cb_pwd1->setText(m_cryptInfo.Password);
    cb_user->setText(m_cryptInfo.UserName);
    // The type's own panel stands in for the inputs and saves for itself.
    const auto freeCustomControls = [this] {
        // Direct children only: deleting a child deletes its descendants, and a recursive search
        // would list those too and delete them twice. The layout goes as well, because a widget
        // accepts a new one only when it has none.
        qDeleteAll(pnl_custom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        delete pnl_custom->layout();
    };
    // The panel must be empty before the module builds its controls in it, or those of the
    // previous type would remain beneath.
    freeCustomControls();
    const bool custom =
        !m_cryptType.isEmpty() && ShowCustomConfig(m_cryptInfoEx.CustomConfigFuncCode, m_commonMode,
                                                   m_subAppCode, m_cryptType);
    if (custom) {
        for (QWidget* covered : {Pnl_password, static_cast<QWidget*>(gb_cryptCert),
                                 static_cast<QWidget*>(gb_signCert)})
            covered->hide();
        pnl_custom->show();
        pnl_custom->raise();
    } else {
        pnl_custom->hide();
        // A module that failed halfway may have left controls behind, so the panel is emptied
        // again before the standard inputs are used.
        freeCustomControls();
    }
    // A custom panel stores its own settings. Hiding the save button also tells ConfirmSave() that
    // there is nothing to ask about.
    SetToolbarWidgetVisible(tb_save, !custom);
}

// Looks up the module for funcCode, loads it and lets its entry point build controls in
// pnl_custom. The answer is False when the module or entry is missing, the parameters cannot be
// written or the entry throws a std::exception; the caller then falls back to the standard inputs.
bool Tfrm_certConfig::ShowCustomConfig(const QString& funcCode, bool commonMode,
                                       const QString& subAppCode, const QString& cryptType)
{
    QString entryName;
    QString moduleFile;
    if (!AutoCASet::FindFuncModule(funcCode, entryName, moduleFile))
        return false;
    // The module stays loaded: its controls live in the panel.
    void* module = ::dlopen(QFile::encodeName(moduleFile).constData(), RTLD_NOW | RTLD_LOCAL);
    using TCustomConfigEntry = KVRuntime::ExportSignature<KVRuntime::ExportForm::PageVar>::type;
    // dlsym() must not see a null handle: glibc takes that as RTLD_DEFAULT and would search the
    // libraries already loaded instead of failing.
    const auto entry =
        module
            ? reinterpret_cast<TCustomConfigEntry>(::dlsym(module, entryName.toUtf8().constData()))
            : nullptr;
    if (!entry) {
        KVRuntime::WriteDebugLog(
            QStringLiteral("[ShowCustomConfig] %1 of %2 not found").arg(entryName, moduleFile));
        return false;
    }
    // The module gets the mode as a number in text form, "-1" for common and "0" for single,
    // together with the type and the sub-application code.
    QString params = WriteParamValue(QString(), QStringLiteral("CommonCrypt"),
                                     commonMode ? QStringLiteral("-1") : QStringLiteral("0"));
    params = WriteParamValue(params, QStringLiteral("CAType"), cryptType);
    params = WriteParamValue(params, QStringLiteral("Appcode"), subAppCode);
    CallBuffer buffer(500);
    QString error;
    if (!buffer || !buffer.write(params, error)) {
        KVRuntime::WriteDebugLog(QStringLiteral("[ShowCustomConfig] ") + error);
        return false;
    }
    try {
        entry(KVRuntime::GetMainFrameHandle(), pnl_custom, buffer.address());
    } catch (const std::exception& e) {
        KVRuntime::WriteDebugLog(QStringLiteral("[ShowCustomConfig] ") +
                                 QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}

// Compares the inputs with the settings last read, looking only at the fields that the current
// type uses.
bool Tfrm_certConfig::IsModified() const
{
    // With at most one type offered the user had no choice to make, so a differing type is not
    // counted as a change.
    if (m_cryptType != m_savedCryptType && cb_cryptType->count() > 1)
        return true;
    if (m_cryptType.isEmpty())
        return false;
    const TCryptInfo& info = m_cryptInfo;
    // Both password boxes are compared with the stored password, so a confirmation typed only in
    // part already counts as a change.
    if (!(info.Mode == u"1" && info.CAMode == u"1"))
        return (info.Mode == u"2" || info.Mode == u"3") &&
               (cb_pwd->text() != info.Password || cb_pwd1->text() != info.Password);
    // Passwords compare exactly; file names as full paths without case.
    bool modified = differs(info.EncCertFile, cb_CCert->text()) ||
                    differs(info.EncKeyFile, cb_Ckey->text()) ||
                    info.EncKeyPwd != CB_Cpwd->text() || info.EncKeyPwd != CB_Cpwd1->text();
    // The signature fields matter only for a double certificate; for a single one their group is
    // hidden.
    if (info.CAIsMulti == u"1")
        modified = modified || differs(info.SignCertFile, cb_Scert->text()) ||
                   differs(info.SignKeyFile, cb_Skey->text()) ||
                   info.SignKeyPwd != cb_Spwd->text() || info.SignKeyPwd != cb_Spwd1->text();
    return modified;
}

// True means that the caller may go on and replace what is shown. "Yes" depends on the outcome of
// SaveConfig(), so a refused input also keeps the page where it is; "No" goes on and drops the
// changes; "Cancel" stays.
bool Tfrm_certConfig::ConfirmSave()
{
    if (!IsToolbarWidgetShown(tb_save) || !IsModified())
        return true;
    const KVMessageBox::Result answer =
        KVMessageBox::show({QStringLiteral("安全设置信息已经发生改变，您要保存么？"), QString(),
                            KVMessageBox::Icon::Question, KVMessageBox::Buttons::YesNoCancel});
    if (answer == KVMessageBox::Yes)
        return SaveConfig();
    return answer != KVMessageBox::Cancel;
}

bool Tfrm_certConfig::CheckPasswordInput(TCryptInfo& info)
{
    // ShowCryptType() shows the user row for Mode "3" only, so its visibility tells whether a name
    // is required. Surrounding blanks are trimmed in the field itself, and a name of blanks alone
    // is refused.
    if (m_passwordRows->isRowVisible(cb_user)) {
        cb_user->setText(cb_user->text().trimmed());
        if (cb_user->text().isEmpty())
            return refuse(QStringLiteral("用户名不能为空!"), cb_user);
    }
    if (cb_pwd->text().isEmpty())
        return refuse(QStringLiteral("加密密码不能为空。"), cb_pwd);
    if (cb_pwd1->text() != cb_pwd->text())
        return refuse(QStringLiteral("加密密码两次输入不一致，请重新输入。"), cb_pwd1);
    info.Password = cb_pwd->text();
    info.UserName = cb_user->text();
    return true;
}

// Checks the certificate inputs, copies them into info and finally has the crypt manager validate
// them. info is the caller's working copy, so a failure after some fields were filled does no harm
// to m_cryptInfo.
bool Tfrm_certConfig::CheckCertInput(TCryptInfo& info)
{
    const auto fileGiven = [](QLineEdit* edit, const QString& empty, const QString& missing) {
        if (edit->text().isEmpty())
            return refuse(empty, edit);
        if (!QFileInfo::exists(edit->text()))
            return refuse(missing, edit);
        return true;
    };
    // Without certificate files only the password, here the PIN, is required; the file checks and
    // the signature part are skipped.
    const bool files = info.CAMode == u"1";
    if (files && (!fileGiven(cb_CCert, QStringLiteral("请设置加密证书文件。"),
                             QStringLiteral("找不到您所设置的加密证书文件。")) ||
                  !fileGiven(cb_Ckey, QStringLiteral("请设置加密私钥文件。"),
                             QStringLiteral("找不到您所设置的加密私钥文件。"))))
        return false;
    if (CB_Cpwd->text().isEmpty())
        return refuse(QStringLiteral("加密私钥密码不能为空。"), CB_Cpwd);
    info.RootCertFile.clear();
    info.EncCertFile = cb_CCert->text();
    info.EncKeyFile = cb_Ckey->text();
    info.EncKeyPwd = CB_Cpwd->text();
    if (CB_Cpwd1->text() != CB_Cpwd->text())
        return refuse(QStringLiteral("加密私钥密码两次输入不一致，请重新输入。"), CB_Cpwd1);
    if (files && info.CAIsMulti == u"1") {
        if (!fileGiven(cb_Scert, QStringLiteral("请设置签名证书文件。"),
                       QStringLiteral("找不到您所设置的签名证书文件。")) ||
            !fileGiven(cb_Skey, QStringLiteral("请设置签名私钥文件。"),
                       QStringLiteral("找不到您所设置的签名私钥文件。")))
            return false;
        if (cb_Spwd->text().isEmpty())
            return refuse(QStringLiteral("签名私钥密码不能为空。"), cb_Spwd);
        if (cb_Spwd1->text() != cb_Spwd->text())
            return refuse(QStringLiteral("签名私钥密码两次输入不一致，请重新输入。"), cb_Spwd1);
        info.SignCertFile = cb_Scert->text();
        info.SignKeyFile = cb_Skey->text();
        info.SignKeyPwd = cb_Spwd->text();
    }
    // Validation comes last because it needs info complete. params carries the request in and the
    // reason for a refusal out.
    QString params = BuildCaFileParams(info);
    if (!GetCryptManageDll().ValidateCert(CryptConfigFile(), m_cryptType, m_taxNo, params))
        return refuse(QStringLiteral("证书无效，或者密码不正确:") +
                          ReadParamValue(params, caConfigResultKey),
                      CB_Cpwd);
    return true;
}

// Checks the inputs, stores the type's parameters, and only then records the type itself. Each
// failure returns False before m_cryptInfo or the saved mode and type are touched.
bool Tfrm_certConfig::SaveConfig()
{
    // Entry 0 is the "please choose" line, so in the single mode there is no sub-application to
    // save for.
    if (!m_commonMode && cb_system->currentIndex() <= 0)
        return refuse(QStringLiteral("请选择子系统。"), cb_system);
    TCryptInfo info = m_cryptInfo;
    if (!m_cryptType.isEmpty()) {
        QString params;
        // Stays True for types with nothing to store through this page, such as plain ones or
        // certificates whose files are not shown; for them only the choice of type is recorded.
        bool stored = true;
        if (info.Mode == u"2" || info.Mode == u"3") {
            if (!CheckPasswordInput(info))
                return false;
            params = BuildCryptPasswordParams(info);
            stored =
                GetCryptManageDll().SetCryptParams(CryptConfigFile(), m_cryptType, m_taxNo, params);
        } else if (info.Mode == u"1" && m_cryptInfoEx.ShowCertFiles) {
            if (!CheckCertInput(info))
                return false;
            params = BuildCaFileParams(info);
            TAppFolderScope appFolder;
            stored = GetCryptManageDll().SetCaFile(CryptConfigFile(), m_cryptType, m_taxNo, params);
            QCoreApplication::processEvents();
        }
        if (!stored) {
            say(ReadParamValue(params, caConfigResultKey));
            return false;
        }
        // The portable device's old certificate list goes only once the new settings are stored.
        using IsRunAtQDK = bool (*)();
        // The library's function pointer may be null, so it is tested before the call. The removal
        // below needs both edition "10" and a True answer from it.
        const auto runAtQDK = reinterpret_cast<IsRunAtQDK>(GetKVIODll()->ISRunAtQDK);
        if (KVRuntime::gsAppVerTypeCode() == u"10" && runAtQDK && runAtQDK())
            QFile::remove(KVRuntime::GetAppPath() +
                          QStringLiteral("CA/%1/userCA_%1.ini").arg(m_cryptType));
    }
    m_cryptInfo = info;
    // Follows the storing of the parameters, so a type whose password or certificate was rejected
    // never becomes the configured one.
    CryptType::SetCryptType(m_commonMode, m_subAppCode, m_cryptType);
    m_savedCommon = m_commonMode;
    m_savedCryptType = m_cryptType;
    say(QStringLiteral("安全设置保存成功。"));
    tb_uploadCert->setEnabled(m_cryptInfoEx.CanUploadCert);
    // The two uploads exclude each other: with "uploadCryptInfo" switched on, the crypt
    // information goes to the server for any type, and the certificate branch is not considered.
    if (m_uploadCryptInfo)
        tb_savecryptinfoClick();
    else if (m_cryptInfo.Mode == u"1" && tb_uploadCert->isEnabled())
        tb_uploadCertClick();
    // Reads everything back from the configuration, after which inputs and stored settings agree.
    // It follows the upload, whose context is taken from m_cryptInfo as just saved.
    RefreshSubApp();
    return true;
}

void Tfrm_certConfig::SelectInputSubApp()
{
    if (CryptType::IsCryptCommon() || cb_system->count() <= 1)
        return;
    // Starts at 1 to pass over the "please choose" line. With a code from the caller only that
    // sub-application qualifies; without one, the first that has a type configured is taken. If
    // none does, the selection stays as it is.
    for (int index = 1; index < cb_system->count(); ++index) {
        const QString code = m_systemCodes.value(index);
        const bool isInput = code.compare(m_inputSubAppCode, Qt::CaseInsensitive) == 0;
        if (!m_inputSubAppCode.isEmpty() && !isInput)
            continue;
        if (CryptType::GetCryptTypeDef(false, code, isInput ? m_inputCryptType : QString())
                .isEmpty())
            continue;
        cb_system->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated, so the handler is called by hand to load the
        // entry.
        cb_systemChange();
        return;
    }
}

void Tfrm_certConfig::cb_systemChange()
{
    const int chosen = cb_system->currentIndex();
    // The old entry is put back while the question is open, because SaveConfig() works on the
    // sub-application still loaded. If 1 is shown and the user picks 3, the box returns to 1, the
    // changes are saved for 1, and 3 is loaded afterwards.
    cb_system->setCurrentIndex(m_shownSystem);
    if (!ConfirmSave())
        return;
    cb_system->setCurrentIndex(chosen);
    RefreshSubApp();
}

void Tfrm_certConfig::rb_commonClick()
{
    const bool wantCommon = rb_common->isChecked();
    // Asked with the previous mode shown, so that a refusal leaves everything as it was.
    rb_common->setChecked(m_commonMode);
    rb_single->setChecked(!m_commonMode);
    // Clicking the mode already active ends here, before any question is asked.
    if (wantCommon == m_commonMode || !ConfirmSave())
        return;
    rb_common->setChecked(wantCommon);
    rb_single->setChecked(!wantCommon);
    ApplyCommonMode();
    if (rb_single->isChecked())
        SelectInputSubApp();
}

void Tfrm_certConfig::Browse(QLineEdit* edit, const QString& title)
{
    const QString file =
        QFileDialog::getOpenFileName(this, title, edit->text(), QStringLiteral("*.*"));
    // A cancelled dialog returns an empty name; the field then keeps its file.
    if (!file.isEmpty())
        edit->setText(file);
}

void Tfrm_certConfig::tb_saveClick()
{
    (void)SaveConfig();
}

// Has the crypt manager create certificate and key, puts the result into the inputs and shows the
// new passwords once for the user to note down.
void Tfrm_certConfig::tb_generateCertClick()
{
    if (m_cryptType.isEmpty()) {
        say(QStringLiteral("请先选择加解密方式。"));
        return;
    }
    QString params;
    if (!GetCryptManageDll().CreateCAFile(CryptConfigFile(), m_cryptType, m_taxNo, params)) {
        say(ReadParamValue(params, caConfigResultKey));
        return;
    }
    // The answer is parsed into a local value and m_cryptInfo is left alone. The new files and
    // passwords therefore count as unsaved changes, and the user is still asked to save them
    // before leaving the type's sub-application.
    TCryptInfo made;
    ParseCryptInfo(params, made);
    cb_CCert->setText(made.EncCertFile);
    cb_Ckey->setText(made.EncKeyFile);
    CB_Cpwd->setText(made.EncKeyPwd);
    CB_Cpwd1->setText(made.EncKeyPwd);
    QList<QPair<QString, QString>> passwords{{QStringLiteral("加密密码："), made.EncKeyPwd}};
    if (m_cryptInfo.CAIsMulti == u"1") {
        cb_Scert->setText(made.SignCertFile);
        cb_Skey->setText(made.SignKeyFile);
        cb_Spwd->setText(made.SignKeyPwd);
        cb_Spwd1->setText(made.SignKeyPwd);
        passwords.append({QStringLiteral("签名密码："), made.SignKeyPwd});
    }
    Tfrm_NewKeyPasswords shown(tb_generateCert->text() +
                                   QStringLiteral("成功，请牢记以下密码（最好写在纸上）："),
                               passwords, this);
    shown.ShowModal();
}

// A copy of the page's state for the server exchange. It carries the settings last read or saved,
// not what has been typed since.
CertExchange::TExchangeContext Tfrm_certConfig::Context() const
{
    CertExchange::TExchangeContext context;
    context.subApps = m_subAppList;
    context.common = m_commonMode;
    context.subAppCode = m_subAppCode;
    context.cryptType = m_cryptType;
    context.taxNo = m_taxNo;
    context.info = m_cryptInfo;
    context.ex = m_cryptInfoEx;
    return context;
}

void Tfrm_certConfig::RunStep(const QString& caption,
                              const std::function<bool(const CertExchange::TExchangeContext&,
                                                       TDispResultList&, qint16&)>& step)
{
    TMyProgress progress(caption, true, true, false, false, TMyProgress::StepGauge);
    // The step captures this by reference, so it must live until Execute() has returned.
    const CertExchange::TExchangeContext context = Context();
    TProgressItem item;
    item.caption = caption;
    // Adapts the exchange functions to the signature of a progress step: the window, the user
    // pointer and the last text are not passed on.
    item.step = [&context, step](TMyProgress&, void*, TDispResultList& results,
                                 qint16& itemProgress,
                                 QString&) { return step(context, results, itemProgress); };
    progress.steps.Add(item);
    (void)progress.Execute();
}

void Tfrm_certConfig::tb_uploadCertClick()
{
    RunStep(QStringLiteral("上传本地证书"), CertExchange::DoUploadCert);
}

void Tfrm_certConfig::tb_getcertClick()
{
    RunStep(QStringLiteral("获取服务器证书"), CertExchange::DoGetServerCert);
}

void Tfrm_certConfig::tb_savecryptinfoClick()
{
    RunStep(QStringLiteral("上传加解密信息"), CertExchange::DoUploadCryptInfo);
}

void Tfrm_certConfig::tb_updatePwdClick()
{
    const QString name = m_cryptInfo.Desc.isEmpty() ? QStringLiteral("加密密码") : m_cryptInfo.Desc;
    // Passed in for the dialog to check against. If no password is stored, the dialog accepts any
    // text and hands it back here, so the request still carries what the user entered.
    QString oldPassword = m_cryptInfo.Password;
    QString newPassword;
    if (!ShowUpdatePwdDialog(oldPassword, newPassword, QStringLiteral("修改") + name))
        return;
    CertExchange::TExchangeContext context = Context();
    TMyProgress progress(QStringLiteral("提交修改%1请求").arg(name), true, true, false, false,
                         TMyProgress::StepGauge);
    TProgressItem item;
    item.caption = QStringLiteral("提交修改%1请求").arg(name);
    item.step = [&](TMyProgress&, void*, TDispResultList& results, qint16& itemProgress, QString&) {
        const bool ok = CertExchange::DoChangePassword(context, oldPassword, newPassword, results);
        // DoChangePassword() is given no progress value, so the gauge is set to full by hand when
        // it returns.
        itemProgress = 100;
        return ok;
    };
    progress.steps.Add(item);
    (void)progress.Execute();
    // Taken from the context, not from newPassword, so the page follows whatever password the
    // exchange left there.
    m_cryptInfo.Password = context.info.Password;
}

// The button is shown only when a key password is on record, so the dialog always has one to check
// the entry against.
void Tfrm_certConfig::tb_updateCaPwdClick()
{
    QString oldPassword = m_cryptInfo.EncKeyPwd;
    QString newPassword;
    if (!ShowUpdatePwdDialog(oldPassword, newPassword, QStringLiteral("修改CA证书密码")))
        return;
    // The current files and password travel as for a save; the new password is added under a name
    // of its own, so both reach the crypt manager.
    QString params = WriteParamValue(BuildCaFileParams(m_cryptInfo), QStringLiteral("NewEncKeyPwd"),
                                     newPassword);
    if (!GetCryptManageDll().ChangeCAPassword(CryptConfigFile(), m_cryptType, m_taxNo, params)) {
        say(QStringLiteral("CA证书密码修改失败：") + ReadParamValue(params, caConfigResultKey));
        return;
    }
    // Fetches the settings again, so that m_cryptInfo and the password fields take the stored
    // values after the change.
    ShowCryptType();
    say(QStringLiteral("CA证书密码修改成功。"));
}

void Tfrm_certConfig::tb_qxzsClick()
{
    if (!KVMessageBox::confirm(
            QStringLiteral("撤销后本机将不再保存该证书的私钥密码，确定要撤销证书吗？")))
        return;
    // A failure here is logged and leaves the page as it was; it never ends the program.
    KVRuntime::guarded("[tb_qxzsClick]", [this] {
        const QString store =
            KVRuntime::GetAppPath() + QStringLiteral("CA/%1/UserCa_%1.ini").arg(m_savedCryptType);
        IniFile ini(store);
        // The file keeps one section per tax number, so only the current company's entry goes and
        // those of others stay.
        ini.eraseSection(m_taxNo);
        // The fields are cleared and the button hidden only once the file is written; this return
        // leaves just the lambda, with the page unchanged.
        if (!ini.save()) {
            say(QStringLiteral("撤销证书失败。"));
            return;
        }
        CB_Cpwd->clear();
        CB_Cpwd1->clear();
        SetToolbarWidgetVisible(tb_qxzs, false);
    });
}

// Lets other parts of the program announce changed security settings. With no page registered it
// does nothing, because a page opened later reads the current settings anyway.
void RefreshSecurityConfig()
{
    if (auto* page = static_cast<Tfrm_certConfig*>(
            KVRuntime::GetMainFrameDataVO()->getObjectParameter(FrameEntry)))
        page->ReloadConfig();
}
