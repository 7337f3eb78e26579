/*
 * Turns label, tool tip and tool bar texts into what is read on screen, sending labels and tips
 * through one shared markup conversion.
 */
#include "ShownText.h"

#include <QAbstractButton>
#include <QAction>
#include <QTextDocument>
#include <QToolBar>

namespace KVTest {

namespace {
QString shownAs(const QString& text, Qt::TextFormat format)
{
    // Under automatic format "<b>Save</b>" becomes "Save", while "Save" is returned untouched.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
} // namespace

QString shownText(const QLabel* label)
{
    return shownAs(label->text(), label->textFormat());
}

QString shownToolTip(const QWidget* widget)
{
    return shownToolTip(widget->toolTip());
}

QString shownToolTip(const QString& tip)
{
    return shownAs(tip, Qt::AutoText);
}

QStringList shownToolbarButtons(const QToolBar* bar)
{
    QStringList captions;
    for (QAction* action : bar->actions()) {
        // Separators and other widgets that are not buttons fail the cast and are skipped.
        const auto* button = qobject_cast<const QAbstractButton*>(bar->widgetForAction(action));
        if (button && button->isVisible())
            captions.append(button->text());
    }
    return captions;
}

} // namespace KVTest
