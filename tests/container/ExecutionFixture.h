// An installation with the base application (its sign-on module is a real library) and one
// sub-application "88" whose views and form function live in a second real library, both
// loaded through the runtime's module loading; every export the libraries run is traced.
#pragma once

#include "KVTestSupport.h"
#include "container/f_AppContainer.h"
#include "container/f_FuncExecution.h"
#include "container/f_WebShowSeam.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVViewModelIntf.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_MenuBar.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A host that records what function execution asked of the main window.
class RecordingHost : public IExecutionHost
{
public:
    // The caption is stored on every call, but a negative `left` keeps the last position. As
    // captionLeft starts at -1, a test can tell that no position was ever given.
    void SetMenuBarCaption(const QString& caption, int left) override
    {
        menuCaption = caption;
        if (left >= 0)
            captionLeft = left;
    }
    QString MenuBarCaption() override { return menuCaption; }
    void SetFuncTabCaption(const QString& key, const QString& caption) override
    {
        tabCaptions << key + u'=' + caption;
    }
    void SetHomeCaption(const QString& caption) override { homeCaption = caption; }
    void CloseOtherFuncTabs(const QString& key) override
    {
        // Closing tabs and reshowing the active form write to the same list, so a test can check
        // their order relative to each other.
        calls << QStringLiteral("close others:") + key;
    }
    void ReshowActiveTabForm() override { calls << QStringLiteral("reshow"); }
    // This and the other getters answer from plain fields, which a test fills in beforehand to
    // describe the state of the main window.
    QString ActiveTabKey() override { return activeTabKey; }
    int TabCount() override { return tabCount; }
    void DisablePageClose() override { pageCloseDisabled = true; }
    void SetMainEnabled(bool enabled) override { mainEnabled = enabled; }
    void SelectChannel(const QString& app, const QString& id) override
    {
        selected << app + u'/' + id;
    }
    f_MenuBar::TQzMenus* ChannelBarItems() override { return channels; }
    f_MenuBar::TQzMenus* LeftMenuItems() override { return leftMenu; }
    QString ChannelParams(const QString&, const QString&) override { return channelParams; }
    void SetMenuBarLogo(const QImage& picture) override { logo = picture; }
    void RebuildMoreChannels(INavigatorViewModel* model) override
    {
        // Only the channel count is kept, not the model. The initial -1 tells "never rebuilt" from
        // "rebuilt with no channels".
        moreChannelCount = model->GetChannelPanel()->GetCount();
    }

    QString menuCaption;
    int captionLeft = -1;
    QStringList tabCaptions;
    QString homeCaption;
    QStringList calls;
    QString activeTabKey;
    int tabCount = 0;
    bool pageCloseDisabled = false;
    bool mainEnabled = true;
    QStringList selected;
    // Both menu pointers are borrowed: the host does not delete them, and they stay null until a
    // test assigns its own menus.
    f_MenuBar::TQzMenus* channels = nullptr;
    f_MenuBar::TQzMenus* leftMenu = nullptr;
    QString channelParams;
    QImage logo;
    int moreChannelCount = -1;
};

// The constructor works from the files up: it copies the libraries, registers the applications
// that name them, adds views and functions that refer to those modules, and finally creates the
// execution object. The destructor undoes this in reverse, because registry and container outlive
// the fixture.
class ExecutionFixture : public ::testing::Test
{
protected:
    ExecutionFixture()
    {
        // The variable is set before anything here can load a library, so the trace has the first
        // export that runs.
        qputenv("KV_SUBAPP_TRACE", QFile::encodeName(traceFile()));
        SubApps::Clear();
        FreeAppContainer();
        installLibrary("TestSignOn.so", QStringLiteral("Modules/TestSignOn.so"));
        installLibrary("TestSubApp.so", QStringLiteral("Apps/88/TestSubApp.so"));
        registerApp(QStringLiteral("01"), QStringLiteral("01014"),
                    QStringLiteral("Modules/TestSignOn.so"));
        SubApps::SetBaseApp(QStringLiteral("01"), QStringLiteral("07620100010000"));
        registerApp(QStringLiteral("88"), QStringLiteral("88001"),
                    QStringLiteral("Apps/88/TestSubApp.so"));
        // The two views differ in their init export: "88" has none, while "88-C1" names
        // InitSubApp. Tests can thus compare a view that needs initialising with one that does
        // not. The second is registered under the joined key, though its own id is just "C1".
        SubApps::SetViewEntity(QStringLiteral("88"), view(QStringLiteral("88"), QString()));
        SubApps::SetViewEntity(QStringLiteral("88-C1"),
                               view(QStringLiteral("C1"), QStringLiteral("InitSubApp")));
        SubApps::PublishFuncConfigs(
            QStringLiteral("88"),
            {function(QStringLiteral("88-01"), true), function(QStringLiteral("88-02"), true)});
        execution = std::make_unique<TFuncExecution>(host);
    }
    ~ExecutionFixture() override
    {
        // The execution object is destroyed while the container and the registry are still filled,
        // and before the members it was given go away.
        execution.reset();
        SetModuleWebShow(nullptr);
        SetSeparateBrowserShow(nullptr);
        FreeAppContainer();
        SubApps::Clear();
        qunsetenv("KV_SUBAPP_TRACE");
        // The constructor does not set this variable or the two after it; a test may. Removing one
        // that is absent does no harm, and removing them here keeps a forced failure from reaching
        // the next test.
        qunsetenv("KV_SUBAPP_FAIL_INIT");
        qunsetenv("KV_SUBAPP_FAIL_INIT_COMPANY");
        qunsetenv("KV_SIGNON_ANSWER");
    }

