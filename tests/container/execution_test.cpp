// Function execution from a click to the module: view activation, export order, parameter
// keys and the operator's privileges on every path.
#include "ExecutionFixture.h"

#include "container/f_SubAppExports.h"
#include "mainwindow/f_AppMenuModel.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "uikit/f_MenuBar.h"

using f_MenuBar::TQzMenuItem;

namespace {

// Each test drives one TFuncExecution by clicks or direct calls, then compares the module exports
// that ran, in order, with the expected list. The trace keeps growing until clearTrace, so a test
// with several rounds clears it between them.
class execution_Views : public ExecutionFixture
{
protected:
    // Hides the base overload that takes the menu list and passes this fixture's own bar, so tests
    // name only the caption, mode and parameters.
    TQzMenuItem* addItem(const QString& name, int execMode, const QString& params)
    {
        return ExecutionFixture::addItem(bar.Menus(), name, execMode, params);
    }

    f_MenuBar::TMenuBar bar;
};

// InitSubApp and InitCompany are remembered after they succeed, so the second click on the same
// execution object goes straight to RunForm.
TEST_F(execution_Views, ClickRunsInitCompanyAndFormOnceEachThenOnlyTheForm)
{
    // The company must be set before the click, because its parameter text is expected in the
    // InitCompany line of the trace.
    execution->Companies().taxpayerId = QStringLiteral("91330000MA27XY1234");
    execution->Companies().companyParams = QStringLiteral("QYID=7;");
    TQzMenuItem* item = addItem(QStringLiteral("F1"), 1, QStringLiteral("funccode=88-01;"));
    item->Click();
    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "InitCompany", "RunForm"}));
    const QStringList lines = trace();
    // An ASSERT, because the next checks index lines[1] and lines[2] and would read past the end
    // of a shorter trace.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("QYID=7;")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("CloseOldForm=1")))
        << "a menu run asks the module to close the old form";
    EXPECT_TRUE(host->mainEnabled);

    clearTrace();
    // Puts the item back to unselected, so the second click starts from the same state as the
    // first.
    item->SetSelected(false);
    item->Click();
    EXPECT_EQ(exportsRun(), QStringList{"RunForm"});
}

// Unlike a failed InitSubApp, a refused InitCompany does not stop the run: RunForm still follows
// it. The refusal is not remembered as done, so the next click tries again.
TEST_F(execution_Views, ACompanyTheModuleRefusedIsReadiedAgainAtTheNextClick)
{
    // Set before the first click and left alone between the two, so the module refuses the company
    // both times.
    qputenv("KV_SUBAPP_FAIL_INIT_COMPANY", "1");
    execution->Companies().taxpayerId = QStringLiteral("91330000MA27XY1234");
    execution->Companies().companyParams = QStringLiteral("QYID=7;");
    TQzMenuItem* item = addItem(QStringLiteral("F1"), 1, QStringLiteral("funccode=88-01;"));
    item->Click();
    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "InitCompany", "RunForm"}));
    clearTrace();
    item->SetSelected(false);
    item->Click();
    // InitSubApp is missing here because it succeeded at the first click; only the refused step is
    // repeated.
    EXPECT_EQ(exportsRun(), (QStringList{"InitCompany", "RunForm"}));
}

TEST_F(execution_Views, InitSubAppRunsOnceForTheMainAndChildViewOfOneModule)
{
    // Either order: the module's "InitSubApp" runs once for both views.
    for (const bool childFirst : {false, true}) {
        // A new execution object forgets which modules were readied. With the old one, the second
        // round would count no InitSubApp at all.
        execution = std::make_unique<TFuncExecution>(host);
        clearTrace();
        QString params;
        if (childFirst) {
            ASSERT_TRUE(
                execution->SwitchChildView(QStringLiteral("88"), QStringLiteral("C1"), params));
            ASSERT_TRUE(execution->EnterSubApp(QStringLiteral("88"), params));
        } else {
            ASSERT_TRUE(execution->EnterSubApp(QStringLiteral("88"), params));
            ASSERT_TRUE(
                execution->SwitchChildView(QStringLiteral("88"), QStringLiteral("C1"), params));
        }
        // Counts are compared instead of the whole list, so the same two checks serve both orders.
        EXPECT_EQ(exportsRun().count(QStringLiteral("InitSubApp")), 1) << childFirst;
        EXPECT_EQ(exportsRun().count(QStringLiteral("ShowView")), 2) << childFirst;
        const TSubAppView* child =
            execution->FindSubAppView(QStringLiteral("88"), QStringLiteral("C1"));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->GetTabId(), QStringLiteral("88-C1"));
        EXPECT_EQ(child->Name(), QStringLiteral("88_4331"));
    }
}

