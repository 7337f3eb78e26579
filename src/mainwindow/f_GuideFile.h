// A guide file and its step history. The guide file (XML) holds the screens ("Forms") and the
// steps ("GuideSteps") of a guided tour; the history, an ini file next to it, lists the steps
// the operator has already seen, so that a tour shows only what is new.
#pragma once

#include "mainwindow/f_GuideModel.h"

#include <QString>
#include <functional>
#include <vector>

class QDomElement;

// How the guide reports: errors become the tour's last error, log lines only go to its log.
struct TGuideReport
{
    std::function<void(const QString&)> recordError;
    std::function<void(const QString&)> log;
};

class TGuideConfig
{
public:
    // programFolder: the folder the default pictures and relative images are under.
    TGuideConfig(QString programFolder, TGuideReport report);

    // Loads the guide file (relative names under folder, the program folder when folder is
    // empty) with its forms and steps; false with the reason recorded. A load that fails after
    // the folder was found leaves no forms and no steps.
    [[nodiscard]] bool parseConfig(const QString& folder, const QString& fileName);
    // Appends the steps of a file or of XML text; count: the new steps not seen before.
    [[nodiscard]] bool LoadSteps(const QString& folder, const QString& fileName, int& count);
    [[nodiscard]] bool LoadStepsXml(const QString& xmlText, int& count);

    // Marks steps as seen in the history file.
    void WriteHistory(const TStepsCfg& step);
    void WriteHistoryAll();

    // Whether a step named by a ShowFlag 2 entry can be located now.
    void SetStepResolver(std::function<bool(const TStepsCfg&)> resolve)
    {
        m_resolve = std::move(resolve);
    }

    void Clear();
    void ClearGuideID() { m_guideID.clear(); }
    const QString& ProgramFolder() const { return m_programFolder; }
    const QString& GuideID() const { return m_guideID; }
    const QString& GuideFolder() const { return m_guideFolder; }
    const QString& GuideFile() const { return m_guideFile; }
    QString HistoryFile() const;
    const std::vector<TFaceConfig>& Forms() const { return m_forms; }
    const std::vector<TStepsCfg>& Steps() const { return m_steps; }
    const TFaceConfig* FindForm(const QString& id) const;

private:
    void readForm(const QDomElement& element);
    void applyContent(const QDomElement& parent, TContentCfg& content) const;
    void readButtons(const QDomElement& element, TFaceConfig& form) const;
    void readStep(const QDomElement& element, TStepsCfg& step) const;
    QString resolveImage(const QString& value) const;
    void pruneHistory(const QStringList& stepIDs) const;

    QString m_programFolder;
    TGuideReport m_report;
    std::function<bool(const TStepsCfg&)> m_resolve;
    QString m_guideID;
    QString m_guideFolder;
    QString m_guideFile;
    QString m_historyFile;
    std::vector<TFaceConfig> m_forms;
    std::vector<TStepsCfg> m_steps;
};

// The history file of a guide file: the name up to its last "." plus ".His".
QString GuideHistoryFileName(const QString& guideFile);
// Above this many keys the history section is rewritten with the current steps only.
inline constexpr int GuideHistoryLimit = 2000;
