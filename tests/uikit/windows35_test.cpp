// Reusable windows: the popup control, the long drop-down, the skinned form, the progress pie
// and the message dialogs with a detail area.
#include "KVTestSupport.h"

#include "desktop/KVMessageBoxWindow.h"
#include "platform/KVMessageBox.h"
#include "uikit/f_CommonFromSkin.h"
#include "uikit/f_LongDropDown.h"
#include "uikit/f_MsgDlgHtml.h"
#include "uikit/f_PopupCtl.h"
#include "uikit/f_ProgressCake.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace windows35_test {

using namespace FormSkin;

TEST(PopupControl, GeometryKeepsTheDropDownOnScreenAndInTheForm)
{
    const QSize screen(1920, 1080);
    const QSize list(112, 100);
    // Under a label near the bottom of the screen: above the label.
    EXPECT_EQ(PopupGeometry({100, 1000, 60, 20}, list, screen, {0, 0, 1920, 1080}, 0),
              QRect(100, 900, 112, 100));
    // Near the bottom of a form but not of the screen: below, shortened to the form's bottom.
    EXPECT_EQ(PopupGeometry({110, 370, 60, 20}, list, screen, {10, 10, 400, 400}, 0),
              QRect(100, 380, 112, 20));
    // A form narrower than the list + 10: the list is made narrower.
    EXPECT_EQ(PopupGeometry({0, 20, 60, 20}, list, screen, {0, 0, 100, 400}, 0).width(), 90);
    // Right aligned and centred.
    EXPECT_EQ(PopupGeometry({100, 0, 200, 20}, list, screen, {0, 0, 800, 600}, 1).x(), 188);
    EXPECT_EQ(PopupGeometry({100, 0, 200, 20}, list, screen, {0, 0, 800, 600}, 2).x(), 144);
}

// A dialog with a month label that drops a list of three, and a button outside the list.
struct DropDownDialog
{
    DropDownDialog()
    {
        form.resize(400, 300);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(owner);
        layout->addWidget(outside);
        layout->addStretch(1);
        list->addItems({"a", "b", "c"});
        list->setGeometry(0, 0, 112, 100);
        list->hide();
        form.show();
    }

    QDialog form;
    QLabel* owner = new QLabel(QStringLiteral("2026年12月"), &form);
    QPushButton* outside = new QPushButton(QStringLiteral("outside"), &form);
    QListWidget* list = new QListWidget(&form);
};

