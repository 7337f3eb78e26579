// The login window offscreen: its default look, the skin keys, the local login against the
// account library (loaded with dlopen), remembered and automatic login and the time check.
#include "../company/device_standin.h"
#include "KVEditionInstallation.h"
#include "KVModulesLibrary.h"
#include "LoginTestSupport.h"

#include "company/f_CommonSettings.h"
#include "company/f_KvAccountInterface.h"
#include "core/f_DataVO.h"
#include "core/f_GlobalDefine.h"
#include "foundation/f_FunNavigation.h"
#include "login/f_LoginForm.h"
#include "login/f_ModifyPwdDialog.h"
#include "platform/IniFile.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "platform/TickCount.h"
#include "runtime/KVConfig.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "startup/f_AppUniqInitStatus.h"
#include "uikit/f_DialogKeys.h"
#include "uikit/f_MainFrameMsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <utility>

using KVTest::EditionInstallation;

namespace {

// The login window as the login flow makes it, through a window factory; the seam object owns
// the form, the top-level "frm_Login".
struct ProductLoginWindow
{
    explicit ProductLoginWindow(const TLoginWindowFactory& factory = LoginWindowFactory())
        : seam(factory())
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == u"frm_Login")
                window = qobject_cast<QDialog*>(widget);
    }
    Tfrm_Login* operator->() const { return qobject_cast<Tfrm_Login*>(window.data()); }
    Tfrm_Login& operator*() const { return *operator->(); }

    std::unique_ptr<ILoginWindow> seam;
    QPointer<QDialog> window;
};

// A guided tour that writes down what it is asked.
class RecordingTour final : public IFunctionNavInterface
{
public:
    explicit RecordingTour(QStringList& calls) : m_calls(calls) {}
    bool IsRunning() override { return false; }
    void SetTarget(QWidget* target) override { m_calls << "target " + target->objectName(); }
    bool parseConfig(const QString& folder, const QString& file) override
    {
        m_calls << "parse " + folder + file;
        return true;
    }
    void StartOn(QWidget* target) override { m_calls << "start " + target->objectName(); }
    void SetOnCheckParams(std::function<bool(const QString&)>) override {}

private:
    QStringList& m_calls;
};

class LoginWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        install.addOperator(QStringLiteral("admin"), QStringLiteral("Admin123"), true);
        install.addOperator(QStringLiteral("zhang"), QStringLiteral("zhang123"), false, QString(),
                            QStringLiteral("BUSINESS"));
        install.addOperator(QStringLiteral("weak"), QStringLiteral("abcdefgh"), false);
        install.addOperator(QStringLiteral("locked"), QStringLiteral("Locked123"), false);
        LoginTest::ExecAccountStore(
            QStringLiteral("UPDATE accounts SET status='0' WHERE account='locked'"));
        // The portal's record, so that the skin file and the remembered login are found.
        TSubAppInfo frame;
        frame.code = QStringLiteral("07620100010000");
        frame.shortCode = QStringLiteral("01001");
        frame.path = install.root();
        SubApps::SetMainFrameInfo(frame);
        individuation("checkServerTime", "0");
        KVRuntime::GetMainFrameDataVO()->setDateTimeParameter(QStringLiteral("Now"), 0);
    }
    void TearDown() override { SubApps::Clear(); }

    // The server time as the time service leaves it in the main-frame bag: China wall time in
    // days since 1899-12-30, with the tick count it was taken at, which is returned.
    quint32 setServerTime(const QDateTime& utc)
    {
        const QDateTime china = utc.toUTC().addSecs(8 * 3600);
        const QDateTime wall(china.date(), china.time(), Qt::UTC);
        TDataVO* frame = KVRuntime::GetMainFrameDataVO();
        frame->setDateTimeParameter(QStringLiteral("Now"),
                                    double(wall.toMSecsSinceEpoch()) / 86400000.0 + 25569.0);
        const quint32 tick = GetTickCount();
        frame->setHandleParameter(QStringLiteral("BeginTick"), tick);
        return tick;
    }

    void individuation(const char* key, const char* value)
    {
        ASSERT_TRUE(IniFile::write(KVRuntime::GetSysConfigFile(), "individuation",
                                   QLatin1String(key), QLatin1String(value)));
    }
    void skin(const char* section, const char* key, const QString& value)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(skinFile()).path()));
        ASSERT_TRUE(IniFile::write(skinFile(), QLatin1String(section), QLatin1String(key), value));
    }
    QString skinFile() const { return install.file("AppComs/Skins/SysSkin.ini"); }

    // A window of the product's factory on screen, its login button enabled.
    ProductLoginWindow shown(bool autoLogin = false)
    {
        ProductLoginWindow form;
        EXPECT_NE(form.operator->(), nullptr);
        form.seam->SetAutoLoginAllowed(autoLogin);
        form->show();
        QPushButton* login = KVTest::namedChild<QPushButton>(*form, "imgbtn_login");
        EXPECT_TRUE(QTest::qWaitFor([&] { return login->isEnabled(); }));
        return form;
    }

    void logIn(Tfrm_Login& form, const QString& code, const QString& password)
    {
        KVTest::namedChild<QLineEdit>(form, "edtOperatorID")->setText(code);
        KVTest::namedChild<QLineEdit>(form, "edtOperatorPwd")->setText(password);
        QTest::mouseClick(KVTest::namedChild<QPushButton>(form, "imgbtn_login"), Qt::LeftButton);
    }

    EditionInstallation install{QStringLiteral("10")};
    TAppFunctionTable apps = LoginTest::SampleApps();
    LoginTest::SessionGuard guard{apps};
    KVTest::MessageBoxRecorder boxes;
};

TEST_F(LoginWindow, DefaultLookWithoutSkinFile)
{
    auto form = shown();
    EXPECT_EQ(form->size(), QSize(592, 397));
    EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorID")->geometry(),
              QRect(330, 151, 188, 28));
    EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd")->geometry(),
              QRect(330, 201, 188, 28));
    EXPECT_EQ(KVTest::namedChild<QPushButton>(*form, "imgbtn_login")->geometry(),
              QRect(296, 268, 225, 36));
    EXPECT_TRUE(KVTest::namedChild<QCheckBox>(*form, "chkRemember")->isHidden());
    EXPECT_FALSE(KVTest::namedChild<QLabel>(*form, "lbl_config")->isHidden());
    // The previous operator ("admin" by default) is preselected.
    EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorID")->text(), "admin");

    const QImage image = form->grab().toImage();
    EXPECT_EQ(image.size(), QSize(592, 397) * form->devicePixelRatioF());
    EXPECT_TRUE(image.save(KVTest::outputFolder() + QStringLiteral("login_window_default.png")));
}

