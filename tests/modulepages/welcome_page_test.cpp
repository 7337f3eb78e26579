// The welcome page through the modules library's sub-application exports, bound by name as the
// container binds them: embedded once, greeting the operator once through the main window's
// caption, telling the main window of clicks; grabbed offscreen.
#include "KVTestSupport.h"
#include "ViewFiles.h"

#include "core/Gbk.h"
#include "core/f_DataVO.h"
#include "desktop/KVSkin.h"
#include "modulepages/f_FrameView.h"
#include "platform/MessageRouter.h"
#include "runtime/KVConfig.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "uikit/f_CustomDlgNew.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <utility>

namespace {

using TInit = bool (*)(char* message, size_t capacity);
using TShow = bool (*)(const char* appCode, void* hostForm, char* params, size_t capacity,
                       const char* childViewId);

// Messages with this number carry a pointer to a COPYDATASTRUCT in lParam, which the recorder's
// handler below relies on when it casts.
constexpr UINT kCopyData = 0x004A;

// The main window's side: the captions and private messages the page sends.
struct RecordingMainFrame
{
    // Registers a window under the main window's class name and then publishes its handle, so that
    // what the page sends to the main window lands in this object. The handler holds `this`, so
    // the recorder has to stay where it was built.
    RecordingMainFrame()
    {
        handle = KVWin::registerWindow(
            &owner, QLatin1String(KVRuntime::MainFrameClassName), QString(),
            [this](UINT message, WPARAM, LPARAM lParam) {
                // Copy-data messages are kept apart from the private ones: a copy-data command
                // other than UserCaption is dropped here and does not show up in `messages`.
                if (message == kCopyData) {
                    const auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
                    // The text ends at its first NUL or after cbData bytes, whichever comes first,
                    // so a sender may leave out the terminator. It arrives in GBK and is compared
                    // as Unicode.
                    if (data->dwData == WelcomePage::UserCaption)
                        captions << Gbk::decode(QByteArray(
                            static_cast<const char*>(data->lpData),
                            int(qstrnlen(static_cast<const char*>(data->lpData), data->cbData))));
                } else {
                    messages << message;
                }
                return LRESULT(0);
            });
        KVRuntime::SetMainFrameHandle(handle);
    }
    // The handle is global to the process; left set, it would name a window that goes away with
    // `owner`.
    ~RecordingMainFrame() { KVRuntime::SetMainFrameHandle(0); }

