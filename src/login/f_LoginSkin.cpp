/*
 * Turns the skin file into a filled settings structure and resolves picture names to existing
 * files. The structure starts with its built-in defaults, and each is handed to the reader as the
 * fallback for its own key, so a damaged entry costs only that entry. Some values are fallbacks or
 * limits for later ones, which makes the reading order matter. Placement helpers then derive
 * positions the skin left unset, and the background lookup tries several candidates in turn.
 */
#include "f_LoginSkin.h"

#include "platform/IniFile.h"
#include "platform/KVPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kLoginView = QStringLiteral("loginview");
const QString kMulLogin = QStringLiteral("MulLoginMode");
// Bounds of what the skin may ask for: a value outside them is a mistake of the skin file, and
// the control keeps its default rather than vanishing (a width of -100) or swallowing the screen.
constexpr int kMaxExtent = 4096;
constexpr int kMaxFontSize = 72;

// Wraps the ini file with typed reads that take a fallback instead of reporting errors.
// Rectangles, boxes and buttons are composed from the simple reads, with key names built as prefix
// plus suffix.
class SkinReader
{
public:
    explicit SkinReader(const QString& file) : m_ini(file) {}

    QString text(const QString& section, const QString& key, const QString& fallback = {}) const
    {
        return m_ini.readString(section, key, fallback);
    }
    // The whole trimmed text has to be a decimal integer: "12" gives 12, while "12px" or an empty
    // text gives the fallback.
    int number(const QString& section, const QString& key, int fallback) const
    {
        bool ok = false;
        const int value = text(section, key).trimmed().toInt(&ok);
        return ok ? value : fallback;
    }
    // A width, height or font size: positive and at most `limit`, else the default.
    int extent(const QString& section, const QString& key, int fallback,
               int limit = kMaxExtent) const
    {
        const int value = number(section, key, fallback);
        return value > 0 && value <= limit ? value : fallback;
    }
    // A left or top: within the extent limits either side, else the default.
    int place(const QString& section, const QString& key, int fallback) const
    {
        const int value = number(section, key, fallback);
        return qAbs(value) <= kMaxExtent ? value : fallback;
    }
    // Only decimal text is accepted, so a hexadecimal form takes the fallback. 255 gives pure red
    // and 16711680 gives pure blue; bits above the lowest 24 are ignored.
    QColor colour(const QString& section, const QString& key, QColor fallback) const
    {
        bool ok = false;
        const qint64 value = text(section, key).trimmed().toLongLong(&ok);
        if (!ok)
            return fallback;
        // A Windows colour value: red in the lowest byte.
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    }
    // The fallback is text, not a bool, so a missing key passes through the same comparison. Only
    // "1" means true; "true" or "yes" means false.
    bool flag(const QString& section, const QString& key, const QString& fallback) const
    {
        return text(section, key, fallback).trimmed() == u"1";
    }
    // Keeps "not set" apart from a real 0, so that the placement helpers can derive a position
    // only when the skin gave none.
    std::optional<int> optionalNumber(const QString& section, const QString& key) const
    {
        bool ok = false;
        const int value = text(section, key).trimmed().toInt(&ok);
        return ok && qAbs(value) <= kMaxExtent ? std::optional<int>(value) : std::nullopt;
    }
    // Each of the four keys falls back on its own, so a skin may move a control without repeating
    // its size.
    QRect rect(const QString& section, const QString& prefix, const char* left, const char* top,
               const char* width, const char* height, const QRect& fallback) const
    {
        return QRect(place(section, prefix + QLatin1String(left), fallback.left()),
                     place(section, prefix + QLatin1String(top), fallback.top()),
                     extent(section, prefix + QLatin1String(width), fallback.width()),
                     extent(section, prefix + QLatin1String(height), fallback.height()));
    }

