/*
 * Drives a modal wizard from a parameter string to an updated one. ShowNewCompanyGuide reads the
 * settings and BuildPages creates the pages, which share one TRegInfo; the window later takes the
 * new IDs from it. GoNext validates and commits the current page, then moves on or finishes, while
 * GoBack and Cancel undo committed pages. CommitCount on each page records what stands, and once
 * all pages are done Cancel finishes instead of undoing. The two buffer functions at the end wrap
 * the same run.
 */
#include "f_NewCompanyGuide.h"

#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "desktop/KVSkin.h"
#include "f_AgencyMgr.h"
#include "f_GuidePageAgency.h"
#include "f_GuidePageCompany.h"
#include "f_GuidePageTaxPerson.h"
#include "f_GuidePageUserLogin.h"
#include "runtime/KVConfig.h"
#include "runtime/KVMessages.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_PortableDevice.h"
#include "uikit/f_MainFrameMsg.h"
#include "uikit/f_VundImageButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

const QString kNext = QStringLiteral("下一步>");

// Every kind chosen for a run needs a case here, because BuildPages uses the result without a null
// test. TaxPerson and Contact share one class and differ here only in kind and caption.
TBaseGuideFrame* createPage(GuidePage kind, QWidget* owner, TRegInfo* regInfo,
                            const TConrtolParams& params)
{
    const QString caption = GuidePageCaption(kind);
    switch (kind) {
    case GuidePage::Company:
        return new Tframe_CompInfo(owner, regInfo, params, caption);
    case GuidePage::TaxPerson:
    case GuidePage::Contact:
        return new TTaxPerson(owner, regInfo, params, caption);
    case GuidePage::User:
        return new TTaxPersonQyjs(owner, regInfo, params, caption);
    case GuidePage::Agency:
        return new TAgentInfo(owner, regInfo, params, caption);
    }
    return nullptr;
}

// Picks the wording by what cancelling costs: GuideType 0 or "GuideSync" warns of leaving the
// system, a run without ForceVerifyYZM asks plainly, and a forced phone check uses the configured
// text or its default.
QString cancelQuestion(const TConrtolParams& p)
{
    if (p.GuideType == 0 || GetFuncParamsValue(p.ParamStr, QStringLiteral("GuideSync")) == u"1")
        return QStringLiteral("软件设置还未完成，是否确定要退出系统？");
    if (!p.ForceVerifyYZM)
        return QStringLiteral("是否确定取消？");
    QString text = SubApps::GetSubAppIndividuationParam(
        QString(), QStringLiteral("ManuleHelpPhoneCancelTips"));
    if (text.isEmpty())
        text = QStringLiteral("人工服务前需要对您的相关信息进行设置，若点击“确定”按钮，您将无法进行"
                              "人工服务。\r\n您确定要离开此界面吗？");
    // A configured text marks its line breaks as "#13#10"; here they become real ones.
    return text.replace(QStringLiteral("#13#10"), QStringLiteral("\r\n"));
}

} // namespace