TEST_F(LoginWindow, DefaultBackgroundPictureOfTheEdition)
{
    // Edition "10" takes the normal picture of the image folder when the skin names none.
    QImage picture(592, 397, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(QDir().mkpath(install.file("Image/Tradition")));
    ASSERT_TRUE(picture.save(install.file("Image/Tradition/login.jpg")));
    auto form = shown();
    const QImage grabbed = form->grab().toImage();
    const QColor pixel = grabbed.pixelColor(5, 5);
    EXPECT_LT(pixel.red(), 40);
    EXPECT_GT(pixel.green(), 80);
}

// Without a background picture the window names the application on its left.
TEST_F(LoginWindow, WithoutAPictureTheWindowNamesTheApplication)
{
    const QString before = QGuiApplication::applicationDisplayName();
    const auto restore = qScopeGuard([&] { QGuiApplication::setApplicationDisplayName(before); });
    QList<QImage> leftSides;
    for (const QString& name : {QStringLiteral("瀚舟云台"), QStringLiteral("瀚舟云台专业版")}) {
        QGuiApplication::setApplicationDisplayName(name);
        auto form = shown();
        EXPECT_EQ(form->windowTitle(), name);
        leftSides << form->grab(QRect(0, 0, 270, form->height())).toImage();
    }
    EXPECT_NE(leftSides[0], leftSides[1]);
}

// The window paints its picture over the whole of itself and skips its own background fill;
// a picture with transparent parts still shows the window's colour through them.
TEST_F(LoginWindow, TransparentPartsOfTheBackgroundPictureShowTheWindowColour)
{
    QImage picture(592, 397, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixelColor(x, y, Qt::transparent);
    ASSERT_TRUE(QDir().mkpath(install.file("Image/Tradition")));
    ASSERT_TRUE(picture.save(install.file("Image/Tradition/login.png")));
    skin("loginview", "normallogin", QStringLiteral("Image\\Tradition\\login.png"));
    auto form = shown();
    const QImage grabbed = form->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(5, 5), form->palette().color(QPalette::Window));
    EXPECT_GT(grabbed.pixelColor(100, 100).green(), 80);
}

// Each box shows its focus picture while it has the keys and its plain picture otherwise.
TEST_F(LoginWindow, ABoxShowsItsFocusPictureWhileFocused)
{
    ASSERT_TRUE(QDir().mkpath(install.file("Image/Tradition")));
    for (const auto& [file, colour] : {std::pair{"user.png", Qt::red},
                                       {"userfocus.png", Qt::blue},
                                       {"pwd.png", Qt::yellow},
                                       {"pwdfocus.png", Qt::green}}) {
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(install.file(QStringLiteral("Image/Tradition/") + file)));
    }
    skin("loginview", "edtuserBGImg", QStringLiteral("Image\\Tradition\\user.png"));
    skin("loginview", "edtuserFocusBGImg", QStringLiteral("Image\\Tradition\\userfocus.png"));
    skin("loginview", "edtpwdBGImg", QStringLiteral("Image\\Tradition\\pwd.png"));
    skin("loginview", "edtpwdFocusBGImg", QStringLiteral("Image\\Tradition\\pwdfocus.png"));
    auto form = shown();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window));
    auto* user = KVTest::namedChild<QLineEdit>(*form, "edtOperatorID");
    auto* password = KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd");
    // Inside each box's picture, left of its field.
    const auto shownAt = [&](const QLineEdit* box) {
        return form->grab().toImage().pixelColor(box->x() - 5, box->y() + box->height() / 2);
    };
    KVTest::clickThroughWindow(user);
    ASSERT_TRUE(user->hasFocus());
    EXPECT_EQ(shownAt(user), QColor(Qt::blue));
    EXPECT_EQ(shownAt(password), QColor(Qt::yellow));
    KVTest::clickThroughWindow(password);
    ASSERT_TRUE(password->hasFocus());
    EXPECT_EQ(shownAt(user), QColor(Qt::red));
    EXPECT_EQ(shownAt(password), QColor(Qt::green));
}

// The window's own painting alone, over a colour it never paints: rows it leaves out show.
QImage ownPainting(QWidget& form, qreal ratio = 1.0)
{
    QImage painted(form.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(ratio);
    painted.fill(Qt::magenta);
    form.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    return painted;
}

// The background is painted in bands of rows: every row is painted once, none is left out and
// none gets the translucent band twice, at the screen's scale too; a picture is laid over it
// pixel for pixel.
TEST_F(LoginWindow, BackgroundIsPaintedWithoutSeams)
{
    {
        auto form = shown();
        const qreal ratio = form->devicePixelRatioF();
        const QImage painted = ownPainting(*form, ratio);
        // Left of the title and inside the white band: each row differs from the one above by
        // no more than the gradient's step, but where the band begins.
        for (const int x : {5, 300, 588}) {
            const int column = int(x * ratio);
            for (int y = 1; y < painted.height(); ++y) {
                const QColor above = painted.pixelColor(column, y - 1);
                const QColor here = painted.pixelColor(column, y);
                ASSERT_NE(here, QColor(Qt::magenta)) << x << "," << y;
                if (x >= 270 && std::abs(y - 36 * ratio) < 1.5)
                    continue;
                ASSERT_LE(std::abs(here.red() - above.red()) +
                              std::abs(here.green() - above.green()) +
                              std::abs(here.blue() - above.blue()),
                          4)
                    << x << "," << y;
            }
        }
    }
    // A picture of the window's size is laid over it pixel for pixel.
    QImage picture(592, 397, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * 3 + y * 7) % 256));
    ASSERT_TRUE(QDir().mkpath(install.file("Image/Tradition")));
    ASSERT_TRUE(picture.save(install.file("Image/Tradition/login.png")));
    skin("loginview", "normallogin", QStringLiteral("Image\\Tradition\\login.png"));
    auto form = shown();
    EXPECT_EQ(ownPainting(*form).convertToFormat(QImage::Format_RGB32), picture);
    // Decoded once as the window is made, not again for every paint.
    ASSERT_TRUE(QFile::remove(install.file("Image/Tradition/login.png")));
    EXPECT_EQ(ownPainting(*form).convertToFormat(QImage::Format_RGB32), picture);
}

struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The window's first paint stays on the GUI thread: Qt's raster engine would hand a large fill
// to a pool of threads it starts for it, and the paint would wait for them.
TEST_F(LoginWindow, DISABLED_FirstPaintInAFreshProcess)
{
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    ProductLoginWindow form;
    ASSERT_NE(form.window, nullptr);
    PaintCounter paints;
    form->installEventFilter(&paints);
    const qsizetype before = threads();
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }));
    EXPECT_EQ(threads(), before);
}

TEST_F(LoginWindow, TheFirstPaintStartsNoThreads)
{
    EXPECT_EQ(KVTest::runTestInChild(
                  QStringLiteral("LoginWindow.DISABLED_FirstPaintInAFreshProcess"), {}),
              0);
}

TEST_F(LoginWindow, SkinKeysMoveAndResizeControls)
{
    const struct
    {
        const char* section;
        const char* key;
        const char* value;
        const char* control;
        QRect expected; // null fields are not compared
        bool checkSizeOnly;
    } cases[] = {
        {"loginview", "FormWidth", "700", nullptr, QRect(0, 0, 700, 397), true},
        {"loginview", "edtuserBGImgLeft", "100", "edtOperatorID", QRect(135, 151, 188, 28), false},
        {"loginview", "edtuserMargin", "10", "edtOperatorID", QRect(305, 151, 213, 28), false},
        // A margin runs from none to one that leaves the field a single pixel.
        {"loginview", "edtuserMargin", "0", "edtOperatorID", QRect(295, 151, 223, 28), false},
        {"loginview", "edtuserMargin", "222", "edtOperatorID", QRect(517, 151, 1, 28), false},
        {"loginview", "edtuserMargin", "223", "edtOperatorID", QRect(330, 151, 188, 28), false},
        {"loginview", "edtpwdBGImgheight", "40", "edtOperatorPwd", QRect(330, 201, 188, 36), false},
        {"loginview", "btnLoginTop", "300", "imgbtn_login", QRect(296, 300, 225, 36), false},
        {"loginview", "btnLoginWidth", "150", "imgbtn_login", QRect(296, 268, 150, 36), false},
        {"loginview", "btnLoginLeft", "abc", "imgbtn_login", QRect(296, 268, 225, 36), false},
        // Sizes and places out of bounds keep their defaults.
        {"loginview", "FormWidth", "-100", nullptr, QRect(0, 0, 592, 397), true},
        {"loginview", "FormHeight", "0", nullptr, QRect(0, 0, 592, 397), true},
        {"loginview", "FormWidth", "90000", nullptr, QRect(0, 0, 592, 397), true},
        {"loginview", "btnLoginHeight", "-36", "imgbtn_login", QRect(296, 268, 225, 36), false},
        {"loginview", "btnLoginLeft", "-99999", "imgbtn_login", QRect(296, 268, 225, 36), false},
        // The limits themselves hold: sizes from 1 to 4096, places within 4096 either side.
        {"loginview", "btnLoginWidth", "1", "imgbtn_login", QRect(296, 268, 1, 36), false},
        {"loginview", "btnLoginWidth", "4096", "imgbtn_login", QRect(296, 268, 4096, 36), false},
        {"loginview", "btnLoginWidth", "4097", "imgbtn_login", QRect(296, 268, 225, 36), false},
        {"loginview", "btnLoginLeft", "-4096", "imgbtn_login", QRect(-4096, 268, 225, 36), false},
        {"loginview", "btnLoginLeft", "4097", "imgbtn_login", QRect(296, 268, 225, 36), false},
        {"loginview", "edtuserMargin", "500", "edtOperatorID", QRect(330, 151, 188, 28), false},
        {"loginview", "edtpwdMargin", "-10", "edtOperatorPwd", QRect(330, 201, 188, 28), false},
    };
    for (const auto& c : cases) {
        QFile::remove(skinFile());
        skin(c.section, c.key, QLatin1String(c.value));
        auto form = shown();
        const QRect actual = c.control ? KVTest::namedChild<QWidget>(*form, c.control)->geometry()
                                       : form->geometry();
        if (c.checkSizeOnly)
            EXPECT_EQ(actual.size(), c.expected.size()) << c.key;
        else
            EXPECT_EQ(actual, c.expected) << c.key;
    }
}

TEST_F(LoginWindow, SkinOffersRememberingAndOnlineModeFallsBackToPlainKeys)
{
    // The keys' own defaults: a skin of these keys alone, not the default installation's.
    QFile::remove(skinFile());
    // Automatic login implies remembering; the remember box sits above the login button.
    skin("loginview", "ShowAutoLogin", QStringLiteral("1"));
    skin("loginview", "edtuserBGImgLeft", QStringLiteral("100"));
    skin("loginview", "edtpwdNormalBGImgLeft", QStringLiteral("60"));
    {
        auto form = shown();
        auto* remember = KVTest::namedChild<QCheckBox>(*form, "chkRemember");
        EXPECT_FALSE(remember->isHidden());
        EXPECT_FALSE(KVTest::namedChild<QCheckBox>(*form, "chkAutoLogin")->isHidden());
        EXPECT_EQ(remember->pos(), QPoint(296, 268 - remember->height() - 4));
    }
    individuation("LoginMode", "1");
    skin("MulLoginMode", "EnableMulLoginMode", QStringLiteral("1"));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "SelLoginMode", "1"));
    auto form = shown();
    EXPECT_EQ(form->loginMode(), Tfrm_Login::Online);
    // "edtuserNormalBGImgLeft" is missing: the plain key holds.
    EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorID")->x(), 135);
    EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd")->x(), 95);
    EXPECT_EQ(KVTest::namedChild<QPushButton>(*form, "imgbtn_login")->geometry(),
              QRect(296, 368, 225, 36));
}