    // Reads the bounds before the margin, because the margin is checked against the width that was
    // actually read. Pictures missing from the skin take those of the fallback box, unlike in
    // button().
    TLoginBoxSkin box(const QString& section, const QString& prefix,
                      const TLoginBoxSkin& fallback) const
    {
        TLoginBoxSkin box;
        box.image = text(section, prefix + QLatin1String("BGImg"), fallback.image);
        box.focusImage = text(section, prefix + QLatin1String("FocusBGImg"), fallback.focusImage);
        box.bounds = rect(section, prefix, "BGImgLeft", "BGImgTop", "BGImgwidth", "BGImgheight",
                          fallback.bounds);
        // The box keeps at least one pixel inside its picture.
        box.margin = number(section, prefix + QLatin1String("Margin"), fallback.margin);
        // The limit follows from editRect, which makes the input width the picture width minus
        // margin minus 1. With a picture 30 wide the largest margin is 28, leaving one pixel, so
        // the default margin of 35 is itself cut to 28.
        if (box.margin < 0 || box.margin > box.bounds.width() - 2)
            box.margin = qBound(0, fallback.margin, qMax(0, box.bounds.width() - 2));
        return box;
    }

    // Only the bounds and the font size come from the fallback; a picture the skin does not name
    // stays empty.
    TLoginButtonSkin button(const QString& section, const QString& prefix,
                            const TLoginButtonSkin& fallback) const
    {
        TLoginButtonSkin button;
        button.image = text(section, prefix + QLatin1String("Img"));
        button.focusImage = text(section, prefix + QLatin1String("FocusImg"));
        button.downImage = text(section, prefix + QLatin1String("DownImg"));
        button.bounds = rect(section, prefix, "Left", "Top", "Width", "Height", fallback.bounds);
        button.fontSize =
            extent(section, prefix + QLatin1String("FontSize"), fallback.fontSize, kMaxFontSize);
        return button;
    }

private:
    IniFile m_ini;
};

} // namespace

// For the default user box (left 295, top 149, 224 by 32, margin 35), a topInset of 6 and a
// heightLess of 12 give left 330, top 155, width 188 and height 20.
QRect TLoginBoxSkin::editRect(int topInset, int heightLess) const
{
    return QRect(bounds.left() + margin, bounds.top() + topInset, bounds.width() - margin - 1,
                 bounds.height() - heightLess);
}

// Without skin values the check box shares the login button's left edge and ends 4 pixels above
// it. With the default button at 296, 268 and a check height of 20, that is 296, 244.
QPoint TLoginSkin::rememberPlace(int checkHeight) const
{
    return QPoint(rememberLeft.value_or(login.bounds.left()),
                  rememberTop.value_or(login.bounds.top() - checkHeight - 4));
}

// Starts from the resolved remember place, so moving that box moves this one too unless the skin
// sets its position. Continuing the example, a remember width of 80 gives 376, 244. Each
// coordinate is derived separately.
QPoint TLoginSkin::autoLoginPlace(int checkHeight, int rememberWidth) const
{
    const QPoint remember = rememberPlace(checkHeight);
    return QPoint(autoLoginLeft.value_or(remember.x() + rememberWidth),
                  autoLoginTop.value_or(remember.y()));
}

// An unknown prefix gives a null rectangle, so a button added to the loop in ReadLoginSkin needs
// an entry here as well to have a designed size.
QRect DesignedButtonBounds(const QString& prefix)
{
    static const QMap<QString, QRect> designed{
        {QStringLiteral("btnRealNameAuth"), QRect(296, 104, 110, 30)},
        {QStringLiteral("btnLocalLogin"), QRect(410, 104, 110, 30)},
        {QStringLiteral("btnCALogin"), QRect(524, 104, 60, 30)},
        {QStringLiteral("btnGetYZM"), QRect(296, 326, 140, 35)},
        {QStringLiteral("btnAuthNameReg"), QRect(296, 368 + 40, 225, 20)},
    };
    return designed.value(prefix);
}

