/*
 * Turns GBK XML view texts into entities for the navigation bar, menu bar, channels and menus, and
 * adds items for third-party programs. Each load parses its text through openRoot; the read
 * helpers then walk down from containers and bars to actions, images and fonts, filling gaps from
 * a template or fixed defaults. A list's Default must be read before its items, since it is their
 * template. Flags that do not convert throw EViewConvertError, which LoadNavigateBar and LoadMenus
 * turn into LastError, while unparsable XML throws EViewXmlError out of the load. Ordering by
 * display index is a separate call.
 */
#include "views/f_XMLLoader.h"

#include "core/Gbk.h"
#include "core/f_GlobalDefine.h"
#include "foundation/GbkXml.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"
#include "runtime/KVViewServices.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>

#include <climits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ViewXml {

// The size is checked on the raw bytes first, so a text that CheckSize refuses is neither decoded
// nor parsed. The error text comes from whichever step failed.
bool parse(const QByteArray& xml, QDomDocument& doc, QString& error)
{
    const QString source = QStringLiteral("视图文件");
    return OutsideXml::CheckSize(xml.size(), source, error) &&
           ParseXmlText(Gbk::decode(xml), doc, error, source);
}

// Takes an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x", and writes
// value only on success. "-$10" gives -16 and "+7" gives 7; empty text and "12a" are refused.
bool toInt(const QString& text, int32_t& value)
{
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.startsWith(u'-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // toLongLong would itself accept a further sign or leading blanks, so "--5" and "- 5" have to
    // be stopped here. This also keeps magnitude from being negative, so negating it below cannot
    // overflow.
    if (digits.isEmpty() || !digits.at(0).isLetterOrNumber())
        return false;
    bool ok = false;
    const qint64 magnitude = digits.toLongLong(&ok, base);
    if (!ok)
        return false;
    const qint64 signedValue = negative ? -magnitude : magnitude;
    // Hexadecimal texts may spell the full 32 bits.
    if (base == 16 && !negative && signedValue <= qint64(UINT32_MAX)) {
        // The bits are taken as they stand: "$FFFFFFFF" becomes -1 and "$80000000" the smallest
        // int32. The same number in decimal, 4294967295, fails the range test below.
        value = int32_t(uint32_t(signedValue));
        return true;
    }
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return false;
    value = int32_t(signedValue);
    return true;
}

// The two words are tried first, then any number: "0" and "0.0" are false, "-1" and "2" are true.
// Other text, empty text included, returns false and leaves value alone, so the caller chooses
// between a fallback and an error.
bool toBool(const QString& text, bool& value)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        return false;
    value = number != 0.0;
    return true;
}

} // namespace ViewXml

