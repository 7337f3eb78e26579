// The main window's side of the desktop assistant: the context it hands over, the guide the
// assistant asks for (built into a tour of the main window), the online help lists, and the
// click reports passed on to the usage gathering. The assistant itself is an outside program;
// its helper is installed by the start-up, and without one the help float is not in use.
#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

class IFunctionNavInterface;

class IAgentHelper
{
public:
    virtual ~IAgentHelper() = default;
    virtual bool UseAgentHelpFloat() = 0;
    // The assistant calls back with a function code and its parameter text.
    using THelpCallback = std::function<void(const QString& funcCode, const QString& params)>;
    virtual void ShowAgentOnlineHelps(const QString& helpXml, const QString& groupId,
                                      THelpCallback callback) = 0;
    virtual void ClearHelpOptions() = 0;
    // Shows the assistant's extension tools; the parameters of its first registered help
    // item, empty when it has none.
    virtual QString AgentShowExtTools(const QString& name) = 0;
    virtual QJsonArray GuideInfo() = 0;
    virtual void SetGuideInfo(const QJsonArray& guides) = 0;
    virtual QString GuideParams() = 0;
    virtual QString AgentStyleCode() = 0;
};
void SetAgentHelper(std::shared_ptr<IAgentHelper> helper);
// nullptr when none is installed.
std::shared_ptr<IAgentHelper> AgentHelper();

struct TAgentContextFacts
{
    QString taxId;       // current company
    QString appFolder;   // with a trailing separator
    QString curAppCode;  // of the tab's form, else the current sub-application
    QString navigation;  // the navigation path
    QString curFuncCode; // of the tab's form, else the current function
    bool onPortableDevice = false;
};
// "Nsrsbh", "Path", "CurAppCode", "Navigation", "CurFuncCode" and, on the device, "runmode".
QString AgentContextParams(const TAgentContextFacts& facts);
// The text into the caller's buffer of `capacity` bytes (UTF-8, zero-terminated); false when it
// had to be cut.
[[nodiscard]] bool CopyToCallerBuffer(const QString& text, char* buffer, size_t capacity);

// One <Step> element per guide entry whose "GuideInfo" is an object, each after a CRLF; the
// attribute values and the content are escaped by the XML writer.
QString BuildGuideSteps(const QJsonArray& guides, const QString& guideParams);
// The template with every "<GuideSteps></GuideSteps>" (any case) filled with the steps,
// written to `outFile` (its folder made when missing). False when the template cannot be read
// or the file not written.
[[nodiscard]] bool WriteEmuGuide(const QString& templateFile, const QString& outFile,
                                 const QString& steps);
// A step may run when its "EmuCode" equals the context's (case-sensitive).
bool EmuCodeAllows(const QString& stepParams, const QString& context);

// The assistant's click report: logged; unless "ActionType" is "4", `gather` gets "Code",
// "Caption", the "RDCJ_KZXX" of otherParams and the style code. False when not gathered.
bool AgentClickCallBack(
    const QString& param, const QString& otherParams, const QString& styleCode,
    const std::function<void(const QString& code, const QString& caption, const QString& extension,
                             const QString& styleCode)>& gather);

// The notifications of the assistant on the main window: 3032 takes the context and, while the
// help float is in use, asks (queued, as message 3033 did) for the guide.
class TAgentBridge : public QObject
{
public:
    // guideFolder: the per-user folder the generated guide goes to; templateFile: the
    // installation's template.
    TAgentBridge(QWidget* mainWindow, QString templateFile, QString guideFolder);

    void OnEmuShowNotify(const QString& text);
    void ShowEmuGuide();
    const QString& AssistantContext() const { return m_context; }
    QString GuideFile() const;

private:
    QWidget* m_mainWindow;
    QString m_templateFile;
    QString m_guideFolder;
    QString m_context;
};