// Reads the "loginview" section first, then "MulLoginMode". A key that is absent or rejected
// leaves the structure's own default in place.
TLoginSkin ReadLoginSkin(const QString& file, const QString& imageFolder, bool mulLogin)
{
    TLoginSkin skin;
    // Set before the early return, because the background lookup needs the folder even when there
    // is no skin file.
    skin.imageFolder = imageFolder;
    if (file.isEmpty() || !QFileInfo::exists(file))
        return skin;
    skin.file = file;
    const SkinReader r(file);
    const QString& v = kLoginView;

    // The form size has to be read before the corner size, which is limited to half the shorter
    // side: 198 for the default 592 by 397.
    skin.formSize = QSize(r.extent(v, QStringLiteral("FormWidth"), skin.formSize.width()),
                          r.extent(v, QStringLiteral("FormHeight"), skin.formSize.height()));
    // Corners larger than half the window would round it into nothing.
    skin.circleSize = qBound(0, r.number(v, QStringLiteral("FormCirleSize"), skin.circleSize),
                             qMin(skin.formSize.width(), skin.formSize.height()) / 2);
    skin.captionFontSize =
        r.extent(v, QStringLiteral("CaptionFontSize"), skin.captionFontSize, kMaxFontSize);
    skin.captionFontColor = r.colour(v, QStringLiteral("CaptionFontColor"), skin.captionFontColor);
    skin.captionProducer = r.text(v, QStringLiteral("CaptionProducer"));
    skin.captionDeveloper = r.text(v, QStringLiteral("CaptionDeveloper"));
    skin.configFontColor = r.colour(v, QStringLiteral("ConfigFontColor"), skin.configFontColor);
    skin.configFormTitle = r.text(v, QStringLiteral("ConfigFormTitle"), skin.configFormTitle);
    skin.showAdvConfigBtn = r.flag(v, QStringLiteral("ShowAdvConfigBtn"), QStringLiteral("0"));
    skin.showNetwork = r.flag(v, QStringLiteral("showNetwork"), QStringLiteral("1"));
    skin.hintFontColor = r.colour(v, QStringLiteral("HintFontColor"), skin.hintFontColor);
    // -1 is the fallback for each coordinate and matches the structure's default for an unset
    // position.
    skin.capsPos = QPoint(r.place(v, QStringLiteral("lblCapsLeft"), -1),
                          r.place(v, QStringLiteral("lblCapsTop"), -1));
    skin.linkUrl = r.text(v, QStringLiteral("linkurl")).trimmed();
    skin.webPanel =
        r.rect(v, QStringLiteral("linkClient"), "Left", "Top", "width", "Height", skin.webPanel);

    skin.user = r.box(v, QStringLiteral("edtuser"), skin.user);
    skin.pwd = r.box(v, QStringLiteral("edtpwd"), skin.pwd);
    // The fallback is the box just read, not the built-in default, so these two lines have to
    // follow the reads of user and pwd. A skin that describes only "edtuser" thereby shapes both
    // boxes.
    skin.userNormal = r.box(v, QStringLiteral("edtuserNormal"), skin.user);
    skin.pwdNormal = r.box(v, QStringLiteral("edtpwdNormal"), skin.pwd);
    skin.login = r.button(v, QStringLiteral("btnLogin"), skin.login);

    skin.loginControlPageVisible =
        r.flag(v, QStringLiteral("LoginControlPageVisible"), QStringLiteral("0"));
    // Offering automatic login forces the remember box on, whatever "ShowRememberLogin" says, so
    // this flag is read first.
    skin.showAutoLogin = r.flag(v, QStringLiteral("ShowAutoLogin"), QStringLiteral("0"));
    skin.showRemember =
        skin.showAutoLogin || r.flag(v, QStringLiteral("ShowRememberLogin"), QStringLiteral("0"));
    skin.rememberLeft = r.optionalNumber(v, QStringLiteral("chkRememberLoginLeft"));
    skin.rememberTop = r.optionalNumber(v, QStringLiteral("chkRememberLoginTop"));
    skin.autoLoginLeft = r.optionalNumber(v, QStringLiteral("chkAutoLoginLeft"));
    skin.autoLoginTop = r.optionalNumber(v, QStringLiteral("chkAutoLoginTop"));

    skin.mulLoginBackground = r.text(v, QStringLiteral("mullogin"), skin.mulLoginBackground);
    skin.agencyLoginBackground =
        r.text(v, QStringLiteral("agencylogin"), skin.agencyLoginBackground);
    skin.normalLoginBackground =
        r.text(v, QStringLiteral("normallogin"), skin.normalLoginBackground);

    const QString& m = kMulLogin;
    skin.enableMulLoginMode = r.flag(m, QStringLiteral("EnableMulLoginMode"), QStringLiteral("0"));
    skin.enableWhenHaveGuide =
        r.flag(m, QStringLiteral("EnableWhenHaveGuide"), QStringLiteral("1"));
    skin.yzmVisible = r.flag(m, QStringLiteral("edtYZMVisible"), QStringLiteral("0"));
    skin.yzm = r.box(m, QStringLiteral("edtYZM"), skin.yzm);
    skin.loginControlPage = r.rect(m, QStringLiteral("LoginControlPage"), "Left", "Top", "Width",
                                   "Height", skin.loginControlPage);
    skin.realNameLogin = r.button(m, QStringLiteral("btnRealNameLogin"), skin.realNameLogin);

    // Outside multi-login mode the map stays empty, so users of it have to expect a missing
    // prefix.
    if (mulLogin) {
        for (const char* name :
             {"btnRealNameAuth", "btnLocalLogin", "btnCALogin", "btnGetYZM", "btnAuthNameReg"}) {
            const QString prefix = QLatin1String(name);
            TLoginButtonRecord record;
            TLoginButtonSkin designed;
            designed.bounds = DesignedButtonBounds(prefix);
            record.button = r.button(m, prefix, designed);
            const QString disabled = r.text(m, prefix + QLatin1String("DisableImg"));
            // Only the existence of the file is tested here. The record keeps the value as the
            // skin wrote it, not the resolved path, so it still has to go through
            // ExistingImagePath.
            record.disabledImage = ExistingImagePath(imageFolder, disabled).isEmpty()
                                       ? record.button.downImage
                                       : disabled;
            record.caption = r.text(m, prefix + QLatin1String("caption"));
            record.fontName = r.text(m, prefix + QLatin1String("FontName"), record.fontName);
            record.fontColor = r.colour(m, prefix + QLatin1String("FontColor"), record.fontColor);
            // Visibility is read from "loginview", while the record's other keys come from
            // "MulLoginMode". Without the key the button is hidden.
            record.visible = r.flag(v, prefix + QLatin1String("Visible"), QStringLiteral("0"));
            skin.buttons.insert(prefix, record);
        }
    }
    return skin;
}

