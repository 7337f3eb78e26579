/*
 * Supplies the texts and colours the company lists have in common. The texts come from the system
 * configuration with built-in defaults, and the look is applied directly to the tree view handed
 * in.
 */
#include "f_CompanyListLook.h"

#include "runtime/KVConfig.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_doohckey.h"

#include <QHeaderView>
#include <QTreeView>

QString CompanyQueryHint()
{
    QString length = KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                                  QStringLiteral("QueryLengthToSwithCompany"),
                                                  QStringLiteral("6"));
    // A setting that is present but blank would leave a gap in the hint, so 6 is used then as
    // well, giving "输入税号或税号末6位".
    if (length.trimmed().isEmpty())
        length = QStringLiteral("6");
    return QStringLiteral("输入税号或税号末") + length + QStringLiteral("位");
}

QString CompanyCodeCaption()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                        QStringLiteral("DisplayCompanyCodeName"),
                                        QStringLiteral("纳税人识别号"));
}

QString CompanyNameCaption()
{
    return KVRuntime::GetSysConfigParam(QStringLiteral("SysCofig"),
                                        QStringLiteral("DisplayCompanyName"),
                                        QStringLiteral("单位名称"));
}

void ApplyCompanyListLook(QTreeView* list)
{
    f_doohckey::ApplyTreeLook(list, true);
    // Without this switch the view would not paint with the AlternateBase colour set below.
    list->setAlternatingRowColors(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, Qt::white);
    // A TColor holds blue in its high byte and red in its low one. 16119285 is 0xF5F5F5, a grey in
    // either order; the header's 16773860 is 0xFFF2E4, so red 228, green 242, blue 255.
    palette.setColor(QPalette::AlternateBase, FromTColor(16119285));
    palette.setColor(QPalette::Text, Qt::black);
    list->setPalette(palette);
    // A light blue ground with a raised edge at the bottom and on the right.
    list->header()->setStyleSheet(
        QStringLiteral("QHeaderView::section{background:%1;border:none;padding-left:3px;"
                       "border-right:1px solid %2;border-bottom:1px solid %2;}")
            .arg(FromTColor(16773860).name(), QColor(160, 160, 160).name()));
}