TEST(PopupControl, DropsDownAndEndsByChoiceEscOrOutsideClick)
{
    DropDownDialog dialog;
    auto& [form, owner, outside, list] = dialog;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    auto popup = CreatePopupControl(list);
    int outsideClicks = 0;
    QObject::connect(outside, &QPushButton::clicked, [&] { ++outsideClicks; });

    // Accepted through ClosePopup; the grab shows the list dropped down under the label.
    QTimer::singleShot(50, &form, [&] {
        EXPECT_TRUE(popup->IsPoppedUp());
        EXPECT_FALSE(popup->Popup(owner, 0)); // one at a time
        EXPECT_EQ(list->parentWidget()->parentWidget(), &form);
        EXPECT_TRUE(form.grab().save(KVTest::outputFolder() + "popup_control.png"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        popup->ClosePopup();
    });
    EXPECT_TRUE(popup->Popup(owner, 0));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->parentWidget(), &form);
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(list->objectName(), QString()); // never renamed

    QTimer::singleShot(50, &form, [&] { QTest::keyClick(list, Qt::Key_Escape); });
    EXPECT_FALSE(popup->Popup(owner, 0));

    // A click elsewhere ends the drop-down and is itself swallowed.
    QTimer::singleShot(50, &form, [&] { QTest::mouseClick(outside, Qt::LeftButton); });
    EXPECT_FALSE(popup->Popup(owner, 0));
    EXPECT_EQ(outsideClicks, 0);
    QTest::mouseClick(outside, Qt::LeftButton);
    EXPECT_EQ(outsideClicks, 1);

    EXPECT_FALSE(NewPopupControl()->Popup(owner, 0)); // no control
}

// A person reaches the drop-down through its window: the window system hands a press or a key
// to the top-level window, which passes it on. A click on an item chooses it; the arrow keys and
// Enter choose too; Escape closes only the drop-down; a click outside only ends it.
TEST(PopupControl, ThroughTheWindowAClickOrTheKeysChoose)
{
    DropDownDialog dialog;
    auto& [form, owner, outside, list] = dialog;
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWindow* window = form.windowHandle();
    auto popup = CreatePopupControl(list);
    // As the windows using it do: a click on an item accepts the drop-down.
    QObject::connect(list, &QListWidget::itemClicked, [&popup] { popup->ClosePopup(); });
    int outsideClicks = 0;
    QObject::connect(outside, &QPushButton::clicked, [&] { ++outsideClicks; });
    // Whatever fails, no drop-down outlives its step.
    const auto dropDown = [&](const std::function<void()>& step) {
        QTimer::singleShot(50, &form, step);
        QTimer::singleShot(3000, &form, [&popup] { popup->CancelPopup(); });
        return popup->Popup(owner, 0);
    };
    const auto placeOf = [&](int row) {
        return list->viewport()->mapTo(&form, list->visualItemRect(list->item(row)).center());
    };

    list->setCurrentRow(0);
    EXPECT_TRUE(dropDown([&] { QTest::mouseClick(window, Qt::LeftButton, {}, placeOf(2)); }));
    EXPECT_EQ(list->currentRow(), 2);

    list->setCurrentRow(0);
    EXPECT_TRUE(dropDown([&] {
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
    }));
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_TRUE(form.isVisible()) << "Enter went on to the dialog";

    EXPECT_FALSE(dropDown([&] { QTest::keyClick(window, Qt::Key_Escape); }));
    EXPECT_TRUE(form.isVisible()) << "Escape closed the dialog under the drop-down";

    EXPECT_FALSE(dropDown(
        [&] { QTest::mouseClick(window, Qt::LeftButton, {}, outside->geometry().center()); }));
    EXPECT_EQ(outsideClicks, 0) << "the click that ends the drop-down does nothing else";
    QTest::mouseClick(window, Qt::LeftButton, {}, outside->geometry().center());
    EXPECT_EQ(outsideClicks, 1);
}

// A list of many lines made long opens below itself as a scrolled list of its visible rows,
// not as the style's menu laid over the box around the chosen line.
TEST(LongDropDown, OpensBelowTheBoxAsAScrolledList)
{
    QWidget form;
    form.resize(300, 600);
    auto* list = new QComboBox(&form);
    list->setGeometry(20, 200, 200, 24);
    for (int line = 1; line <= 3000; ++line)
        list->addItem(QStringLiteral("第%1行政区划").arg(line));
    KVLongDropDown::Make(list);
    list->setCurrentIndex(1500);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    KVTest::clickThroughWindow(list);
    QWidget* dropDown = list->view()->window();
    ASSERT_TRUE(QTest::qWaitFor([dropDown] { return dropDown->isVisible(); }));
    EXPECT_GE(dropDown->geometry().top(), list->mapToGlobal(QPoint(0, list->height())).y() - 1);
    EXPECT_LT(dropDown->height(), 600);
    list->hidePopup();
}

TEST(FormSkin, HitTestAndButtons)
{
    const TButtonIcons closeOnly{true, false, false};
    const TButtonRects rects = ButtonRects(744, closeOnly);
    EXPECT_EQ(rects.close, QRect(744 - 33, 0, 33, 19));
    const QSize window(744, 499);
    const struct
    {
        QPoint point;
        bool maximised;
        Hit hit;
    } table[] = {{{743, 0}, false, Hit::TopRight},
                 {{739, 4}, false, Hit::TopRight},
                 {{743, 0}, true, Hit::Caption},
                 {{720, 10}, false, Hit::Close},
                 {{720, 10}, true, Hit::Close},
                 {{0, 200}, false, Hit::Left},
                 {{0, 200}, true, Hit::Client},
                 {{300, 10}, false, Hit::Caption},
                 {{300, 498}, false, Hit::Bottom},
                 {{690, 10}, false, Hit::Caption},
                 {{300, 100}, false, Hit::Client},
                 // The corners to their outermost pixel, and where each corner zone ends.
                 {{0, 0}, false, Hit::TopLeft},
                 {{0, 498}, false, Hit::BottomLeft},
                 {{743, 498}, false, Hit::BottomRight},
                 {{4, 494}, false, Hit::BottomLeft},
                 {{5, 494}, false, Hit::Bottom},
                 {{4, 493}, false, Hit::Left}};
    for (const auto& row : table)
        EXPECT_EQ(HitTest(row.point, window, row.maximised, closeOnly, 25, 5), row.hit)
            << row.point.x() << "," << row.point.y() << " " << row.maximised;
    const TButtonIcons all{true, true, true};
    EXPECT_EQ(HitTest({690, 10}, window, false, all, 25, 5), Hit::MaxButton);
    EXPECT_EQ(HitTest({660, 10}, window, false, all, 25, 5), Hit::MinButton);
    // The buttons' edges (19 pixels high; minimise 651-680, maximise 681-710, close 711-743):
    // the border's 5 pixels above and right of them resize, the row below them is caption.
    const struct
    {
        QPoint point;
        Hit hit;
    } edges[] = {
        {{665, 18}, Hit::MinButton}, {{665, 19}, Hit::Caption},   {{695, 18}, Hit::MaxButton},
        {{695, 19}, Hit::Caption},   {{720, 18}, Hit::Close},     {{720, 19}, Hit::Caption},
        {{695, 5}, Hit::MaxButton},  {{695, 4}, Hit::Top},        {{651, 10}, Hit::MinButton},
        {{650, 10}, Hit::Caption},   {{680, 10}, Hit::MinButton}, {{681, 10}, Hit::MaxButton},
        {{710, 10}, Hit::MaxButton}, {{711, 10}, Hit::Close},     {{738, 10}, Hit::Close},
        {{739, 10}, Hit::Right}};
    for (const auto& row : edges)
        EXPECT_EQ(HitTest(row.point, window, false, all, 25, 5), row.hit)
            << row.point.x() << "," << row.point.y();

    // A small picture lies wholly in the corner zone and becomes nearly its average colour.
    QImage picture(9, 22, QImage::Format_ARGB32);
    picture.fill(QColor(200, 0, 0));
    picture.setPixelColor(0, 0, QColor(0, 0, 0));
    const QColor average = BlendEdges(picture);
    EXPECT_EQ(average, QColor(198, 0, 0));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(196, 0, 0));
    EXPECT_EQ(picture.pixelColor(8, 21), QColor(198, 0, 0));
}