Tfrm_UnitMain::Tfrm_UnitMain(const TConrtolParams& params, QWidget* owner)
    : Tfrm_CustomDlgNew(owner), m_params(params)
{
    setObjectName(QStringLiteral("Tfrm_UnitMain"));
    // The guide takes over from whatever status text was waiting before it.
    CloseSplashStatus();
    SetTitle(KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                          QStringLiteral("FrameDisplay"),
                                          QStringLiteral("瀚舟云台")) +
             QStringLiteral(" － 向导"));
    SetClientSize(663, 495 - TitleHeight - BottomHeight);

    auto* body = new QVBoxLayout(pnl_client);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    pnl_guide = new QWidget(pnl_client);
    pnl_guide->setObjectName(QStringLiteral("pnl_guide"));
    pnl_guide->setFixedHeight(93);
    pnl_guide->setAutoFillBackground(true);
    QPalette headerColours = pnl_guide->palette();
    headerColours.setColor(QPalette::Window, QColor(0x2B, 0x7C, 0xD3));
    pnl_guide->setPalette(headerColours);
    // The picture fills the header; caption and close button lie on top of it.
    auto* headerLayers = new QGridLayout(pnl_guide);
    headerLayers->setContentsMargins(0, 0, 0, 0);
    img1 = new QLabel(pnl_guide);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A large picture is cut, not allowed to widen the window.
    img1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    headerLayers->addWidget(img1, 0, 0);
    lbl_caption = new QLabel(pnl_guide);
    lbl_caption->setObjectName(QStringLiteral("lbl_caption"));
    lbl_caption->setIndent(24);
    QFont captionFont = lbl_caption->font();
    captionFont.setPixelSize(35);
    lbl_caption->setFont(captionFont);
    lbl_caption->setStyleSheet(QStringLiteral("color: white"));
    headerLayers->addWidget(lbl_caption, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // btn_close is in no layout; eventFilter places it whenever pnl_guide is resized.
    btn_close = new QPushButton(pnl_guide);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setFlat(true);
    btn_close->setFixedSize(26, 26);
    btn_close->setCursor(Qt::PointingHandCursor);
    btn_close->setAccessibleName(QStringLiteral("关闭"));
    // The title bar's close button as it looks under the mouse.
    const QImage closePicture = sbtn_Close->PngOver();
    if (closePicture.isNull()) {
        btn_close->setText(QStringLiteral("×"));
    } else {
        btn_close->setIcon(QPixmap::fromImage(closePicture));
        btn_close->setIconSize(btn_close->size());
    }
    // The picture and the caption cover the header, so they need the filter too, or dragging would
    // fail where they lie.
    for (QWidget* handle :
         {pnl_guide, static_cast<QWidget*>(img1), static_cast<QWidget*>(lbl_caption)})
        handle->installEventFilter(this);
    body->addWidget(pnl_guide);
    auto* pageArea = new QWidget(pnl_client);
    pageArea->setObjectName(QStringLiteral("pnl_pages"));
    m_stack = new QStackedLayout(pageArea);
    body->addWidget(pageArea, 1);

    auto* bottom = new QHBoxLayout(pnl_bottom);
    btn_cancle = new QPushButton(QStringLiteral("取消"), pnl_bottom);
    btn_cancle->setObjectName(QStringLiteral("btn_cancle"));
    btn_Back = new QPushButton(QStringLiteral("<上一步"), pnl_bottom);
    btn_Back->setObjectName(QStringLiteral("btn_Back"));
    btn_Back->hide();
    btnNext = new QPushButton(kNext, pnl_bottom);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnNext->setDefault(true);
    bottom->addWidget(btn_cancle);
    bottom->addStretch();
    bottom->addWidget(btn_Back);
    bottom->addWidget(btnNext);

    // Each button is off while its step runs, so a double click cannot commit twice.
    connect(btnNext, &QPushButton::clicked, this, [this] {
        btnNext->setEnabled(false);
        GoNext();
        btnNext->setEnabled(true);
    });
    connect(btn_Back, &QPushButton::clicked, this, [this] {
        btn_Back->setEnabled(false);
        GoBack();
        btn_Back->setEnabled(true);
    });
    connect(btn_cancle, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(btn_close, &QPushButton::clicked, this, [this] { Cancel(); });
    ApplySkin();
    WatchDeviceUnplug();
}

void Tfrm_UnitMain::ApplySkin()
{
    Tfrm_CustomDlgNew::ApplySkin();
    img1->setScaledContents(KVRuntime::gclFormTitleBarBackImgStretch());
    const QImage picture = LoadSkinPicture(KVRuntime::gclFormTitleBarBackImg());
    if (!picture.isNull())
        img1->setPixmap(QPixmap::fromImage(picture));
}

bool Tfrm_UnitMain::eventFilter(QObject* watched, QEvent* event)
{
    // With a header 663 wide the 26-pixel button lands at x = 663 - 26 - 5 = 632, five pixels from
    // the right and top edges.
    if (watched == pnl_guide && event->type() == QEvent::Resize)
        btn_close->move(pnl_guide->width() - btn_close->width() - 5, 5);
    const bool header = watched == pnl_guide || watched == img1 || watched == lbl_caption;
    // A right press goes on to the widget itself and does not reach the base class's filter.
    if (header && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return false;
    return Tfrm_CustomDlgNew::eventFilter(watched, event);
}

void Tfrm_UnitMain::WatchDeviceUnplug()
{
    if (DeviceWatchSet || !IsRunningFromDevice())
        return;
    DeviceWatchSet = true;
    QByteArray buffer(1024, '\0');
    // The program cannot go on without the device's data.
    (void)WNBUDiskMonit(nullptr, &EndOnDeviceUnplugged, buffer);
}

Tfrm_UnitMain::~Tfrm_UnitMain() = default;

TBaseGuideFrame* Tfrm_UnitMain::CurrentPage() const
{
    return m_current < m_pages.size() ? m_pages[m_current] : nullptr;
}

// Call once, before ShowModal: pages are appended to m_pages and the stack, and earlier ones are
// not removed. A run without pages gives 0, which ShowNewCompanyGuide takes as nothing to do.
int Tfrm_UnitMain::BuildPages()
{
    m_kinds = ChooseGuidePages(m_params);
    // Editing the user has the header's close button in place of the title bar's.
    const bool headerClose = m_params.GuideType == 3;
    btn_close->setVisible(headerClose);
    sbtn_Close->setVisible(!headerClose);
    for (GuidePage kind : m_kinds) {
        TBaseGuideFrame* page = createPage(kind, this, &m_regInfo, m_params);
        page->Start();
        m_stack->addWidget(page);
        m_pages << page;
    }
    // The user page gets a callback into the company page, so the company can be committed from
    // the user step. The casts rely on createPage having made exactly these classes for the two
    // kinds, in this order.
    if (m_kinds.size() == 2 && m_kinds[0] == GuidePage::Company && m_kinds[1] == GuidePage::User) {
        auto* company = static_cast<Tframe_CompInfo*>(m_pages[0]);
        static_cast<TTaxPersonQyjs*>(m_pages[1])->CompanyCommit = [company](QString& msg,
                                                                            bool deferred) {
            return company->CommitCompany(msg, deferred);
        };
    }
    if (m_pages.isEmpty())
        return 0;
    showPage(0);
    if (m_pages.size() == 1)
        btnNext->setText(QStringLiteral("确定"));
    btn_Back->hide();
    ApplySkin();
    return int(m_pages.size());
}

void Tfrm_UnitMain::showPage(int index)
{
    m_current = index;
    m_stack->setCurrentWidget(m_pages[index]);
    lbl_caption->setText(m_pages[index]->Caption());
    focusFirstField(m_pages[index]);
}

// Walks the focus chain, which is a ring, until it comes back to the page or reaches the window.
void Tfrm_UnitMain::focusFirstField(QWidget* page)
{
    // What a person types goes into the page at once, not to the buttons below it.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (w == this)
            break;
        // BuildPages runs before the window is shown, when isVisible would be false for every
        // field; isVisibleTo(page) looks only at hiding inside the page.
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && qobject_cast<QLineEdit*>(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Tfrm_UnitMain::GoNext()
{
    if (m_current >= m_pages.size()) {
        accept();
        return;
    }
    TBaseGuideFrame* page = m_pages[m_current];
    QString msg;
    if (!page->ValidatePage(msg)) {
        KVRuntime::InfoMsgBox(msg);
        return;
    }
    if (!page->CommitPage(msg)) {
        if (!msg.isEmpty())
            KVRuntime::InfoMsgBox(msg);
        // A failed commit may have done part of its work, so the page is asked to take it back;
        // the undo's own message is dropped.
        QString undoMsg;
        page->UndoPage(undoMsg);
        (void)ForceForegroundWindow(this);
        return;
    }
    // Counted only after a success, since AllPagesDone reads the count to tell finished pages from
    // open ones.
    ++page->CommitCount;
    // Such a page keeps the window open after its commit. BackAllowed is not set to true again, so
    // GoNext will not bring the back button back.
    if (page->StayAfterCommit) {
        BackAllowed = false;
        btn_Back->hide();
        return;
    }
    const bool last = m_current == m_pages.size() - 1;
    if (!last && !page->FinishAfterCommit) {
        showPage(m_current + 1);
        btn_Back->setVisible(m_current > 0 && BackAllowed);
        // A last page of kind Company in Edition "50" keeps the "next" text, while Edition "10" or
        // another kind of last page shows the "finish" text.
        if (m_current == m_pages.size() - 1)
            btnNext->setText(m_params.Edition == u"10" || m_kinds.last() != GuidePage::Company
                                 ? QStringLiteral("完成")
                                 : kNext);
        else
            btnNext->setText(kNext);
        ApplySkin();
        return;
    }
    TDataVO* user = KVRuntime::GetUserInfoVO();
    if (m_params.ForceVerifyYZM)
        user->setStringParameter(QStringLiteral("PhoneComplete"), QStringLiteral("1"));
    // The person's data is loaded anew only when the pages have left a userID.
    if (TBaseAgencyMgrImpl* person = PublishedAgencyManager(QStringLiteral("GRDLXX")))
        if (!m_regInfo.Person.userID.isEmpty())
            person->LoadInfo(m_regInfo.Person.userID);
    (void)FinishGuide();
}

// When the account update fails, accept is not reached and the window stays open behind the
// message.
bool Tfrm_UnitMain::FinishGuide()
{
    if (m_params.GuideType == 0) {
        // Edition "100" makes the agency's ID the main one, "10" the company's, and any other,
        // such as "50", the person's.
        const QString id = m_params.Edition == u"100"  ? m_regInfo.Agency.QYID
                           : m_params.Edition == u"10" ? m_regInfo.Company.QYID
                                                       : m_regInfo.Person.userID;
        if (!SetAccountMainID(id)) {
            KVRuntime::InfoMsgBox(QStringLiteral("向导注册出现异常：账号数据更新失败。"));
            return false;
        }
    }
    accept();
    return true;
}

// Shows the page before and undoes its commit. CommitCount falls only when the undo worked: 1
// becomes 0 and the page is open again, while a failed undo leaves 1 and the page still counts as
// done.
void Tfrm_UnitMain::GoBack()
{
    if (m_current == 0)
        return;
    showPage(m_current - 1);
    TBaseGuideFrame* page = m_pages[m_current];
    QString msg;
    if (page->UndoPage(msg))
        --page->CommitCount;
    btnNext->setText(kNext);
    btn_Back->setVisible(m_current > 0);
}

// A page with StayAfterCommit counts as done whatever its count. A guide without pages is not
// done, so Cancel does not finish it.
bool Tfrm_UnitMain::AllPagesDone() const
{
    for (const TBaseGuideFrame* page : m_pages)
        if (page->CommitCount <= 0 && !page->StayAfterCommit)
            return false;
    return !m_pages.isEmpty();
}

void Tfrm_UnitMain::Cancel()
{
    // With every page done there is nothing left to abandon, so closing the window also runs the
    // account update in FinishGuide.
    if (AllPagesDone()) {
        (void)FinishGuide();
        return;
    }
    if (m_params.GuideType == 3) {
        // Calls QDialog::reject directly, because this class's own reject leads back into Cancel
        // and would never end.
        QDialog::reject();
        return;
    }
    if (!KVRuntime::ConfirmMsgBoxA(cancelQuestion(m_params)))
        return;
    // Only pages before the current one are undone, from the first onward; GoNext has already
    // taken back a failed commit of the current page.
    for (int i = 0; i < m_current; ++i) {
        QString msg;
        m_pages[i]->UndoPage(msg);
    }
    if (m_params.ForceVerifyYZM)
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("PhoneComplete"),
                                                       QStringLiteral("0"));
    QDialog::reject();
}

// Qt brings Esc here, so it gets the same question and undo as the cancel button.
void Tfrm_UnitMain::reject()
{
    Cancel();
}

bool ShowNewCompanyGuide(QString& params)
{
    const TConrtolParams settings = ReadGuideParams(params);
    TDataVO* user = KVRuntime::GetUserInfoVO();
    // The account lookup stands last, so it runs only when the other conditions hold. On this way
    // out params stay untouched.
    if (settings.GuideType == 2 && !settings.NetFailed && settings.Edition == u"10" &&
        user->getStringParameter(QStringLiteral("USERID")).isEmpty() &&
        user->getStringParameter(QStringLiteral("CZY_LB")) == u"0" &&
        CheckTaxpayerAccount(GetFuncParamsValue(params, QStringLiteral("MainCode"))))
        return true;
    Tfrm_UnitMain guide(settings);
    if (guide.BuildPages() <= 0)
        return true;
    const bool ok = guide.ShowModal() == QDialog::Accepted;
    // Written after a cancel too, with whatever the run left in RegInfo.
    params = SetFuncParamsValue(params, QStringLiteral("newqyid"), guide.RegInfo().Company.QYID);
    params = SetFuncParamsValue(params, QStringLiteral("newqyids"),
                                guide.RegInfo().AddedCompanies.join(u','));
    return ok;
}

namespace {

// Writes the text back only when it fits whole: a cut parameter string would be wrong.
bool writeWhole(char* buffer, size_t capacity, const QString& text)
{
    // Counts UTF-8 bytes and keeps one for the closing zero: with capacity 10, three Chinese
    // characters (9 bytes) fit, while ten ASCII letters do not.
    return size_t(text.toUtf8().size()) < capacity && WriteBufferText(buffer, capacity, text);
}

} // namespace

bool RunNewCompanyGuide(char* params, size_t capacity)
{
    QString text = ReadBufferText(params, capacity);
    const bool ok = ShowNewCompanyGuide(text);
    // writeWhole stands first so that the text also goes back after a cancel. Text that does not
    // fit makes the result false even when the guide ended with OK.
    return writeWhole(params, capacity, text) && ok;
}

// The result is 0 in every case; a caller learns of a change only from "Modifyed" in the buffer,
// which is also missing when the text did not fit.
int EditUserInfoEx(char* params, size_t capacity)
{
    QString text = ReadBufferText(params, capacity);
    text = SetFuncParamsValue(text, QStringLiteral("guideType"), QStringLiteral("3"));
    if (ShowNewCompanyGuide(text)) {
        text = SetFuncParamsValue(text, QStringLiteral("Modifyed"), QStringLiteral("1"));
        (void)writeWhole(params, capacity, text);
    }
    return 0;
}