// An absolute value is taken as it is, and a relative one is put under the image folder. A
// directory of that name does not count and gives an empty result.
QString ExistingImagePath(const QString& imageFolder, const QString& value)
{
    if (value.trimmed().isEmpty())
        return QString();
    QString relative = value.trimmed();
    // Skin values and the built-in defaults use Windows separators. They are converted before the
    // absolute-path test and the join, since elsewhere a backslash is an ordinary file name
    // character.
    relative.replace(u'\\', u'/');
    const QString path = QFileInfo(relative).isAbsolute()
                             ? relative
                             : KVPaths::withTrailingSlash(imageFolder) + relative;
    return QFileInfo(path).isFile() ? QDir::cleanPath(path) : QString();
}

// Tries up to three candidates, and a later one is used only when the earlier file does not exist.
// For edition "100" these are loginImg, the skin's agency picture, then the built-in agency path;
// the edition never falls over to another edition's picture.
QString LoginBackgroundImage(const TLoginSkin& skin, const QString& edition,
                             const QString& loginImg)
{
    const QString own = ExistingImagePath(skin.imageFolder, loginImg);
    if (!own.isEmpty())
        return own;
    // A fresh structure supplies the built-in paths, because the skin may have overwritten them in
    // the one passed in.
    const TLoginSkin defaults;
    const bool mul = edition == u"50";
    const bool agency = edition == u"100";
    const QString value = mul      ? skin.mulLoginBackground
                          : agency ? skin.agencyLoginBackground
                                   : skin.normalLoginBackground;
    const QString found = ExistingImagePath(skin.imageFolder, value);
    if (!found.isEmpty())
        return found;
    return ExistingImagePath(skin.imageFolder, mul      ? defaults.mulLoginBackground
                                               : agency ? defaults.agencyLoginBackground
                                                        : defaults.normalLoginBackground);
}

QString LoginSkinImageFolder(const QString& skinFile)
{
    // <sub-app folder>/AppComs/Skins/SysSkin.ini: the pictures are under the sub-app folder.
    QDir folder = QFileInfo(skinFile).absoluteDir();
    // The directory starts as the one holding the skin file, so the first step leaves Skins and
    // the second leaves AppComs. The result ends with a slash.
    folder.cdUp();
    folder.cdUp();
    return KVPaths::withTrailingSlash(folder.absolutePath());
}