TEST(FormSkin, SkinsBorderedFormsOnlyAndDrawsTheCaption)
{
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    auto unskinned = CreateCommonFormSkin(&frameless);
    unskinned->SetActive(true);
    EXPECT_TRUE(unskinned->GetActive());
    EXPECT_EQ(frameless.contentsMargins(), QMargins());

    QWidget form(nullptr, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    form.setWindowTitle(QStringLiteral("历史消息提醒"));
    form.resize(300, 160);
    auto skin = CreateCommonFormSkin(&form);
    skin->SetBorderColor(QColor(0x04, 0x67, 0xB2));
    skin->SetDrawBackImage(false);
    skin->SetFade(false);
    skin->SetActive(true);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.contentsMargins(), QMargins(1, 26, 1, 1));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // With fading off the window still ends at full opacity.
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.windowOpacity() == 1.0; }, 5000));
    const QImage shot = form.grab().toImage();
    EXPECT_TRUE(shot.save(KVTest::outputFolder() + "skinned_form.png"));
    EXPECT_EQ(shot.pixelColor(0, 100), QColor(0x04, 0x67, 0xB2));   // left border
    EXPECT_EQ(shot.pixelColor(150, 159), QColor(0x04, 0x67, 0xB2)); // bottom border

    // The close button closes the form.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(285, 10));
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(285, 10));
    EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.isVisible(); }, 5000));
    EXPECT_FALSE(skin->UpdateClientBmp("/no/such.png", false));
}