TEST_F(LoginWindow, LocalFailuresShowTheirHints)
{
    const struct
    {
        const char* code;
        const char* password;
        const char* message;
        int failures;
        bool passwordCleared;
    } cases[] = {
        {"", "x", "104001", 0, false},      // no operator
        {"nobody", "x", "104002", 0, true}, // not in the account list
        // The account service tells a wrong password from a switched-off account.
        {"zhang", "wrong", "104007", 1, true},
        {"locked", "Locked123", "104003", 1, true},
    };
    for (const auto& c : cases) {
        auto form = shown();
        logIn(*form, QLatin1String(c.code), QLatin1String(c.password));
        auto* hint = KVTest::namedChild<QLabel>(*form, "lblCaps");
        EXPECT_EQ(form->failureCount(), c.failures) << c.code;
        EXPECT_TRUE(form->isVisible()) << c.code;
        EXPECT_FALSE(hint->isHidden()) << c.code;
        EXPECT_EQ(hint->text(), ModuleGetMsg(QLatin1String(c.message), QString())) << c.code;
        EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd")->text().isEmpty(),
                  c.passwordCleared)
            << c.code;
    }
    EXPECT_NE(ModuleGetMsg("110014", QString()), ModuleGetMsg("104002", QString()));
}

// After a failed login, whatever failed, the keys are in the emptied password box: a password
// typed again at once goes there, masked, and the operator box keeps the code typed before.
TEST_F(LoginWindow, APasswordTypedAgainAfterAFailedLoginGoesIntoThePasswordBox)
{
    const auto type = [](QWidget& window, const char* text) {
        for (const char key : std::string(text))
            QTest::keyClick(window.windowHandle(), key);
    };
    for (const char* code : {"nobody", "zhang"}) {
        auto form = shown();
        auto* user = KVTest::namedChild<QLineEdit>(*form, "edtOperatorID");
        auto* password = KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd");
        user->setFocus();
        user->clear();
        type(*form, code);
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
        ASSERT_EQ(form->focusWidget(), password) << code;
        type(*form, "wrong1");
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        ASSERT_TRUE(form->isVisible()) << code;
        EXPECT_EQ(form->focusWidget(), password) << code;
        EXPECT_TRUE(password->text().isEmpty()) << code;
        type(*form, "kp03Kvtax2026c");
        EXPECT_EQ(user->text(), QLatin1String(code));
        EXPECT_EQ(password->text(), QStringLiteral("kp03Kvtax2026c")) << code;
        EXPECT_EQ(password->echoMode(), QLineEdit::Password) << code;
    }
}

// The window's own buttons take Enter when the keys are on them, as they take Space: Enter on
// 最小化 presses it, and the window stays.
TEST_F(LoginWindow, EnterOnAFocusedWindowButtonPressesIt)
{
    DialogKeys::Install();
    auto form = shown();
    auto* minimise = KVTest::namedChild<QPushButton>(*form, "btn_min");
    int presses = 0;
    QObject::connect(minimise, &QPushButton::clicked, [&presses] { ++presses; });
    minimise->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(LoginWindow, ThirdFailureShowsMessageAndCancels)
{
    auto form = shown();
    for (int attempt = 0; attempt < 2; ++attempt) {
        logIn(*form, QStringLiteral("zhang"), QStringLiteral("wrong"));
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(boxes.requests().empty());
    logIn(*form, QStringLiteral("zhang"), QStringLiteral("wrong"));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_EQ(boxes.requests().front().text, ModuleGetMsg(QStringLiteral("104005"), QString()));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(form->operatorCode().isEmpty());
}

TEST_F(LoginWindow, AnOperatorAddedAfterTheWindowWasMadeLogsIn)
{
    // A start makes the window while the account store is still opening and adds the first
    // administrator only then: the window knows the accounts of the moment it shows.
    ProductLoginWindow form;
    ASSERT_NE(form.operator->(), nullptr);
    install.addOperator(QStringLiteral("late"), QStringLiteral("Late1234"), true);
    form->show();
    QPushButton* login = KVTest::namedChild<QPushButton>(*form, "imgbtn_login");
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->isEnabled(); }));
    logIn(*form, QStringLiteral("late"), QStringLiteral("Late1234"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->operatorCode(), QStringLiteral("late"));
}

