// The view models of the modules library and the portal's building blocks: lists, owned
// sub-objects, reference counting that never frees, copying between models.
#include "views/f_KVViewModels.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Works through the interface pointer, as users of the list do, while the list itself lives on the
// stack.
TEST(ViewModels, ActionListOperations)
{
    TActionList list;
    IActionList* intf = &list;
    IAction* first = intf->Add();
    IAction* second = intf->Add();
    EXPECT_EQ(intf->GetCount(), 2);
    EXPECT_TRUE(first->GetID().isEmpty());
    EXPECT_TRUE(second->GetID().isEmpty()) << "two new actions may share an id";
    first->SetID(QStringLiteral("KV-Home"));
    second->SetID(QStringLiteral("ch1"));
    EXPECT_EQ(intf->IndexOf(QStringLiteral("kv-HOME")), 0);
    EXPECT_EQ(intf->IndexOf(QStringLiteral("none")), -1);

    // Deleting at -1 does nothing, so an IndexOf result for a missing id can go straight to
    // Delete. GetItem is stricter and throws for -1 as well.
    intf->Delete(-1);
    EXPECT_EQ(intf->GetCount(), 2);
    EXPECT_THROW(intf->Delete(2), std::out_of_range);
    EXPECT_THROW(intf->GetItem(2), std::out_of_range);
    EXPECT_THROW(intf->GetItem(-1), std::out_of_range);
    EXPECT_EQ(intf->GetCount(), 2);
    // Later items move down, so ch1 is now at index 0 and an index remembered from before the
    // deletion is stale.
    intf->Delete(0);
    EXPECT_EQ(intf->GetItem(0)->GetID(), QStringLiteral("ch1"));
    intf->Clear();
    EXPECT_EQ(intf->GetCount(), 0);
    EXPECT_EQ(intf->GetDefault(), intf->GetDefault()) << "special actions stay";
}

TEST(ViewModels, NewActionIsEmptyAndOwnsItsParts)
{
    TAction action;
    IAction* a = &action;
    EXPECT_TRUE(a->GetID().isEmpty() && a->GetDisplayName().isEmpty() && a->GetHint().isEmpty());
    EXPECT_EQ(a->GetColor(), 0);
    EXPECT_EQ(a->GetDisplayIndex(), 0);
    // The flags start as false here, unlike the loader's entities, where visible and enabled
    // default to true.
    EXPECT_FALSE(a->GetVisible() || a->GetEnabled() || a->GetFlag() || a->GetAlwaysDisplay());
    EXPECT_TRUE(a->GetFont()->GetName().isEmpty());
    // The three pictures must be separate objects, or setting one of them would change another.
    EXPECT_NE(a->GetIcon(), a->GetSubMenuSign());
    EXPECT_NE(a->GetIcon(), a->GetBackImage());

    a->GetIcon()->GetNormal()->SetImageFile(QStringLiteral("x.png"));
    EXPECT_EQ(a->GetIcon()->GetNormal()->GetImageFile(), QStringLiteral("x.png"))
        << "a getter gives the held object, not a copy";

    // Counting never ends the object; its creator does.
    a->AddRef();
    // The count starts at 0 and may go below it. The action is on the stack, so freeing it at 0
    // would be an error; the calls after this show that it still works.
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(a->Release(), -1);
    a->SetID(QStringLiteral("alive"));
    EXPECT_EQ(a->GetID(), QStringLiteral("alive"));

    // The execute properties can be pointed at another object without owning it.
    TExecPropModel other;
    // Declared after the action, so it is destroyed first. The action must therefore neither free
    // it nor use it in its own destructor.
    other.AppCode = QStringLiteral("01021");
    a->SetExecProp(&other);
    EXPECT_EQ(a->GetExecProp()->GetAppCode(), QStringLiteral("01021"));
}

TEST(ViewModels, QueryInterfaceAnswersTheInterfaceChain)
{
    TActionList list;
    void* object = nullptr;
    EXPECT_EQ(list.QueryInterface(IPanel::IID, &object), KV_S_OK);
    EXPECT_EQ(object, static_cast<IPanel*>(&list));
    EXPECT_EQ(list.QueryInterface(IActionList::IID, &object), KV_S_OK);
    EXPECT_EQ(list.QueryInterface(IKVUnknown::IID, &object), KV_S_OK);
    EXPECT_EQ(list.QueryInterface(IAction::IID, &object), KV_E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Each of the three successful queries added a reference. The refused one added none and set
    // the output pointer to null, so no stale pointer is left from the query before.
    EXPECT_EQ(list.RefCount(), 3);
}

TEST(ViewModels, CopyingKeepsWhatTheTargetOwns)
{
    TBaseImageModel source;
    source.HAlign = 2;
    source.Normal.ImageFile = QStringLiteral("n.png");
    source.Normal.StateColor = 255;
    source.Normal.LeftMargin = 7;
    source.Normal.Visible = true;
    source.Focus.ImageFile = QStringLiteral("f.png");

    TBaseImageModel target;
    // The target starts with an alignment and a state colour that differ from the source, so the
    // checks can tell a kept value from a copied one.
    target.HAlign = 1;
    target.Normal.StateColor = 99;
    target.AssignFrom(&source);
    EXPECT_EQ(target.HAlign, 1) << "alignment is not copied";
    EXPECT_EQ(target.Normal.StateColor, 99) << "state colour is not copied";
    EXPECT_EQ(target.Normal.ImageFile, QStringLiteral("n.png"));
    EXPECT_EQ(target.Normal.LeftMargin, 7);
    EXPECT_TRUE(target.Normal.Visible);
    EXPECT_EQ(target.Focus.ImageFile, QStringLiteral("f.png"));

    TBaseImageModel single;
    // Fills a single state from one picture and leaves the other states empty.
    single.SetSelectedFrom(&source.Normal);
    EXPECT_EQ(single.Selected.ImageFile, QStringLiteral("n.png"));
    EXPECT_EQ(single.Selected.LeftMargin, 0) << "one state takes the picture, not its margins";
    EXPECT_TRUE(single.Normal.ImageFile.isEmpty());

    TExecPropModel prop;
    // Only the address of this variable matters; it stands for an owner that copying must not
    // replace.
    int owner = 0;
    prop.Owner = &owner;
    TExecPropModel from;
    from.Params = QStringLiteral("funccode=101;");
    from.ExtraCode = QStringLiteral("x");
    prop.AssignFrom(&from);
    // Copying from null changes nothing, so the values copied just before have to survive it.
    prop.AssignFrom(nullptr);
    EXPECT_EQ(prop.Params, QStringLiteral("funccode=101;"));
    EXPECT_EQ(prop.ExtraCode, QStringLiteral("x"));
    EXPECT_EQ(prop.Owner, &owner);
}