namespace {

const QString kDefaultBanner = QStringLiteral("TAppStandardBanner");
const QString kReadError = QStringLiteral("从XML加载对象信息异常. ");
// The largest int32, so an item with this display index sorts behind all smaller ones. Actions and
// third-party programs have their -1 mapped to it.
constexpr int32_t kLastIndex = 2147483647;

// Leading and trailing blanks and control characters off.
QString trimControl(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

// The trimmed text of the first child element of that exact name; nothing when absent.
std::optional<QString> value(const QDomElement& parent, const QString& name)
{
    if (parent.isNull())
        return std::nullopt;
    const QDomElement child = parent.firstChildElement(name);
    if (child.isNull())
        return std::nullopt;
    // An element that is present but empty gives an empty string, not nothing. text() then returns
    // that string, integer() and lenientBool() cannot convert it and use the fallback, and
    // strictBool() throws.
    return trimControl(child.text());
}

QString text(const QDomElement& parent, const QString& name, const QString& fallback)
{
    return value(parent, name).value_or(fallback);
}

// Missing, malformed and out-of-range numbers all end in the fallback, with nothing logged or
// thrown.
int32_t integer(const QDomElement& parent, const QString& name, int32_t fallback)
{
    const auto v = value(parent, name);
    int32_t result = fallback;
    if (v && ViewXml::toInt(*v, result))
        return result;
    return fallback;
}

bool lenientBool(const QDomElement& parent, const QString& name, bool fallback)
{
    const auto v = value(parent, name);
    bool result = fallback;
    if (v && ViewXml::toBool(*v, result))
        return result;
    return fallback;
}

// Only a missing element uses the fallback; text that toBool refuses throws. The exception
// abandons every read helper on its way up to the load method.
bool strictBool(const QDomElement& parent, const QString& name, bool fallback)
{
    const auto v = value(parent, name);
    if (!v)
        return fallback;
    bool result = false;
    if (!ViewXml::toBool(*v, result))
        throw EViewConvertError(
            QStringLiteral("'%1' is not a valid boolean value").arg(*v).toStdString());
    return result;
}

// A null parent gives a null child, so lookups can be chained through missing elements without a
// test at each level.
QDomElement child(const QDomElement& parent, const QString& name)
{
    return parent.isNull() ? QDomElement() : parent.firstChildElement(name);
}

// The children named `word` ignoring case, in document order.
template <typename Fn> void forEachItem(const QDomElement& parent, const QString& word, Fn fn)
{
    if (parent.isNull())
        return;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Tag case is ignored here, whereas firstChildElement compares names exactly: "Node" and
        // "NODE" both count as items.
        if (e.tagName().compare(word, Qt::CaseInsensitive) == 0)
            fn(e);
    }
}

TBackColorEntity defaultBackColor()
{
    return {KVColorWhite, KVColorWhite, KVColorWhite};
}

TImageEntity defaultImage()
{
    TImageEntity image;
    image.NormalColor = image.FocusColor = image.SelectedColor = image.DisableColor = KVColorWhite;
    image.Visible = true;
    return image;
}

TFontEntity defaultFont()
{
    TFontEntity font;
    font.Name = QStringLiteral("微软雅黑");
    font.Size = 10;
    return font;
}

// The base for actions read without a template, such as a bar's Default and Arrow. There a missing
// flag element means enabled, visible and always displayed.
TActionEntity defaultAction()
{
    TActionEntity action;
    action.Enabled = true;
    action.Visible = true;
    action.AlwaysDisplay = true;
    action.Color = KVColorWhite;
    action.BackColor = defaultBackColor();
    action.BackImage = defaultImage();
    action.Icon = defaultImage();
    action.SubMenuSign = defaultImage();
    action.Font = defaultFont();
    return action;
}

// Gaps are filled on two levels: without a backcolor element the whole template is returned, and
// with one each missing colour still comes from the template. Images, fonts and execution
// properties follow the same pattern.
TBackColorEntity readBackColor(const QDomElement& parent, const TBackColorEntity* templ)
{
    const TBackColorEntity base = templ ? *templ : defaultBackColor();
    const QDomElement e = child(parent, QStringLiteral("backcolor"));
    if (e.isNull())
        return base;
    return {integer(e, QStringLiteral("color"), base.Color),
            integer(e, QStringLiteral("gradientcolorstart"), base.GradientColorStart),
            integer(e, QStringLiteral("gradientcolorend"), base.GradientColorEnd)};
}

TImageEntity readImageElement(const QDomElement& e, const TImageEntity* templ)
{
    const TImageEntity base = templ ? *templ : defaultImage();
    if (e.isNull())
        return base;
    TImageEntity image;
    image.HAlign = TKVByte(integer(e, QStringLiteral("halign"), base.HAlign));
    image.VAlign = TKVByte(integer(e, QStringLiteral("valign"), base.VAlign));
    image.Width = integer(e, QStringLiteral("width"), base.Width);
    image.Height = integer(e, QStringLiteral("height"), base.Height);
    image.Normal = text(e, QStringLiteral("normal"), base.Normal);
    image.Focus = text(e, QStringLiteral("focus"), base.Focus);
    image.Selected = text(e, QStringLiteral("selected"), base.Selected);
    image.Disable = text(e, QStringLiteral("disable"), base.Disable);
    image.TopMargin = integer(e, QStringLiteral("topmargin"), base.TopMargin);
    image.LeftMargin = integer(e, QStringLiteral("leftmargin"), base.LeftMargin);
    image.RightMargin = integer(e, QStringLiteral("rightmargin"), base.RightMargin);
    image.BottomMargin = integer(e, QStringLiteral("bottommargin"), base.BottomMargin);
    image.NormalColor = integer(e, QStringLiteral("NormalColor"), base.NormalColor);
    image.FocusColor = integer(e, QStringLiteral("FocusColor"), base.FocusColor);
    image.SelectedColor = integer(e, QStringLiteral("SelectedColor"), base.SelectedColor);
    image.DisableColor = integer(e, QStringLiteral("DisableColor"), base.DisableColor);
    // One bad flag text among these four aborts the load, while a bad size or colour above merely
    // falls back. The tag is looked up exactly as spelled here; an element named "stretch" would
    // be ignored.
    image.Stretch = strictBool(e, QStringLiteral("strentch"), base.Stretch);
    image.Tile = strictBool(e, QStringLiteral("tile"), base.Tile);
    image.Visible = strictBool(e, QStringLiteral("visible"), base.Visible);
    image.Transparent = strictBool(e, QStringLiteral("transparent"), base.Transparent);
    return image;
}

TImageEntity readImage(const QDomElement& parent, const QString& name, const TImageEntity* templ)
{
    return readImageElement(child(parent, name), templ);
}

TFontEntity readFont(const QDomElement& parent, const TFontEntity* templ)
{
    const TFontEntity base = templ ? *templ : defaultFont();
    const QDomElement e = child(parent, QStringLiteral("font"));
    if (e.isNull())
        return base;
    // A style flag that does not convert is off; a missing one is the template's.
    const auto flag = [&e](const QString& name, bool fallback) {
        const auto v = value(e, name);
        bool result = false;
        if (!v)
            return fallback;
        // Unlike the image flags, text that does not convert does not throw here, so a bad style
        // flag cannot abort the load.
        return ViewXml::toBool(*v, result) && result;
    };
    TFontEntity font;
    font.Name = text(e, QStringLiteral("name"), base.Name);
    font.Size = integer(e, QStringLiteral("size"), base.Size);
    font.Color = integer(e, QStringLiteral("color"), base.Color);
    font.Bold = flag(QStringLiteral("bold"), base.Bold);
    font.Italic = flag(QStringLiteral("italic"), base.Italic);
    font.Underline = flag(QStringLiteral("underline"), base.Underline);
    return font;
}

TExecPropEntity readExecProp(const QDomElement& parent, const TExecPropEntity* templ)
{
    const TExecPropEntity base = templ ? *templ : TExecPropEntity();
    const QDomElement e = child(parent, QStringLiteral("execprop"));
    if (e.isNull())
        return base;
    TExecPropEntity prop;
    prop.EventType = integer(e, QStringLiteral("eventtype"), base.EventType);
    prop.AppType = TKVByte(integer(e, QStringLiteral("apptype"), base.AppType));
    prop.AppCode = text(e, QStringLiteral("appcode"), base.AppCode);
    prop.ExecMode = TKVByte(integer(e, QStringLiteral("execmode"), base.ExecMode));
    const QDomElement params = e.firstChildElement(QStringLiteral("params"));
    // A params element replaces the template's list as a whole; nothing is merged, and an empty
    // element clears the list. Only without the element does the template's list carry over.
    if (params.isNull()) {
        prop.Params = base.Params;
    } else {
        for (QDomElement p = params.firstChildElement(QStringLiteral("param")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("param"))) {
            // Each param becomes one "name=value" entry. Only the value goes through
            // EncodeFuncParamValue; the name is used as read.
            prop.Params << text(p, QStringLiteral("name"), QString()) + u'=' +
                               EncodeFuncParamValue(text(p, QStringLiteral("value"), QString()));
        }
    }
    return prop;
}

// An action whose app code names a sub-application that is not installed, and that neither
// opens a child view nor runs in another mode, cannot be used: it is hidden.
bool namesMissingSubApp(const TExecPropEntity& prop)
{
    // The sub-application lookup runs last, and only for a non-empty code in mode 0 without a
    // childViewID parameter. An action with no app code is therefore not hidden by this test.
    return prop.ExecMode == 0 &&
           trimControl(prop.ParamValue(QStringLiteral("childViewID"))).isEmpty() &&
           !prop.AppCode.trimmed().isEmpty() && !SubApps::GetpSubAppInfo(prop.AppCode);
}

// Builds the action in a local copy of the template and moves it into target at the very end, so
// an exception from a bad flag leaves target as it was. A null element leaves target alone too;
// the template is not applied to it.
void readActionElement(const QDomElement& e, TActionEntity& target, const TActionEntity* templ)
{
    if (e.isNull())
        return;
    const TActionEntity scratch = templ ? *templ : defaultAction();
    TActionEntity a = scratch;
    a.Width = integer(e, QStringLiteral("width"), scratch.Width);
    a.Height = integer(e, QStringLiteral("height"), scratch.Height);
    a.Enabled = strictBool(e, QStringLiteral("enabled"), scratch.Enabled);
    a.BackColor = readBackColor(e, &scratch.BackColor);
    a.ID = text(e, QStringLiteral("id"), scratch.ID);
    a.ParentID = text(e, QStringLiteral("parentid"), scratch.ParentID);
    a.Comment = text(e, QStringLiteral("comment"), scratch.Comment);
    a.DisplayName = text(e, QStringLiteral("displayname"), scratch.DisplayName);
    a.Hint = text(e, QStringLiteral("hint"), scratch.Hint);
    a.DisplayIndex = integer(e, QStringLiteral("displayindex"), scratch.DisplayIndex);
    a.Color = integer(e, QStringLiteral("color"), scratch.Color);
    // -1 asks for the last place: it becomes 2147483647, which the ascending sort puts at the end.
    // The test follows the fallback, so a -1 inherited from a template is mapped as well.
    if (a.DisplayIndex == -1)
        a.DisplayIndex = kLastIndex;
    a.TopMargin = integer(e, QStringLiteral("topmargin"), scratch.TopMargin);
    a.LeftMargin = integer(e, QStringLiteral("leftmargin"), scratch.LeftMargin);
    a.RightMargin = integer(e, QStringLiteral("rightmargin"), scratch.RightMargin);
    a.BottomMargin = integer(e, QStringLiteral("bottommargin"), scratch.BottomMargin);
    const QDomElement title = e.firstChildElement(QStringLiteral("title"));
    // The copy already holds the template's title margins, so a missing title element keeps them.
    if (!title.isNull()) {
        a.TitleTopMargin = integer(title, QStringLiteral("topmargin"), scratch.TitleTopMargin);
        a.TitleLeftMargin = integer(title, QStringLiteral("leftmargin"), scratch.TitleLeftMargin);
        a.TitleRightMargin =
            integer(title, QStringLiteral("rightmargin"), scratch.TitleRightMargin);
        a.TitleBottomMargin =
            integer(title, QStringLiteral("bottommargin"), scratch.TitleBottomMargin);
    }
    a.AlwaysDisplay = strictBool(e, QStringLiteral("alwaysdisplay"), scratch.AlwaysDisplay);
    a.IconLayout = integer(e, QStringLiteral("iconlayout"), scratch.IconLayout);
    a.ShowSpliter = strictBool(e, QStringLiteral("showspliter"), scratch.ShowSpliter);
    a.Icon = readImage(e, QStringLiteral("icon"), &scratch.Icon);
    a.BackImage = readImage(e, QStringLiteral("backimage"), &scratch.BackImage);
    a.Font = readFont(e, &scratch.Font);
    a.ExecProp = readExecProp(e, &scratch.ExecProp);
    a.SubMenuSign = readImage(e, QStringLiteral("submenusign"), &scratch.SubMenuSign);
    // This has to follow the reading of ExecProp, because an app code inherited from the template
    // counts too. When the sub-application is missing, the visible element is not read at all, so
    // it can neither show the action nor throw.
    a.Visible = namesMissingSubApp(a.ExecProp)
                    ? false
                    : strictBool(e, QStringLiteral("visible"), scratch.Visible);
    target = std::move(a);
}

void readAction(const QDomElement& parent, const QString& name, TActionEntity& target,
                const TActionEntity* templ = nullptr)
{
    readActionElement(child(parent, name), target, templ);
}

// The fallbacks are fixed values, not the current contents of c: a container element without a
// width gives 48 even if c.Width was set before. Without a container element c stays unchanged.
// The two flags are lenient, but those of the background image can still throw.
void readContainer(const QDomElement& parent, TContainerEntity& c)
{
    const QDomElement e = child(parent, QStringLiteral("container"));
    if (e.isNull())
        return;
    c.Top = integer(e, QStringLiteral("top"), 0);
    c.Left = integer(e, QStringLiteral("left"), 0);
    c.HAlign = TKVByte(integer(e, QStringLiteral("halign"), 0));
    c.VAlign = TKVByte(integer(e, QStringLiteral("valign"), 0));
    c.Width = integer(e, QStringLiteral("width"), 48);
    c.Height = integer(e, QStringLiteral("height"), 48);
    c.Enabled = lenientBool(e, QStringLiteral("enabled"), true);
    c.Visible = lenientBool(e, QStringLiteral("visible"), true);
    c.BackColor = readBackColor(e, nullptr);
    c.BackImage = readImage(e, QStringLiteral("backimage"), nullptr);
}

// Each node inherits from list.Default, which must be filled before this call. A failing Add loses
// that one item, is noted in LastError and lets the loop go on. A conversion error in
// readActionElement happens outside the try and ends the whole read.
void readItems(TXMLLoader& loader, const QDomElement& parent, TActionListEntity& list)
{
    forEachItem(parent, QStringLiteral("node"), [&](const QDomElement& e) {
        std::unique_ptr<TActionEntity> item = list.CreateItem();
        readActionElement(e, *item, &list.Default);
        try {
            (void)list.Add(std::move(item));
        } catch (const std::exception& error) {
            loader.LastError = QStringLiteral("新增Action失败") + QString::fromUtf8(error.what());
        }
    });
}

void readBar(TXMLLoader& loader, const QDomElement& parent, const QString& name,
             TActionListEntity& bar, bool hasMiniWindowSkin)
{
    const QDomElement e = child(parent, name);
    if (e.isNull())
        return;
    readContainer(e, bar);
    // Must precede the buttons below, which inherit from it. The other four actions get no
    // template and start from defaultAction().
    readAction(e, QStringLiteral("default"), bar.Default);
    readAction(e, QStringLiteral("arrow"), bar.Arrow);
    readAction(e, QStringLiteral("spliter"), bar.Spliter);
    readAction(e, QStringLiteral("morebutton"), bar.MoreButton);
    readAction(e, QStringLiteral("configbutton"), bar.ConfigButton);
    readItems(loader, e.firstChildElement(QStringLiteral("buttons")), bar);
    // LoadNavigateBar asks for this on the toolbar and other-tool panels only. A missing element
    // keeps the current skin, and the text is stored untrimmed.
    if (hasMiniWindowSkin) {
        const QDomElement skin = e.firstChildElement(QStringLiteral("miniwindowskin"));
        if (!skin.isNull())
            bar.MiniWindowSkin = skin.text();
    }
}

// Turns a failed parse into an exception. The load methods call openRoot ahead of their try
// blocks, so this exception passes through them to their caller.
void parseLimited(const QByteArray& xml, QDomDocument& doc)
{
    QString error;
    if (!ViewXml::parse(xml, doc, error))
        throw EViewXmlError(error.toStdString());
}

// The root element of the view text; the text is GBK.
QDomElement openRoot(TXMLLoader& loader, const QByteArray& xml, QDomDocument& doc)
{
    // The caller supplies doc, so the document outlives the elements that are read from it.
    parseLimited(xml, doc);
    QDomElement root = doc.documentElement();
    if (root.isNull())
        loader.LastError = QStringLiteral("打开XML字符串错误.");
    return root;
}

QString errorText(const std::exception& error)
{
    return kReadError + QString::fromUtf8(error.what());
}

// The value of the first item named key (a whole item name, letter case counting), up to the
// next ";".
QString extendedValue(const QString& params, const QString& key)
{
    const QString item = key + u'=';
    // A hit counts only at the start or right after ";". For DISPLAYINDEX in
    // "XDISPLAYINDEX=9;DISPLAYINDEX=3" the hit at position 1 follows "X" and is skipped, so "3" is
    // returned. A blank after ";" also prevents a match, and a missing key looks the same as an
    // empty value.
    for (qsizetype at = params.indexOf(item); at >= 0; at = params.indexOf(item, at + 1)) {
        if (at > 0 && params.at(at - 1) != u';')
            continue;
        const qsizetype start = at + item.size();
        const qsizetype end = params.indexOf(u';', start);
        return params.mid(start, end < 0 ? -1 : end - start);
    }
    return QString();
}

// Both sides are wrapped in commas so that whole codes are compared: "1" is found in "11, 1" as
// ",1," within ",11,1,", but not in "11,12". Letter case counts.
bool offeredUnderFrame(const QString& frameCodes)
{
    QString list = frameCodes.trimmed();
    list.remove(u' ');
    return (u',' + list + u',').contains(u',' + KVRuntime::gsFrameAppCode() + u',');
}

std::unique_ptr<TThirdEntity> thirdEntity(const KVRuntime::T3rdAppInfo& info)
{
    auto third = std::make_unique<TThirdEntity>();
    third->Name = info.name;
    third->AppCode = info.code;
    third->IconFile = info.iconFile;
    third->Visible = info.visible;
    third->Enabled = info.enabled;
    const QString params = info.params.trimmed();
    third->BelongChildView = extendedValue(params, QStringLiteral("BELONGCHILDVIEW"));
    int32_t index = kLastIndex;
    // A missing DISPLAYINDEX, one that is not a number, and -1 all mean the last place.
    if (!ViewXml::toInt(extendedValue(params, QStringLiteral("DISPLAYINDEX")), index) ||
        index == -1)
        index = kLastIndex;
    third->DisplayIndex = index;
    return third;
}

// A menu list takes the programs whose BELONGCHILDVIEW names its ChannelID, ignoring case; any
// other list takes those without one. The emptiness test comes first so that a program naming no
// view cannot match a list with an empty ChannelID.
bool belongsTo(const TActionListEntity& list, const TThirdEntity& third)
{
    if (list.HoldsMenus())
        return !third.BelongChildView.isEmpty() &&
               third.BelongChildView.compare(list.ChannelID, Qt::CaseInsensitive) == 0;
    return third.BelongChildView.isEmpty();
}

// Look and layout come from templ, while identity and target come from the program. Fields not
// assigned here keep what CreateItem() gave them.
std::unique_ptr<TActionEntity> thirdItem(const TActionListEntity& list, const TThirdEntity& third,
                                         const TActionEntity& templ)
{
    std::unique_ptr<TActionEntity> item = list.CreateItem();
    item->ID = third.AppCode;
    item->DisplayName = item->Hint = item->Comment = third.Name;
    item->DisplayIndex = third.DisplayIndex;
    item->Icon = templ.Icon;
    // The rest of the template's icon, such as size, margins and colours, is kept; only its four
    // pictures are replaced by the program's single file.
    item->Icon.Normal = item->Icon.Focus = item->Icon.Selected = item->Icon.Disable =
        third.IconFile;
    item->Visible = third.Visible;
    item->Enabled = true;
    // These items do not pass through readActionElement, so the test for a missing sub-application
    // is not applied to them.
    item->ExecProp.AppType = 1;
    item->ExecProp.AppCode = third.AppCode;
    item->ExecProp.ExecMode = 2;
    item->Font = templ.Font;
    item->TopMargin = templ.TopMargin;
    item->LeftMargin = templ.LeftMargin;
    item->RightMargin = templ.RightMargin;
    item->BottomMargin = templ.BottomMargin;
    item->AlwaysDisplay = templ.AlwaysDisplay;
    item->IconLayout = templ.IconLayout;
    item->ShowSpliter = templ.ShowSpliter;
    item->Width = templ.Width;
    item->BackImage = templ.BackImage;
    item->BackColor = templ.BackColor;
    return item;
}

} // namespace

