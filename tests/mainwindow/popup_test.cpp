// The reminder pop-up: paging with 0, 7 and 26 unread messages, the cells' texts, where it
// stands under the channel item, the clicks, hiding when the mouse leaves, and its picture.
#include "KVTestSupport.h"
#include "ShownText.h"
#include "mainwindow/f_FrmMessagePopup.h"
#include "runtime/KVMessageCenter.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Runs the pop-up on an in-memory message centre and a recording opener, so tests can see which
// function a click would start without starting one. The centre is registered for the whole
// process, hence its removal in TearDown.
class MessagePopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixed size matters to the placement test, which reckons from the right edge.
        window.resize(1000, 700);
        window.show();
        KVRuntime::Services::SetMessageCenter(centre);
    }
    void TearDown() override { KVRuntime::Services::SetMessageCenter(nullptr); }

    // Identifiers run from 1 to count, so a second call in one test would repeat them. The ASSERT
    // needs a function returning void and leaves only this helper when it fails; the calling test
    // goes on.
    void addMessages(int count, const QString& bizCode = QStringLiteral("tzgg"))
    {
        QList<KVRuntime::TKVMessage> messages;
        for (int i = 1; i <= count; ++i) {
            KVRuntime::TKVMessage m;
            m.id = QString::number(i);
            m.title = m.content = QStringLiteral("关于开展%1月份增值税申报工作的通知").arg(i);
            m.typeName = QStringLiteral("通知公告");
            m.bizCode = bizCode;
            // Keeps the day between 1 and 28: message 1 gets 2 March, 27 gets the 28th and 28
            // wraps round to the 1st.
            m.sendTime = QDateTime(QDate(2026, 3, i % 28 + 1), QTime(9, 0));
            m.needRemind = true;
            messages << m;
        }
        ASSERT_TRUE(centre->AddMessages(messages));
    }
    // Notes the function code and the parameters with a blank between them, so empty parameters
    // leave a trailing blank in the expected texts. The result is read at the time of the click,
    // which lets a test change runResult while the pop-up is open.
    TFunctionOpener opener()
    {
        TFunctionOpener o;
        o.executeFuncPoint = [this](const QString&, const QString& func, QString& params) {
            runs << func + u' ' + params;
            return runResult;
        };
        return o;
    }
    // The item's rectangle is 60 wide around x and ends at row 43, while the pop-up is asked to
    // stand at row 40. The two overlap by four rows, so the mouse can move from one to the other
    // without leaving both.
    TfrmMessagePopup* show(int x = 500)
    {
        return ShowMessagePopup(&window, x, 40, QRect(x - 30, 0, 60, 44), opener(),
                                [this] { ++badgeRefreshed; });
    }
    // The tag is the page number a button stands for, which changes as the buttons are renumbered;
    // the index from 0 to 4 is its place in the row.
    QList<int> tags(TfrmMessagePopup* popup)
    {
        QList<int> result;
        for (int i = 0; i < 5; ++i)
            result << popup->PageTag(i);
        return result;
    }
    QList<bool> greys(TfrmMessagePopup* popup)
    {
        QList<bool> result;
        for (int i = 0; i < 5; ++i)
            result << popup->PageGrey(i);
        return result;
    }

    KVTest::TempInstallation install;
    std::shared_ptr<KVRuntime::TKVMemoryMessageCenter> centre =
        std::make_shared<KVRuntime::TKVMemoryMessageCenter>();
    QWidget window;
    QStringList runs;
    int runResult = 0;
    int badgeRefreshed = 0;
};

TEST(MessagePopupTexts, TypeNamesBreakAndLongTitlesAreCut)
{
    // A line break goes in after each full pair of characters, so three characters give one break
    // and a single character stays as it is.
    EXPECT_EQ(BreakTypeName(QStringLiteral("通知公")), QStringLiteral("通知\r\n公"));
    EXPECT_EQ(BreakTypeName(QStringLiteral("通")), QStringLiteral("通"));
    // A fixed width per character makes the limits exact, independent of the installed fonts.
    const auto ten = [](QChar) { return 10; };
    EXPECT_EQ(FitCellText(QStringLiteral("abcde"), 50, ten), QStringLiteral("abcde"));
    // Five characters fill the 50 pixels exactly and pass uncut. A sixth makes 60, so five are
    // kept and the dots are added on top, without being counted in the width.
    EXPECT_EQ(FitCellText(QStringLiteral("abcdef"), 50, ten), QStringLiteral("abcde..."));
}