// The parameter text goes in and comes back through one argument, so the room must cover both the
// caller's text and what the module appends.
TEST_F(execution_Views, TheShowExportTakesAndGivesBackParametersUpToTheirBufferSize)
{
    // A parameter text far past the message buffers' size still reaches the module whole and comes
    // back with what the module added; one that does not fit reaches it empty.
    const QString added = QStringLiteral("ShownBy=ShowView;");
    // "Memo=" and the semicolon take 6 characters, so this text is SubAppParamsCapacity - 1 - 17
    // long, 17 being the length of the added text. With the addition it comes to
    // SubAppParamsCapacity - 1, the longest answer tried here.
    const QString fits = QStringLiteral("Memo=") +
                         QString(qsizetype(SubAppParamsCapacity) - 7 - added.size(), u'x') + u';';
    // Adds 17 + 1 characters, which brings the text to exactly SubAppParamsCapacity before the
    // module adds anything.
    const QString tooLong = fits + QString(added.size() + 1, u'y');
    struct Case
    {
        QString given;
        QString seenByModule;
        QString answer;
    };
    // In the second case the caller's text is not kept: the module sees nothing, and only its own
    // addition comes back.
    for (const Case& c : {Case{fits, fits, fits + added}, Case{tooLong, QString(), added}}) {
        execution = std::make_unique<TFuncExecution>(host);
        clearTrace();
        QString params = c.given;
        ASSERT_TRUE(execution->EnterSubApp(QStringLiteral("88"), params));
        const QStringList lines = trace();
        // The two lines are InitSubApp and ShowView. The 13 subtracted in the message below is the
        // length of "ShowView|88||", which leaves the size of the parameters alone.
        ASSERT_EQ(lines.size(), 2) << c.given.size();
        // Compared whole but reported by length: the texts run to half a megabyte.
        EXPECT_TRUE(lines[1] == QStringLiteral("ShowView|88||") + c.seenByModule)
            << c.given.size() << " bytes given, the module saw " << lines[1].size() - 13;
        EXPECT_TRUE(params == c.answer)
            << c.given.size() << " bytes given, " << params.size() << " came back";
    }
}

// A failed InitSubApp gives -1 to the caller, and RunForm is never reached.
TEST_F(execution_Views, AFailedInitStopsTheRunBeforeTheFunction)
{
    qputenv("KV_SUBAPP_FAIL_INIT", "1");
    QString params;
    EXPECT_EQ(
        execution->ExecuteFuncPoint(QStringLiteral("88"), QStringLiteral("88-01"), params, false),
        -1);
    EXPECT_EQ(exportsRun(), QStringList{"InitSubApp"});
}