// Returns false with LastError set when a flag does not convert. Parts read before that point stay
// in entity, so a false result can leave it partly filled.
bool TXMLLoader::LoadNavigateBar(TPolymerNavigatebarEntity& entity, const QByteArray& xml)
{
    QDomDocument doc;
    const QDomElement root = openRoot(*this, xml, doc);
    if (root.isNull())
        return false;
    try {
        // There are three cases: no attribute keeps the current BannerClass, an empty one selects
        // the default, and other text is taken as it is.
        if (root.hasAttribute(QStringLiteral("AppBannerClass"))) {
            const QString banner = root.attribute(QStringLiteral("AppBannerClass"));
            entity.BannerClass = banner.isEmpty() ? kDefaultBanner : banner;
        }
        readContainer(root, entity);
        entity.Logo = readImage(root, QStringLiteral("quenzorlogo"), nullptr);
        entity.LeftBackground = readImage(root, QStringLiteral("leftbackground"), nullptr);
        entity.CenterBackground = readImage(root, QStringLiteral("centerbackground"), nullptr);
        entity.RightBackground = readImage(root, QStringLiteral("rightbackground"), nullptr);
        readBar(*this, root, QStringLiteral("channel_panel"), entity.ChannelPanel, false);
        readBar(*this, root, QStringLiteral("toolbar_panel"), entity.ToolbarPanel, true);
        readBar(*this, root, QStringLiteral("othertool_panel"), entity.OtherToolPanel, true);
        readBar(*this, root, QStringLiteral("sysbar_panel"), entity.SysBarPanel, false);
        return true;
    } catch (const EViewConvertError& error) {
        LastError = errorText(error);
        return false;
    }
}