constexpr Qt::WindowFlags kAllCaptionButtons =
    Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// Shows a 300 x 160 form under an active skin that does not fade, so its pictures are final.
std::shared_ptr<ICommonFormSkin> ShowSkinned(QWidget& form)
{
    form.resize(300, 160);
    auto skin = CreateCommonFormSkin(&form);
    skin->SetFade(false);
    skin->SetActive(true);
    form.show();
    return skin;
}

// Each caption button lights up while the mouse is over it, and only that one.
TEST(FormSkin, EachCaptionButtonLightsUpUnderTheMouse)
{
    QWidget form(nullptr, kAllCaptionButtons);
    const auto skin = ShowSkinned(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const TButtonRects rects = ButtonRects(form.width(), {true, true, true});
    const QRect buttons[] = {rects.minimise, rects.maximise, rects.close};
    QTest::mouseMove(form.windowHandle(), QPoint(150, 100));
    const QImage resting = form.grab().toImage();
    for (const QRect& under : buttons) {
        QTest::mouseMove(form.windowHandle(), under.center());
        const QImage shown = form.grab().toImage();
        for (const QRect& button : buttons)
            EXPECT_EQ(shown.copy(button) != resting.copy(button), button == under)
                << "the mouse at " << under.center().x() << ", the button at " << button.x();
    }
}

// A skin switched on twice and then off leaves the plain form: its caption buttons are gone.
TEST(FormSkin, ASkinSwitchedOnTwiceThenOffLeavesThePlainForm)
{
    QWidget form(nullptr, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    form.resize(300, 160);
    auto skin = CreateCommonFormSkin(&form);
    skin->SetFade(false);
    for (const bool active : {true, true, false})
        skin->SetActive(active);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(285, 10));
    EXPECT_TRUE(form.isVisible()) << "a click where the close button was";
}

// The maximise button shows one window; once its click has maximised the form it shows two, one
// behind the other, and a click on it restores the form and the one window. Counted as the white
// strokes that cross the middle column of the button's picture (one window: its top and bottom).
TEST(FormSkin, TheMaximiseButtonShowsTheRestoreGlyphWhileMaximised)
{
    QWidget form(nullptr, kAllCaptionButtons);
    const auto skin = ShowSkinned(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto strokes = [&form] {
        QTest::mouseMove(form.windowHandle(), QPoint(150, 100));
        const QImage shot = form.grab().toImage();
        const QRect button = ButtonRects(form.width(), {true, true, true}).maximise;
        int count = 0;
        bool inStroke = false;
        // Below the form's one-pixel top border.
        for (int y = button.top() + 1; y <= button.bottom(); ++y) {
            const bool white = shot.pixelColor(button.center().x(), y).red() > 150;
            count += white && !inStroke;
            inStroke = white;
        }
        return count;
    };
    const auto clickMaximise = [&form] {
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          ButtonRects(form.width(), {true, true, true}).maximise.center());
    };
    EXPECT_EQ(strokes(), 2);
    clickMaximise();
    ASSERT_TRUE(QTest::qWaitFor([&form] { return form.isMaximized(); }, 5000));
    EXPECT_EQ(strokes(), 3);
    clickMaximise();
    ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.isMaximized(); }, 5000));
    EXPECT_EQ(strokes(), 2);
}

