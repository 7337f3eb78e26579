// Guide files and their history read in a temporary installation, and the overlay's geometry:
// pointer and message-box placement and the message's scrolling.
#include "GuideFixture.h"
#include "mainwindow/f_GuideFile.h"
#include "mainwindow/f_GuideLayout.h"
#include "mainwindow/f_GuidePainting.h"
#include "platform/IniFile.h"
#include "runtime/KVConfig.h"

#include <QFontDatabase>
#include <QPainter>

#include <gtest/gtest.h>

namespace guidefile_test {

using namespace GuideFixture;

namespace {

// The smallest form the tests build on. Its AlphaBlend of 160 differs from the default of 100, so
// a value that was inherited can be told from one that was never set.
const QString BaseForm = QStringLiteral("<Form ID=\"Base\"><MaskLayer AlphaBlend=\"160\" "
                                        "Image=\"Guide\\Image\\maskBackground.png\"/></Form>");

// Builds one step whose texts follow from its ID: "S1" gets the title "TS1" and the message "MS1".
// The extra text is put in as raw attributes, and the form ID can be set to one that does not
// exist.
QString step(const QString& id, const QString& extra = QString(), const QString& form = "Base")
{
    return QStringLiteral("<Step ID=\"%1\" FormID=\"%2\" %3><Content Title=\"T%1\">M%1</Content>"
                          "</Step>")
        .arg(id, form, extra);
}

// Each test writes guide XML into a temporary installation and parses it with one TGuideConfig.
// The first callback keeps only the latest error text, the second collects every log line. Loading
// again with the same config and file name is how the tests show what a failed load clears and
// what the history hides.
class GuideFile : public ::testing::Test
{
protected:
    GuideFile()
        : config(KVRuntime::GetAppPath(), {[this](const QString& text) { error = text; },
                                           [this](const QString& text) { logged << text; }})
    {
        writeGuidePictures(m_install.root());
    }
    QString guideFolder() const { return m_install.file(QStringLiteral("Guide/")); }
    bool load(const QString& xml, const QString& name = QStringLiteral("Main.xml"))
    {
        // The file is overwritten at each call, but a history file beside it stays, so a second
        // load of the same name sees the steps already recorded.
        writeText(guideFolder() + name, xml);
        return config.parseConfig(guideFolder(), name);
    }
    QStringList stepIDs() const
    {
        QStringList ids;
        for (const TStepsCfg& s : config.Steps())
            ids << s.ID;
        return ids;
    }