// There is no result to test: a null root shows only in LastError, and a conversion error passes
// on to the caller.
void TXMLLoader::LoadMenuBar(TPolymerMenubarEntity& entity, const QByteArray& xml)
{
    QDomDocument doc;
    const QDomElement root = openRoot(*this, xml, doc);
    if (root.isNull())
        return;
    readContainer(root, entity);
    entity.Caption = readImage(root, QStringLiteral("caption"), nullptr);
    readAction(root, QStringLiteral("captionaction"), entity.CaptionAction);
    entity.BodyBar = readImage(root, QStringLiteral("bodybar"), nullptr);
    // bottom may be null. The two actions then stay unchanged, while AdvtImage is set to the
    // default image.
    const QDomElement bottom = child(root, QStringLiteral("bottombar"));
    readAction(bottom, QStringLiteral("expanded"), entity.BottomBar.Expanded);
    readAction(bottom, QStringLiteral("collapsed"), entity.BottomBar.Collapsed);
    entity.BottomBar.AdvtImage = readImage(bottom, QStringLiteral("advtimage"), nullptr);
    readBar(*this, root, QStringLiteral("captionbar"), entity.CaptionBar, false);
}

bool TXMLLoader::LoadChannels(TPolymerChannelsEntity& entity, const QByteArray& xml)
{
    QDomDocument doc;
    QDomElement root = openRoot(*this, xml, doc);
    if (root.isNull())
        return false;
    // The name must be exactly "channels". A well-formed document has one root element, so with
    // another name the loop ends on null and the load returns false without setting LastError.
    while (!root.isNull() && root.tagName() != QLatin1String("channels"))
        root = root.nextSiblingElement();
    if (root.isNull())
        return false;
    try {
        entity.MainChannel = trimControl(root.attribute(QStringLiteral("main_chanel")));
        forEachItem(root, QStringLiteral("channel"), [&entity](const QDomElement& e) {
            TPolymerChannelEntity& c = entity.AddChannel();
            const auto field = [&e](const char* name) {
                return text(e, QString::fromLatin1(name), QString());
            };
            c.ID = field("id");
            c.Comment = field("comment");
            c.ViewModule = field("view_module");
            c.MenuCfg = field("menucfg");
            c.MenuIntfName = field("menuintfname");
            c.ExportInit = field("exportname_init");
            c.ExportShow = field("exportname_show");
            c.ExportInitCompany = field("exportname_initCompany");
            c.ExportFreeCompany = field("exportname_freeCompany");
            c.ExportFree = field("exportname_free");
            c.DefaultMenuID = field("defaultmenuid");
            // Only "WIN", in any letter case, gives 1; a missing or different text gives 0.
            c.DisplayType = field("display_type").toUpper() == QLatin1String("WIN") ? 1 : 0;
            // The two defaults differ: without these elements the menu bar is visible and the
            // toolbar is not.
            c.MenubarVisible = lenientBool(e, QStringLiteral("menubar_visble"), true);
            c.ToolbarVisible = lenientBool(e, QStringLiteral("toolbar_visble"), false);
        });
        return true;
    } catch (const std::exception& error) {
        LastError = errorText(error);
        return false;
    }
}

