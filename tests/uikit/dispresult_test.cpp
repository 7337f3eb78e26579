/*
 * Checks how result lines are searched for links, stored, saved to disk and shown in a result
 * window. The first tests call the link functions directly with runs given as (start, length)
 * pairs, then the address filter that decides which runs become a URL. The save and list tests
 * need no window. The window tests fill a list, hand it to the form or to the modal helper, and
 * read colours and text back from the text edit's document.
 */
#include "KVTestSupport.h"

#include "core/Gbk.h"
#include "uikit/f_DispResult.h"

#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A cursor's charFormat() describes the character before the cursor, hence the + 1: column 0 is
// read from position 1 of the block. The colour comes from the format stored in the document.
QColor colourAt(QTextEdit* edit, int line, int column)
{
    const QTextBlock block = edit->document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + column + 1);
    return cursor.charFormat().foreground().color();
}

bool underlinedAt(QTextEdit* edit, int line, int column)
{
    const QTextBlock block = edit->document()->findBlockByNumber(line);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + column + 1);
    return cursor.charFormat().fontUnderline();
}

} // namespace

TEST(DispResultLinks, RunsThatAreLinks)
{
    using Runs = QList<QPair<int, int>>;
    struct Case
    {
        QString line;
        Runs links;
    };
    const Case cases[] = {
        {"see FTP://a/b now", Runs{{4, 9}}},
        {"see xHTTP://a now", Runs{}}, // prefix not at the start of its run
        {"www.example.com 与 mailto:kf@example.com", Runs{{0, 15}, {18, 21}}},
        {"http://a.cn/x，请访问", Runs{{0, 13}}}, // the Chinese comma ends the run
        {"HTTP://a/mailto:b", Runs{}},            // "MAILTO:" is looked for first
        {"", Runs{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLinkRuns(c.line), c.links) << c.line.toStdString();

    // The link covers columns 6 to 18, so column 10 returns the whole run, while column 2, the
    // space after "go", returns an empty string.
    EXPECT_EQ(LinkRunAt("go to http://a.cn/p now", 10), QStringLiteral("http://a.cn/p"));
    EXPECT_EQ(LinkRunAt("go to http://a.cn/p now", 2), QString());
}

TEST(DispResultLinks, OnlyWebAndMailAddressesOpen)
{
    struct Case
    {
        const char* run;
        const char* url;
    };
    const Case cases[] = {
        {"http://a.cn/p?q=1", "http://a.cn/p?q=1"},
        {"HTTPS://A.CN", "https://a.cn"},
        {"www.example.com", "http://www.example.com"},
        {"mailto:kf@example.com", "mailto:kf@example.com"},
        {"FTP://a/b", ""},
        {"http://", ""},
        {"mailto:", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeLinkUrl(QString::fromLatin1(c.run)).toString(), QString::fromLatin1(c.url))
            << c.run;
}

TEST(DispResultSave, AddsTxtAndAppendsInGbk)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("report"));
    // The bare name gets ".txt" added, so both calls write to the same file and the second must
    // append. The bytes are compared, which pins the GBK encoding and the CR LF after each text.
    ASSERT_TRUE(SaveResultText(base, QStringLiteral("第一次")));
    ASSERT_TRUE(SaveResultText(base + QStringLiteral(".txt"), QStringLiteral("second")));
    QFile file(base + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Gbk::encode(QStringLiteral("第一次")) + "\r\nsecond\r\n");
    EXPECT_FALSE(QFile::exists(base));
    // The folder "missing" does not exist, so the save has to report failure.
    EXPECT_FALSE(
        SaveResultText(dir.filePath(QStringLiteral("missing/x.txt")), QStringLiteral("x")));
}

TEST(DispResultList, LinesKeepColourAndThread)
{
    TDispResultList list;
    list.Add(QStringLiteral("一"));
    // The second line is added from another thread and joined at once, so the list is complete
    // before it is read. The main thread is still alive, so the two thread ids must differ.
    std::thread([&] { list.AddColored(QStringLiteral("二"), Qt::red); }).join();
    ASSERT_EQ(list.Count(), 2);
    TDispResult first, second;
    ASSERT_TRUE(list.GetItem(0, first));
    ASSERT_TRUE(list.GetItem(1, second));
    EXPECT_EQ(first.color, QColor(Qt::black));
    EXPECT_EQ(second.color, QColor(Qt::red));
    EXPECT_GE(first.threadId.size(), 6);
    EXPECT_NE(first.threadId, second.threadId);
    EXPECT_EQ(first.threadId, first.threadId.toUpper());
    // Two lines are stored, so index 2 is one past the end and GetItem returns false.
    EXPECT_FALSE(list.GetItem(2, first));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Texts().isEmpty());
}

