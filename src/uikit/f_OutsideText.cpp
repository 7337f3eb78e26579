#include "uikit/f_OutsideText.h"

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace OutsideText {

QLabel* MakePlain(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    // The flags would also reset the focus: a label the keys click keeps it.
    const Qt::FocusPolicy focus = label->focusPolicy();
    label->setTextInteractionFlags(label->textInteractionFlags() &
                                   ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
    label->setFocusPolicy(focus);
    return label;
}

QLabel* NewLabel(QWidget* parent, const QString& text)
{
    return MakePlain(new QLabel(text, parent));
}

QString ToolTip(const QString& text)
{
    // Escaped and wrapped in markup of our own, so that nothing of the text is taken as markup.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void SetToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(ToolTip(text));
    widget->setAccessibleDescription(text);
}

} // namespace OutsideText