TEST_F(execution_Views, ParameterKeysOfAMenuAction)
{
    struct Case
    {
        const char* name;
        int execMode;
        const char* params;
        QStringList exports; // export names run, in order
        bool canSelect;
        // Defaults to false so that only the row that needs a sub-item has to name it.
        bool withVisibleSubItem = false;
    };
    const Case cases[] = {
        // isshowview shows the sub-application's view instead of a function.
        {"isshowview", 0, "isshowview=1;funccode=88-01;", {"InitSubApp", "ShowView"}, true},
        // switchmode enters the sub-application.
        {"switchmode", 0, "switchmode=1;", {"InitSubApp", "ShowView"}, true},
        // Without either, the function named runs.
        {"switch to a function", 0, "funccode=88-01;", {"InitSubApp", "RunForm"}, true},
        // childViewID switches to the child view.
        {"childViewID", 0, "childViewID=C1;", {"InitSubApp", "ShowView"}, true},
        // ... unless the channel view is not to be shown.
        {"NeedShowChannelView", 0, "childViewID=C1;NeedShowChannelView=0;", {}, true},
        // A function run: without an own tab in front the item is not kept selected ...
        {"funccode", 1, "funccode=88-01;", {"InitSubApp", "RunForm"}, false},
        // ... unless the module answers "CanSelect" = "1".
        {"CanSelect", 1, "funccode=88-01;Answer=CanSelect=1;", {"InitSubApp", "RunForm"}, true},
        // An item with a visible sub-item is kept whichever tab is in front.
        {"group", 1, "funccode=88-01;", {"InitSubApp", "RunForm"}, true, true},
        // A non-function menu code runs nothing and keeps the item.
        {"NONFUNC", 1, "funccode=NONFUNC-01;", {}, true},
    };
    for (const Case& c : cases) {
        // A fresh execution for each row, so every row that reaches the module expects InitSubApp
        // again, whatever ran before.
        execution = std::make_unique<TFuncExecution>(host);
        clearTrace();
        // Puts a foreign tab in front. The "funccode" row depends on this: its item is not kept
        // selected because the tab in front is not its own.
        host->activeTabKey = QStringLiteral("OTHER");
        host->tabCount = 1;
        TQzMenuItem* item =
            addItem(QString::fromLatin1(c.name), c.execMode, QString::fromLatin1(c.params));
        // The "group" row has the same mode and parameters as "funccode", so its different
        // canSelect comes from this sub-item alone.
        if (c.withVisibleSubItem) {
            item->SetSubMenus(std::make_unique<f_MenuBar::TQzMenus>());
            item->SubMenus()->Add();
        }
        // Starts as the opposite of the expected answer, so a call that left the flag untouched
        // would fail the check.
        bool canSelect = !c.canSelect;
        execution->ExecuteMenuAction(item, canSelect);
        EXPECT_EQ(exportsRun(), c.exports) << c.name;
        EXPECT_EQ(canSelect, c.canSelect) << c.name;
    }
}

TEST_F(execution_Views, NoCtrlBusyRunsWhileAnotherRunHoldsTheGuard)
{
    // The test itself plays the outer run by holding the guard across both actions.
    ASSERT_TRUE(TryEnterAppBusy());
    bool canSelect = true;
    execution->ExecuteMenuAction(addItem("A", 1, "funccode=88-01;"), canSelect);
    EXPECT_FALSE(canSelect);
    EXPECT_TRUE(exportsRun().isEmpty()) << "the busy guard refuses a second run";

    execution->ExecuteMenuAction(addItem("B", 1, "funccode=88-01;NoCTRLBusy=1;"), canSelect);
    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "RunForm"}));
    // Entering must still fail here: had the NoCTRLBusy run released the guard on its way out,
    // this call would succeed.
    EXPECT_FALSE(TryEnterAppBusy()) << "a NoCTRLBusy run leaves the outer guard held";
    // Releases the guard taken at the start of the test, so later runs in the same process are not
    // refused.
    LeaveAppBusy();
}

