#include "FakeMainFrame.h"
#include "KVTestSupport.h"

#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVSession.h"
#include "uikit/f_CustomDlgNew.h"
#include "uikit/f_CustomFormEx.h"
#include "uikit/f_VundImageButton.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class CountingPage : public Tfrm_Custom
{
public:
    int activations = 0;
    void TabActivated() override { ++activations; }
};

// A page that refuses to close while it is told to, as one with unsaved changes does.
class RefusingPage : public Tfrm_Custom
{
public:
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (refuse)
            event->ignore();
        else
            Tfrm_Custom::closeEvent(event);
    }
};

QString closingText(const QString& funcCode, const void* page)
{
    return funcCode + QLatin1Char('|') + QString::number(reinterpret_cast<quintptr>(page));
}

} // namespace

class ModulePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KVRuntime::SetCurFunc(QStringLiteral("01021"), QStringLiteral("F0101"));
    }
    void TearDown() override { KVRuntime::SetCurFunc(QString(), QString()); }

    KVTest::TempInstallation install;
    KVTest::FakeMainFrame mainFrame;
};

TEST_F(ModulePage, DestroyedPageSendsCodeAndIdAndClearsItsTabRecord)
{
    auto* plain = new Tfrm_Custom;
    const void* plainId = plain;
    delete plain; // never got a tab record
    EXPECT_EQ(mainFrame.copyTexts(KVMsg::PageDestroyed),
              QStringList{closingText("F0101", plainId)});

    TModuleTabState tab;
    tab.state = 1;
    auto* page = Tfrm_Custom::Create();
    const void* pageId = page;
    KVWin::sendMessage(page->Handle(), KVMsg::TabRecord, 0, reinterpret_cast<LPARAM>(&tab));
    const HWND handle = page->Handle();
    // The main window asks it to close: it frees itself.
    KVWin::sendMessage(handle, KVMsg::PageClose, 0, 0);
    QTest::qWait(10);
    EXPECT_FALSE(KVWin::isWindow(handle));
    EXPECT_EQ(tab.state, 0);
    EXPECT_EQ(mainFrame.copyTexts(KVMsg::PageDestroyed).value(1), closingText("F0101", pageId));
}

TEST_F(ModulePage, TabActivationReachesOverrideAndF1AsksForHelp)
{
    CountingPage page;
    KVWin::sendMessage(page.Handle(), KVMsg::TabActivated, 0, 0);
    EXPECT_EQ(page.activations, 1);
    Tfrm_Custom base;
    KVWin::sendMessage(base.Handle(), KVMsg::TabActivated, 0, 0); // nothing happens
    page.show();
    QTest::keyClick(&page, Qt::Key_F1);
    EXPECT_EQ(mainFrame.count(KVMsg::HelpF1), 1);
}

// Pages put their actions on the tool bar both as actions and as tool buttons of their own; a
// page's only button, without a picture, must still look like a button, not like a caption.
TEST_F(ModulePage, ToolBarButtonsHaveTheBarsButtonSizeAndAnEdgeAtRest)
{
    auto* page = new Tfrm_Custom;
    page->resize(480, 200);
    page->ModuleToolbar->addAction(QStringLiteral("查询"));
    auto* own = new QToolButton(page);
    own->setText(QStringLiteral("备份"));
    page->ModuleToolbar->addWidget(own);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    const QColor bar = page->ModuleToolbar->palette().color(QPalette::Window);
    const QImage picture = page->grab().toImage();
    page->grab().save(KVTest::outputFolder() + QStringLiteral("module_page_toolbar.png"));
    int buttons = 0;
    for (QToolButton* button : page->ModuleToolbar->findChildren<QToolButton*>()) {
        if (button->isHidden())
            continue;
        ++buttons;
        const QRect place(button->mapTo(page, QPoint(0, 0)), button->size());
        const std::string name = button->text().toStdString();
        EXPECT_GE(place.width(), Tfrm_Custom::ToolButtonWidth) << name;
        EXPECT_GE(place.height(), Tfrm_Custom::ToolButtonHeight) << name;
        // The left edge, half-way down, stands out from the bar.
        const QColor edge = picture.pixelColor(place.left(), place.center().y());
        EXPECT_GT(qAbs(edge.lightness() - bar.lightness()), 20) << name;
    }
    EXPECT_EQ(buttons, 2);
    page->close();
}