    QObject owner;
    HWND handle = 0;
    QStringList captions;
    QList<UINT> messages;
};

// Finds the page by the exact class name in its meta-object, among the host's direct children
// only. Returns null when there is none, and the first one found if there were several.
QWidget* welcomePageIn(const QWidget& host)
{
    for (QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (QByteArray(child->metaObject()->className()) == "Tfrm_FrameView")
            return child;
    return nullptr;
}

} // namespace

TEST(WelcomePage, FrameColourIsAnIntegerOrTheSkins)
{
    KVTest::TempInstallation install;
    struct Case
    {
        const char* configured;
        QColor expected;
    };
    // Numbers hold red in the lowest byte and blue in the third: 16711680 is 0xFF0000, so blue,
    // and $0000FF is red. $FFFFFFFF still counts and gives white from its low 24 bits, while
    // 4294967296, one past 32 bits, falls back to the skin's colour like "red", the empty text and
    // -1. Zero is a real value, black, not a missing one.
    for (const Case& row :
         {Case{"red", KVRuntime::gclModuleBackColor()}, Case{"", KVRuntime::gclModuleBackColor()},
          Case{"16711680", QColor(0, 0, 255)}, Case{"$0000FF", QColor(255, 0, 0)},
          Case{"0", QColor(0, 0, 0)}, Case{"$FFFFFFFF", QColor(255, 255, 255)},
          Case{"4294967296", KVRuntime::gclModuleBackColor()},
          Case{"-1", KVRuntime::gclModuleBackColor()}})
        EXPECT_EQ(WelcomePage::FrameBackColor(QString::fromUtf8(row.configured)), row.expected)
            << row.configured;
}

TEST(WelcomePage, ExportsEmbedThePageAndGreetOnce)
{
    KVTest::TempInstallation install;
    // The greeting expected below takes the product's name from this record, so it has to be set
    // before the page is first shown.
    TSubAppInfo frame;
    frame.code = QStringLiteral("07000000000000");
    frame.shortCode = QStringLiteral("01000");
    frame.name = QStringLiteral("瀚舟云台");
    frame.version = QStringLiteral("V3.0.001");
    frame.path = install.root();
    SubApps::SetMainFrameInfo(frame);
    // "red" is no integer, so the body must end up in the skin's colour, which is checked on
    // pnlBody's palette below.
    ASSERT_TRUE(
        KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(), QStringLiteral("MainView"),
                                       QStringLiteral("FrameBgColor"), QStringLiteral("red")));
    // The product's name picture, named in capitals: still read as PNG.
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Images"))));
    // The size serves as the picture's mark: the label showing it is later recognised by a 240 x
    // 60 pixmap.
    QImage name(240, 60, QImage::Format_ARGB32);
    name.fill(QColor(40, 110, 200));
    ASSERT_TRUE(name.save(install.file(QStringLiteral("Images/AppName.PNG")), "PNG"));
    // The setting is written with a backslash although the file was saved under a path with a
    // forward slash; the page has to find it all the same.
    ASSERT_TRUE(KVRuntime::WriteIniValueString(
        KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"), QStringLiteral("MainImage"),
        QStringLiteral("Images\\AppName.PNG")));
    KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("CZY_MC"),
                                                   QStringLiteral("张三"));
    // Must exist before the first show, or the greeting would have no window to arrive at.
    RecordingMainFrame mainFrame;

    // The library is not unloaded at the end, because the page's code lives in it and the page
    // outlasts FreeDLLProc, until `host` is destroyed.
    void* module = ::dlopen(KVTest::modulesLibrary().toUtf8().constData(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << ::dlerror();
    // dlsym checks no signature: the two aliases above must match the exported functions exactly,
    // or the calls go wrong at run time.
    const auto init = reinterpret_cast<TInit>(::dlsym(module, "InitSubApp"));
    const auto show = reinterpret_cast<TShow>(::dlsym(module, "ShowFrmView"));
    const auto freeProc = reinterpret_cast<TInit>(::dlsym(module, "FreeDLLProc"));
    ASSERT_TRUE(init && show && freeProc);

    char message[64] = {};
    char params[64] = {};
    EXPECT_TRUE(init(message, sizeof message));
    QWidget host;
    host.resize(900, 560);
    // isVisible() is true only when all ancestors are shown too, so the host comes first.
    host.show();
    ASSERT_TRUE(show("01000", &host, params, sizeof params, ""));
    QWidget* page = welcomePageIn(host);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->geometry(), host.rect());
    host.resize(1000, 620);
    EXPECT_EQ(page->geometry(), host.rect()) << "the page follows its host's size";
    // A second show on the same host must reuse the page, and the single caption expected below
    // proves that it sends no second greeting.
    ASSERT_TRUE(show("01000", &host, params, sizeof params, ""));
    EXPECT_EQ(welcomePageIn(host), page);
    // No earlier login time was set up, so a dash stands in its place.
    EXPECT_EQ(mainFrame.captions,
              QStringList{QStringLiteral("张三 您好！欢迎登录瀚舟云台，上次登录时间：——")});

    auto* body = page->findChild<QWidget*>(QStringLiteral("pnlBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->palette().color(QPalette::Window), KVRuntime::gclModuleBackColor());
    bool pictureShown = false;
    for (const QLabel* label : body->findChildren<QLabel*>())
        pictureShown = pictureShown || label->pixmap().size() == name.size();
    EXPECT_TRUE(pictureShown);
    host.resize(1000, 600);
    // Runs the event loop until the new size has arrived, so that the corner picture's position is
    // read after the resize.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->geometry() == host.rect(); }));
    // The decoration picture, whole and unchanged, in the body's bottom right corner.
    const QImage decoration = LoadFormImage(QStringLiteral("FrameBottomRight.png"))
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A null image has the size 0 x 0 and would match a label without a pixmap in the search
    // below.
    ASSERT_FALSE(decoration.isNull());
    const QLabel* corner = nullptr;
    for (const QLabel* label : body->findChildren<QLabel*>())
        if (label->pixmap().size() == decoration.size())
            corner = label;
    ASSERT_NE(corner, nullptr);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_EQ(corner->geometry().bottomRight(), body->rect().bottomRight());
    // Images of different formats compare unequal whatever their pixels, hence the same conversion
    // on both sides.
    EXPECT_EQ(corner->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              decoration);
    ASSERT_TRUE(host.grab().save(KVTest::outputFolder() + "welcome_page.png"));

    // Zero before the click shows that the one counted afterwards comes from it, not from showing
    // or resizing.
    EXPECT_EQ(mainFrame.messages.count(WelcomePage::PageClicked), 0);
    QTest::mouseClick(body, Qt::LeftButton);
    EXPECT_EQ(mainFrame.messages.count(WelcomePage::PageClicked), 1);
    // Closed, as a page is when its tab goes, the page stays for the next show, which does not
    // greet again.
    page->close();
    // If closing had scheduled the page's deletion, it would happen here, and the next check would
    // fail before `page` is used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(welcomePageIn(host), page);
    ASSERT_TRUE(show("01000", &host, params, sizeof params, ""));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(mainFrame.captions.size(), 1);
    EXPECT_TRUE(freeProc(message, sizeof message));
    EXPECT_EQ(welcomePageIn(host), page); // freeing the module leaves the page

    // The user's data and the main frame's record belong to the process, so they are taken back
    // for the tests that follow.
    KVRuntime::GetUserInfoVO()->delParameter(QStringLiteral("CZY_MC"));
    SubApps::Clear();
}

TEST(WelcomePage, ANamePictureNotNamedPngIsReadByItsContent)
{
    KVTest::TempInstallation install;
    TSubAppInfo frame;
    frame.code = QStringLiteral("07000000000000");
    frame.shortCode = QStringLiteral("01000");
    frame.path = install.root();
    SubApps::SetMainFrameInfo(frame);
    QImage name(240, 60, QImage::Format_RGB32);
    name.fill(QColor(40, 110, 200));
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("Images"))));
    // One file has another format and extension, the other is a PNG with no extension at all, so
    // the name alone cannot tell how to read it.
    for (const auto& [file, format] :
         {std::pair{"Images/AppName.bmp", "BMP"}, std::pair{"Images/AppName", "PNG"}}) {
        ASSERT_TRUE(name.save(install.file(QLatin1String(file)), format));
        ASSERT_TRUE(KVRuntime::WriteIniValueString(
            KVRuntime::GetSysConfigFile(), QStringLiteral("individuation"),
            QStringLiteral("MainImage"), QString::fromLatin1(file).replace(u'/', u'\\')));
        // Built anew in each round, after the setting is written, and used directly without the
        // library's exports or a host.
        const Tfrm_FrameView page;
        EXPECT_EQ(page.imgAppName->pixmap().size(), name.size()) << file;
    }
    SubApps::Clear();
}

TEST(WelcomePage, HideFrameBgLeavesOutTheDecoration)
{
    KVTest::TempInstallation install;
    ASSERT_TRUE(KVRuntime::WriteIniValueString(KVRuntime::GetSysConfigFile(),
                                               QStringLiteral("MainView"),
                                               QStringLiteral("hideframebg"), QStringLiteral("1")));
    const Tfrm_FrameView page;
    // The page itself is not shown, so isVisible() would be false in any case; isVisibleTo() asks
    // whether the label would appear if the page were.
    EXPECT_FALSE(page.img_BottomRight->isVisibleTo(&page));
    // The picture is not merely hidden: the label holds none.
    EXPECT_TRUE(page.img_BottomRight->pixmap().isNull());
}
