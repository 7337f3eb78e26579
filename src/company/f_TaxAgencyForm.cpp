/*
 * Builds a one-tab form and carries values between its edits and the agency manager. The
 * constructor looks the manager up once and then loads from it, so the edits must exist by then. A
 * click on save runs the checks first and writes to the manager if they pass; either way one
 * message box reports the outcome. The manager may be null, and the form then opens blank.
 */
#include "f_TaxAgencyForm.h"

#include "f_AgencyMgr.h"
#include "f_CompanyInfoShared.h"

#include "runtime/KVHost.h"
#include "runtime/KVMessages.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmGljgsz::TfrmGljgsz(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frmGljgsz"));
    setWindowTitle(QStringLiteral("代理机构设置"));
    resize(600, 360);
    tbtnSave = new QToolButton(this);
    tbtnSave->setText(QStringLiteral("保存"));
    ModuleToolbar->addWidget(tbtnSave);
    connect(tbtnSave, &QToolButton::clicked, this, &TfrmGljgsz::tbtnSaveClick);

    pgAgent = new QTabWidget(this);
    PlaceCompanyPageBody(this, pgAgent);
    tbAgent = new QWidget;
    pgAgent->addTab(tbAgent, QStringLiteral("代理机构信息"));
    auto* column = new QVBoxLayout(tbAgent);
    column->addWidget(new QLabel(
        QStringLiteral("请如实填写代理机构的信息，这些信息将有助于更好为您服务。"), tbAgent));
    auto* form = new QFormLayout;
    column->addLayout(form);
    column->addStretch();
    // Rows appear in the order of these calls. Captions are narrow literals, hence the conversion
    // from UTF-8.
    auto add = [&](const char* caption) {
        auto* edit = new QLineEdit(tbAgent);
        form->addRow(QString::fromUtf8(caption), edit);
        return edit;
    };
    edtAgentCode = add("代理机构代码：");
    // The code is shown but cannot be typed, so what CheckAgency sees here is what LoadAgency put
    // in.
    edtAgentCode->setEnabled(false);
    edtAgentCode->setReadOnly(true);
    edtAgentName = add("代理机构名称：");
    edtTaxAuthorities = add("所属税务机关：");
    edtLegalRepresentative = add("业务负责人：");
    edtPhone = add("电话号码：");
    edtPhone->installEventFilter(this);
    edtPostCode = add("邮政编码：");
    edtPostCode->setMaxLength(6);
    edtPostCode->installEventFilter(this);
    edtAddr = add("营业地址：");
    edtCount = add("户数：");
    edtCount->setEnabled(false);
    edtCount->setReadOnly(true);

    m_agency = PublishedAgencyManager(QStringLiteral("DLJGXX"));
    LoadAgency();
}

bool TfrmGljgsz::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        const QChar c = text.isEmpty() ? QChar() : text[0];
        // The hyphen is let through in the phone edit alone; the postcode edit takes digits.
        const bool extra = watched == edtPhone && c == u'-';
        // Keys without text, such as the arrows, give a null QChar, which is not printable, so
        // they and control characters like backspace get through. Returning true swallows the key
        // before the edit sees it.
        if (c.isPrint() && !c.isDigit() && !extra)
            return true;
    }
    return Tfrm_CustomEx::eventFilter(watched, event);
}

void TfrmGljgsz::LoadAgency()
{
    if (!m_agency)
        return;
    edtAgentCode->setText(m_agency->GetCode());
    edtAgentName->setText(m_agency->GetName());
    edtTaxAuthorities->setText(m_agency->GetTaxOffice());
    edtLegalRepresentative->setText(m_agency->GetRepresentative());
    edtPhone->setText(m_agency->GetPhone());
    edtPostCode->setText(m_agency->GetPostCode());
    edtAddr->setText(m_agency->GetAddress());
    edtCount->setText(QString::number(m_agency->CompanyCount()));
}

QString TfrmGljgsz::CheckAgency()
{
    // Without a manager the code edit stays blank, so a save stops at this check before reaching
    // SaveAgency.
    if (edtAgentCode->text().trimmed().isEmpty()) {
        edtAgentCode->setFocus();
        return QStringLiteral("代理机构代码不能为空！");
    }
    if (edtAgentName->text().trimmed().isEmpty()) {
        edtAgentName->setFocus();
        return QStringLiteral("代理机构名称不能为空！");
    }
    const QString postCode = edtPostCode->text().trimmed();
    // The postcode is optional: blank passes, while 1000 has four characters and is refused.
    if (!postCode.isEmpty() && postCode.size() != 6) {
        edtPostCode->setFocus();
        return QStringLiteral("邮政编码必须等于六位！");
    }
    return QString();
}

bool TfrmGljgsz::SaveAgency()
{
    if (!m_agency)
        return false;
    // The raw edit text is stored; trimming served the checks. The company count is not written
    // back, as the manager itself supplies it.
    m_agency->SetCode(edtAgentCode->text());
    m_agency->SetName(edtAgentName->text());
    m_agency->SetTaxOffice(edtTaxAuthorities->text());
    m_agency->SetRepresentative(edtLegalRepresentative->text());
    m_agency->SetPhone(edtPhone->text());
    m_agency->SetPostCode(edtPostCode->text());
    m_agency->SetAddress(edtAddr->text());
    const bool saved = m_agency->SaveInfo();
    KVRuntime::SetgsAgencyInfo(m_agency->GetName());
    return saved;
}

void TfrmGljgsz::tbtnSaveClick()
{
    const QString problem = CheckAgency();
    if (!problem.isEmpty()) {
        KVRuntime::InfoMsgBox(problem);
        return;
    }
    KVRuntime::InfoMsgBox(SaveAgency() ? QStringLiteral("代理机构信息设置成功！")
                                       : QStringLiteral("代理机构信息设置失败！"));
}