TEST_F(MessagePopup, NoMessages)
{
    TfrmMessagePopup* popup = show();
    EXPECT_EQ(popup->TitleLabel()->text(), QStringLiteral("您共有 0 条未查阅信息"));
    EXPECT_FALSE(popup->NoDataPanel()->isHidden());
    // With no pages at all, even the button for page 1 is grey.
    EXPECT_EQ(greys(popup), (QList<bool>{true, true, true, true, true}));
}

TEST_F(MessagePopup, SevenMessagesMakeTwoPages)
{
    addMessages(7);
    TfrmMessagePopup* popup = show();
    EXPECT_EQ(popup->TitleLabel()->text(), QStringLiteral("您共有 7 条未查阅信息"));
    // A page holds five messages, so seven make two pages, and the buttons for pages 3 to 5 are
    // grey.
    EXPECT_EQ(popup->PageCount(), 2);
    EXPECT_EQ(greys(popup), (QList<bool>{false, false, true, true, true}));
    EXPECT_TRUE(popup->NoDataPanel()->isHidden());
    // Four characters are two full pairs, so the text ends with a break as well.
    EXPECT_EQ(popup->TypeCell(0)->text(), QStringLiteral("通知\r\n公告\r\n"));
    EXPECT_EQ(popup->DateCell(0)->text(), QStringLiteral("3.02"));
    const QString shown = popup->ContentCell(0)->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...")) ||
                shown == QStringLiteral("关于开展1月份增值税申报工作的通知"));
    // Three characters are taken off because the dots do not count towards the limit. If the title
    // was shown whole, this drops three of its own characters and the check still holds. The 30
    // pixels are the margin kept free in the cell.
    EXPECT_LE(QFontMetrics(popup->font()).horizontalAdvance(shown.chopped(3)),
              popup->ContentCell(0)->width() - 30);

    // The argument is the button's index, so 2 means the button for page 3, which does not exist
    // with seven messages.
    popup->PageClick(2); // a grey button does nothing
    EXPECT_EQ(popup->CurrentPage(), 1);
    popup->NextClick();
    EXPECT_EQ(popup->CurrentPage(), 2);
    EXPECT_TRUE(popup->ContentCell(3)->text().isEmpty()) << "two messages on the last page";
    popup->NextClick();
    EXPECT_EQ(popup->CurrentPage(), 2) << "no page after the last";
    EXPECT_TRUE(popup->grab().save(KVTest::outputFolder() + QStringLiteral("/message_popup.png")));
}

TEST_F(MessagePopup, MessageTextsShowAsPlainText)
{
    KVRuntime::TKVMessage m;
    m.id = QStringLiteral("1");
    // A QLabel left to detect the format itself would take this for rich text, hiding the tags and
    // trying to load the image. The text must appear with its tags as ordinary characters.
    m.title = m.content = QStringLiteral("<b>粗</b><img src=file:///etc/hostname>");
    m.typeName = QStringLiteral("<i>类</i>");
    m.bizCode = QStringLiteral("tzgg");
    m.sendTime = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    m.needRemind = true;
    ASSERT_TRUE(centre->AddMessages({m}));
    TfrmMessagePopup* popup = show();
    const QString content = KVTest::shownText(popup->ContentCell(0));
    EXPECT_TRUE(content == m.content || (content.endsWith(QStringLiteral("...")) &&
                                         m.content.startsWith(content.chopped(3))))
        << content.toStdString();
    // Just "<i" is compared because the type name is broken after its first two characters.
    EXPECT_TRUE(KVTest::shownText(popup->TypeCell(0)).startsWith(QStringLiteral("<i")));
}

