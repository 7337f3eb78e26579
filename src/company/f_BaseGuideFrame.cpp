#include "f_BaseGuideFrame.h"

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
