// The window of an installation page (the help, the usage agreement) with a stand-in for the
// portal's export that places the browser program's window: a native panel with a control of
// its own, made inside the page area it is given, as the browser library makes it.
#include "KVTestSupport.h"

#include "modulepages/f_HelpPageWindow.h"
#include "platform/KVExport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <gtest/gtest.h>

namespace help_page_window_test {

namespace {

const QString kWaitingText = QStringLiteral("正在打开页面，请稍候...");

struct BrowserCall
{
    QPointer<QWidget> area;
    QString address;
    QString options;
    bool waitingTextDrawn = false;
};

std::vector<BrowserCall>& browserCalls()
{
    static std::vector<BrowserCall> calls;
    return calls;
}

// Notes whether a window has drawn its waiting text yet.
class WaitingTextWatch : public QObject
{
public:
    WaitingTextWatch() { qApp->installEventFilter(this); }
    ~WaitingTextWatch() override { qApp->removeEventFilter(this); }
    bool drawn = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (const auto* label = qobject_cast<QLabel*>(watched);
                label && label->text() == kWaitingText)
                drawn = true;
        return false;
    }
};

WaitingTextWatch* waitingTextWatch = nullptr;

THelpPageWindow* shownPageWindow(const QString& title)
{
    THelpPageWindow* found = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<THelpPageWindow*>(shown);
            window && window->isVisible() && window->Title() == title) {
            EXPECT_EQ(found, nullptr) << "two windows of " << title.toStdString();
            found = window;
        }
    return found;
}

class HelpPageWindowTest : public ::testing::Test
{
protected:
    HelpPageWindowTest()
    {
        browserCalls().clear();
        waitingTextWatch = &m_watch;
        m_owner.setGeometry(40, 60, 1200, 900);
        m_owner.show();
    }
    ~HelpPageWindowTest() override
    {
        waitingTextWatch = nullptr;
        QList<QPointer<QWidget>> windows;
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (dynamic_cast<THelpPageWindow*>(shown))
                windows << shown;
        qDeleteAll(windows); // a gone window's pointer is null
    }

    WaitingTextWatch m_watch;
    QWidget m_owner;
};

} // namespace

} // namespace help_page_window_test

// The portal's export: the browser program's window goes into a native panel in the area.
KV_EXPORT_C void IncMultiProcWebBrowser(QWidget* parent, const char* url, int /*useIE*/,
                                        QObject* /*eventOwner*/, void* /*eventHandler*/,
                                        const char* params)
{
    using namespace help_page_window_test;
    browserCalls().push_back({parent, QString::fromUtf8(url), QString::fromUtf8(params),
                              waitingTextWatch && waitingTextWatch->drawn});
    if (!parent || parent->findChild<QLineEdit*>())
        return;
    auto* panel = new QWidget(parent);
    auto* page = new QLineEdit(panel);
    page->setObjectName(QStringLiteral("browserPage"));
    (new QVBoxLayout(panel))->addWidget(page);
    panel->setGeometry(parent->rect());
    panel->show();
    (void)panel->winId(); // the handle the browser program's window is placed into
}

namespace help_page_window_test {

TEST_F(HelpPageWindowTest, ThePageOpensInTheAreaOnceTheWaitingTextShowsAndThenHoldsTheKeys)
{
    const QString title = QStringLiteral("系统帮助");
    QUrl page = QUrl::fromLocalFile(QStringLiteral("/opt/帮助 页/main.html"));
    page.setFragment(QStringLiteral("operator"));
    THelpPageWindow::ShowPage(&m_owner, title, page);
    THelpPageWindow* window = shownPageWindow(title);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(900, 600 + Tfrm_CustomDlgNew::TitleHeight))
        << "a page of 900 by 600 under the title bar";
    EXPECT_LE(
        (window->frameGeometry().center() - m_owner.frameGeometry().center()).manhattanLength(), 2);
    ASSERT_TRUE(QTest::qWaitFor([] { return !browserCalls().empty(); }, 5000));
    ASSERT_EQ(browserCalls().size(), 1u);
    const BrowserCall call = browserCalls().front();
    EXPECT_TRUE(call.waitingTextDrawn) << "the page was asked for before the window said so";
    ASSERT_EQ(call.area, window->findChild<QWidget*>(QStringLiteral("pnlPage")));
    EXPECT_EQ(call.area->geometry().left(), 0);
    EXPECT_EQ(call.area->width(), call.area->parentWidget()->width()) << "the page fills the width";
    EXPECT_EQ(call.address, page.toString(QUrl::FullyEncoded));
    EXPECT_EQ(call.options, u"OpenMode=1;HideWebBoarder=1;HideToolBar=1");

    // The browser's page takes the keys the area held for it, and the waiting text goes.
    auto* browserPage = window->findChild<QLineEdit*>(QStringLiteral("browserPage"));
    ASSERT_NE(browserPage, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->focusWidget() == browserPage; }, 5000));
    EXPECT_EQ(call.area->focusPolicy(), Qt::NoFocus);
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    const auto waiting = std::find_if(labels.cbegin(), labels.cend(), [](const QLabel* label) {
        return label->text() == kWaitingText;
    });
    ASSERT_NE(waiting, labels.cend());
    EXPECT_FALSE((*waiting)->isVisible());

    // Asked again, the open window of that title shows the new page in the same area; another
    // title has a window of its own.
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/opt/help/other.html"));
    THelpPageWindow::ShowPage(&m_owner, title, second);
    EXPECT_EQ(shownPageWindow(title), window);
    ASSERT_TRUE(QTest::qWaitFor([] { return browserCalls().size() == 2; }, 5000));
    EXPECT_EQ(browserCalls().back().area, call.area);
    EXPECT_EQ(browserCalls().back().address, second.toString(QUrl::FullyEncoded));
    THelpPageWindow::ShowPage(nullptr, QStringLiteral("软件使用协议"), second);
    THelpPageWindow* agreement = shownPageWindow(QStringLiteral("软件使用协议"));
    ASSERT_NE(agreement, nullptr);
    EXPECT_NE(agreement, window);
    ASSERT_TRUE(QTest::qWaitFor([] { return browserCalls().size() == 3; }, 5000));
    EXPECT_EQ(browserCalls().back().area->window(), agreement);
}

} // namespace help_page_window_test