TEST_F(MessagePopup, TwentySixMessagesRenumberThePageButtons)
{
    addMessages(26);
    TfrmMessagePopup* popup = show();
    EXPECT_EQ(popup->PageCount(), 6);
    popup->GoToPage(6);
    // The buttons stand for blocks of five pages. Page 6 begins the second block, and as 26
    // messages make six pages, 7 to 10 are grey.
    EXPECT_EQ(tags(popup), (QList<int>{6, 7, 8, 9, 10}));
    EXPECT_EQ(greys(popup), (QList<bool>{false, true, true, true, true}));
    popup->GoToPage(1);
    EXPECT_EQ(tags(popup), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(greys(popup), (QList<bool>{false, false, false, false, false}));
}

TEST_F(MessagePopup, StandsUnderTheItemAndHidesWhenTheMouseLeaves)
{
    addMessages(1);
    TfrmMessagePopup* popup = show(990);
    // Twenty pixels left of 990 would be 970, where the pop-up would run past the window's edge.
    // It is moved back to leave 30 pixels free on the right.
    EXPECT_EQ(popup->x(), window.width() - popup->width() - 30) << "kept inside the right edge";
    popup = show(500);
    EXPECT_EQ(popup->x(), 500 - 10 - 10);
    EXPECT_EQ(popup->y(), 40);
    EXPECT_TRUE(popup->isVisible());

    QPoint mouse(500, 20); // over the channel item
    // Replaces the real pointer position, so the test does not depend on the machine's mouse. The
    // variable is captured by reference, so assigning to it later moves the pointer.
    popup->cursorPos = [&] { return mouse; };
    popup->CheckMouseLeft();
    EXPECT_TRUE(popup->isVisible());
    mouse = popup->geometry().center();
    popup->CheckMouseLeft();
    EXPECT_TRUE(popup->isVisible());
    // Left of the item, which starts at 470, and of the pop-up, which starts at 480.
    mouse = QPoint(50, 600);
    // CheckMouseLeft is not called this time; waiting runs the event loop, so the pop-up has to
    // notice by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); })) << "the leave timer";
    EXPECT_EQ(popup->CurrentPage(), -1) << "the next showing queries page 1 again";
}

TEST_F(MessagePopup, ClicksOpenTheMessageByItsBusinessCode)
{
    addMessages(1, QStringLiteral("tcfk"));
    TfrmMessagePopup* popup = show();
    runResult = -1;
    popup->MessageClick(0);
    // The business code "tcfk" selects this function, and the message supplies no parameters,
    // hence the trailing blank.
    EXPECT_EQ(runs, QStringList{QStringLiteral("01004-02-01 ")});
    EXPECT_EQ(centre->QueryCount(QStringLiteral("readState=0;")), 1)
        << "a message whose function did not open stays unread";
    // The same click now reports success, and only then is the message marked as read.
    runResult = 0;
    popup->MessageClick(0);
    EXPECT_EQ(centre->QueryCount(QStringLiteral("readState=0;")), 0);

    KVRuntime::TKVMessage report;
    report.id = QStringLiteral("900");
    report.bizCode = QStringLiteral("xtbg");
    // For this business code the function comes from the message itself as Base64, and the pop-up
    // must decode it before running it.
    report.funcParam = QString::fromLatin1(QByteArray("10001-02-03").toBase64());
    report.needRemind = true;
    ASSERT_TRUE(centre->AddMessages({report}));
    runs.clear();
    // The message was added while the pop-up was already open, so the page is queried again. The
    // first message is read by now, which puts the new one in cell 0.
    ASSERT_TRUE(popup->UpdatePageMessageInfo(1));
    popup->MessageClick(0);
    EXPECT_EQ(runs, QStringList{QStringLiteral("10001-02-03 ")});

    runs.clear();
    popup->HistoryClick();
    EXPECT_EQ(runs, QStringList{QStringLiteral("01011-01-01 bizCode=;searchKey=;needRemind=1;")});
    // The count covers the whole test: the message clicks above and this one together refresh the
    // badge once.
    EXPECT_EQ(badgeRefreshed, 1);
    EXPECT_FALSE(popup->isVisible());
}

} // namespace

TEST_F(MessagePopup, PaintsTheParentsPictureUnderItsTransparentParts)
{
    addMessages(1);
    // The parent's picture: a colour that only the parent paints.
    window.setAutoFillBackground(true);
    // The colour is set before the pop-up is shown, because the parent's picture is taken at that
    // moment.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x9B, 0x4E));
    window.setPalette(palette);
    TfrmMessagePopup* popup = show(500);
    ASSERT_EQ(popup->BackgroundCache().size(), window.size());
    // The corner beside the arrow is left to the background.
    const QImage shot = popup->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(0x12, 0x9B, 0x4E));
    ASSERT_TRUE(shot.save(KVTest::outputFolder() + QStringLiteral("message_popup_background.png")));

    // A parent of another size is pictured again at the next showing.
    popup->hide();
    // Changing the width alone is enough to make the cached picture the wrong size. The pop-up is
    // hidden first so that the next call counts as a new showing.
    window.resize(window.width() + 40, window.height());
    popup = show(500);
    EXPECT_EQ(popup->BackgroundCache().size(), window.size());
}
