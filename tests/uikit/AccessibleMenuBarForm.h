// The menu bar form the accessibility tests read: built as the product builds its menus.
#pragma once

#include "uikit/f_MenuBar.h"

#include <QAccessible>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace accessible_forms {

using namespace f_MenuBar;

inline QAccessibleInterface* accessibleOf(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

inline QStringList childNames(QAccessibleInterface* parent)
{
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(QAccessible::Name);
    return names;
}

// A form with a left menu bar: "系统" opens a popup level, "帮助" shows its items inline,
// "隐藏" is hidden and "退出" disabled.
class AccessibleMenuBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.resize(400, 300);
        bar = new TMenuBar(&form);
        TQzMenus* top = bar->Menus();
        system = top->Add();
        system->SetTitle("系统");
        system->SubMenus()->MenuContainer()->SetDisplayStyle(dsPopup);
        for (const char* title : {"网络设置", "数据备份"})
            system->SubMenus()->Add()->SetTitle(title);
        help = top->Add();
        help->SetTitle("帮助");
        help->SubMenus()->MenuContainer()->SetDisplayStyle(dsExpand);
        help->SubMenus()->Add()->SetTitle("关于");
        top->Add()->SetTitle("隐藏");
        top->Items(2)->SetVisible(false);
        quit = top->Add();
        quit->SetTitle("");
        quit->SetHint("退出");
        quit->SetEnabled(false);
        bar->SetBounds(0, 0, 150, 300);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void TearDown() override
    {
        if (TPopupPanel* panel = system ? system->SubMenus()->PopupPanel() : nullptr) {
            panel->SetModal(true);
            panel->Hide();
        }
    }

    QWidget form;
    TMenuBar* bar = nullptr;
    TQzMenuItem* system = nullptr; // null once the bar has taken other menus

    TQzMenuItem* help = nullptr;
    TQzMenuItem* quit = nullptr;
};

} // namespace accessible_forms
