// Qt's own texts in the suite's language, whatever the locale of the machine.
#include "KVTestSupport.h"

#include "uikit/f_QtChineseTexts.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qtchinese_test {

TEST(QtChineseTexts, StandardButtonsAndFieldMenusSpeakChinese)
{
    // An English default locale is set first, so the Chinese texts below cannot come from a
    // machine that happens to be Chinese. The default applies to the whole process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(KVQtChineseTexts::Install()) << "Qt's Chinese catalogues are installed";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QLineEdit field;
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    // Looks for a substring because action texts can also carry a mnemonic or a shortcut; the
    // joined list is printed on failure.
    EXPECT_TRUE(texts.join(u'|').contains(u"全选")) << texts.join(u'|').toStdString();
    QLocale::setDefault(QLocale::system());
}

} // namespace qtchinese_test
