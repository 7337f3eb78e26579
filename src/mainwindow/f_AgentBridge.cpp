/*
 * Connects the main window to an installed assistant helper: it composes the context text, turns
 * the helper's guide entries into a tour of the window and hands click reports to a gathering
 * callback. OnEmuShowNotify stores the context in m_context and queues ShowEmuGuide, which builds
 * the steps, writes them into a copy of the template and starts the tour from that file. The
 * tour's filter compares steps with the same m_context, so the context has to be stored before the
 * guide is shown. The helper sits in one process-wide slot that the free functions set and read.
 */
#include "mainwindow/f_AgentBridge.h"

#include "core/KVLockedHook.h"
#include "core/f_GlobalDefine.h"
#include "mainwindow/f_FunNavigationIntf.h"
#include "runtime/KVLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QWidget>
#include <QXmlStreamWriter>

namespace {

KVLockedHook<std::shared_ptr<IAgentHelper>> g_helper;

// A string is returned as it stands and other values go through QVariant, so the number 4 reads as
// "4"; null or a missing name gives an empty text.
QString member(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

void SetAgentHelper(std::shared_ptr<IAgentHelper> helper)
{
    g_helper.Set(std::move(helper));
}

// Returned by value, so the caller's copy keeps the helper alive even if another one is installed
// meanwhile.
std::shared_ptr<IAgentHelper> AgentHelper()
{
    return g_helper.Get();
}

QString AgentContextParams(const TAgentContextFacts& facts)
{
    QString params;
    AppendFuncParam(params, "Nsrsbh", facts.taxId);
    AppendFuncParam(params, "Path", facts.appFolder);
    AppendFuncParam(params, "CurAppCode", facts.curAppCode);
    AppendFuncParam(params, "Navigation", facts.navigation);
    AppendFuncParam(params, "CurFuncCode", facts.curFuncCode);
    if (facts.onPortableDevice)
        AppendFuncParam(params, "runmode", QStringLiteral("qdk"));
    return params;
}

bool CopyToCallerBuffer(const QString& text, char* buffer, size_t capacity)
{
    // A null buffer or zero capacity is refused first, as there is no room even for the
    // terminating zero.
    return buffer && capacity > 0 && WriteBufferText(buffer, capacity, text);
}

QString BuildGuideSteps(const QJsonArray& guides, const QString& guideParams)
{
    QString steps;
    for (const QJsonValue& entry : guides) {
        // An entry that is not an object becomes an empty one here, so its GuideInfo is undefined
        // and the entry is skipped.
        const QJsonValue info = entry.toObject().value(QStringLiteral("GuideInfo"));
        if (!info.isObject())
            continue;
        const QJsonObject guide = info.toObject();
        QString step;
        // A new writer for each step and no document start: the result is a fragment without an
        // XML declaration, fit to stand inside the template.
        QXmlStreamWriter writer(&step);
        writer.writeStartElement(QStringLiteral("Step"));
        writer.writeAttribute(QStringLiteral("ID"), member(guide, "ID"));
        writer.writeAttribute(QStringLiteral("ShowFlag"), member(guide, "ShowFlag"));
        writer.writeAttribute(QStringLiteral("FindPath"), member(guide, "FindPath"));
        writer.writeAttribute(QStringLiteral("MenuPath"), member(guide, "MenuPath"));
        // The shared parameters follow the entry's own: "a=1" and "b=2" give "a=1;b=2". The
        // semicolon stays when either side is empty.
        writer.writeAttribute(QStringLiteral("ShowParams"),
                              member(guide, "ShowParams") + u';' + guideParams);
        writer.writeAttribute(QStringLiteral("FormID"), member(guide, "FormID"));
        writer.writeStartElement(QStringLiteral("Content"));
        writer.writeAttribute(QStringLiteral("Title"), member(guide, "ContentTitle"));
        writer.writeCharacters(member(guide, "Content"));
        writer.writeEndElement();
        writer.writeEndElement();
        steps += QStringLiteral("\r\n") + step;
    }
    return steps;
}

bool WriteEmuGuide(const QString& templateFile, const QString& outFile, const QString& steps)
{
    QFile input(templateFile);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(input.readAll());
    static const QString empty = QStringLiteral("<GuideSteps></GuideSteps>");
    const QString filled = QStringLiteral("<GuideSteps>%1</GuideSteps>").arg(steps);
    // Plain replacement: the steps are never read as a pattern.
    QString result;
    int from = 0;
    // The search runs over the template, not the result, so inserted steps are not searched again.
    // Without a match the template is written unchanged.
    for (int at; (at = text.indexOf(empty, from, Qt::CaseInsensitive)) >= 0;
         from = at + int(empty.size()))
        result += text.mid(from, at - from) + filled;
    result += text.mid(from);

    if (!QDir().mkpath(QFileInfo(outFile).absolutePath()))
        return false;
    // QSaveFile replaces the target on commit. A failed write makes commit return false and leaves
    // an earlier guide file as it was, so the write needs no check of its own.
    QSaveFile output(outFile);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    output.write(result.toUtf8());
    return output.commit();
}

bool EmuCodeAllows(const QString& stepParams, const QString& context)
{
    return GetFuncParamsValue(stepParams, QStringLiteral("EmuCode")) ==
           GetFuncParamsValue(context, QStringLiteral("EmuCode"));
}

bool AgentClickCallBack(const QString& param, const QString& otherParams, const QString& styleCode,
                        const std::function<void(const QString&, const QString&, const QString&,
                                                 const QString&)>& gather)
{
    KVRuntime::WriteDebugLog(QStringLiteral("AgentClickCallBack Param: ") + param +
                             QStringLiteral("|aOtherParams:") + otherParams);
    const QJsonDocument document = QJsonDocument::fromJson(param.toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject click = document.object();
    // Because member turns numbers into text, both 4 and "4" stop the report here.
    if (member(click, "ActionType") == u"4")
        return false;
    KVRuntime::WriteDebugLog(QStringLiteral("begin GatherKVPortalEmu .."));
    // An empty callback is skipped, and the result is still true.
    if (gather)
        gather(member(click, "Code"), member(click, "Caption"),
               GetFuncParamsValue(otherParams, QStringLiteral("RDCJ_KZXX")), styleCode);
    KVRuntime::WriteDebugLog(QStringLiteral("End GatherKVPortalEmu .."));
    return true;
}

// ---- Notifications on the main window ----

TAgentBridge::TAgentBridge(QWidget* mainWindow, QString templateFile, QString guideFolder)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_templateFile(std::move(templateFile)),
      m_guideFolder(std::move(guideFolder))
{
}

QString TAgentBridge::GuideFile() const
{
    return QDir(m_guideFolder).filePath(QStringLiteral("EmuGuide.xml"));
}

void TAgentBridge::OnEmuShowNotify(const QString& /*text*/)
{
    KVRuntime::WriteDebugLog(QStringLiteral("begin Recive CONST_WM_USER_EMU_SHOW_NOTIFY Msg.."));
    const std::shared_ptr<IAgentHelper> helper = AgentHelper();
    if (helper) {
        const QString context = helper->AgentShowExtTools(QStringLiteral("qzExtTools"));
        // With the float off, m_context keeps its former value and no guide is requested.
        if (helper->UseAgentHelpFloat()) {
            m_context = context;
            // The guide is built from the event loop after this handler has returned. With this as
            // the context object, Qt drops the call if the bridge is destroyed first.
            QMetaObject::invokeMethod(
                this, [this] { ShowEmuGuide(); }, Qt::QueuedConnection);
        }
    }
    KVRuntime::WriteDebugLog(QStringLiteral("End Recive CONST_WM_USER_EMU_SHOW_NOTIFY Msg.."));
}

void TAgentBridge::ShowEmuGuide()
{
    // The filter reads m_context at each call, so a context from a newer notification applies to
    // it as well.
    IFunctionNavInterface* tour = MainFrameFunNavigationEx(
        m_mainWindow, [this](const QString& params) { return EmuCodeAllows(params, m_context); });
    const std::shared_ptr<IAgentHelper> helper = AgentHelper();
    // Returning here leaves the guide entries with the helper, since they are taken further down.
    if (!tour || !helper || tour->IsRunning())
        return;
    tour->SetTarget(m_mainWindow);
    const QString steps = BuildGuideSteps(helper->GuideInfo(), helper->GuideParams());
    // Emptied before the file is written, so the same entries do not start a second tour; a failed
    // write does not restore them.
    helper->SetGuideInfo(QJsonArray());
    if (!WriteEmuGuide(m_templateFile, GuideFile(), steps)) {
        KVRuntime::WriteDebugLog(QStringLiteral("写向导文件失败:") + GuideFile());
        return;
    }
    // Folder and name must match GuideFile(), where the steps were just written.
    if (tour->parseConfig(m_guideFolder, QStringLiteral("EmuGuide.xml")))
        tour->StartOn(m_mainWindow);
}