// Accounts the flow read just before the showing are the ones the window looks operators up
// in: it preselects the first of them when the previous operator is not among them.
TEST_F(LoginWindow, AccountsHandedToTheWindowAreTheOnesItLooksIn)
{
    ProductLoginWindow form;
    TOperatorBaseInfo zhang;
    zhang.CZY_DM = QStringLiteral("zhang");
    zhang.Status = true;
    form.seam->SetAccounts({zhang});
    form->show();
    EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorID")->text(), "zhang");
    auto* login = KVTest::namedChild<QPushButton>(*form, "imgbtn_login");
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->isEnabled(); }));
    // The store knows "admin"; the handed accounts do not.
    logIn(*form, QStringLiteral("admin"), QStringLiteral("Admin123"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(KVTest::namedChild<QLabel>(*form, "lblCaps")->text(),
              ModuleGetMsg(QStringLiteral("104002"), QString()));
}

TEST_F(LoginWindow, PasswordTipWaitsForTheNewCompanyGuide)
{
    individuation("showPwdTips", "1");
    individuation("defaultLoginPwdTips", "initial password 123456");
    for (const bool pending : {true, false}) {
        TLoginFormOptions options = TLoginFormOptions::Standard();
        options.guidePending = [pending] { return pending; };
        Tfrm_Login form(options);
        form.show();
        auto* tip = KVTest::namedChild<QLabel>(form, "lblCaps");
        EXPECT_EQ(tip->isHidden(), pending) << pending;
        if (!pending)
            EXPECT_EQ(tip->text(), "initial password 123456");
    }
}

TEST_F(LoginWindow, SuccessKeepsThePasswordAndPublishesOnlyItsStrength)
{
    const struct
    {
        const char* typed;
        const char* password;
        const char* strong;
        const char* code;
    } cases[] = {
        {"ADMIN", "Admin123", "1", "admin"}, // code found in another letter case
        {"weak", "abcdefgh", "0", "weak"},
    };
    for (const auto& c : cases) {
        KVRuntime::GetUserInfoVO()->setStringParameter(QStringLiteral("ORG_Pwd"),
                                                       QStringLiteral("stale"));
        auto form = shown();
        logIn(*form, QLatin1String(c.typed), QLatin1String(c.password));
        EXPECT_EQ(form->result(), QDialog::Accepted) << c.typed;
        EXPECT_EQ(form->operatorCode(), QLatin1String(c.code));
        EXPECT_EQ(form->operatorRecord().PWD, GetMD5Str(QLatin1String(c.password)));
        EXPECT_EQ(KVRuntime::UserInfoValue("ORG_Pwd"), QString());
        EXPECT_EQ(KVRuntime::UserInfoValue("ORG_PwdStrong"), QLatin1String(c.strong));
        EXPECT_EQ(KVRuntime::UserInfoValue("Need_chkPwd"), "1");
        EXPECT_EQ(GetPrevOperatorID(), QLatin1String(c.code));
        EXPECT_EQ(KVRuntime::GetMainFrameDataVO()->getStringParameter("LoginMode"), "0");
        EXPECT_EQ(KVRuntime::GetUserConfigParam("LoginInfo", "SelLoginMode"), "0");
    }
    // The previous operator was kept, so the log has nothing to say about it.
    EXPECT_FALSE(KVTest::readLines(KVRuntime::FrameworkLogFile())
                     .join(u'\n')
                     .contains(QStringLiteral("PrevOperatorID")));
}

TEST_F(LoginWindow, ServerTimeOfAnotherDayKeepsTheWindowOpen)
{
    individuation("checkServerTime", "1");
    KVTest::FixedClockScope clock(QDateTime(QDate(2026, 6, 1), QTime(2, 0), Qt::UTC));
    setServerTime(QDateTime(QDate(2026, 5, 30), QTime(2, 0), Qt::UTC));
    auto form = shown();
    logIn(*form, QStringLiteral("admin"), QStringLiteral("Admin123"));
    ASSERT_EQ(boxes.requests().size(), 1u);
    EXPECT_TRUE(boxes.requests().front().text.contains(QStringLiteral("2026年05月30日")));
    EXPECT_TRUE(boxes.requests().front().text.contains(QStringLiteral("2026年06月01日")));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(GetPrevOperatorID().isEmpty());

    // Pressing login again checks again.
    const quint32 taken = setServerTime(QDateTime(QDate(2026, 6, 1), QTime(1, 30), Qt::UTC));
    logIn(*form, QStringLiteral("admin"), QStringLiteral("Admin123"));
    const qint64 elapsedMs = quint32(GetTickCount() - taken);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The login time is the server's, run on by the ticks since it was taken: China wall time
    // 09:30 of June 1st plus at most the time the login took, however slow the machine.
    const double storedDays =
        KVRuntime::GetMainFrameDataVO()->getDateTimeParameter(QStringLiteral("LoginDateTime"));
    const qint64 storedMs = qRound64((storedDays - 25569.0) * 86400000.0);
    const qint64 wallMs = QDateTime(QDate(2026, 6, 1), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_GE(storedMs, wallMs - 1);
    EXPECT_LE(storedMs, wallMs + elapsedMs + 1);
}

TEST_F(LoginWindow, RememberedLoginRunsByItselfOnlyWithPermission)
{
    skin("loginview", "ShowAutoLogin", QStringLiteral("1"));
    SaveRememberLoginInfo(true, true, true, QStringLiteral("zhang"), QStringLiteral("zhang123"));
    {
        auto form = shown(false);
        EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorID")->text(), "zhang");
        EXPECT_EQ(KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd")->text(), "zhang123");
        EXPECT_TRUE(KVTest::namedChild<QCheckBox>(*form, "chkAutoLogin")->isChecked());
        QCoreApplication::processEvents(); // a posted automatic login would run here
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->operatorCode().isEmpty());
    }
    auto form = shown(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->operatorCode(), "zhang");
}

TEST_F(LoginWindow, RememberedPasswordIsSavedSealedOnlyWhenTicked)
{
    skin("loginview", "ShowRememberLogin", QStringLiteral("1"));
    auto form = shown();
    KVTest::namedChild<QCheckBox>(*form, "chkRemember")->setChecked(true);
    logIn(*form, QStringLiteral("zhang"), QStringLiteral("zhang123"));
    ASSERT_EQ(form->result(), QDialog::Accepted);
    const TRememberedLogin remembered = GetRememberLoginInfo();
    EXPECT_TRUE(remembered.remember);
    EXPECT_FALSE(remembered.autoLogin);
    EXPECT_EQ(remembered.code, "zhang");
    EXPECT_EQ(remembered.password, "zhang123");
    EXPECT_FALSE(KVTest::readFile(KVRuntime::GetUserConfigFile()).contains("zhang123"));
}

// Types into the box as a person does: a click on it through its window, then Ctrl+A and the
// keys, sent to the window.
void typeThroughWindow(QLineEdit* box, const QString& text)
{
    QWindow* window = box->window()->windowHandle();
    KVTest::clickThroughWindow(box);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The login modes' own local page: its boxes, its login button and its hint label, and its
// remember box, which alone decides whether the login is remembered.
TEST_F(LoginWindow, TheLocalPageOfTheLoginModesLogsInAndRemembersOnlyWithItsBox)
{
    skin("MulLoginMode", "EnableMulLoginMode", QStringLiteral("1"));
    skin("loginview", "LoginControlPageVisible", QStringLiteral("1"));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "SelLoginMode", "0"));
    const auto stored = [](const char* key) {
        return KVRuntime::GetUserConfigParam("LoginInfo", QLatin1String(key));
    };
    const struct
    {
        const char* offered; // ShowRememberLogin
        bool ticked;
        const char* remember; // what is stored after the login
        const char* code;
        bool sealedPassword;
    } cases[] = {
        // Not offered: the login remembered before stays as it was.
        {"0", false, "1", "weak", true},
        {"1", true, "1", "zhang", true},
        {"1", false, "0", "zhang", false},
    };
    for (const auto& c : cases) {
        skin("loginview", "ShowRememberLogin", QLatin1String(c.offered));
        SaveRememberLoginInfo(true, false, true, QStringLiteral("weak"),
                              QStringLiteral("abcdefgh"));
        auto form = shown();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.window));
        auto* remember = KVTest::namedChild<QCheckBox>(*form, "chkLocaRemember");
        auto* user = KVTest::namedChild<QLineEdit>(*form, "edtLocalOperatorID");
        auto* password = KVTest::namedChild<QLineEdit>(*form, "edtLocalOperatorPwd");
        ASSERT_TRUE(user->isVisible()) << c.offered;
        EXPECT_EQ(remember->isVisible(), *c.offered == '1') << c.offered;
        if (remember->isVisible()) {
            // The remembered login fills the page's boxes.
            EXPECT_TRUE(remember->isChecked());
            EXPECT_EQ(user->text(), "weak");
            EXPECT_EQ(password->text(), "abcdefgh");
            if (!c.ticked)
                KVTest::clickThroughWindow(remember);
            EXPECT_EQ(remember->isChecked(), c.ticked);
        }
        typeThroughWindow(user, QStringLiteral("zhang"));
        typeThroughWindow(password, QStringLiteral("zhang123"));
        KVTest::clickThroughWindow(KVTest::namedChild<QPushButton>(*form, "btnLogin"));
        ASSERT_EQ(form->result(), QDialog::Accepted) << c.offered << c.ticked;
        EXPECT_EQ(form->operatorCode(), "zhang");
        EXPECT_EQ(stored("Remember"), QLatin1String(c.remember)) << c.offered << c.ticked;
        EXPECT_EQ(stored("AutoLogin"), "0") << c.offered << c.ticked;
        EXPECT_EQ(stored("Code"), QLatin1String(c.code)) << c.offered << c.ticked;
        EXPECT_EQ(stored("Pwd").isEmpty(), !c.sealedPassword) << c.offered << c.ticked;
    }

    // A failure shows its hint on the page, under the page's boxes, not on the main layout.
    auto form = shown();
    typeThroughWindow(KVTest::namedChild<QLineEdit>(*form, "edtLocalOperatorID"),
                      QStringLiteral("nobody"));
    KVTest::clickThroughWindow(KVTest::namedChild<QPushButton>(*form, "btnLogin"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(KVTest::namedChild<QLabel>(*form, "lblCapsLocal")->isVisible());
    EXPECT_EQ(KVTest::namedChild<QLabel>(*form, "lblCapsLocal")->text(),
              ModuleGetMsg(QStringLiteral("104002"), QString()));
    EXPECT_TRUE(KVTest::namedChild<QLabel>(*form, "lblCaps")->isHidden());
}

// A certificate login is never remembered nor automatic: in CA mode the remember and automatic
// boxes stay hidden, whatever the skin offers and whichever mode the window was made in, and an
// automatic login remembered earlier does not run.
TEST_F(LoginWindow, CAModeOffersNoRememberedOrAutomaticLogin)
{
    skin("MulLoginMode", "EnableMulLoginMode", QStringLiteral("1"));
    skin("loginview", "ShowAutoLogin", QStringLiteral("1"));
    SaveRememberLoginInfo(true, true, true, QStringLiteral("zhang"), QStringLiteral("zhang123"));
    ASSERT_TRUE(KVRuntime::SetUserConfigParam("LoginInfo", "SelLoginMode", "2"));
    for (const char* madeIn : {"0", "1", "2"}) {
        individuation("LoginMode", madeIn);
        auto form = shown(true);
        EXPECT_EQ(form->loginMode(), Tfrm_Login::CA) << madeIn;
        EXPECT_TRUE(KVTest::namedChild<QCheckBox>(*form, "chkRemember")->isHidden()) << madeIn;
        EXPECT_TRUE(KVTest::namedChild<QCheckBox>(*form, "chkAutoLogin")->isHidden()) << madeIn;
        QTest::qWait(50); // a posted automatic login would run here
        EXPECT_TRUE(form->isVisible()) << madeIn;
        EXPECT_TRUE(form->operatorCode().isEmpty()) << madeIn;
    }
}

} // namespace

