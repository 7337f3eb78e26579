// The window exports of the built modules library run as configured functions through the
// real dispatcher: each called by the signature it has, its window shown and its answer read.
#include "KVModulesLibrary.h"
#include "KVTestSupport.h"
#include "ViewFiles.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_KVViewExports.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVFunctionsExports.h"
#include "runtime/KVSubApps.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>

namespace ExportFormsTest {
namespace {

constexpr char kApp[] = "03";

// Closes each modal window as soon as it shows, answers each message box, and remembers what
// they showed.
class ModalCloser
{
public:
    ModalCloser()
    {
        KVMessageBox::setAnswerer([this](const KVMessageBox::Request& box) {
            shown << box.caption + u'|' + box.text;
            return KVMessageBox::Ok;
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            QStringList texts{modal->windowTitle()};
            for (const QLabel* label : modal->findChildren<QLabel*>())
                if (label->isVisibleTo(modal))
                    texts << label->text();
            shown << texts.join(u'|');
            modal->close();
        });
        m_timer.start(20);
    }
    ~ModalCloser() { KVMessageBox::setAnswerer({}); }

    QStringList shown;

private:
    QTimer m_timer;
};

struct TExportCase
{
    const char* exportName;
    const char* params;
    bool expectedOk;
    // A text the window shown during the call (modal) or left open (a page) carries; empty:
    // nothing is shown.
    const char* shownText;
};

class ModulesFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVTest::layBuildTreePrograms(install.root()));
        SubApps::Clear();
        TSubAppInfo app;
        app.code = QStringLiteral("07620300010000");
        app.shortCode = QString::fromLatin1(kApp);
        app.path = install.root();
        TAppModuleInfo module;
        module.moduleCode = QStringLiteral("0301");
        module.dllName = QStringLiteral("KVModules.dll");
        module.appCode = app.shortCode;
        module.dllPath = install.file(QStringLiteral("Modules/KVModules.so"));
        app.modules.push_back(module);
        SubApps::RegisterSubApp(app);
    }
    void TearDown() override { SubApps::Clear(); }

    // Configures the export as function "03-<export>" of the modules library.
    QString configure(const char* exportName)
    {
        TFuncConfig f;
        f.funcCode = QStringLiteral("03-%1").arg(QLatin1String(exportName));
        f.funcName = QString::fromLatin1(exportName);
        f.moduleCode = QStringLiteral("0301");
        f.appCode = QString::fromLatin1(kApp);
        f.enabled = f.configuredEnabled = true;
        f.visible = f.configuredVisible = true;
        functions.push_back(f);
        EXPECT_TRUE(SubApps::PublishFuncConfigs(QString::fromLatin1(kApp), functions));
        return f.funcCode;
    }

    KVTest::TempInstallation install;
    std::vector<TFuncConfig> functions;
};

std::set<QWidget*> visibleTopLevels()
{
    std::set<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            windows.insert(w);
    return windows;
}

TEST_F(ModulesFunctions, EachWindowExportRunsByItsOwnSignatureAndItsAnswerIsRead)
{
    const TExportCase cases[] = {
        // Answers 0 when the box was shown.
        {"ShowMessageInfo", "msginfo=本期申报已完成;", true, "本期申报已完成"},
        // Closing the history window is no OK: -1, read as a failure without a message.
        {"ShowHistoryMessage", "processType=10;", false, "更多通知公告"},
        // Exports that answer nothing ran when they returned.
        {"OpenAbout", "", true, "关于"},
        {"OpenMovieFile", "", true, "动画文件不存在！"},
        {"OpenHelpFile", "", true, "系统帮助文件不存在！"},
        {"OpenMulProcBrowser", "act=4;", true, ""},
        {"ShowLogMgrProc", "", true, "frm_Log|日志管理"},
    };
    for (const TExportCase& c : cases) {
        SCOPED_TRACE(c.exportName);
        const QString code = configure(c.exportName);
        const std::set<QWidget*> before = visibleTopLevels();
        ModalCloser closer;
        QString url;
        QString plugIns;
        QString params = QString::fromUtf8(c.params);
        const bool ok = KVRuntime::ExecuteFuncA(nullptr, code, url, plugIns, params);
        EXPECT_EQ(ok, c.expectedOk) << params.toStdString();
        EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("ExecuteMsg")).isEmpty())
            << params.toStdString();
        // Pages left open count as shown; they are closed for the next case.
        QStringList shown = closer.shown;
        for (QWidget* w : visibleTopLevels())
            if (!before.count(w)) {
                shown << w->objectName() + u'|' + w->windowTitle();
                w->close();
            }
        const QString expected = QString::fromUtf8(c.shownText);
        if (expected.isEmpty())
            EXPECT_TRUE(shown.isEmpty()) << shown.join(u'\n').toStdString();
        else
            EXPECT_TRUE(shown.join(u'\n').contains(expected)) << shown.join(u'\n').toStdString();
    }
}