    // The installation must come before config in this list: members are built in this order, and
    // config asks for the application path as it is built. The two text members come before it
    // too, as its callbacks write to them.
    KVTest::TempInstallation m_install;
    QString error;
    QStringList logged;
    TGuideConfig config;
};

TEST_F(GuideFile, FailedLoadsRecordTheirReasonAndLeaveNothingLoaded)
{
    // Each case pairs a broken guide with the start of its error text. Only the start is compared,
    // as the XML parser's own details may follow it.
    struct Case
    {
        const char* name;
        QString xml;
        QString expected;
    };
    const Case cases[] = {
        {"no ID", QStringLiteral("<Guide><Forms>%1</Forms></Guide>").arg(BaseForm),
         QStringLiteral("Guide中ID未定义")},
        {"no Forms", QStringLiteral("<Guide ID=\"G\"><GuideSteps/></Guide>"),
         QStringLiteral("Guide中未找到Forms定义")},
        {"no GuideSteps", QStringLiteral("<Guide ID=\"G\"><Forms>%1</Forms></Guide>").arg(BaseForm),
         QStringLiteral("Guide中未找到GuideSteps定义")},
        {"unknown form", guideXml(BaseForm, step("S1") + step("S2", {}, "Nowhere")),
         QStringLiteral("当前向导步骤：ID=S2 未找到对应的FormID")},
        {"not XML", QStringLiteral("<Guide ID=\"G\"><Forms>"), QStringLiteral("解析文件错误:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good guide with one step is loaded before each broken one, so the empty lists
        // afterwards prove that the failure cleared them. In the "unknown form" case the valid
        // step S1 is discarded along with S2.
        ASSERT_TRUE(load(guideXml(BaseForm, step("S0"))));
        ASSERT_EQ(config.Steps().size(), 1u);
        EXPECT_FALSE(load(c.xml));
        EXPECT_TRUE(error.startsWith(c.expected)) << error.toStdString();
        EXPECT_TRUE(config.Forms().empty());
        EXPECT_TRUE(config.Steps().empty());
    }

    // A missing file or folder: the file is named; a wrong folder keeps what was loaded.
    ASSERT_TRUE(load(guideXml(BaseForm, step("S0"))));
    // A wrong folder is refused before anything is cleared, so the one step stays; a missing file
    // in a good folder does empty the steps.
    EXPECT_FALSE(config.parseConfig(m_install.file(QStringLiteral("Nowhere")), "Main.xml"));
    EXPECT_EQ(error, QStringLiteral("传入的路径不正确：") + m_install.file("Nowhere"));
    EXPECT_EQ(config.Steps().size(), 1u);
    EXPECT_FALSE(config.parseConfig(guideFolder(), QStringLiteral("Missing.xml")));
    EXPECT_EQ(error,
              QStringLiteral("文件") + guideFolder() + QStringLiteral("Missing.xml 不存在！"));
    EXPECT_TRUE(config.Steps().empty());
}

TEST_F(GuideFile, FormsInheritEarlierFormsAndReadTheirValues)
{
    // A font the machine has is taken; one it lacks gives way to the guide's default.
    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty());
    // Base mixes valid values with incomplete, unknown and oversized ones, in changing letter
    // case. Child overrides a single value of Base, and Early names a form that comes only after
    // it.
    const QString forms =
        QStringLiteral(
            "<!-- comment --><Form ID=\"Base\">"
            "<MaskLayer Image=\"Guide/Image/maskBackground.png\" AlphaBlend=\"160\"/>"
            "<MessageBox Width=\"300\" Height=\"bad\" Margins=\"1,2\">"
            "<Title FontName=\"%1\" FontSize=\"14\" FontColor=\"255\" HorAlign=\"haright\" "
            "VerAlign=\"VATOP\"/>"
            "<Message ExtendRect=\"1,2,3,4,5\" HorAlign=\"sideways\"/></MessageBox>"
            "<HighLight Image=\"custom.png\" Visible=\"TRUE\" AlphaBlend=\"30\"/>"
            "<Buttons FontName=\"无此字体\" FontSize=\"9\" FontColor=\"65280\"><!-- a note -->"
            "<Button Action=\"ACNext\" Caption=\"下一步\\n继续\" Container=\"rcmsgbox\" x=\"-10\"/>"
            "</Buttons></Form>"
            "<Form ID=\"Child\" Inherited=\"Base\"><HighLight Visible=\"no\"/></Form>"
            "<Form ID=\"Early\" Inherited=\"Late\"/><Form ID=\"Late\"/><Form ID=\" \"/>")
            .arg(installed);
    ASSERT_TRUE(load(guideXml(forms, step("S1", "LightArea=\"5,6,70\" HorAlign=\"HALeft\""))));
    // Early's missing ancestor is reported through the error callback, yet the load succeeds and
    // the form is kept.
    EXPECT_EQ(error, QStringLiteral("Guide中未找到Inherited定义的被继承窗口！"));
    ASSERT_EQ(config.Forms().size(), 4u); // the blank ID is skipped

    const TFaceConfig* base = config.FindForm("Base");
    ASSERT_TRUE(base);
    const TContentCfg& content = base->Content;
    // The relative picture path becomes a full path in the installation, while custom.png further
    // down stays as written.
    EXPECT_EQ(content.MaskImage, m_install.file("Guide/Image/maskBackground.png"));
    EXPECT_EQ(content.Mask.AlphaBlend, 160);
    EXPECT_EQ(content.Message.Width, 300);
    EXPECT_EQ(content.Message.Height, 0); // unparsable: unchanged
    // Two of four numbers were given and the rest stay 0. ExtendRect below has five, and the fifth
    // is ignored.
    EXPECT_EQ(content.Message.Margins, (TNavEdges{1, 2, 0, 0}));
    EXPECT_EQ(content.Message.ExtendRect, (TNavEdges{1, 2, 3, 4}));
    EXPECT_EQ(content.Message.HorAlign, HAMid); // unknown word: unchanged
    EXPECT_EQ(content.Title.HorAlign, HARight);
    EXPECT_EQ(content.Title.VerAlign, VATop);
    EXPECT_EQ(content.Title.Font.FontName, installed);
    EXPECT_EQ(content.Title.Font.FontSize, 14);
    // Windows colours hold red in the lowest byte, so 255 is red and becomes opaque 0xFFFF0000.
    // Green, 65280, sits in the middle byte and looks the same in both orders.
    EXPECT_EQ(content.Title.Font.FontColor, 0xFFFF0000u); // Windows red 0x0000FF
    EXPECT_EQ(content.HighLightImage, QStringLiteral("custom.png"));
    EXPECT_TRUE(content.HighLight.Visible);
    EXPECT_EQ(content.HighLight.AlphaBlend, 30);
    ASSERT_EQ(base->Buttons.size(), 1u);
    const TButtonState& button = base->Buttons.front();
    // The attribute holds a backslash and the letter n, which are turned into a real line break.
    EXPECT_EQ(button.Caption, QStringLiteral("下一步\n继续"));
    EXPECT_EQ(button.Container, RCMsgBox);
    EXPECT_EQ(button.Layout.X, -10);
    // Only the font name is replaced when the machine lacks it; the size and colour given with it
    // are kept.
    EXPECT_EQ(button.Layout.Font.FontName, DefaultNavFontName());
    EXPECT_EQ(button.Layout.Font.FontSize, 9);
    EXPECT_EQ(button.Layout.Font.FontColor, 0xFF00FF00u);

    const TFaceConfig* child = config.FindForm("Child");
    EXPECT_EQ(child->Content.Mask.AlphaBlend, 160);
    EXPECT_FALSE(child->Content.HighLight.Visible);
    // A form inherited before it appears: the default content.
    EXPECT_EQ(config.FindForm("Early")->Content.Mask.AlphaBlend, 100);
    EXPECT_FALSE(config.FindForm("Early")->Content.HighLight.Visible);

    const TStepsCfg& s1 = config.Steps().front();
    EXPECT_EQ(s1.Message, QStringLiteral("MS1"));
    EXPECT_EQ(s1.Title, QStringLiteral("TS1"));
    // LightArea gives x, y and width, so the height stays 0. The step's HorAlign also goes to the
    // highlight and not to the message box.
    EXPECT_EQ(QRect(s1.Content.HighLight.X, s1.Content.HighLight.Y, s1.Content.HighLight.Width,
                    s1.Content.HighLight.Height),
              QRect(5, 6, 70, 0));
    EXPECT_EQ(s1.Content.HighLight.HorAlign, HALeft);
    EXPECT_EQ(s1.Content.Mask.AlphaBlend, 160); // the form's content
}

TEST_F(GuideFile, HistoryShowsOnlyNewStepsAndKeepsAlwaysShownOnes)
{
    const QString xml =
        guideXml(BaseForm, step("Always", "ShowFlag=\"1\"") + step("A") + step("B") +
                               step("Gone", "ShowFlag=\"2\" "
                                            "FindPath=\"NoSuchForm\""));
    // The resolver must be set before loading, because steps are filtered while the guide is read.
    // It refuses only the step Gone.
    config.SetStepResolver([](const TStepsCfg& s) { return s.FindPath != "NoSuchForm"; });
    ASSERT_TRUE(load(xml));
    EXPECT_EQ(stepIDs(), QStringList({"Always", "A", "B"}));
    EXPECT_TRUE(logged.contains(QStringLiteral("步骤：Gone为无效导航点，忽略之")));
    EXPECT_EQ(config.HistoryFile(), guideFolder() + QStringLiteral("Main.His"));

    // Index 1 is A, after Always. The next load leaves out A but still offers Always together with
    // the unseen B.
    config.WriteHistory(config.Steps()[1]); // A seen
    ASSERT_TRUE(load(xml));
    EXPECT_EQ(stepIDs(), QStringList({"Always", "B"}));
    EXPECT_TRUE(logged.contains(QStringLiteral("步骤：A已提示过，忽略之")));

    // Once every step is recorded, even Always no longer appears: it is shown only along with
    // something new.
    config.WriteHistoryAll();
    // Cleared so that the text checked below can only come from this load.
    error.clear();
    ASSERT_TRUE(load(xml)); // all seen: still a success, without steps
    EXPECT_TRUE(config.Steps().empty());
    EXPECT_EQ(error, QStringLiteral("当前所有向导步骤已经提示过，不需要再提示!"));
    // Always was recorded as well, and its entry is found under a lower-case key.
    EXPECT_EQ(IniFile::read(config.HistoryFile(), "Tour", "always"), QStringLiteral("1"));
}

TEST_F(GuideFile, HistoryAboveTheLimitKeepsOnlyTheCurrentSteps)
{
    const QString history = guideFolder() + QStringLiteral("Main.His");
    IniFile ini(history);
    // The loop writes one entry less than the limit and A fills it up, so the first load meets
    // exactly the limit and the history is kept.
    for (int i = 0; i <= GuideHistoryLimit - 2; ++i)
        ASSERT_TRUE(ini.writeString("Tour", QStringLiteral("Old%1").arg(i), "1"));
    ASSERT_TRUE(ini.writeString("Tour", "A", "1"));
    ASSERT_TRUE(ini.save());
    ASSERT_EQ(IniFile(history).keys("Tour").size(), GuideHistoryLimit);
    ASSERT_TRUE(load(guideXml(BaseForm, step("A") + step("B"))));
    EXPECT_EQ(IniFile(history).keys("Tour").size(), GuideHistoryLimit); // not above: kept

    // One more entry passes the limit. The next load drops every entry that is not a step of this
    // guide; B has not been seen, so only A remains.
    ASSERT_TRUE(ini.writeString("Tour", "Extra", "1"));
    ASSERT_TRUE(ini.save());
    ASSERT_TRUE(load(guideXml(BaseForm, step("A") + step("B"))));
    // A new IniFile reads the disk again, whereas ini still holds the entries it wrote.
    EXPECT_EQ(IniFile(history).keys("Tour"), QStringList({"A"}));
}

TEST_F(GuideFile, FileNamesAreTakenUnderTheFolderUnlessGivenWithADrive)
{
    const QString other = m_install.file(QStringLiteral("Elsewhere/Own.xml"));
    writeText(other, guideXml(BaseForm, step("S1")));
    // Own.xml exists only in the other folder, so the plain name is not found under the guide
    // folder. The drive path fails too, but its error must name a place outside that folder.
    EXPECT_FALSE(config.parseConfig(guideFolder(), QStringLiteral("Own.xml")));
    // "C:" names the installation's drive folder, not a file under the guide folder.
    EXPECT_FALSE(config.parseConfig(guideFolder(), QStringLiteral("C:\\Own.xml")));
    EXPECT_TRUE(error.contains(QStringLiteral("Own.xml 不存在"))) << error.toStdString();
    EXPECT_FALSE(error.startsWith(QStringLiteral("文件") + guideFolder()));
    // The folder is passed without a closing slash here and the full file name still comes out
    // right.
    EXPECT_TRUE(config.parseConfig(m_install.file("Elsewhere"), QStringLiteral("Own.xml")));
    EXPECT_EQ(config.GuideFile(), other);
}

TEST(GuideLayout, MessageLinesThatFitAndScroll)
{
    // Ten lines of 20 px: 150 px hold 7 and leave 10 px, too few for another. With 155 px the 15
    // px left reach the 14 needed, so an eighth line counts.
    EXPECT_EQ(VisibleLineCount(10, 20, 150), 7);
    EXPECT_EQ(VisibleLineCount(10, 20, 155), 8); // 15 px left: at least 20 - 6
    EXPECT_EQ(VisibleLineCount(10, 20, 200), 10);
    EXPECT_EQ(ScrolledFirstLine(9, 1, 10), 9); // the last line stays alone at the top
    EXPECT_EQ(ScrolledFirstLine(0, -1, 10), 0);
    EXPECT_EQ(ThumbYForLine(0, 10, 20, 110), 20);
    EXPECT_EQ(ThumbYForLine(3, 10, 20, 110), 50);
    EXPECT_EQ(ThumbYForLine(9, 10, 20, 110), 110);
    EXPECT_EQ(FirstLineForThumbY(5, 10, 20, 110), 0);
    EXPECT_EQ(FirstLineForThumbY(65, 10, 20, 110), 5);
    EXPECT_EQ(FirstLineForThumbY(500, 10, 20, 110), 9);
}

// A message-box picture stretched around a larger text keeps its border whole on every side.
TEST(GuideLayout, AStretchedPictureKeepsItsBorderOnEverySide)
{
    const QColor border(0xFF, 0x8C, 0x00);
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(border);
    // The picture carries its frame widths as embedded text. With 4 px on each side, a text of 50
    // x 30 needs a picture of 58 x 38.
    picture.setText(QStringLiteral("TextArea"), QStringLiteral("4,4,4,4"));
    {
        // The block ends the painter before the picture is read for resizing.
        QPainter painter(&picture);
        painter.fillRect(4, 4, 12, 12, Qt::white);
    }
    const QImage resized = NineGridResized(picture, QSize(50, 30));
    ASSERT_EQ(resized.size(), QSize(58, 38));
    // The four corners and the middle of each edge must keep the border colour; the centre,
    // checked afterwards, must be white.
    for (const QPoint at : {QPoint(0, 0), QPoint(29, 0), QPoint(57, 0), QPoint(0, 19),
                            QPoint(57, 19), QPoint(0, 37), QPoint(29, 37), QPoint(57, 37)})
        EXPECT_EQ(resized.pixelColor(at), border) << at.x() << ',' << at.y();
    EXPECT_EQ(resized.pixelColor(29, 19), QColor(Qt::white));
}

TEST(GuideLayout, PointerAndMessageBoxFollowTheHighlight)
{
    const QSize target(1000, 800);
    const QSize pointer(40, 30);
    const QSize text(200, 100);
    const QMargins frame(10, 10, 10, 10);
    // The picture is the text size plus the 10 px frame on each side, 200 + 20 by 100 + 20.
    const QSize picture(220, 120);

    // No highlight: the box is centred.
    const TMessageBoxPlacement centred = PlaceMessageBox(target, picture, frame, nullptr);
    EXPECT_EQ(centred.text, QRect(400, 350, 200, 100));
    EXPECT_EQ(centred.picture, QRect(390, 340, 220, 120));

    // Right of and below the centre: mirrored both ways, the box above and left of the pointer.
    const TPointerPlacement far = PlacePointer(QRect(700, 600, 100, 40), target, pointer, text);
    EXPECT_TRUE(far.mirrorH);
    EXPECT_TRUE(far.mirrorV);
    // Moved left towards the box, by no more than the start's distance to the light's left.
    EXPECT_EQ(far.start, QPoint(700, 600));
    EXPECT_EQ(far.far, QPoint(660, 570));
    const TMessageBoxPlacement above = PlaceMessageBox(target, picture, frame, &far);
    EXPECT_EQ(above.text.right(), 660);
    EXPECT_EQ(above.text.bottom(), 570);

    // Top left: not mirrored, the box below and right of the pointer.
    const TPointerPlacement near = PlacePointer(QRect(100, 50, 60, 20), target, pointer, text);
    EXPECT_FALSE(near.mirrorH);
    EXPECT_FALSE(near.mirrorV);
    EXPECT_EQ(near.start, QPoint(130 + 30, 70)); // moved right towards the box, within the light
    const TMessageBoxPlacement below = PlaceMessageBox(target, picture, frame, &near);
    EXPECT_EQ(below.text.topLeft(), near.far);

    // Moved both ways and out of the target: kept inside; moved one way only: left as placed.
    const TPointerPlacement corner = PlacePointer(QRect(960, 760, 30, 30), target, pointer, text);
    // The picture is 900 px high in a target of 800, so it cannot fit; its top is still kept at 0
    // or below.
    const TMessageBoxPlacement inside = PlaceMessageBox(target, QSize(220, 900), frame, &corner);
    EXPECT_GE(inside.picture.top(), 0);
    const TPointerPlacement column =
        PlacePointer(QRect(480, 760, 40, 30), {1000, 800}, {0, 30}, {200, 100});
    const TMessageBoxPlacement tall = PlaceMessageBox(target, QSize(0, 900), {}, &column);
    EXPECT_LT(tall.picture.top(), 0);
}

} // namespace

} // namespace guidefile_test