namespace {

TEST_F(LoginWindow, LoginFlowGetsTheOperatorThroughItsSeam)
{
    // The modal window logs the remembered operator in by itself and hands the record over.
    skin("loginview", "ShowAutoLogin", QStringLiteral("1"));
    SaveRememberLoginInfo(true, true, true, QStringLiteral("zhang"), QStringLiteral("zhang123"));
    SetLoginWindowFactory(LoginWindowFactory());
    SetModifyPwdDialogFactory(ModifyPwdDialogFactory());
    std::unique_ptr<ILoginWindow> window = NewLoginWindow();
    ASSERT_NE(window, nullptr);
    window->SetAutoLoginAllowed(true);
    // Should the login not run by itself, the modal window is cancelled instead of hanging. The
    // timer ends with this test: left running, it would close the windows of the tests after it
    // in the same process.
    QTimer cancel;
    cancel.setSingleShot(true);
    cancel.callOnTimeout([] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
    });
    cancel.start(10000);
    TOperatorInfo rec;
    EXPECT_TRUE(window->ExecLogin(rec));
    EXPECT_EQ(rec.CZY_DM, "zhang");
    EXPECT_EQ(rec.JS_DM, "BUSINESS");
    SetLoginWindowFactory({});
    SetModifyPwdDialogFactory({});
}

} // namespace

namespace {

// Pixels of the control's place in the window's picture differ strongly: its text or symbol
// stands out from what the window paints behind it.
int contrastUnder(const QImage& picture, const QWidget& control)
{
    int darkest = 255;
    int lightest = 0;
    const QRect place = control.geometry();
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const int grey = qGray(picture.pixel(x, y));
            darkest = qMin(darkest, grey);
            lightest = qMax(lightest, grey);
        }
    return lightest - darkest;
}

TEST_F(LoginWindow, FocusStartsOnTheOperatorAndTabGoesOnToThePassword)
{
    auto form = shown();
    auto* user = KVTest::namedChild<QLineEdit>(*form, "edtOperatorID");
    auto* password = KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd");
    EXPECT_EQ(form->focusWidget(), user);
    // The preselected operator is selected, so typing replaces it.
    EXPECT_EQ(user->selectedText(), QStringLiteral("admin"));
    QTest::keyClick(user, Qt::Key_Tab);
    EXPECT_EQ(form->focusWidget(), password);
}