TEST_F(ModulesFunctions, PagesAreDockedInTheCallersParentWithTheirParameters)
{
    const struct
    {
        const char* exportName;
        const char* params;
        const char* pageName; // nullptr: the parameters say that no page opens
    } pages[] = {{"ShowOtherTaxSoft", "", "frmOtherTaxSoft"},
                 {"ShowLogMgrProc", "", "frm_Log"},
                 {"OpenYyzxFormEx", "zndk=0;", "frm_Yyzx"},
                 // The smart mode opens the app centre only when the company has news.
                 {"OpenYyzxFormEx", "zndk=1;", nullptr}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.exportName);
        ModalCloser closer;
        QWidget parent;
        parent.resize(900, 600);
        parent.show();
        QString url;
        QString plugIns;
        QString params = QString::fromLatin1(page.params);
        EXPECT_TRUE(
            KVRuntime::ExecuteFuncA(&parent, configure(page.exportName), url, plugIns, params))
            << params.toStdString();
        const QString name = QString::fromLatin1(page.pageName ? page.pageName : "frm_Yyzx");
        auto* docked = parent.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (!page.pageName) {
            EXPECT_FALSE(docked);
            continue;
        }
        ASSERT_TRUE(docked);
        EXPECT_TRUE(docked->isVisible());
        EXPECT_EQ(docked->size(), parent.size());
    }
}

TEST_F(ModulesFunctions, ExportsThatAreNoFunctionsAreRefusedUncalled)
{
    for (const char* exportName : {"DideDovezeDiredoVodi", "EncryptStr", "ShowLogMgrProcEx"}) {
        SCOPED_TRACE(exportName);
        QString url;
        QString plugIns;
        QString params = QStringLiteral("a=1;");
        EXPECT_FALSE(KVRuntime::ExecuteFuncA(nullptr, configure(exportName), url, plugIns, params));
        EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("ExecuteMsg")).contains(u"不是功能"))
            << params.toStdString();
        EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("a")), u"1");
    }
}

// The nine-argument form reads the parameters from its last argument only: the six words
// before it may hold anything.
TEST(AppCentreExport, NineArgumentsWithUnreadWordsReadTheParametersFromTheLast)
{
    KVTest::TempInstallation install;
    KVTest::ModulesLibrary library;
    const auto open = library.entry<std::remove_pointer_t<
        KVRuntime::ExportSignature<KVRuntime::ExportForm::PageEmbedNine>::type>>("OpenYyzxFormEx");
    ASSERT_TRUE(open);
    for (const bool smart : {true, false}) {
        QWidget parent;
        QByteArray params = smart ? "zndk=1;" : "zndk=0;";
        char* text = params.data();
        open(0, &parent, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, &text);
        // The smart mode opens the app centre only when the company has news.
        EXPECT_EQ(parent.findChild<QWidget*>(QStringLiteral("frm_Yyzx")) != nullptr, !smart);
    }
}

// A new export of the modules library gets a form before a function can name it: otherwise the
// dispatcher would take it for an export of another module library.
TEST(ModulesExportForms, TheTableNamesEveryExportOfTheLibraryOnce)
{
    static const QRegularExpression declaration(
        QStringLiteral(R"(KV_EXPORT_C[^(;{]*?\b(\w+)\s*\()"));
    QStringList declared;
    QDirIterator sources(QStringLiteral(KV_MODULES_SOURCE_DIR), {QStringLiteral("*.cpp")},
                         QDir::Files);
    while (sources.hasNext())
        for (const QRegularExpressionMatch& m :
             declaration.globalMatch(QString::fromUtf8(KVTest::readFile(sources.next()))))
            declared << m.captured(1);
    QStringList named;
    for (const KVRuntime::TExportFormEntry& entry : KVRuntime::ModulesExportForms)
        named << QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
    declared.sort();
    named.sort();
    ASSERT_GT(declared.size(), 100) << "the source scan found too few exports";
    EXPECT_EQ(named.join(u' ').toStdString(), declared.join(u' ').toStdString());
}

// The navigation-bar export releases what the caller's variable holds only when it is a
// reference the library handed out: an unset variable is overwritten, not released.
TEST(NavbarExport, UnsetOutVariableIsOverwrittenAndOwnReferenceIsReleased)
{
    KVTest::TempInstallation install;
    KVTest::ModulesLibrary library;
    const auto navbar = library.entry<std::remove_pointer_t<KVViewExports::TGetNavigatorView>>(
        KVViewExports::DideDovezeDiredoVodi);
    ASSERT_TRUE(navbar);
    const QString file = install.file(QStringLiteral("Nav.app"));
    ASSERT_TRUE(KVTest::writeViewFile(
        file, QStringLiteral("<navbar><channel_panel><buttons/></channel_panel></navbar>")));
    const QByteArray path = file.toUtf8();

    // Stack garbage and a freed address: neither is released.
    for (quintptr garbage : {quintptr(0x5a5a5a5a5a5a5a5a), quintptr(0x10)}) {
        auto* view = reinterpret_cast<INavigatorViewModel*>(garbage);
        navbar(&view, "/no/such/Nav.app");
        EXPECT_EQ(view, nullptr);
        view = reinterpret_cast<INavigatorViewModel*>(garbage);
        navbar(&view, path.constData());
        ASSERT_NE(view, nullptr);
        view->Release();
    }

    // A reference of the library is given back before the variable is filled again: the
    // count stays where it was.
    INavigatorViewModel* view = nullptr;
    navbar(&view, path.constData());
    ASSERT_NE(view, nullptr);
    view->AddRef();
    const auto before = view->Release();
    navbar(&view, path.constData());
    view->AddRef();
    EXPECT_EQ(view->Release(), before);
    view->Release();
}

} // namespace
} // namespace ExportFormsTest
