/*
 * Reads a guide's forms and steps from XML and keeps the record of steps already seen. parseConfig
 * first sets the guide ID and the forms, then hands the same file's text to LoadStepsXml, which
 * needs both. Settings are laid over each other: built-in defaults, an inherited form, the form
 * itself, then the step, and an attribute that is missing mostly leaves the value below it. The
 * history file has one section per guide ID with a key per step; loading consults it and the
 * WriteHistory methods add to it.
 */
#include "mainwindow/f_GuideFile.h"

#include "foundation/GbkXml.h"
#include "mainwindow/f_ImageFiles.h"
#include "platform/IniFile.h"
#include "platform/KVPaths.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

namespace {

// A Windows-form name ("C:\...") names its own place.
bool isDrivePath(const QString& name)
{
    return name.size() > 1 && name.at(1) == u':';
}

QString joined(const QString& folder, const QString& name)
{
    // The folder matters only for names without a drive; a drive name goes through the
    // configuration mapping instead.
    return isDrivePath(name) ? KVPaths::fromConfig(name) : GetExistsFullImagePath(folder, name);
}

QString textValue(QString value)
{
    // Turns the two characters backslash and n into a line break. XML turns a real line break
    // inside an attribute into a blank, so attributes need this spelling.
    return value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// The trimmed attribute; empty when missing.
QString attribute(const QDomElement& element, const char* name)
{
    return element.attribute(QLatin1String(name)).trimmed();
}

void readText(const QDomElement& element, const char* name, QString& field)
{
    // A missing or blank attribute leaves the field alone. It follows that a step can replace an
    // inherited text but not empty it.
    const QString value = attribute(element, name);
    if (!value.isEmpty())
        field = textValue(value);
}

template <class Int> void readInt(const QDomElement& element, const char* name, Int& field)
{
    // The field changes only when the whole attribute is a number; "12px" or an empty text keeps
    // the value inherited so far.
    bool ok = false;
    const int value = attribute(element, name).toInt(&ok);
    if (ok)
        field = Int(value);
}

// Four comma-separated integers; missing or bad ones read as 0.
bool readFour(const QDomElement& element, const char* name, int (&values)[4])
{
    const QString value = attribute(element, name);
    if (value.isEmpty())
        return false;
    const QStringList parts = value.split(u',');
    // "10,20" gives 10, 20, 0, 0, and a fifth number is ignored. The result is false only for a
    // missing or blank attribute, and values is then left unset.
    for (int i = 0; i < 4; ++i)
        values[i] = i < parts.size() ? parts.at(i).trimmed().toInt() : 0;
    return true;
}

void readEdges(const QDomElement& element, const char* name, TNavEdges& edges)
{
    int values[4];
    // The four edges are replaced together: a short list such as "5" sets the other three to 0
    // instead of keeping the inherited ones.
    if (readFour(element, name, values))
        edges = {values[0], values[1], values[2], values[3]};
}

// A decimal Windows colour 0x00BBGGRR as opaque ARGB.
quint32 argbOfWindowsColour(quint32 colour)
{
    // Red sits in the lowest byte, so red and blue change places: 255 (0x0000FF) becomes
    // 0xFFFF0000, which is opaque red.
    const quint32 red = colour & 0xFF;
    const quint32 green = (colour >> 8) & 0xFF;
    const quint32 blue = (colour >> 16) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

QString installedFontOr(const QString& name)
{
    // A guide may name a font that this machine lacks; the default is chosen here rather than
    // leaving the substitute to Qt.
    return QFontDatabase::hasFamily(name) ? name : DefaultNavFontName();
}

void readFont(const QDomElement& element, TNavFont& font)
{
    const QString name = attribute(element, "FontName");
    if (!name.isEmpty())
        font.FontName = installedFontOr(name);
    readInt(element, "FontSize", font.FontSize);
    bool ok = false;
    // Read as an unsigned decimal; a colour that does not parse, such as one with a leading "#",
    // keeps the previous colour.
    const quint32 colour = attribute(element, "FontColor").toUInt(&ok);
    if (ok)
        font.FontColor = argbOfWindowsColour(colour);
}

// A word of the list, matched without regard to case; an unknown word leaves the field.
void readEnum(const QDomElement& element, const char* name,
              std::initializer_list<const char*> words, quint8& field)
{
    const QString value = attribute(element, name);
    // The position in the list is the stored value, so the order of the words is part of the
    // contract. "VAMid" is second and gives 1, which AlignedIn treats as centred; reordering a
    // list would change what existing guides mean.
    quint8 index = 0;
    for (const char* word : words) {
        if (value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
            field = index;
            return;
        }
        ++index;
    }
}

void readAlignment(const QDomElement& element, TParamsCfg& params)
{
    readEnum(element, "VerAlign", {"VATop", "VAMid", "VABottom"}, params.VerAlign);
    readEnum(element, "HorAlign", {"HALeft", "HAMid", "HARight"}, params.HorAlign);
}

void readTextParams(const QDomElement& element, TParamsCfg& params)
{
    readEdges(element, "ExtendRect", params.ExtendRect);
    readFont(element, params.Font);
    readAlignment(element, params);
}

bool isComment(const QDomNode& node)
{
    return node.nodeName() == QLatin1String("#comment");
}

std::vector<QDomElement> childElements(const QDomElement& parent)
{
    // Keeps document order, which readForm relies on for inheritance, and drops the text nodes
    // between elements.
    std::vector<QDomElement> children;
    for (QDomNode node = parent.firstChild(); !node.isNull(); node = node.nextSibling())
        if (node.isElement() && !isComment(node))
            children.push_back(node.toElement());
    return children;
}

} // namespace

TContentCfg DefaultNavContent(const QString& programFolder)
{
    TContentCfg content;
    // Plain concatenation, so programFolder must end with a slash; the TGuideConfig constructor
    // sees to that for its own folder.
    const QString images = programFolder + QStringLiteral("Guide/Image/");
    content.MaskImage = images + QStringLiteral("maskBackground.png");
    content.HighLightImage = images + QStringLiteral("HighLight.png");
    content.PointerImage = images + QStringLiteral("Pointer.png");
    content.MessageBoxImage = images + QStringLiteral("MessageBox.png");
    content.Mask.AlphaBlend = 100;
    content.HighLight.ColorKey = 0xFFFFFF;
    // Centred both ways is the starting point for these six parts; a form or step that names no
    // alignment keeps it.
    for (TParamsCfg* params : {&content.Mask, &content.HighLight, &content.Pointer, &content.Title,
                               &content.Message, &content.ScrollBar}) {
        params->VerAlign = VAMid;
        params->HorAlign = HAMid;
    }
    return content;
}

QString GuideHistoryFileName(const QString& guideFile)
{
    // "main.v2.xml" gives "main.v2.His"; a name without a dot just gets the ending added.
    const int dot = guideFile.lastIndexOf(u'.');
    return (dot < 0 ? guideFile : guideFile.left(dot)) + QStringLiteral(".His");
}

TGuideConfig::TGuideConfig(QString programFolder, TGuideReport report)
    : m_programFolder(KVPaths::withTrailingSlash(programFolder)), m_report(std::move(report))
{
}

void TGuideConfig::Clear()
{
    // The guide ID and the file names stay. LoadStepsXml still refuses to run afterwards, because
    // it also requires forms.
    m_forms.clear();
    m_steps.clear();
}

QString TGuideConfig::HistoryFile() const
{
    // The common file under the program folder serves until parseConfig has found a guide file,
    // and again after a load whose file was missing.
    return m_historyFile.isEmpty() ? m_programFolder + QStringLiteral("Guide/GuideHis.dat")
                                   : m_historyFile;
}

const TFaceConfig* TGuideConfig::FindForm(const QString& id) const
{
    // Compares case-sensitively, and the first of two forms with one ID wins. The pointer goes
    // into m_forms, so it must not be kept across a Clear or the adding of a form.
    for (const TFaceConfig& form : m_forms)
        if (form.ID == id)
            return &form;
    return nullptr;
}

bool TGuideConfig::parseConfig(const QString& folder, const QString& fileName)
{
    // Stored as passed, even if empty; resolveImage does its own trimming and falls back to the
    // program folder.
    m_guideFolder = folder;
    QString base = folder.trimmed();
    if (base.isEmpty())
        base = m_programFolder;
    if (!QFileInfo(joined(QString(), base)).isDir()) {
        m_report.recordError(QStringLiteral("传入的路径不正确：") + base);
        return false;
    }
    base = KVPaths::withTrailingSlash(joined(QString(), base));
    // An unusable folder has returned above with the previous forms and steps intact. From here on
    // the old guide is gone, whatever becomes of the new one.
    Clear();
    m_guideID.clear();
    // An empty text replaces the last error, so that an error of an earlier load is not taken for
    // one of this load.
    m_report.recordError(QString());
    const QString name = fileName.trimmed();
    const QString file = joined(base, name);
    m_historyFile.clear();
    if (!QFileInfo::exists(file)) {
        m_report.recordError(QStringLiteral("文件") + file + QStringLiteral(" 不存在！"));
        return false;
    }
    m_guideFile = file;
    m_historyFile = GuideHistoryFileName(file);

    // Common exit for a document that cannot be used: forms read so far are dropped. An empty text
    // means the reason was already logged, and the recorded error is left as it is.
    const auto fail = [this](const QString& error) {
        if (!error.isEmpty())
            m_report.recordError(error);
        Clear();
        return false;
    };
    QDomDocument document;
    QString parseError;
    if (!LoadXmlFile(file, document, parseError))
        return fail(QStringLiteral("解析文件错误:") + parseError);
    const QDomElement root = document.documentElement();
    if (root.isNull()) {
        m_report.log(QStringLiteral("未找到ＸＭＬ根结点！"));
        return fail(QString());
    }
    m_guideID = attribute(root, "ID");
    if (m_guideID.isEmpty())
        return fail(QStringLiteral("Guide中ID未定义"));
    const QDomElement forms = root.firstChildElement(QStringLiteral("Forms"));
    if (forms.isNull())
        return fail(QStringLiteral("Guide中未找到Forms定义"));
    // Forms are read in file order and each is looked up among those already stored, so Inherited
    // can name only a form that stands earlier in the file.
    for (const QDomElement& form : childElements(forms))
        readForm(form);

    // The file is read a second time because LoadStepsXml takes text and parses it itself. This
    // must follow the forms, since a step copies the content of its form.
    QFile text(file);
    int count = 0;
    const bool loaded =
        text.open(QIODevice::ReadOnly) && LoadStepsXml(DecodeXmlBytes(text.readAll()), count);
    // Forms without usable steps are of no use to a tour, so a failed step load discards them too.
    if (!loaded)
        Clear();
    return loaded;
}

void TGuideConfig::readForm(const QDomElement& element)
{
    TFaceConfig form;
    form.ID = element.attribute(QStringLiteral("ID")).trimmed();
    // Steps find their form by ID, so a form without one could not be reached and is skipped
    // silently.
    if (form.ID.isEmpty())
        return;
    form.Content = DefaultNavContent(m_programFolder);
    const QString inherited = attribute(element, "Inherited");
    if (!inherited.isEmpty()) {
        // Only Content is inherited; the buttons of the parent are not copied. An unknown parent
        // records an error, yet the form is kept and built on the defaults.
        if (const TFaceConfig* parent = FindForm(inherited))
            form.Content = parent->Content;
        else
            m_report.recordError(QStringLiteral("Guide中未找到Inherited定义的被继承窗口！"));
    }
    // Must come after the inherited content has been copied, otherwise the parent would overwrite
    // the form's own settings.
    applyContent(element, form.Content);
    readButtons(element, form);
    m_forms.push_back(std::move(form));
}

// Looks for a picture under the guide folder and the program folder and returns an empty text when
// neither has it.
QString TGuideConfig::resolveImage(const QString& value) const
{
    const QString inGuideFolder = joined(m_guideFolder.trimmed().isEmpty()
                                             ? m_programFolder
                                             : KVPaths::withTrailingSlash(m_guideFolder.trimmed()),
                                         value);
    const QString inProgram = joined(m_programFolder, value);
    const bool absolute = isDrivePath(value) || QFileInfo(value).isAbsolute();
    // A relative name found in both places is taken from the program folder: with "Image/a.png" in
    // each, the program's copy is used. The guide folder's copy serves when the program has none.
    if (ImageFileExists(inGuideFolder))
        return !absolute && ImageFileExists(inProgram) ? inProgram : inGuideFolder;
    return ImageFileExists(inProgram) ? inProgram : QString();
}

void TGuideConfig::applyContent(const QDomElement& parent, TContentCfg& content) const
{
    // Returns whether an Image attribute was given, not whether the file was found. A picture that
    // cannot be found leaves the inherited one in place.
    const auto image = [this](const QDomElement& element, QString& field) {
        const QString value = attribute(element, "Image");
        if (value.isEmpty())
            return false;
        if (const QString file = resolveImage(value); !file.isEmpty())
            field = file;
        return true;
    };
    const QDomElement mask = parent.firstChildElement(QStringLiteral("MaskLayer"));
    // The mask's AlphaBlend is read only together with an Image attribute; a MaskLayer without one
    // changes nothing.
    if (!mask.isNull() && image(mask, content.MaskImage))
        readInt(mask, "AlphaBlend", content.Mask.AlphaBlend);

    const QDomElement pointer = parent.firstChildElement(QStringLiteral("Pointer"));
    if (!pointer.isNull()) {
        image(pointer, content.PointerImage);
        readEdges(pointer, "ExtendRect", content.Pointer.ExtendRect);
        readEdges(pointer, "Margins", content.Pointer.Margins);
    }

    const QDomElement box = parent.firstChildElement(QStringLiteral("MessageBox"));
    if (!box.isNull()) {
        image(box, content.MessageBoxImage);
        // The box and its Message child fill the same params: size and margins come from the box,
        // while ExtendRect, font and alignment come from the child.
        readInt(box, "Width", content.Message.Width);
        readInt(box, "Height", content.Message.Height);
        readEdges(box, "Margins", content.Message.Margins);
        const QDomElement title = box.firstChildElement(QStringLiteral("Title"));
        if (!title.isNull())
            readTextParams(title, content.Title);
        const QDomElement message = box.firstChildElement(QStringLiteral("Message"));
        if (!message.isNull())
            readTextParams(message, content.Message);
        const QDomElement scrollBar = box.firstChildElement(QStringLiteral("ScrollBar"));
        if (!scrollBar.isNull()) {
            readEdges(scrollBar, "ExtendRect", content.ScrollBar.ExtendRect);
            readEdges(scrollBar, "Margins", content.ScrollBar.Margins);
        }
    }

    const QDomElement highlight = parent.firstChildElement(QStringLiteral("HighLight"));
    if (!highlight.isNull()) {
        // The highlight's picture is taken as written.
        const QString file = attribute(highlight, "Image");
        if (!file.isEmpty())
            content.HighLightImage = file;
        readInt(highlight, "AlphaBlend", content.HighLight.AlphaBlend);
        readFont(highlight, content.HighLight.Font);
        readEdges(highlight, "ExtendRect", content.HighLight.ExtendRect);
        readEdges(highlight, "Margins", content.HighLight.Margins);
        const QString visible = attribute(highlight, "Visible");
        // Set anew whenever a HighLight element is present. A step that has the element without
        // Visible therefore shows the highlight even if its form hid it. "1" and "TRUE" count as
        // visible, any other text such as "yes" as hidden.
        content.HighLight.Visible =
            visible.isEmpty() || visible == QLatin1String("1") ||
            visible.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
}

void TGuideConfig::readButtons(const QDomElement& element, TFaceConfig& form) const
{
    const QDomElement buttons = element.firstChildElement(QStringLiteral("Buttons"));
    if (buttons.isNull())
        return;
    // A font on the Buttons element is the starting font of all its buttons; a button then
    // overrides single attributes of it.
    TNavFont defaults;
    readFont(buttons, defaults);
    for (const QDomElement& child : childElements(buttons)) {
        TButtonState button;
        button.Layout.Font = defaults;
        readText(child, "Action", button.Action);
        readText(child, "Caption", button.Caption);
        if (const QString image = attribute(child, "Image"); !image.isEmpty()) {
            const QString file = resolveImage(image);
            // A picture that is not found is kept as written, unlike in applyContent, because a
            // new button has no inherited picture to fall back on.
            button.Image = file.isEmpty() ? image : file;
        }
        readEnum(child, "Container", {"RCForm", "RCMsgBox", "RCMsgArea"}, button.Container);
        readAlignment(child, button.Layout);
        readInt(child, "x", button.Layout.X);
        readInt(child, "y", button.Layout.Y);
        readInt(child, "Width", button.Layout.Width);
        readInt(child, "Height", button.Layout.Height);
        readFont(child, button.Layout.Font);
        form.Buttons.push_back(std::move(button));
    }
}

// Expects step.Content to hold a copy of the form's content already, since everything here is laid
// over it.
void TGuideConfig::readStep(const QDomElement& element, TStepsCfg& step) const
{
    applyContent(element, step.Content);
    int area[4];
    // Gives the highlight's place and size in one attribute: "10,20,300,40" means x 10, y 20,
    // width 300, height 40. Short lists fill up with 0, as in readFour.
    if (readFour(element, "LightArea", area)) {
        step.Content.HighLight.X = area[0];
        step.Content.HighLight.Y = area[1];
        step.Content.HighLight.Width = area[2];
        step.Content.HighLight.Height = area[3];
    }
    readAlignment(element, step.Content.HighLight);
    readEnum(element, "ExecuteTime", {"ENone", "EBeforeShow", "EWhenNext"}, step.ExecuteTime);
    readEnum(element, "ExecuteType", {"ETNone", "ETClick", "ETMenuSelect", "ETDoExecuteFunc"},
             step.ExecuteType);
    readText(element, "FuncCode", step.FuncCode);
    readText(element, "RunParams", step.RunParams);
    readText(element, "DesktopIcoNav", step.DesktopIcoNav);
    const QDomElement content = element.firstChildElement(QStringLiteral("Content"));
    if (!content.isNull()) {
        // The message is the element's text, while title and address are its attributes. A blank
        // message leaves step.Message unchanged.
        const QString message = content.text().trimmed();
        if (!message.isEmpty())
            step.Message = textValue(message);
        readText(content, "Title", step.Title);
        readText(content, "URL", step.URL);
    }
}

// The folder has no part in the lookup: fileName is opened as given, so a relative name depends on
// the working directory.
bool TGuideConfig::LoadSteps(const QString& /*folder*/, const QString& fileName, int& count)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        m_report.log(QStringLiteral("传入的Steps文件") + fileName + QStringLiteral(" 不存在！"));
        return false;
    }
    return LoadStepsXml(DecodeXmlBytes(file.readAll()), count);
}

bool TGuideConfig::LoadStepsXml(const QString& xmlText, int& count)
{
    // Steps need an ID for their history section and forms for their content, so parseConfig has
    // to come first. On this refusal count is not touched.
    if (m_guideID.isEmpty() || m_forms.empty()) {
        m_report.log(QStringLiteral("请先执行parseConfig加载必要的界面配置！"));
        return false;
    }
    count = 0;
    QDomDocument document;
    QString error;
    if (!ParseXmlText(xmlText, document, error, QStringLiteral("向导步骤文件"))) {
        m_report.log(QStringLiteral("未找到ＸＭＬ根结点！") + error);
        return false;
    }
    const QDomElement stepsElement =
        document.documentElement().firstChildElement(QStringLiteral("GuideSteps"));
    if (stepsElement.isNull()) {
        m_report.recordError(QStringLiteral("Guide中未找到GuideSteps定义"));
        return false;
    }

    // Read once before the loop, so all steps are judged against the same state of the history.
    const IniFile history(HistoryFile());
    // Steps of earlier calls stay in front of this index, which lets the end of the method take
    // back only what this call added.
    const size_t firstNew = m_steps.size();
    QStringList stepIDs;
    for (QDomElement element = stepsElement.firstChildElement(QStringLiteral("Step"));
         !element.isNull(); element = element.nextSiblingElement(QStringLiteral("Step"))) {
        TStepsCfg step;
        step.ID = attribute(element, "ID");
        if (step.ID.isEmpty())
            continue;
        // Noted before any step is skipped: pruneHistory keeps just these IDs, and leaving out the
        // seen ones would make them appear again.
        stepIDs << step.ID;
        readInt(element, "ShowFlag", step.ShowFlag);
        readText(element, "FindPath", step.FindPath);
        readText(element, "MenuPath", step.MenuPath);
        readText(element, "FunCaption", step.FunCaption);
        readText(element, "ShowParams", step.ShowParams);
        readText(element, "DesktopIcoNav", step.DesktopIcoNav);
        // Runs after the paths and captions are read, because the resolver gets the step to locate
        // it. Without a resolver, steps of ShowFlag 2 are kept.
        if (step.ShowFlag == 2 && m_resolve && !m_resolve(step)) {
            m_report.log(QStringLiteral("步骤：") + step.ID +
                         QStringLiteral("为无效导航点，忽略之"));
            continue;
        }
        // Steps of ShowFlag 1 skip the history and are not counted, so they appear again on each
        // load as long as another step is new.
        if (step.ShowFlag != 1) {
            if (history.valueExists(m_guideID, step.ID)) {
                m_report.log(QStringLiteral("步骤：") + step.ID +
                             QStringLiteral("已提示过，忽略之"));
                continue;
            }
            ++count;
        }
        step.FormID = attribute(element, "FormID");
        const TFaceConfig* form = FindForm(step.FormID);
        // An unknown form ends the whole load, not just this step; parseConfig then clears what
        // was read.
        if (!form) {
            m_report.recordError(QStringLiteral("当前向导步骤：ID=") + step.ID +
                                 QStringLiteral(" 未找到对应的FormID"));
            return false;
        }
        // The copy must precede readStep, which changes this step's content and leaves the form as
        // it was for other steps.
        step.Content = form->Content;
        readStep(element, step);
        m_steps.push_back(std::move(step));
    }
    if (count > 0) {
        m_report.log(QStringLiteral("找到有效步数：") + QString::number(count));
    } else {
        // Steps of ShowFlag 1 alone do not make a tour. With 3 steps from before and 2 such steps
        // added, firstNew is 3 and the list shrinks back to 3. The method still returns true, so
        // callers must look at count.
        m_report.recordError(QStringLiteral("当前所有向导步骤已经提示过，不需要再提示!"));
        m_steps.erase(m_steps.begin() + qsizetype(firstNew), m_steps.end());
    }
    // Exactly 2000 keys are still left alone; the rewrite starts at 2001.
    if (history.keys(m_guideID).size() > GuideHistoryLimit)
        pruneHistory(stepIDs);
    return true;
}

void TGuideConfig::pruneHistory(const QStringList& stepIDs) const
{
    IniFile history(HistoryFile());
    // The keys have to be fetched before the section is erased, since they are what is written
    // back. Only seen steps that still occur in the current text survive, with case ignored; new
    // steps are not marked here.
    const QStringList seen = history.keys(m_guideID);
    history.eraseSection(m_guideID);
    for (const QString& id : seen)
        if (stepIDs.contains(id, Qt::CaseInsensitive) &&
            !history.writeString(m_guideID, id, QStringLiteral("1")))
            m_report.log(QStringLiteral("写向导历史失败:") + id);
    if (!history.save())
        m_report.log(QStringLiteral("写向导历史失败:") + history.path());
}

void TGuideConfig::WriteHistory(const TStepsCfg& step)
{
    IniFile history(HistoryFile());
    // Loading asks only whether the key exists, so the value "1" carries no meaning of its own.
    if (!history.writeString(m_guideID, step.ID, QStringLiteral("1")) || !history.save())
        m_report.log(QStringLiteral("写向导历史失败:") + step.ID);
}

void TGuideConfig::WriteHistoryAll()
{
    IniFile history(HistoryFile());
    bool written = true;
    for (const TStepsCfg& step : m_steps)
        written = history.writeString(m_guideID, step.ID, QStringLiteral("1")) && written;
    // Saving is attempted only when all the writes succeeded.
    if (!written || !history.save())
        m_report.log(QStringLiteral("写向导历史失败:") + history.path());
}