// The buttons of the bar's actions are in the focus chain as the page's own are: Tab goes from
// one to the next, and Space runs the action.
TEST_F(ModulePage, TheKeyboardReachesTheToolBarsActionButtons)
{
    auto* page = new Tfrm_Custom;
    QAction* add = page->ModuleToolbar->addAction(QStringLiteral("新增"));
    auto* own = new QToolButton(page);
    own->setText(QStringLiteral("查找..."));
    page->ModuleToolbar->addWidget(own);
    QAction* close = page->ModuleToolbar->addAction(QStringLiteral("关闭(&X)"));
    int closes = 0;
    QObject::connect(close, &QAction::triggered, [&] { ++closes; });
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));

    QWidget* addButton = page->ModuleToolbar->widgetForAction(add);
    QWidget* closeButton = page->ModuleToolbar->widgetForAction(close);
    addButton->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return addButton->hasFocus(); }));
    QTest::keyClick(addButton, Qt::Key_Tab);
    EXPECT_TRUE(own->hasFocus());
    QTest::keyClick(own, Qt::Key_Tab);
    ASSERT_TRUE(closeButton->hasFocus());
    QTest::keyClick(closeButton, Qt::Key_Space);
    EXPECT_EQ(closes, 1);
    page->close();
}

TEST_F(ModulePage, ABodyTallerThanThePageLeavesTheToolBarWhole)
{
    // A page in the normal window has less room than its body wants: the body gives way, the
    // tool bar and its buttons keep their height and the body starts below them.
    QWidget host;
    host.resize(1010, 300);
    auto* page = new Tfrm_Custom(&host);
    auto* save = new QToolButton(page);
    save->setText(QStringLiteral("保存"));
    page->ModuleToolbar->addWidget(save);
    auto* body = new QLabel(QStringLiteral("正文"), page);
    body->setMinimumHeight(400);
    static_cast<QBoxLayout*>(page->layout())->insertWidget(2, body, 1);
    page->setGeometry(0, 0, 1010, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QRect button(save->mapTo(page, QPoint(0, 0)), save->size());
    EXPECT_GE(button.height(), Tfrm_Custom::ToolButtonHeight);
    EXPECT_GE(page->ModuleToolbar->geometry().bottom(), button.bottom());
    EXPECT_GT(body->geometry().top(), button.bottom()) << "the body covers the button";
}

// A page placed into a control of a window lies over what is there: the controls it covers
// whole take no keys while it shows; one it covers in part, and one that disabled itself, keep
// their state.
TEST_F(ModulePage, APagePlacedIntoAControlTakesTheKeysFromWhatItCoversWhileItShows)
{
    QWidget host;
    host.resize(600, 300);
    const auto button = [&host](const char* caption, const QRect& place) {
        auto* made = new QPushButton(QString::fromUtf8(caption), &host);
        made->setGeometry(place);
        return made;
    };
    QPushButton* covered = button("保存", {20, 20, 80, 30});
    QPushButton* busy = button("打印", {20, 60, 80, 30});
    busy->setEnabled(false);
    QPushButton* inPart = button("查询", {260, 20, 80, 30});
    QPushButton* beside = button("关闭", {400, 20, 80, 30});
    auto* page = new Tfrm_Custom(&host);
    page->setGeometry(0, 0, 300, 300);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_FALSE(covered->isEnabled());
    EXPECT_TRUE(inPart->isEnabled());
    EXPECT_TRUE(beside->isEnabled());

    page->hide();
    EXPECT_TRUE(covered->isEnabled());
    EXPECT_FALSE(busy->isEnabled()) << "the control's own disabling was undone";
    page->show();
    EXPECT_FALSE(covered->isEnabled());
}

TEST_F(ModulePage, ZoomButtonsAskMainWindowAndMaximisedPageResetsBeforeClosing)
{
    auto* page = new Tfrm_CustomEx;
    page->resize(640, 300);
    page->ModuleToolbar->addAction(QStringLiteral("查询"));
    page->ModuleToolbar->addAction(QStringLiteral("导出"));
    page->pnlToolResize->show();
    auto* content = new QLabel(QStringLiteral("增值税申报明细"), page);
    content->move(20, 60);
    page->show();
    QTest::qWait(10);
    EXPECT_EQ(page->pnlToolResize->geometry().topRight(),
              QPoint(page->ModuleToolbar->width() - 1, page->ModuleToolbar->y() + 2));
    page->grab().save(KVTest::outputFolder() + QStringLiteral("module_page_ex.png"));

    page->spToolPageMax->click();
    EXPECT_EQ(page->ZoomStateValue(), Tfrm_CustomEx::Maximised);
    EXPECT_TRUE(page->spToolPageMax->isHidden());
    EXPECT_FALSE(page->spToolPageForm->isHidden());

    // A resize while the tool bar is hidden leaves the panel where it was.
    const QPoint panelAt = page->pnlToolResize->pos();
    page->ModuleToolbar->hide();
    page->resize(800, 300);
    EXPECT_EQ(page->pnlToolResize->pos(), panelAt);

    const void* id = page;
    page->spToolPageClose->click();
    QTest::qWait(10);
    EXPECT_EQ(mainFrame.copyTexts(KVMsg::PageZoom), (QStringList{"max", "reset"}));
    // "reset" comes before the closing notice.
    const auto received = mainFrame.received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[received.size() - 2].copyCode, quintptr(KVMsg::PageZoom));
    EXPECT_EQ(received.back().copyCode, quintptr(KVMsg::PageDestroyed));
    EXPECT_EQ(mainFrame.copyTexts(KVMsg::PageDestroyed).last(), closingText("F0101", id));

    QPointer<Tfrm_CustomEx> normal = new Tfrm_CustomEx;
    normal->spToolPageClose->click();
    QTest::qWait(10);
    EXPECT_TRUE(normal.isNull());
    EXPECT_EQ(mainFrame.copyTexts(KVMsg::PageZoom).size(), 2); // no 1329 for a normal page
}