TEST_F(execution_Views, DisablePageCloseBehindTheCaretAndMergedResults)
{
    // The model is passed directly, with no menu item behind it, which is the overload for direct
    // actions.
    TExecPropModel model;
    model.AppCode = QStringLiteral("88");
    model.ExecMode = 1;
    // The key stands after the caret, apart from the function code, and must be found there
    // without becoming part of the code "88-01".
    model.Params = QStringLiteral("funccode=88-01^disablePageClose=1;");
    bool canSelect = false;
    execution->ExecuteMenuAction(model, canSelect);
    EXPECT_TRUE(host->pageCloseDisabled);
    EXPECT_EQ(exportsRun(), (QStringList{"InitSubApp", "RunForm"}));
    ASSERT_EQ(host->selected.size(), 1);
    EXPECT_TRUE(host->selected[0].startsWith(QStringLiteral("88/88-01")))
        << "a direct action marks its channel";

    QString params = QStringLiteral("Keep=1;");
    // The application code is left empty, yet the function code alone is enough to run the form.
    // Success is 0, where refused and failed runs give -1.
    ASSERT_EQ(execution->ExecuteFuncPoint(QString(), QStringLiteral("88-01"), params, false), 0);
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("Keep")), QStringLiteral("1"));
    EXPECT_EQ(ReadParamValue(params, QStringLiteral("FormResult")), QStringLiteral("ok"))
        << "keys the module returns are added to the caller's parameters";
}

// The right is checked on each entry path separately, and the paths report a refusal differently:
// a cleared canSelect, -1, false, or a nonzero code with a message in the parameters.
TEST_F(execution_Views, AFunctionTheOperatorMayNotUseIsRefusedOnEveryPath)
{
    ASSERT_TRUE(SubApps::SetFuncState(QStringLiteral("88-02"), false, true));
    EXPECT_FALSE(CheckFunctionCanUse(QStringLiteral("88-02")));
    EXPECT_TRUE(CheckFunctionCanUse(QStringLiteral("88-01")));
    // Must exist before the first refused call, since the end of the test reads the first message
    // box it recorded.
    KVTest::MessageBoxRecorder boxes;

    // A menu click.
    bool canSelect = true;
    execution->ExecuteMenuAction(addItem("M", 1, "funccode=88-02;"), canSelect);
    EXPECT_FALSE(canSelect);
    // A locate request, a command line or another process: the function point itself.
    QString params;
    EXPECT_EQ(
        execution->ExecuteFuncPoint(QStringLiteral("88"), QStringLiteral("88-02"), params, false),
        -1);
    EXPECT_FALSE(execution->ExecuteFuncPointDirect(QString(), QStringLiteral("88-02"), params));
    // A channel request naming it.
    params = QStringLiteral("funccode=88-02;");
    EXPECT_EQ(execution->SwitchChannelView(QStringLiteral("88"), params), -1);
    // A run by code from another module or process, even where a handler answers for it.
    bool handlerRan = false;
    // The handler would answer true if reached, so the refusal below can only come from a check
    // made before the handler is called.
    KVRuntime::RegisterFunc(QStringLiteral("88-02"), [&handlerRan](void*, QString&) {
        handlerRan = true;
        return true;
    });
    params = QStringLiteral("a=1;");
    EXPECT_NE(ExecuteFuncExWithBuffer(QString(), QStringLiteral("88-02"), params), 0);
    // The handler holds a reference to the local handlerRan, so it must be removed before this
    // test returns.
    KVRuntime::UnregisterFunc(QStringLiteral("88-02"));
    EXPECT_FALSE(handlerRan);
    EXPECT_TRUE(ReadParamValue(params, QStringLiteral("ExecuteMsg")).contains(u"88-02"));

    // Checks the trace of all the paths above at once; only RunForm is ruled out, not the readying
    // of the module.
    EXPECT_FALSE(exportsRun().contains(QStringLiteral("RunForm")));
    ASSERT_FALSE(boxes.requests().empty());
    EXPECT_TRUE(boxes.requests().front().text.contains(QStringLiteral("88-02")));
}

