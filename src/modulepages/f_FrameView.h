// The welcome page: the base application's start page that the portal embeds in its main
// window. It shows the product's name picture, a decoration picture and the version, greets the
// operator through the main window's caption (once, when it is made) and tells the main window
// when it is clicked.
#pragma once

#include "uikit/f_CustomForm.h"

#include <QColor>
#include <QString>

class QLabel;

namespace WelcomePage {

// Main-window codes the page sends.
inline constexpr UINT PageClicked = 1321;     // private message, no arguments
inline constexpr quintptr UserCaption = 1328; // WM_COPYDATA: the greeting text

// "FrameBgColor" when it is an integer colour value (0x00BBGGRR), else the skin's frame colour.
QColor FrameBackColor(const QString& configured);
// operator + " 您好！欢迎登录" + display name + "，上次登录时间：" + last login time.
QString GreetingText(const QString& operatorName, const QString& displayName,
                     const QString& lastLoginTime);

} // namespace WelcomePage

class Tfrm_FrameView : public Tfrm_Custom
{
    Q_OBJECT
public:
    explicit Tfrm_FrameView(QWidget* parent = nullptr);

    // Puts the page into the host, filling it and following its size.
    void EmbedIn(QWidget* host);
    // Fills the head labels and sends the greeting to the main window.
    void SendGreeting();

    QWidget* pnlHead = nullptr;
    QWidget* pnlBody = nullptr;
    QLabel* imgAppName = nullptr;
    QLabel* img_BottomRight = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblUseName = nullptr;
    QLabel* lblWelcome = nullptr;
    QLabel* lblLastTime = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadContent();
    void PlaceContent();
};

namespace WelcomePage {

// The one welcome page of the process, created on the first call (which also greets) and
// re-embedded in the host by later calls.
Tfrm_FrameView* ShowWelcomePage(QWidget* host);
// The page, nullptr before the first show.
Tfrm_FrameView* CurrentWelcomePage();

} // namespace WelcomePage