// Enter in the operator box goes on to an empty password box; with the password typed it logs
// in.
TEST_F(LoginWindow, EnterInTheOperatorBoxGoesOnToThePasswordOrLogsIn)
{
    auto form = shown();
    auto* user = KVTest::namedChild<QLineEdit>(*form, "edtOperatorID");
    auto* password = KVTest::namedChild<QLineEdit>(*form, "edtOperatorPwd");
    user->setFocus();
    user->setText(QStringLiteral("zhang"));
    password->clear();
    QTest::keyClick(user, Qt::Key_Return);
    EXPECT_EQ(form->focusWidget(), password);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(boxes.requests().empty());
    EXPECT_EQ(form->failureCount(), 0);

    password->setText(QStringLiteral("zhang123"));
    user->setFocus();
    QTest::keyClick(user, Qt::Key_Return);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->operatorCode(), QStringLiteral("zhang"));
}

TEST_F(LoginWindow, NetworkLinkAndWindowButtonsStandOutAndTheLinkOpensTheSettings)
{
    auto form = shown();
    const QImage picture = form->grab().toImage().scaled(form->size());
    for (const char* name : {"lbl_config", "btn_min", "btn_close"})
        EXPECT_GT(contrastUnder(picture, *KVTest::namedChild<QWidget>(*form, name)), 100) << name;
    EXPECT_TRUE(picture.save(KVTest::outputFolder() + QStringLiteral("login_window_links.png")));

    QStringList runs;
    KVRuntime::RegisterFunc(QStringLiteral("01010-01-04-04-00"), [&runs](void*, QString& params) {
        runs << params;
        return true;
    });
    QTest::mouseClick(KVTest::namedChild<QLabel>(*form, "lbl_config"), Qt::LeftButton);
    KVRuntime::UnregisterFunc(QStringLiteral("01010-01-04-04-00"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(ReadParamValue(runs[0], QStringLiteral("Width")), "485");
    EXPECT_EQ(ReadParamValue(runs[0], QStringLiteral("Height")), "308");
    EXPECT_EQ(ReadParamValue(runs[0], QStringLiteral("canResize")), "0");
    EXPECT_TRUE(form->isVisible());
}

// Rounded corners, however large the skin asks for, leave the window's own buttons and the
// network link (or the settings button) whole inside the window's shape.
TEST_F(LoginWindow, RoundCornersKeepTheWindowButtonsAndTheNetworkLinkWhole)
{
    for (const char* advanced : {"0", "1"}) {
        skin("loginview", "FormCirleSize", QStringLiteral("5000"));
        skin("loginview", "ShowAdvConfigBtn", QLatin1String(advanced));
        auto form = shown();
        const QRegion shape = form->mask();
        ASSERT_FALSE(shape.isEmpty());
        EXPECT_FALSE(shape.contains(QPoint(0, 0))) << "the corners are rounded";
        for (const char* name : {"btn_close", "btn_min", "lbl_config", "btn_cfg_sys"}) {
            const QWidget* control = KVTest::namedChild<QWidget>(*form, name);
            if (control->isHidden())
                continue;
            EXPECT_TRUE(QRegion(control->geometry()).subtracted(shape).isEmpty())
                << name << " is cut by the corner, ShowAdvConfigBtn=" << advanced;
        }
        // The window as the screen shows it: what lies outside its shape stays black.
        QImage seen(form->size(), QImage::Format_RGB32);
        seen.fill(Qt::black);
        form->render(&seen, QPoint(), shape);
        EXPECT_TRUE(seen.save(KVTest::outputFolder() + QStringLiteral("login_window_corners_") +
                              QLatin1String(advanced) + QStringLiteral(".png")));
    }
}

TEST_F(LoginWindow, SkinsMultiLoginModeShowsTheModeButtons)
{
    for (const char* button : {"btnRealNameAuth", "btnLocalLogin", "btnCALogin"})
        skin("loginview", (std::string(button) + "Visible").c_str(), QStringLiteral("1"));
    for (const bool enabled : {false, true}) {
        skin("MulLoginMode", "EnableMulLoginMode",
             enabled ? QStringLiteral("1") : QStringLiteral("0"));
        auto form = shown();
        for (const char* button : {"btnRealNameAuth", "btnLocalLogin", "btnCALogin"})
            EXPECT_EQ(KVTest::namedChild<QPushButton>(*form, button)->isVisible(), enabled)
                << button << (enabled ? " with" : " without") << " multi-login mode";
    }
}

// The default installation's skin with the login modes switched on: the mode buttons show and,
// in each mode, every control stays inside the window.
TEST_F(LoginWindow, DefaultSkinWithTheLoginModesKeepsEveryControlInsideTheWindow)
{
    ASSERT_TRUE(QFileInfo::exists(skinFile())) << "the default installation has no login skin";
    skin("MulLoginMode", "EnableMulLoginMode", QStringLiteral("1"));
    auto form = shown();
    for (const char* mode : {"btnRealNameAuth", "btnLocalLogin"}) {
        QTest::mouseClick(KVTest::namedChild<QPushButton>(*form, mode), Qt::LeftButton);
        for (const char* button : {"btnRealNameAuth", "btnLocalLogin", "btnCALogin"})
            EXPECT_TRUE(KVTest::namedChild<QPushButton>(*form, button)->isVisible())
                << button << " in the mode of " << mode;
        EXPECT_TRUE(KVTest::namedChild<QPushButton>(*form, "imgbtn_login")->isVisible());
        for (QWidget* control : form->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->isWindow())
                continue;
            const QRect place(control->mapTo(form.operator->(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(form->rect().contains(place))
                << control->objectName().toStdString() << " lies outside the window in the mode of "
                << mode;
        }
        EXPECT_TRUE(form->grab().save(KVTest::outputFolder() + QStringLiteral("login_window_") +
                                      QLatin1String(mode) + QStringLiteral(".png")));
    }
}

// The portal shows the start-up splash and the modules library makes the login window: two
// programs' code in one process, which meet only through the splash relay. The library is
// loaded fresh in a process of its own, so that it installs its window factory as at start.
TEST_F(LoginWindow, DISABLED_SplashGoesInAFreshProcess)
{
    TSubAppInfo frame = *SubApps::GetMainFrameInfo();
    frame.params = std::make_shared<TDataVO>();
    SubApps::SetMainFrameInfo(frame);
    ASSERT_TRUE(GetAppUniqInitStatus()->PublishHandle());
    GetAppUniqInitStatus()->ShowStatus(QStringLiteral("启动瀚舟云台"));
    ASSERT_NE(CurrentSplashStatusWindow(), nullptr);

    KVTest::ModulesLibrary modules;
    ProductLoginWindow form([] { return NewLoginWindow(); });
    ASSERT_NE(form.window, nullptr);
    EXPECT_EQ(CurrentSplashStatusWindow(), nullptr);
}

TEST_F(LoginWindow, TheStartUpSplashGoesWhenTheLoginWindowComes)
{
    EXPECT_EQ(KVTest::runTestInChild(
                  QStringLiteral("LoginWindow.DISABLED_SplashGoesInAFreshProcess"), {}),
              0);
}

TEST_F(LoginWindow, SkinChangeOfTheHostIsAppliedWhenTheHostSaysSo)
{
    auto form = shown();
    ASSERT_NE(form->Handle(), HWND(0));
    const QString common = KVRuntime::GetSysConfigFile();
    ASSERT_TRUE(IniFile::write(common, "Skin", "SysFontSize", "15"));
    ASSERT_TRUE(IniFile::write(common, "Skin", "SysFontColor", "#123456"));
    ASSERT_TRUE(IniFile::write(common, "Skin", "ModuleBackColor", "#ABCDEF"));
    EXPECT_NE(form->palette().color(QPalette::Window), QColor("#ABCDEF"));

    KVWin::sendMessage(form->Handle(), KVMsg::SkinChanged, 0, 0);
    EXPECT_EQ(form->font().pixelSize(), 20); // 15 points at 96 dots an inch
    EXPECT_EQ(form->palette().color(QPalette::WindowText), QColor("#123456"));
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor("#ABCDEF"));
    // The unskinned controls take the new font.
    EXPECT_EQ(KVTest::namedChild<QCheckBox>(*form, "chkRemember")->font().pixelSize(), 20);
}

TEST_F(LoginWindow, WebPanelShowsOnlyWithALinkAndInItsBounds)
{
    {
        auto form = shown();
        EXPECT_TRUE(KVTest::namedChild<QWidget>(*form, "pnl_web")->isHidden());
    }
    ASSERT_TRUE(KVTest::writeFile(install.file("Web/login.html"), "<html></html>"));
    skin("loginview", "linkurl", QStringLiteral("Web\\login.html"));
    skin("loginview", "linkClientLeft", QStringLiteral("10"));
    skin("loginview", "linkClientTop", QStringLiteral("40"));
    skin("loginview", "linkClientwidth", QStringLiteral("250"));
    skin("loginview", "linkClientHeight", QStringLiteral("-5")); // out of bounds: the default
    auto form = shown();
    auto* panel = KVTest::namedChild<QWidget>(*form, "pnl_web");
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->geometry(), QRect(10, 40, 250, 295));
    // This test program exports no web show: the panel stays empty and the login works on.
    logIn(*form, QStringLiteral("admin"), QStringLiteral("Admin123"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(LoginWindow, DeviceLabelOpensTheDataToolAndThePulledOutDeviceIsWatched)
{
    // The installation runs from the device: the stand-in library in its Wanderbook folder.
    const QString folder = install.file("Wanderbook/");
    ASSERT_TRUE(DeviceTest::placeLibrary(folder, QStringLiteral("WNBAppSafeguard.so")));
    DeviceTest::Drives drives;
    drives.addExisting(install.root(), TDriveInfo::Kind::Removable);
    DeviceTest::ProcessDevice device{std::make_unique<TWNBExtInterface>(
        TWNBLibraryPlaces{QString(), install.root()}, drives.provider(), nullptr)};
    const auto calls = [&](const char* entry) {
        return KVTest::readLines(folder + QStringLiteral("WNBCalls.log"))
            .filter(QRegularExpression(QStringLiteral("^%1 ").arg(QLatin1String(entry))));
    };
    ASSERT_TRUE(IniFile::write(KVRuntime::GetKVStaticFile(), "StaticInfo", "EXECDEVICETYPE",
                               QLatin1String(QdkExecDeviceMarker)));
    const auto frameCode = KVRuntime::gsFrameAppCode();
    const auto restoreFrame = qScopeGuard([&] { KVRuntime::SetFrameAppCode(frameCode); });

    KVRuntime::SetFrameAppCode(QStringLiteral("A02"));
    {
        QStringList tour;
        TLoginFormOptions options = TLoginFormOptions::Standard();
        options.newTour = [&] { return std::make_unique<RecordingTour>(tour); };
        Tfrm_Login form(options);
        form.show();
        QTest::qWait(50);
        EXPECT_TRUE(KVTest::namedChild<QLabel>(form, "lblQdk")->isHidden());
        EXPECT_TRUE(tour.isEmpty()) << "the guide belongs to the device's own frame";
    }
    EXPECT_EQ(calls("WNBUDiskMonit").size(), 1) << "each window watches the device";

    KVRuntime::SetFrameAppCode(QStringLiteral("A01"));
    auto form = shown();
    auto* label = KVTest::namedChild<QLabel>(*form, "lblQdk");
    const auto* link = KVTest::namedChild<QLabel>(*form, "lbl_config");
    ASSERT_FALSE(label->isHidden());
    EXPECT_EQ(label->pos(), QPoint(link->x() - 45, link->y()));
    EXPECT_EQ(calls("WNBUDiskMonit").size(), 2);
    EXPECT_TRUE(
        form->grab().save(KVTest::outputFolder() + QStringLiteral("login_window_device.png")));

    QTest::mouseClick(label, Qt::LeftButton);
    const QStringList shownTool = calls("WNBControlShow");
    ASSERT_EQ(shownTool.size(), 1);
    const QString params = shownTool[0].mid(QStringLiteral("WNBControlShow ").size());
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("ShowKVDBMgr")), u"true");
    EXPECT_EQ(GetFuncParamsValue(params, QStringLiteral("IsAutoBackup")), u"False");
    EXPECT_TRUE(GetFuncParamsValue(params, QStringLiteral("DefendToolPath"))
                    .startsWith(install.root() + QStringLiteral("KVDataMgrTools")));

    // The device's login guide runs over the window once it shows.
    QStringList tour;
    TLoginFormOptions options = TLoginFormOptions::Standard();
    options.newTour = [&] { return std::make_unique<RecordingTour>(tour); };
    Tfrm_Login guided(options);
    guided.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tour.size() == 3; }));
    EXPECT_EQ(tour,
              (QStringList{"target frm_Login", "parse " + install.root() + "Guide/QDKLoginGuid.xml",
                           "start frm_Login"}));
}

} // namespace
