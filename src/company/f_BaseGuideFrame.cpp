#include "f_BaseGuideFrame.h"

#include "core/f_GlobalDefine.h"
#include "f_KvAccountInterface.h"

#include <QLineEdit>

TBaseGuideFrame::TBaseGuideFrame(QWidget* owner, TRegInfo* regInfo, const TConrtolParams& params,
                                 const QString& caption)
    : QWidget(owner), Params(params), RegInfo(regInfo), m_caption(caption)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF8, 0xF8, 0xF8));
    setPalette(p);
}

void TBaseGuideFrame::Start()
{
    InitPage();
    LoadPage();
}

bool TBaseGuideFrame::ValidatePage(QString& msg)
{
    msg.clear();
    return true;
}

bool TBaseGuideFrame::CommitPage(QString& msg)
{
    msg.clear();
    return true;
}

bool TBaseGuideFrame::UndoPage(QString& msg)
{
    msg.clear();
    return true;
}

bool TBaseGuideFrame::Refuse(QString& msg, const QString& text, QWidget* focus)
{
    msg = text;
    if (focus)
        focus->setFocus();
    return false;
}

QLineEdit* TBaseGuideFrame::AddEdit(const QString& name, int maxLength)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}

bool TBaseGuideFrame::CheckAppPassword(QString& msg, QLineEdit* edit)
{
    if (edit->isHidden())
        return true;
    if (edit->text().isEmpty())
        return Refuse(msg, QStringLiteral("请输入APP初始密码！"), edit);
    if (edit->text().size() != 6)
        return Refuse(msg, QStringLiteral("APP初始密码必须为6位数字！"), edit);
    return true;
}

bool TBaseGuideFrame::GrantApps(const QString& userID, const QString& qyid, bool app, bool reminder,
                                const QString& appPassword)
{
    QString apps = QStringLiteral("00001");
    if (app)
        apps += QStringLiteral("|00002");
    if (reminder)
        apps += QStringLiteral("|00003");
    QString grant = SetFuncParamsValue(QString(), QStringLiteral("userID"), userID);
    grant = SetFuncParamsValue(grant, QStringLiteral("qyid"), qyid);
    QString update = SetFuncParamsValue(grant, QStringLiteral("appIdList"), apps);
    bool done = GetKVAccountImp()->BatchAccountAppUpdate(update) == 0;
    if (!appPassword.isEmpty()) {
        grant = SetFuncParamsValue(grant, QStringLiteral("ZTPassword"), GetMD5Str(appPassword));
        done = GetKVAccountImp()->SetZTPassword(grant) == 0;
    }
    return done;
}