    QString traceFile() const { return traceDir.filePath(QStringLiteral("trace.txt")); }
    // The exports run so far, "name|detail" each.
    QStringList trace() const { return KVTest::readLines(traceFile()); }
    // Only the names of the exports run so far.
    QStringList exportsRun() const
    {
        QStringList names;
        // A line such as "ShowView|detail" is cut at the first bar and leaves "ShowView".
        for (const QString& line : trace())
            names << line.section(u'|', 0, 0);
        return names;
    }
    // Deleting the file starts a new trace, so a test can drop the exports run during its
    // preparation. The result is ignored because the file may not exist yet.
    void clearTrace() { QFile::remove(traceFile()); }

    // A menu item of sub-application "88" carrying its execute properties, wired as the main
    // window wires its menus.
    f_MenuBar::TQzMenuItem* addItem(f_MenuBar::TQzMenus* level, const QString& name, int execMode,
                                    const QString& params)
    {
        // The fixture owns the model through `models`, while the item and the model refer to each
        // other by raw pointers. The items must therefore not be used after the fixture is gone.
        auto model = std::make_unique<TExecPropModel>();
        model->AppCode = QStringLiteral("88");
        model->ExecMode = TKVByte(execMode);
        model->Params = params;
        f_MenuBar::TQzMenuItem* item = level->Add();
        item->SetName(name);
        item->SetTitle(name + QStringLiteral("标题"));
        // The address is taken before the pointer moves into the vector; moving a unique_ptr
        // leaves the object where it is, so Data stays valid.
        item->Data = model.get();
        model->Owner = item;
        // The handler looks up `execution` through the fixture at the time of the click, so it
        // must not fire once that pointer has been reset.
        item->OnSelected = [this](f_MenuBar::TQzMenuItem* clicked, bool& allow) {
            execution->ExecuteMenuAction(clicked, allow);
        };
        models.push_back(std::move(model));
        return item;
    }

    // The assertion sits in a void function because a fatal gtest assertion cannot be used
    // directly in a constructor. A failed copy therefore lets the constructor carry on with the
    // failure recorded.
    void installLibrary(const char* built, const QString& relative)
    {
        const QString target = install.file(relative);
        ASSERT_TRUE(KVTest::writeFile(
            target, KVTest::readFile(QStringLiteral(KV_TEST_SUBAPPS_DIR "/") + built)));
        // The file is written from its contents alone, so the execute bit of the built library is
        // not carried over. It is added for the owner on top of the permissions already there.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    }

    void registerApp(const QString& code, const QString& moduleCode, const QString& library)
    {
        TSubAppInfo info;
        // Short code "88" becomes the full code "880000000000".
        info.code = code + QStringLiteral("0000000000");
        info.shortCode = code;
        info.name = QStringLiteral("应用") + code;
        info.path = install.root();
        info.enabled = info.visible = true;
        TAppModuleInfo module;
        module.moduleCode = moduleCode;
        module.appCode = code;
        // The path is relative to the installation and must match the one given to installLibrary.
        module.dllPath = install.file(library);
        module.enabled = true;
        info.modules.push_back(module);
        // The group is on level 1 with parent "0", and function 88-01 is on level 2 below it.
        // 88-02 is published as a function too but has no menu entry.
        if (code == u"88") {
            // A group with one function below it.
            info.menus.push_back(
                {QStringLiteral("NONFUNC-1"), QStringLiteral("申报"), 1, QStringLiteral("0")});
            info.menus.push_back({QStringLiteral("88-01"), QStringLiteral("增值税"), 2,
                                  QStringLiteral("NONFUNC-1")});
        }
        SubApps::RegisterSubApp(std::move(info));
    }

    static TAppViewEntity view(const QString& id, const QString& initExport)
    {
        TAppViewEntity entity;
        entity.appCode = QStringLiteral("88");
        entity.id = id;
        // This is the module code under which "88" registers TestSubApp.so, which ties the view's
        // export names to that library.
        entity.viewModuleCode = QStringLiteral("88001");
        entity.exportInit = initExport;
        entity.exportShow = QStringLiteral("ShowView");
        entity.exportFree = QStringLiteral("FreeView");
        entity.exportInitCompany = QStringLiteral("InitCompany");
        entity.exportFreeCompany = QStringLiteral("FreeCompany");
        return entity;
    }

    static TFuncConfig function(const QString& code, bool enabled)
    {
        TFuncConfig func;
        func.funcCode = code;
        // Both functions name the same RunForm, so code and display text are what tell them apart.
        func.funcName = QStringLiteral("RunForm");
        func.display = QStringLiteral("功能") + code;
        func.stype = QStringLiteral("FORM");
        func.moduleCode = QStringLiteral("88001");
        func.appCode = QStringLiteral("88");
        // The configured and the current state start out equal; the parameter affects enabling,
        // while both functions are visible.
        func.enabled = func.configuredEnabled = enabled;
        func.visible = func.configuredVisible = true;
        return func;
    }

    KVTest::TempInstallation install;
    QTemporaryDir traceDir;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::unique_ptr<TFuncExecution> execution;
    // Growing the vector moves the owning pointers and not the models, so the raw pointers held by
    // earlier items remain good.
    std::vector<std::unique_ptr<TExecPropModel>> models;
};

} // namespace
