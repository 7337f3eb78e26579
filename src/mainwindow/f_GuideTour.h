// The guided tour: an overlay window over a target window that dims it except the control of
// the current step, frames that control, points at it and explains it in a message box with
// buttons. The steps and the look of each screen come from a guide file; a history file keeps
// the steps already seen. TFunNavigationEx lets the host decide whether a found control fits a
// step and takes controls handed over by the desktop assistant.
#pragma once

#include "mainwindow/f_FunNavigationIntf.h"
#include "mainwindow/f_GuideFile.h"
#include "mainwindow/f_GuideLayout.h"
#include "mainwindow/f_GuideTargets.h"
#include "platform/WinTypes.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <stdexcept>

// Raised by Start, StartOn and ShowOn when the tour has no window to guide.
class EFunNavigation : public std::runtime_error
{
public:
    explicit EFunNavigation(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// What the tour needs of the program around it; an empty slot does nothing.
struct TFunNavigationServices
{
    // Opens an address in the portal's separate browser with the given options.
    std::function<void(const QString& url, const QString& options)> openUrl;
    // Ends the program the normal way (closing the main window); the default closes the main
    // window, or the guided window before the main window exists.
    std::function<void(QWidget* target)> closeApplication;
    // The desktop's icons, for steps that point at one; without them no icon is found.
    std::shared_ptr<IDesktopIcons> desktopIcons;
};

// Installs the tour as the maker of the main window's and the modules' tours.
void InstallFunNavigation(TFunNavigationServices services);

class TFunNavigation : public QWidget, public IFunctionNavInterface
{
public:
    explicit TFunNavigation(QWidget* owner = nullptr);
    ~TFunNavigation() override;

    // IFunctionNavInterface
    bool IsRunning() override { return m_running; }
    void SetTarget(QWidget* target) override;
    [[nodiscard]] bool parseConfig(const QString& folder, const QString& file) override;
    void StartOn(QWidget* target) override;
    void SetOnCheckParams(TNavCheckParamsEvent check) override { m_onCheckParams = check; }

    QString GetLastErrorMsg() const { return m_lastError; }
    QString GetGuideID() const { return m_config.GuideID(); }
    TNavActionEvent GetOnAction() const { return m_onAction; }
    void SetOnAction(TNavActionEvent handler) { m_onAction = std::move(handler); }
    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    QString GetMessage() const { return m_message; }
    void SetMessage(const QString& message);
    void SetOnButtonCheck(TNavButtonCheckEvent handler) { m_onButtonCheck = std::move(handler); }
    TNavButtonCheckEvent GetOnButtonCheck() const { return m_onButtonCheck; }
    TNavOpenUrlProc GetOnOpenUrl() const { return m_onOpenUrl; }
    void SetOnOpenUrl(TNavOpenUrlProc handler) { m_onOpenUrl = std::move(handler); }
    TNavCheckParamsEvent GetOnCheckParams() const { return m_onCheckParams; }

    // Clicks the centre of the highlighted area of the target window.
    void ClickHighlight();
    void Start();
    void Stop();
    void NextStep();
    void PriorStep();
    void ShowOn(QWidget* control);

    // Always true; the image replaces the element's only when the file exists.
    bool SetMaskLayer(const QString& imageFile, const TNavParams& params);
    bool SetPointer(const QString& imageFile, const TNavParams& params);
    bool SetMessageBox(const QString& imageFile, const TNavParams& params);
    bool SetHighLight(const QString& imageFile, const TNavParams& params);
    bool SetTitleParams(const TNavParams& params);
    // False when the button's image cannot be loaded.
    [[nodiscard]] bool AddButton(const TNavButtonDesc& desc);
    void ClearButtons();

    void HighlightControl(QWidget* control);
    void SetHighlightRect(int x, int y, int width, int height);
    [[nodiscard]] bool HighlightByPath(const QString& findPath);
    void SetHighlightArea(int x, int y, int width, int height, quint8 verAlign, quint8 horAlign);
    void Refresh();
    // The paths of the control under the mouse pointer.
    void GetControlAtCursor(QString& classPath, QString& findPath, QString& menuPath,
                            QString& namePath);
    [[nodiscard]] bool LoadSteps(const QString& folder, const QString& fileName, int& count);
    [[nodiscard]] bool LoadStepsXml(const QString& xmlText, int& count);

    // State, for the host and for tests.
    QWidget* Target() const { return m_target; }
    int StepIndex() const { return m_index; }
    const TStepsCfg* CurrentStep() const;
    const std::vector<TStepsCfg>& Steps() const { return m_config.Steps(); }
    QRect Highlight() const { return m_highlight; }
    QWidget* FoundControl() const { return m_foundControl; }
    const std::vector<TButtonState>& Buttons() const { return m_buttons; }
    const TGuideConfig& Config() const { return m_config; }
    // The tour points at desktop icons: the overlay covers the work area under all windows.
    bool OnDesktop() const { return m_onDesktop; }
    // Whether a button is drawn and can be hit now.
    bool ButtonShown(const TButtonState& button) const;
    // The overlay as drawn over the target window (transparent where nothing is drawn).
    QImage RenderOverlay();
    int FirstVisibleLine() const { return m_firstLine; }
    int VisibleLines() const { return m_visibleLines; }
    int TotalLines() const { return int(m_messageLines.size()); }

protected:
    // Finds the control of a step's FindPath.
    virtual QWidget* findStepControl(const TStepsCfg& step);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    TNavCheckParamsEvent m_onCheckParams;

private:
    // The scroll buttons come first in m_buttons, in this order.
    enum ScrollButton : int { PageUp, PageDown, PagePos, ScrollButtonCount };
    struct Picture
    {
        QString file;
        QImage image;
    };
    static bool setElement(const QString& imageFile, const TNavParams& params, QString& image,
                           TParamsCfg& config);
    void recordError(const QString& text);
    void log(const QString& text);
    void resetSequence();
    void requireTarget() const;
    [[nodiscard]] bool applyStep(int index);
    [[nodiscard]] const TStepsCfg* showIndexedStep();
    void applyForm(const TFaceConfig& form);
    void applyContent(const TContentCfg& content);
    void loadPicture(Picture& picture, const QString& file, const char* element);
    [[nodiscard]] bool locateStep(const TStepsCfg& step);
    void showStep(const TStepsCfg& step);
    void placeLightArea(const TParamsCfg& highlight);
    void showOverlay();
    void followTarget();
    void startOnDesktop();
    void setOnDesktop(bool onDesktop);
    // The icon's bounds relative to the target rectangle; empty when it is not found.
    QRect desktopIconRect(const QString& label) const;
    void followDesktopIcon();
    // Opens a top-level menu item's popup for a step and keeps it open until released.
    bool openMenuPopup(f_MenuBar::TQzMenuItem* topItem);
    void releaseMenuItem();
    void paintNow();
    void runAction(TButtonState& button);
    void scrollBy(int delta);
    void createScrollButtons();
    TButtonState buttonFrom(TButtonState button) const;
    void invalidateLayout();
    void layoutMessage();
    void placeButtons();
    int buttonAt(QPoint point) const;
    void prepareToolWindow();
    void runFinder();
    void deleteHistoryFile();
    void reloadGuide();

    TGuideConfig m_config;
    QString m_lastError;
    int m_index = -1;
    bool m_hasStep = false;
    QString m_appliedForm;
    TContentCfg m_content;
    std::vector<TButtonState> m_buttons; // the scroll buttons PageUp, PageDown and PagePos first
    bool m_running = false;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_foundControl;
    QString m_title;
    QString m_message;
    TNavActionEvent m_onAction;
    TNavButtonCheckEvent m_onButtonCheck;
    TNavOpenUrlProc m_onOpenUrl;

    QRect m_highlight;
    Picture m_mask, m_highlightPicture, m_pointer, m_messageBox;

    // Layout of the message box, computed when marked.
    bool m_layoutDirty = true;
    QRect m_boxRect;
    QRect m_titleArea;
    QRect m_messageArea;
    QPoint m_lastTextOrigin;
    QStringList m_titleLines;
    QStringList m_messageLines;
    int m_messageLineHeight = 0;
    int m_firstLine = 0;
    int m_visibleLines = 0;
    int m_thumbMin = 0;
    int m_thumbMax = 0;

    int m_hovered = -1;
    bool m_dragging = false;
    QTimer m_trackTimer;
    bool m_onDesktop = false;
    // The overlay's handle, told by the menu item it opened when that item is freed.
    HWND m_handle = 0;
    f_MenuBar::TQzMenuItem* m_openedItem = nullptr;
    QRect m_iconRect; // where the tracked desktop icon was last found
    QTimer m_repeatTimer;
    int m_repeatDelta = 0;
};

class TFunNavigationEx : public TFunNavigation
{
public:
    using TFunNavigation::TFunNavigation;

protected:
    QWidget* findStepControl(const TStepsCfg& step) override;
};