TEST(DispResultWindow, ColoursVisibleLinesOpensSafeLinksAndRecoloursOnScroll)
{
    KVTest::TempInstallation install;
    // Declared before the form, which is given its address, so the list is destroyed after the
    // form.
    TDispResultList list;
    list.AddColored(QStringLiteral("证书配置失败：see FTP://a/b now"), Qt::red);
    list.Add(QStringLiteral("详情请访问 http://127.0.0.1/help"));
    for (int i = 0; i < 60; ++i)
        list.AddColored(QStringLiteral("第%1行 www.example.com").arg(i + 3), QColor(0, 128, 0));

    Tfrm_DispResult form;
    QList<QUrl> opened;
    // Replaces the opening of addresses with a recorder, so the test sees what would be opened and
    // no browser starts.
    form.openUrl = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    form.SetResultList(&list);
    form.show();
    QTest::qWait(20);
    QTextEdit* edit = form.edit_result;
    ASSERT_EQ(edit->document()->blockCount(), 62);
    EXPECT_EQ(colourAt(edit, 0, 0), QColor(Qt::red));
    // Seven Chinese characters, "see" and a space put the link at columns 11 to 19. Column 14 is
    // inside it and column 10 is the space just before, which must keep the line's own red.
    EXPECT_EQ(colourAt(edit, 0, 14), QColor(Qt::blue)); // "FTP://a/b" is shown as a link
    EXPECT_TRUE(underlinedAt(edit, 0, 14));
    EXPECT_FALSE(underlinedAt(edit, 0, 10));
    EXPECT_EQ(colourAt(edit, 0, 10), QColor(Qt::red));
    form.grab().save(KVTest::outputFolder() + QStringLiteral("result_window.png"));

    // Lines past the first 30 are coloured once they scroll into view.
    EXPECT_NE(colourAt(edit, 50, 0), QColor(0, 128, 0));
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    QTest::qWait(250);
    EXPECT_EQ(colourAt(edit, 50, 0), QColor(0, 128, 0));
    edit->verticalScrollBar()->setValue(0);
    QTest::qWait(150);

    // Pressing on a link opens it only when it is a web or mail address.
    auto pressAt = [&](int line, int column) {
        QTextCursor cursor(edit->document()->findBlockByNumber(line));
        cursor.setPosition(cursor.position() + column);
        // cursorRect() is the thin caret at the left edge of the character, in viewport
        // coordinates; two pixels to the right lands on the character itself.
        const QPoint p = edit->cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseMove(edit->viewport(), p);
        QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, p);
    };
    pressAt(1, 8);
    pressAt(0, 15); // ftp: refused
    pressAt(0, 2);  // no link
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/help"))});
}

TEST(DispResultWindow, EmptyListAndCustomButtonOnlyWithHandler)
{
    KVTest::TempInstallation install;
    TDispResultList empty;
    // The starting values are the opposite of what is expected, so the test fails if the callback
    // below never reads the form.
    bool customShown = true, saveShown = true;
    QString title, text = QStringLiteral("unset");
    QObject owner;
    // ShowDispResult blocks in a modal loop, so the check is queued beforehand and runs inside
    // that loop; clicking the confirm button ends it.
    QTimer::singleShot(50, &owner, [&] {
        auto* form = qobject_cast<Tfrm_DispResult*>(QApplication::activeModalWidget());
        if (!form)
            return;
        customShown = form->sBtnCustom->isVisible();
        saveShown = form->sBtnSave->isVisible();
        title = form->Title();
        text = form->edit_result->toPlainText();
        form->sBtnConfirm->click();
    });
    // The custom button has a caption but a null handler, and that must be enough to keep it
    // hidden.
    ShowDispResult(empty, QStringLiteral("结果提示"), false, QStringLiteral("升级"), nullptr);
    EXPECT_FALSE(customShown);
    EXPECT_FALSE(saveShown);
    EXPECT_EQ(title, QStringLiteral("结果提示"));
    EXPECT_EQ(text, QString());
}