bool TXMLLoader::LoadMenus(TPolymerMenusEntity& entity, const QByteArray& xml)
{
    QDomDocument doc;
    const QDomElement root = openRoot(*this, xml, doc);
    // Runs after the parse, so text that does not parse throws first and leaves entity untouched,
    // whereas a null root leaves it cleared.
    entity.Clear();
    if (root.isNull())
        return false;
    try {
        readContainer(root, entity);
        // The menu items read next take this as their template, so the two reads cannot change
        // places.
        readAction(root, QStringLiteral("default"), entity.Default);
        readItems(*this, child(root, QStringLiteral("menus")), entity);
        return true;
    } catch (const EViewConvertError& error) {
        LastError = errorText(error);
        return false;
    }
}

bool TXMLLoader::AppendThirdApps(TActionListEntity& list, const TActionEntity& templ)
{
    try {
        // Only the programs of this read are kept.
        list.ThirdApps.clear();
        const KVRuntime::IKVThirdApps& apps = KVRuntime::Services::ThirdApps();
        for (const QString& code : apps.GetALL3rdAppCodeList()) {
            const std::optional<KVRuntime::T3rdAppInfo> info = apps.Getp3rdAppInfo(code);
            // A code without details, or one not offered under the current frame code, goes into
            // neither ThirdApps nor the list.
            if (!info || !offeredUnderFrame(info->frameCodes))
                continue;
            // ThirdApps records every offered program, while the list itself gains items only for
            // those that belong to it. A menu list thus also records programs meant for other
            // channels.
            list.ThirdApps.push_back(thirdEntity(*info));
            const TThirdEntity& third = *list.ThirdApps.back();
            if (belongsTo(list, third))
                (void)list.Add(thirdItem(list, third, templ));
        }
        return true;
    } catch (const std::exception& error) {
        LastError = QStringLiteral("加载三方系统错误.") + QString::fromUtf8(error.what());
        return false;
    }
}