TEST_F(execution_Views, LoadSubAppCopiesTheViewMenuUnderTheClickedNodeOnce)
{
    TAppMenuNode node;
    auto* model = static_cast<TExecPropModel*>(node.GetExecProp());
    model->AppCode = QStringLiteral("88");
    model->ExecMode = 0;
    model->Params = QStringLiteral("switchmode=1;include_appmenu=1;");
    TQzMenuItem* item = bar.Menus()->Add();
    item->Data = model;
    // Both clicks use the same model, since the mark that the menu was already copied is kept
    // there.
    for (int click = 0; click < 2; ++click) {
        bool canSelect = false;
        execution->ExecuteMenuAction(item, canSelect, true);
        EXPECT_TRUE(canSelect);
    }
    ASSERT_EQ(node.GetChildCount(), 1) << "the menu is copied once per model";
    TAppMenuNode* group = node.GetChild(0);
    EXPECT_EQ(group->GetDisplayName(), QStringLiteral("申报"));
    EXPECT_EQ(group->Level(), 1);
    ASSERT_EQ(group->GetChildCount(), 1);
    EXPECT_EQ(group->GetChild(0)->GetID(), QStringLiteral("88-01"));
    EXPECT_EQ(group->GetChild(0)->Level(), 2);
    // The parameters given above had no loadSubApp key; the run wrote it into the model's own
    // text, where the second click finds it.
    EXPECT_EQ(GetFuncParamsValue(model->Params, QStringLiteral("loadSubApp")), QStringLiteral("0"));

    // An empty view ID asks for the main view of the sub-application, as opposed to a child view
    // such as "C1".
    const TSubAppView* view = execution->FindSubAppView(QStringLiteral("88"), QString());
    ASSERT_TRUE(view);
    // The path has one " >> caption=code" step for each menu level, from the group down to the
    // function. A code that is not in the menu gives an empty text.
    EXPECT_EQ(view->GetMenuPathText(QStringLiteral("88-01")),
              QStringLiteral(" >> 申报=NONFUNC-1 >> 增值税=88-01"));
    EXPECT_TRUE(view->GetMenuPathText(QStringLiteral("88-99")).isEmpty());
    EXPECT_EQ(execution->GetMenuPathText(QStringLiteral("88-01")),
              QStringLiteral(" >> 申报=NONFUNC-1 >> 增值税=88-01"))
        << "the container answers from the view entered last";
}

TEST_F(execution_Views, HomePageRequestClosesTheOtherTabsAndShowsTheHomeFormAgain)
{
    TAppMenuNode node;
    auto* model = static_cast<TExecPropModel*>(node.GetExecProp());
    model->AppCode = QStringLiteral("88");
    model->ExecMode = 0;
    model->Params = QStringLiteral("switchmode=1;NeedActiveHomePage=1;HomeCaption=首页A;");
    TQzMenuItem* item = bar.Menus()->Add();
    item->Data = model;
    bool canSelect = false;
    execution->ExecuteMenuAction(item, canSelect, true);
    EXPECT_TRUE(canSelect);
    // The list also fixes the order: the other tabs are closed before the home form is shown
    // again.
    EXPECT_EQ(host->calls,
              (QStringList{QStringLiteral("close others:"), QStringLiteral("reshow")}));
    EXPECT_EQ(host->homeCaption, QStringLiteral("首页A"));
}

TEST_F(execution_Views, WebViewGoesToTheWebShowSeam)
{
    // Asserted once so that the two lines below can dereference the entity for "88".
    ASSERT_TRUE(SubApps::EditViewEntity(QStringLiteral("88")));
    SubApps::EditViewEntity(QStringLiteral("88"))->displayType = TAppViewEntity::Web;
    SubApps::EditViewEntity(QStringLiteral("88"))->exportShow = QStringLiteral("BrowseView");
    std::vector<TWebShowRequest> shown;
    // A recorder takes the place of the real web display, keeping a copy of each request and
    // answering true, so EnterSubApp can succeed without a browser.
    SetModuleWebShow([&](const TWebShowRequest& request) {
        shown.push_back(request);
        return true;
    });
    QString params;
    ASSERT_TRUE(execution->EnterSubApp(QStringLiteral("88"), params));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].url, QStringLiteral("http://127.0.0.1:9/view"));
    EXPECT_EQ(shown[0].plugIns, QStringLiteral("GetTaxInfo,SaveDraft"));
    EXPECT_TRUE(shown[0].module);
}

} // namespace
