/*
 * Builds a small debug window that shows control paths and a running log, and keeps one such
 * window per process. Prepare creates it on first need, swaps in the caller's actions and then
 * registers the finder key anew; buttons, F5 and the key all reach the tour through m_actions.
 * ShowPaths takes the found paths the other way, into the three rows. GuideDebugLog may create the
 * window before a tour has prepared it, so the actions can be empty and are tested before they are
 * called.
 */
#include "mainwindow/f_GuideDiagnostics.h"

#include "mainwindow/f_GlobalHotKey.h"
#include "runtime/KVSession.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace {

// Turns null by itself when the owner deletes the window, so Instance gives null rather than a
// dangling pointer and Prepare can build a new one.
QPointer<TGuideToolWindow> g_toolWindow;

// Tried in this order; the first one the application accepts is used.
const char* const HotKeys[] = {"Shift+Ctrl+F12", "Shift+Ctrl+F11", "Shift+Ctrl+F10",
                               "Shift+Ctrl+F9", "Shift+Ctrl+F8"};

// The children are placed once from these two sizes; no layout moves them when the window is
// resized.
const int FormWidth = 500;
const int FormHeight = 450;

} // namespace

TGuideToolWindow::TGuideToolWindow(QWidget* owner) : QWidget(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("frm_GuideTool"));
    setWindowTitle(QStringLiteral("控件名称查找结果"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(FormWidth, FormHeight);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    const QString labels[3] = {QStringLiteral("名称层次:"), QStringLiteral("控件类名:"),
                               QStringLiteral("FindPath:")};
    // The first caption sets the width of the whole label column, so a longer caption in another
    // row would be cut.
    const int labelWidth = fontMetrics().horizontalAdvance(labels[0]) + 10;
    int bottom = 0;
    for (int row = 0; row < 3; ++row) {
        const int y = 10 + row * 30;
        auto* label = new QLabel(labels[row], this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(10, y, labelWidth, 25);
        m_rows[row] = new QLineEdit(this);
        m_rows[row]->setPlaceholderText(labels[row]);
        const int left = 10 + labelWidth + 10;
        m_rows[row]->setGeometry(left, y + 2, FormWidth - 25 - left, 20);
        // Ends as the lower edge of the last row: row 2 has y = 70, so bottom = 92. The log then
        // starts at 97 and is 450 - 92 - 80 = 278 high, which leaves room for the buttons.
        bottom = y + 22;
    }
    m_rows[0]->setText(QStringLiteral("鼠标定位控件后按Ctrl+Shift+F12 可取控件名称！ "));
    m_log = new QPlainTextEdit(QStringLiteral("日志信息显示区"), this);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setGeometry(10, bottom + 5, FormWidth - 45, FormHeight - bottom - 80);

    // The handlers look up m_actions at the click, not here, so a later Prepare can replace the
    // actions without connecting the buttons again.
    const std::pair<QString, std::function<void()>> buttons[] = {
        {QStringLiteral("重新加载向导"),
         [this] {
             if (m_actions.reload)
                 m_actions.reload();
         }},
        {QStringLiteral("删除浏览记录"),
         [this] {
             if (m_actions.deleteHistory)
                 m_actions.deleteHistory();
         }},
        {QStringLiteral("清空日志"), [this] { ClearLog(); }},
        {QStringLiteral("复制FindPath"), [this] { CopyFindPath(); }},
    };
    int x = 10;
    for (const auto& [caption, run] : buttons) {
        auto* button = new QPushButton(caption, this);
        const int width = fontMetrics().horizontalAdvance(caption) + 25;
        const int height = button->sizeHint().height();
        button->setGeometry(x, FormHeight - height - 45, width, height);
        // The connection keeps its own copy of run, which is why the local array may go away when
        // the constructor ends.
        connect(button, &QPushButton::clicked, this, run);
        x += width + 10;
    }
}

TGuideToolWindow* TGuideToolWindow::Instance()
{
    return g_toolWindow;
}

TGuideToolWindow* TGuideToolWindow::Prepare(QWidget* owner, TGuideToolActions actions)
{
    // The owner counts only when the window is created; a later call with another owner keeps the
    // existing parent.
    if (!g_toolWindow)
        g_toolWindow = new TGuideToolWindow(owner);
    g_toolWindow->m_actions = std::move(actions);
    g_toolWindow->registerHotKey();
    return g_toolWindow;
}

// Defined here because the header knows TGlobalHotKey only by a forward declaration, and the
// unique_ptr needs the full type to delete it.
TGuideToolWindow::~TGuideToolWindow() = default;

// Drops the key held so far and takes the first usable one of HotKeys. When none can be had,
// HotKey() stays empty and no line is logged.
void TGuideToolWindow::registerHotKey()
{
    m_globalKey.reset();
    // The old shortcut must go before a new one is made: two shortcuts of one sequence are
    // ambiguous to Qt, and activated would not fire for either.
    delete m_shortcut;
    m_shortcut = nullptr;
    m_hotKey.clear();
    const auto find = [this] {
        if (m_actions.find)
            m_actions.find();
    };
    const bool desktopWide = TGlobalHotKey::Available();
    for (const char* key : HotKeys) {
        const QKeySequence sequence(QString::fromLatin1(key));
        if (sequence.isEmpty())
            continue;
        // A refused grab moves on to the next key. Without desktop-wide keys there is no such
        // refusal, so the first sequence that parses is taken.
        if (desktopWide) {
            m_globalKey = TGlobalHotKey::Grab(sequence, find);
            if (!m_globalKey)
                continue;
        } else {
            m_shortcut = new QShortcut(sequence, this);
            // With the default context the key would work only while this tool window is active;
            // the finder is needed over the other windows of the application.
            m_shortcut->setContext(Qt::ApplicationShortcut);
            connect(m_shortcut, &QShortcut::activated, this, find);
        }
        m_hotKey = QString::fromLatin1(key);
        AppendLog(QStringLiteral("注册热键") + m_hotKey + QStringLiteral("成功！"));
        return;
    }
}

void TGuideToolWindow::keyPressEvent(QKeyEvent* event)
{
    // F5 runs the finder while this window has the keyboard, whatever key was registered. With no
    // find action the event goes on to the base class.
    if (event->key() == Qt::Key_F5 && m_actions.find)
        m_actions.find();
    else
        QWidget::keyPressEvent(event);
}

void TGuideToolWindow::AppendLog(const QString& line)
{
    m_log->appendPlainText(line);
}

QString TGuideToolWindow::LogText() const
{
    return m_log->toPlainText();
}

void TGuideToolWindow::ClearLog()
{
    m_log->clear();
}

QString TGuideToolWindow::RowText(int row) const
{
    return row >= 0 && row < 3 ? m_rows[row]->text() : QString();
}

void TGuideToolWindow::ShowPaths(const TNavControlPaths& paths)
{
    m_rows[0]->setText(paths.NamePath);
    m_rows[1]->setText(paths.ClassPath);
    m_rows[2]->setText(NavFindPathText(paths));
    // Neither the constructor nor Prepare shows the window, so a found control is what brings it
    // up here.
    show();
}

void TGuideToolWindow::CopyFindPath()
{
    m_rows[2]->selectAll();
    QApplication::clipboard()->setText(m_rows[2]->text());
}

void GuideDebugLog(QWidget* owner, const QString& line)
{
    if (!KVRuntime::gsDebug() || line.isEmpty())
        return;
    TGuideToolWindow* window = TGuideToolWindow::Instance();
    // Prepare is called only when there is no window, because passing empty actions to an existing
    // one would unbind the running tour's buttons.
    if (!window)
        window = TGuideToolWindow::Prepare(owner, {});
    window->AppendLog(line);
}

QString NavFindPathText(const TNavControlPaths& paths)
{
    // Each value is put into its own template, so a "%1" inside a path is not taken for a
    // placeholder. Paths "a" and "b" give FindPath="a" MenuPath="b" with a blank after each
    // attribute.
    QString text = QStringLiteral("FindPath=\"%1\" ").arg(paths.FindPath);
    if (!paths.MenuPath.isEmpty())
        text += QStringLiteral("MenuPath=\"%1\" ").arg(paths.MenuPath);
    return text;
}