// Every caller gets the same loader and so the same LastError. A successful load does not reset
// it, so an older text may still be there.
TXMLLoader& GetXMLLoader()
{
    static TXMLLoader instance;
    return instance;
}

void SortMenusByDisplayIndex(TActionListEntity& menus)
{
    // Each parent's items are ordered by a selection sort that swaps the smallest remaining
    // item (the first of equal ones) into place; the items still to place are kept ordered by
    // (display index, position), so each step finds the smallest at once.
    QHash<QString, std::vector<int>> positions;
    // Grouping by ParentID confines the swaps to the positions one parent's items already hold.
    // Other parents' items stay put, and the order in which the hash yields the groups does not
    // matter.
    for (int i = 0; i < menus.Count(); ++i)
        positions[menus.Item(i).ParentID].push_back(i);
    for (const std::vector<int>& places : std::as_const(positions)) {
        std::set<std::pair<int32_t, int>> waiting;
        for (const int at : places)
            waiting.emplace(menus.Item(at).DisplayIndex, at);
        // Positions ascend, so each step settles the next slot. With display indexes 3, 1, 2 at
        // positions 0, 1, 2, slot 0 takes the 1 and the 3 moves to slot 1; slot 1 takes the 2 and
        // the 3 moves to slot 2, where it is already in place.
        for (const int pos : places) {
            const int smallest = waiting.begin()->second;
            waiting.erase(waiting.begin());
            if (smallest == pos)
                continue;
            // The set has to follow the swap: the displaced item's old key is removed and added
            // again under the position it moves to. Its display index must be read before Swap,
            // while pos still holds that item.
            const int32_t displaced = menus.Item(pos).DisplayIndex;
            waiting.erase({displaced, pos});
            waiting.emplace(displaced, smallest);
            menus.Swap(pos, smallest);
        }
    }
}
