// The look of the login window as the skin file SysSkin.ini describes it: sizes, pictures and
// places of the boxes and buttons, colours, captions and the optional parts. Read once when the
// window is made; every missing or non-numeric value, and every size or place out of bounds,
// takes its default.
#pragma once

#include <QColor>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

// A picture behind an input box and the box's left inset inside it.
struct TLoginBoxSkin
{
    QString image;
    QString focusImage;
    QRect bounds;
    int margin = 35;

    // The box inside its picture: `topInset` below its top, `heightLess` shorter, one pixel
    // short of the right edge.
    QRect editRect(int topInset, int heightLess) const;
};

// A picture button: its pictures, bounds and font size.
struct TLoginButtonSkin
{
    QString image;
    QString focusImage;
    QString downImage;
    QRect bounds;
    int fontSize = 14;
};

// One of the mode, get-code and registration buttons of multi-login mode.
struct TLoginButtonRecord
{
    TLoginButtonSkin button;
    QString disabledImage; // the down picture when the disabled one does not exist
    QString caption;
    QString fontName = QStringLiteral("微软雅黑");
    QColor fontColor = QColor(0xFF, 0xFF, 0xFF);
    bool visible = false;
};

struct TLoginSkin
{
    QString file;        // empty: no skin file, every key at its default
    QString imageFolder; // pictures are found under it

    QSize formSize{592, 397};
    int circleSize = 0;
    int captionFontSize = 12;
    QColor captionFontColor = QColor(0x7C, 0x7C, 0x7C);
    QString captionProducer;
    QString captionDeveloper;
    QColor configFontColor = QColor(0xFF, 0xFF, 0xFF);
    QString configFormTitle = QStringLiteral("网络参数设置");
    bool showAdvConfigBtn = false;
    bool showNetwork = true;
    QColor hintFontColor = QColor(0xFF, 0, 0);
    QPoint capsPos{-1, -1};
    QString linkUrl; // the page or file of the web panel; none: no panel
    QRect webPanel{295, 295, 295, 295};

    TLoginBoxSkin user{{}, {}, QRect(295, 149, 224, 32), 35};
    TLoginBoxSkin pwd{{}, {}, QRect(295, 199, 224, 32), 35};
    TLoginBoxSkin userNormal; // online mode; each key falls back to the one without "Normal"
    TLoginBoxSkin pwdNormal;
    TLoginButtonSkin login{{}, {}, {}, QRect(296, 268, 225, 36), 14};

    bool loginControlPageVisible = false;
    bool showRemember = false;
    bool showAutoLogin = false;
    // Unset: derived from the login button, respectively from the remember box.
    std::optional<int> rememberLeft, rememberTop, autoLoginLeft, autoLoginTop;

    QString mulLoginBackground = QStringLiteral("Image\\Tradition\\login-mulcomp.jpg");
    QString agencyLoginBackground = QStringLiteral("Image\\Tradition\\login-agency.jpg");
    QString normalLoginBackground = QStringLiteral("Image\\Tradition\\login.jpg");

    // Section "MulLoginMode".
    bool enableMulLoginMode = false;
    bool enableWhenHaveGuide = true;
    bool yzmVisible = false;
    TLoginBoxSkin yzm{{}, {}, QRect(444, 326, 173, 35), 35};
    QRect loginControlPage{139, 171, 330, 250};
    TLoginButtonSkin realNameLogin{{}, {}, {}, QRect(296, 368, 225, 36), 14};
    // Keyed by prefix: "btnRealNameAuth", "btnLocalLogin", "btnCALogin", "btnGetYZM",
    // "btnAuthNameReg". Read only in multi-login mode.
    QMap<QString, TLoginButtonRecord> buttons;

    // Places of the two check boxes for a box height.
    QPoint rememberPlace(int checkHeight) const;
    QPoint autoLoginPlace(int checkHeight, int rememberWidth) const;
};

// The designed bounds of the five buttons of multi-login mode, used where the skin is silent.
QRect DesignedButtonBounds(const QString& prefix);

// Reads the skin file (none: every default). `mulLogin` says whether the button records are
// read.
TLoginSkin ReadLoginSkin(const QString& file, const QString& imageFolder, bool mulLogin);

// The full path of a picture value under the image folder when that file exists; empty
// otherwise (the control then keeps its designed picture).
QString ExistingImagePath(const QString& imageFolder, const QString& value);

// The background picture: `loginImg` when it exists, else the edition's key ("50" multi-company,
// "100" agency, others normal), else the default path of that key under the image folder; empty
// when none exists.
QString LoginBackgroundImage(const TLoginSkin& skin, const QString& edition,
                             const QString& loginImg);

// "SysSkin.ini" under AppComs/Skins of a folder, and the folder a skin file's pictures are
// found under.
QString LoginSkinImageFolder(const QString& skinFile);