TEST_F(ModulePage, CreatedAndFreedFromWorker)
{
    Tfrm_CustomEx* page = nullptr;
    bool onMain = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        page = Tfrm_Custom::Create<Tfrm_CustomEx>();
        onMain = page && page->thread() == qApp->thread();
        Tfrm_Custom::Free(page);
        done = true;
    });
    while (!done)
        QTest::qWait(5);
    worker.join();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(mainFrame.copyTexts(KVMsg::PageDestroyed).size(), 1);
}

// A page shown alone stands in the suite's skinned window: the page's caption and a close button
// in its own title bar, over the window it was opened from. The close button asks the page,
// which may refuse; the page outlives the window until it is freed.
TEST_F(ModulePage, APageShownAloneIsFramedOverItsOwnerAndItsCloseButtonAsksThePage)
{
    QWidget owner;
    owner.setGeometry(40, 30, 620, 500);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    auto* page = new RefusingPage;
    page->setWindowTitle(QStringLiteral("网络参数设置"));
    page->resize(480, 300);
    QPointer<RefusingPage> alive(page);
    QTimer::singleShot(0, &owner, [&] {
        auto* window = qobject_cast<Tfrm_CustomDlgNew*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(page->window(), window);
        EXPECT_EQ(window->Title(), QStringLiteral("网络参数设置"));
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        const QPoint offset = window->geometry().center() - owner.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
        const auto clickClose = [window] {
            QTest::mouseClick(window->sbtn_Close, Qt::LeftButton, {},
                              window->sbtn_Close->rect().center());
        };
        clickClose();
        EXPECT_TRUE(window->isVisible()) << "the page refused to close";
        page->refuse = false;
        page->SetModalResult(1);
        clickClose();
    });
    EXPECT_EQ(page->ShowModal(), 1);
    ASSERT_TRUE(alive);
    EXPECT_TRUE(page->isWindow());
    Tfrm_Custom::Free(page);
}

// The desktop minimising a page's window hides the page with it; the window comes back with the
// page when restored, rather than ending as if the page had closed.
TEST_F(ModulePage, APagesWindowMinimisedAndRestoredStillShowsThePage)
{
    auto* page = new CountingPage;
    page->setWindowTitle(QStringLiteral("网络参数设置"));
    page->resize(480, 300);
    QTimer::singleShot(0, page, [page] {
        auto* window = qobject_cast<Tfrm_CustomDlgNew*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->setWindowState(Qt::WindowMinimized);
        window->setWindowState(Qt::WindowNoState);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(page->isVisible());
        page->SetModalResult(1);
        QTest::mouseClick(window->sbtn_Close, Qt::LeftButton, {},
                          window->sbtn_Close->rect().center());
    });
    EXPECT_EQ(page->ShowModal(), 1);
    Tfrm_Custom::Free(page);
}