// A skinned form takes no input while it fades in, a moment after it shows: the field that was
// to take the keys has them once that is done, whether the form fades or not.
TEST(FormSkin, TheFieldToTakeTheKeysKeepsThemAsTheFormShows)
{
    for (const bool fade : {false, true}) {
        QWidget form(nullptr, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        form.resize(300, 160);
        // A control before the field in the Tab chain, which the keys would fall to.
        auto* month = new QPushButton(QStringLiteral("2026年12月"), &form);
        auto* field = new QLineEdit(&form);
        field->move(0, 60);
        auto skin = CreateCommonFormSkin(&form);
        skin->SetFade(fade);
        skin->SetActive(true);
        field->setFocus();
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The skin's work on the show starts 10 ms after it.
        QTest::qWait(200);
        EXPECT_EQ(QApplication::focusWidget(), field) << "fading " << fade;
        EXPECT_FALSE(month->hasFocus());
        EXPECT_TRUE(form.isEnabled());
    }
}

TEST(ProgressCake, ClampsDrawsOnceAndFillsTheRing)
{
    TProgressCake* cake = GetProgressCake();
    TfrmProgressCake* form = cake->Form();
    EXPECT_EQ(form->size(), QSize(500, 300));
    cake->SetPieOption(true);
    cake->ShowProgress(150, QStringLiteral("正在备份数据，请稍候..."));
    EXPECT_EQ(form->look.percent, 100);
    EXPECT_TRUE(form->isVisible());
    const int draws = form->draws();
    cake->SetPercent(100);
    EXPECT_EQ(form->draws(), draws);

    const QImage full = ProgressCake::Draw(form->size(), form->look);
    EXPECT_TRUE(full.save(KVTest::outputFolder() + "progress_cake.png"));
    // The ring at three o'clock is progress-coloured, the end knob at twelve PieColor3.
    const QRectF pie = ProgressCake::PieRect(form->size(), 200);
    const QColor ring = full.pixelColor(int(pie.right()) - 5, int(pie.center().y()));
    EXPECT_GT(ring.green(), 150);
    EXPECT_LT(ring.red(), 120);
    EXPECT_EQ(full.pixelColor(int(pie.center().x()), int(pie.y() + 20)), QColor(25, 212, 32));

    cake->ShowProgress(-5, {});
    EXPECT_EQ(form->look.percent, 0);
    const QImage empty = ProgressCake::Draw(form->size(), form->look);
    EXPECT_EQ(empty.pixelColor(int(pie.right()) - 5, int(pie.center().y())), QColor(233, 233, 233));
    // No hint, no bubble: the area under the pie stays clear.
    EXPECT_EQ(empty.pixelColor(250, int(pie.bottom()) + 30).alpha(), 0);

    QWidget owner;
    owner.setEnabled(false);
    cake->SetOwnerWindow(&owner);
    cake->HideProgress(true);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(form->isVisible());

    // A hint wider than the window gives a bubble as wide as the window, from x 0.
    EXPECT_EQ(ProgressCake::BubbleRect({-100, 260, 700, 16}, 500, pie), QRect(0, 250, 500, 36));
}

TEST(MessageDialogs, SolutionListIsEscapedNumberedAndCleanedUp)
{
    KVTest::TempInstallation install;
    const QString json = QStringLiteral(
        R"({"type":"SOLUTION","content":[{"key":"网络中断","value":"检查网络"},)"
        R"({"key":"<script>alert(1)</script>","value":"a & b"},{"key":"证书过期","value":"更新证书"}]})");
    bool isSolution = false;
    const QString html = MsgDlgHtml::SolutionHtml(json, isSolution);
    EXPECT_TRUE(isSolution);
    EXPECT_TRUE(html.contains(QStringLiteral("<div>1、网络中断</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div>3、证书过期</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("2、&lt;script&gt;alert(1)&lt;/script&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<span>a &amp; b</span>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</body>\r\n</html>\r\n")));

    QString file;
    {
        Tfrm_MsgDlgHtml dialog(QStringLiteral("申报失败"), Tfrm_MsgDlgHtml::SolutionJson);
        dialog.SetDetailMsg(json);
        dialog.SetDetailMsg(json);
        EXPECT_EQ(dialog.Navigations(), 1);
        file = dialog.DetailFile();
        EXPECT_TRUE(file.startsWith(install.root()));
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(dialog.sBtnDetail->text(), QStringLiteral("显示解决方法"));
        dialog.show();
        dialog.sBtnDetailClick();
        EXPECT_TRUE(dialog.pnlHelpOnline->isVisible());
        EXPECT_TRUE(dialog.sBtnDetail->isHidden());
        int helped = 0;
        dialog.runOnlineHelp = [&] {
            ++helped;
            EXPECT_FALSE(dialog.isVisible());
        };
        emit dialog.moInfo->anchorClicked(QUrl(QStringLiteral("kv:HelpOnline.html")));
        EXPECT_EQ(helped, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.grab().save(KVTest::outputFolder() + "msgdlg_html.png"));
    }
    EXPECT_FALSE(QFile::exists(file)); // removed when the dialog goes

    Tfrm_MsgDlgHtml other(QStringLiteral("x"), Tfrm_MsgDlgHtml::SolutionJson);
    other.SetDetailMsg(QStringLiteral(R"({"type":"notice","content":[]})"));
    EXPECT_FALSE(other.IsSolution());
    EXPECT_EQ(other.Navigations(), 0);
    EXPECT_EQ(other.sBtnDetail->text(), QStringLiteral("显示详细信息"));

    Tfrm_MsgDlgRich rich(QStringLiteral("导入失败"));
    rich.SetDetailMsg(QStringLiteral("第3行：<b>税号</b>为空"));
    EXPECT_EQ(rich.GetDetailMsg(), QStringLiteral("第3行：<b>税号</b>为空"));
    rich.show();
    rich.sBtnDetailClick();
    EXPECT_TRUE(rich.grab().save(KVTest::outputFolder() + "msgdlg_rich.png"));
}

TEST(MessageDialogs, TheMessageServiceMakesTheRegisteredDialogOfABoxesDetail)
{
    KVTest::TempInstallation install;
    RegisterMessageDetailDialogs();
    KVMessageBox::Request box{QStringLiteral("导入失败"), QStringLiteral("提示")};
    box.detail = QStringLiteral("第3行：<b>税号</b>为空");
    box.detailKind = KVMessageBox::DetailKind::Text;
    std::unique_ptr<QDialog> dialog(KVMessageBox::makeDetailDialog(box));
    auto* rich = dynamic_cast<Tfrm_MsgDlgRich*>(dialog.get());
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->GetDetailMsg(), box.detail);
    EXPECT_EQ(rich->lblMessage->text(), box.text);
    EXPECT_EQ(rich->windowTitle(), box.caption);

    box.text = QStringLiteral("申报失败");
    box.detail = QStringLiteral(
        R"({"type":"solution","content":[{"key":"网络中断","value":"检查网络后重新申报"}]})");
    box.detailKind = KVMessageBox::DetailKind::Solution;
    dialog.reset(KVMessageBox::makeDetailDialog(box));
    auto* html = dynamic_cast<Tfrm_MsgDlgHtml*>(dialog.get());
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->IsSolution());
    html->show();
    html->sBtnDetailClick();
    EXPECT_TRUE(html->moInfo->toPlainText().contains(QStringLiteral("检查网络后重新申报")));
    EXPECT_TRUE(html->grab().save(KVTest::outputFolder() + "msgbox_solution_detail.png"));

    box.detail = QStringLiteral("<p>证书已过期</p>");
    box.detailKind = KVMessageBox::DetailKind::HtmlText;
    dialog.reset(KVMessageBox::makeDetailDialog(box));
    html = dynamic_cast<Tfrm_MsgDlgHtml*>(dialog.get());
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->moInfo->toPlainText().trimmed(), QStringLiteral("证书已过期"));
    KVMessageBox::setDetailDialogs({}, {});
}

} // namespace windows35_test
