#include "mainwindow/f_FuncTabs.h"

#include "core/f_GlobalDefine.h"
#include "platform/MessageCodes.h"
#include "platform/MessageRouter.h"
#include "runtime/KVLog.h"
#include "runtime/KVSession.h"
#include "uikit/f_CoveredPages.h"
#include "uikit/f_DialogKeys.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QVariant>
#include <QWidget>
#include <exception>

namespace {

constexpr int HomeIndex = 0;
constexpr char CrumbCodeProperty[] = "crumbCode";

QString cut(const QString& text, int length)
{
    return text.left(length);
}

QStringList columns(const QString& text)
{
    QStringList parts = text.split(QLatin1Char('|'));
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

quintptr handleColumn(const QStringList& parts, int index)
{
    bool ok = false;
    const quint64 value = parts.value(index).toULongLong(&ok);
    return ok ? quintptr(value) : 0;
}

QString address(quintptr form)
{
    return QString::number(form);
}

void funcTabsLog(const QString& text)
{
    KVRuntime::WriteDebugLog(text);
}

// The form must not write into a record once it is freed: it forgets it first.
void detachRecord(const TFuncTabRecord& record)
{
    if (record.form && record.formHandle)
        KVWin::sendMessage(record.formHandle, KVMsg::TabRecord, 0, 0);
}

HWND windowOf(QWidget* form)
{
    auto* page = qobject_cast<Tfrm_Custom*>(form);
    return page ? page->Handle() : 0;
}

// A breadcrumb label: clicks report themselves.
class CrumbLabel : public QLabel
{
public:
    CrumbLabel(const QString& text, QWidget* parent, std::function<void(QLabel*)> click)
        : QLabel(text, parent), m_click(std::move(click))
    {
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_click && event->button() == Qt::LeftButton)
            m_click(this);
    }

private:
    std::function<void(QLabel*)> m_click;
};

} // namespace

TFuncTabs::TFuncTabs(QTabBar* strip, QWidget* client, QWidget* crumbs, TFuncTabHooks hooks)
    : m_strip(strip), m_client(client), m_crumbs(crumbs), m_hooks(std::move(hooks))
{
    TCoveredPages::Watch(m_client);
    if (m_strip->count() == 0)
        m_strip->addTab(QStringLiteral("首页"));
    if (!m_crumbs->layout()) {
        auto* layout = new QHBoxLayout(m_crumbs);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addStretch(1);
    }
    connect(m_strip, &QTabBar::currentChanged, this, [this] {
        if (m_changeEventAttached)
            pcWindowsChange();
    });
    // The strip never closes a sheet itself: its close button closes the tab's form, and the
    // first sheet has none.
    connect(m_strip, &QTabBar::tabCloseRequested, this, &TFuncTabs::pcWindowsTabClose);
    // A double click closes the active tab (its first click made the clicked tab active).
    connect(m_strip, &QTabBar::tabBarDoubleClicked, this, [this] { CloseActiveTab(); });
    removeHomeCloseButton();
    m_strip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_strip, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int index = m_strip->tabAt(at);
        if (index >= 0 && index != ActiveIndex())
            activate(index);
        ModuleWindowsMenu()->popup(m_strip->mapToGlobal(at));
    });
}

QMenu* TFuncTabs::ModuleWindowsMenu()
{
    if (!m_moduleWindows) {
        m_moduleWindows = std::make_unique<QMenu>();
        m_moduleWindows->setObjectName(QStringLiteral("popModuleWindows"));
        m_moduleWindows->addAction(QStringLiteral("关闭"), this, [this] { CloseActiveTab(); });
        m_moduleWindows->addAction(QStringLiteral("关闭所有窗口"), this,
                                   [this] { CloseAllWindows(); });
        m_moduleWindows->addAction(QStringLiteral("关闭所有其他窗口"), this, [this] {
            const int active = ActiveIndex();
            withoutChangeEvent([&] {
                for (int i = Count() - 1; i > HomeIndex; --i)
                    if (i != active)
                        CloseFuncTab(Record(i));
            });
        });
    }
    const bool several = m_strip->count() > 1;
    const QList<QAction*> items = m_moduleWindows->actions();
    items[0]->setEnabled(several && ActiveIndex() > HomeIndex);
    items[1]->setEnabled(several);
    items[2]->setEnabled(several);
    return m_moduleWindows.get();
}

void TFuncTabs::removeHomeCloseButton()
{
    for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget* button = m_strip->tabButton(HomeIndex, side)) {
            m_strip->setTabButton(HomeIndex, side, nullptr);
            button->deleteLater();
        }
}

void TFuncTabs::pcWindowsTabClose(int index)
{
    TFuncTabRecord* record = index > HomeIndex ? Record(index) : nullptr;
    if (!record)
        return;
    record->params = SetFuncParamsValue(record->params, QStringLiteral("NoTriggerChangeEvent"),
                                        QStringLiteral("0"));
    CloseFuncTab(record);
}

TFuncTabs::~TFuncTabs()
{
    for (const auto& record : m_records)
        detachRecord(*record);
}

TFuncTabRecord* TFuncTabs::Record(int index) const
{
    return index >= 0 && index < Count() ? m_records[size_t(index)].get() : nullptr;
}

int TFuncTabs::indexOf(const TFuncTabRecord* record) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_records[size_t(i)].get() == record)
            return i;
    return -1;
}

int TFuncTabs::ActiveIndex() const
{
    return m_strip->currentIndex();
}

TFuncTabRecord* TFuncTabs::FindByKey(const QString& key, Qt::CaseSensitivity cs) const
{
    const QString wanted = cut(key.trimmed(), TFuncTabRecord::KeyLength);
    for (int i = Count() - 1; i >= 0; --i)
        if (m_records[size_t(i)]->key.compare(wanted, cs) == 0)
            return m_records[size_t(i)].get();
    return nullptr;
}

TFuncTabRecord* TFuncTabs::FindByForm(quintptr form) const
{
    if (form == 0)
        return nullptr;
    for (int i = Count() - 1; i >= 0; --i) {
        const TFuncTabRecord& record = *m_records[size_t(i)];
        if (record.formAddress == form || record.formHandle == form)
            return m_records[size_t(i)].get();
    }
    return nullptr;
}

bool TFuncTabs::IsLiveTabForm(quintptr form) const
{
    const auto found = m_liveForms.constFind(form);
    return found != m_liveForms.constEnd() && !found->isNull();
}

QWidget* TFuncTabs::findForm(QWidget* parent, quintptr form) const
{
    if (!parent || form == 0)
        return nullptr;
    const QObject* owner =
        KVWin::isLocalWindow(HWND(form)) ? KVWin::windowOwner(HWND(form)) : nullptr;
    const QObjectList children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* widget = qobject_cast<QWidget*>(*it);
        if (widget && (quintptr(widget) == form || widget == owner))
            return widget;
    }
    return nullptr;
}

void TFuncTabs::registerTabForm(QWidget* form, const QString& key)
{
    const quintptr at = quintptr(form);
    if (IsLiveTabForm(at)) {
        funcTabsLog(QStringLiteral("窗体:%1 %2 已有存在实例!").arg(address(at), key));
        return;
    }
    m_liveForms.insert(at, form);
    connect(form, &QObject::destroyed, this, [this, at] {
        m_liveForms.remove(at);
        funcTabsLog(QStringLiteral("窗体:%1 已释放").arg(address(at)));
    });
    funcTabsLog(QStringLiteral("窗体:%1 %2 新建OK!").arg(address(at), key));
}

void TFuncTabs::OpenModuleForm(const QString& fullParams)
{
    QString text = fullParams;
    QString previousKey;
    const QString modal = GetFuncParamsValue(fullParams, QStringLiteral("ModalFormMsg"));
    if (!modal.isEmpty()) {
        text = modal;
        previousKey = GetFuncParamsValue(fullParams, QStringLiteral("PrevFuncCode"));
    }
    const QStringList parts = columns(text);
    const quintptr form = handleColumn(parts, 4);
    if (form == 0)
        return;
    const QString key = parts.value(2);
    QWidget* parent = parts.value(0) == u"!00!" || !m_hooks.currentParentForm
                          ? m_client
                          : m_hooks.currentParentForm();
    const bool closeOthers = GetFuncParamsValue(fullParams, QStringLiteral("CloseOldForm")) == u"1";
    const bool help = parts.size() > 5 && parts.value(5) == u"1";
    if (!ShowFormInTab(parent, key, false, closeOthers, parts.value(1), form, parts.value(3), help,
                       previousKey)) {
        funcTabsLog(QStringLiteral("warning not Found Form  ExecuteFunc Again Funccode:") + key +
                    QLatin1Char(';'));
        call(m_hooks.executeFuncAgain, parent, key);
    }
    call(m_hooks.hideBrowser);
}

bool TFuncTabs::AddViewFormTab(const QString& key, HWND form)
{
    QWidget* parent = m_hooks.currentParentForm ? m_hooks.currentParentForm() : m_client;
    return ShowFormInTab(parent, key, true, false, QStringLiteral("V"), form, QString(), false,
                         QString());
}

bool TFuncTabs::ShowFormInTab(QWidget* parent, const QString& key, bool triggerOnShow,
                              bool closeOthers, const QString& kind, quintptr form,
                              const QString& caption, bool help, const QString& previousKey)
{
    bool result = true;
    const TFuncTabRecord* active = ActiveRecord();
    const QString activeKey = active ? active->key : QString();
    if (TFuncTabRecord* existing = FindByKey(key, Qt::CaseInsensitive)) {
        activate(indexOf(existing));
        deselectMenuItem(activeKey);
    } else if (QWidget* widget = findForm(parent, form)) {
        auto record = std::make_unique<TFuncTabRecord>();
        record->key = cut(key, TFuncTabRecord::KeyLength);
        record->parent = parent;
        record->form = widget;
        record->formAddress = quintptr(widget);
        record->formHandle = windowOf(widget);
        record->params =
            SetFuncParamsValue(QString(), QStringLiteral("NeedTriggerOnShow"),
                               triggerOnShow ? QStringLiteral("1") : QStringLiteral("0"));
        record->returnKey = ComputeReturnKey(previousKey);
        registerTabForm(widget, record->key);
        if (record->formHandle)
            KVWin::sendMessage(record->formHandle, KVMsg::TabRecord, 0,
                               reinterpret_cast<LPARAM>(&record->closeLock));
        record->help = help;
        if (help && m_hooks.currentHelpName)
            record->helpPage = cut(m_hooks.currentHelpName(), TFuncTabRecord::KeyLength);
        if (active) {
            record->previousKey = active->key;
            record->previousForm = active->formAddress;
        }
        if (kind == u"V") {
            record->view = true;
            const QStringList viewKey = key.split(QLatin1Char('|'));
            record->appCode = cut(viewKey.value(0), 2);
            // A plain widget has no window handle: the view knows its form by its address.
            call(m_hooks.setSubAppViewTab, viewKey.value(0), viewKey.value(1), true,
                 record->formHandle ? record->formHandle : HWND(record->formAddress));
        }
        record->caption = caption;
        m_records.push_back(std::move(record));
        const int index = Count() - 1;
        if (index > HomeIndex)
            m_strip->addTab(caption);
        m_strip->setTabToolTip(index, m_records.back()->key);
        activate(index);
        call(m_hooks.reportUsage, m_records.back()->key, true);
        call(m_hooks.showHelpPane, false, QString());
        deselectClickedMenuItem();
    } else {
        result = false;
    }
    if (closeOthers && result) {
        CloseTabsSingleMode(false, false);
        QCoreApplication::processEvents();
    }
    if (result)
        giveKeys(FindByKey(key, Qt::CaseInsensitive));
    return result;
}

void TFuncTabs::giveKeys(const TFuncTabRecord* record)
{
    // A page opened by request takes the typing: where its show put the keys, else in its first
    // field. A view is a sub-application's own surface and places the keys itself.
    if (record && record->form && !record->view && record->form->isVisible())
        DialogKeys::KeepFocusIn(record->form);
}

void TFuncTabs::activate(int index)
{
    if (m_strip->currentIndex() == index)
        pcWindowsChange();
    else
        m_strip->setCurrentIndex(index);
}

void TFuncTabs::pcWindowsChange()
{
    TFuncTabRecord* record = ActiveRecord();
    call(m_hooks.enablePageClose, record && !record->key.isEmpty() && ActiveIndex() > HomeIndex);
    if (!record)
        return;
    if (!record->key.isEmpty())
        KVRuntime::SetCurFunc(KVRuntime::GetCurSubAppCode(), record->key);
    if (!IsLiveTabForm(record->formAddress)) {
        funcTabsLog(
            QStringLiteral("窗体:%1 已失效，不执行置顶命令!").arg(address(record->formAddress)));
        return;
    }
    call(m_hooks.hideBrowser);
    QWidget* form = record->form;
    const bool trigger =
        GetFuncParamsValue(record->params, QStringLiteral("NeedTriggerOnShow")) == u"1";
    if (trigger)
        form->hide();
    form->show();
    form->raise();
    record->params = SetFuncParamsValue(record->params, QStringLiteral("NeedTriggerOnShow"),
                                        QStringLiteral("0"));
    if (record->formHandle)
        KVWin::sendMessage(record->formHandle, KVMsg::TabActivated, 0, 0);
    showFuncMenuPath(record->key, record->caption, record->returnKey);
    call(m_hooks.showHelpPane, record->help, record->helpPage);
}

bool TFuncTabs::ActivateTabByKey(const QString& key)
{
    TFuncTabRecord* record = nullptr;
    for (int i = Count() - 1; i >= 0 && !record; --i)
        if (m_records[size_t(i)]->key == key)
            record = m_records[size_t(i)].get();
    if (!record)
        return false;
    const QString opened = record->key;
    call(m_hooks.reportUsage, record->key, true);
    activate(indexOf(record));
    CloseTabsSingleMode(false, true);
    QCoreApplication::processEvents();
    giveKeys(FindByKey(opened, Qt::CaseSensitive));
    return true;
}

bool TFuncTabs::ActivateTabByForm(quintptr form)
{
    TFuncTabRecord* record = FindByForm(form);
    return record && ActivateTabByKey(record->key);
}

void TFuncTabs::ActivateTabByRef(const QString& text)
{
    const QStringList parts = columns(text);
    const quintptr form = handleColumn(parts, 1);
    if (form != 0)
        ActivateTabByForm(form);
    else
        ActivateTabByKey(parts.value(0));
    call(m_hooks.hideBrowser);
}

void TFuncTabs::CloseFuncTab(TFuncTabRecord* record)
{
    if (!record || record->closeLock.state != 0)
        return;
    const QString key = record->key;
    if (IsLiveTabForm(record->formAddress)) {
        QPointer<QWidget> form = record->form;
        if (record->formHandle)
            KVWin::sendMessage(record->formHandle, KVMsg::PageClose, 0, 0);
        else if (form)
            form->close();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        deselectMenuItem(key);
    } else {
        funcTabsLog(
            QStringLiteral("窗体:%1 已失效，不执行关闭命令").arg(address(record->formAddress)));
        deselectMenuItem(key);
        RemoveFuncTab(record);
    }
}

void TFuncTabs::RemoveFuncTab(TFuncTabRecord* record)
{
    const int index = indexOf(record);
    if (index < 0 || record->key.isEmpty() || !m_removingKey.isEmpty())
        return;
    m_removingKey = record->key;
    const QString previousKey = record->previousKey;
    const quintptr previousForm = record->previousForm;
    call(m_hooks.reportUsage, record->key, false);
    if (record->view) {
        const QStringList viewKey = record->key.split(QLatin1Char('|'));
        call(m_hooks.setSubAppViewTab, viewKey.value(0), viewKey.value(1), false, HWND(0));
    }
    const bool quiet =
        GetFuncParamsValue(record->params, QStringLiteral("NoTriggerChangeEvent")) == u"1";
    detachRecord(*record);
    m_records.erase(m_records.begin() + index);
    withoutChangeEvent([&] {
        if (index > HomeIndex)
            m_strip->removeTab(index);
    });
    int next = -1;
    if (m_returnToParent) {
        const TFuncTabRecord* parent = FindByForm(previousForm);
        if (!parent && !previousKey.isEmpty())
            parent = FindByKey(previousKey, Qt::CaseSensitive);
        next = indexOf(parent);
    }
    if (next < 0)
        next = qMin(index, m_strip->count() - 1);
    if (quiet)
        withoutChangeEvent([&] { m_strip->setCurrentIndex(next); });
    else
        activate(next);
    m_removingKey.clear();
}

void TFuncTabs::withoutChangeEvent(const std::function<void()>& work)
{
    const bool attached = std::exchange(m_changeEventAttached, false);
    work();
    m_changeEventAttached = attached;
}

void TFuncTabs::CloseAllFuncTabs()
{
    withoutChangeEvent([&] {
        for (int i = Count() - 1; i >= 0; --i) {
            call(m_hooks.reportUsage, m_records[size_t(i)]->key, false);
            detachRecord(*m_records[size_t(i)]);
            m_records.erase(m_records.begin() + i);
            if (i > HomeIndex)
                m_strip->removeTab(i);
        }
    });
}

void TFuncTabs::CloseAllWindows()
{
    withoutChangeEvent([&] {
        for (int i = Count() - 1; i > HomeIndex; --i)
            CloseFuncTab(Record(i));
    });
}

void TFuncTabs::GoHome()
{
    CloseAllWindows();
    clearBreadcrumb();
    pcWindowsChange();
}

void TFuncTabs::CloseOtherFuncTabs(const QString& key)
{
    const QString kept = key.trimmed();
    const int before = ActiveIndex();
    withoutChangeEvent([&] {
        for (int i = Count() - 1; i > HomeIndex; --i) {
            TFuncTabRecord* record = Record(i);
            if (record && (kept.isEmpty() || record->key != kept))
                CloseFuncTab(record);
        }
    });
    if (ActiveIndex() != before)
        pcWindowsChange();
}

void TFuncTabs::SetFuncTabCaption(const QString& key, const QString& caption)
{
    for (int i = 0; i < Count(); ++i)
        if (m_records[size_t(i)]->key == key) {
            m_records[size_t(i)]->caption = caption;
            m_strip->setTabText(i, caption);
        }
}

void TFuncTabs::SetTabCaptionByRef(const QString& text)
{
    const QStringList parts = columns(text);
    const QString caption = parts.value(2);
    if (caption.isEmpty())
        return;
    TFuncTabRecord* record = FindByForm(handleColumn(parts, 1));
    if (!record)
        record = FindByKey(parts.value(0), Qt::CaseInsensitive);
    if (!record)
        return;
    record->caption = caption;
    m_strip->setTabText(indexOf(record), caption);
}

void TFuncTabs::CloseTabByRef(const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    const QStringList parts = columns(text.trimmed());
    TFuncTabRecord* record = FindByForm(handleColumn(parts, 1));
    if (!record)
        record = FindByKey(parts.value(0), Qt::CaseInsensitive);
    CloseFuncTab(record);
}

void TFuncTabs::OnFuncPageClosed(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        DropOrphanTabs();
        return;
    }
    const QStringList parts = columns(text);
    const quintptr form = handleColumn(parts, 1);
    RemoveFuncTab(form != 0 ? FindByForm(form) : FindByKey(parts.value(0), Qt::CaseInsensitive));
}

void TFuncTabs::DropOrphanTabs()
{
    QWidget* currentParent = m_hooks.currentParentForm ? m_hooks.currentParentForm() : nullptr;
    for (int i = Count() - 1; i >= 0; --i) {
        TFuncTabRecord* record = Record(i);
        QWidget* parent = record->form ? record->form->parentWidget() : nullptr;
        if (!parent || (parent != m_client && parent != currentParent))
            RemoveFuncTab(record);
    }
}

void TFuncTabs::CloseTabsSingleMode(bool all, bool quiet)
{
    if (m_multiTab)
        return;
    const int active = ActiveIndex();
    for (int i = Count() - 1; i > HomeIndex; --i) {
        TFuncTabRecord* record = Record(i);
        if (!record || (!all && i == active))
            continue;
        if (quiet)
            record->params = SetFuncParamsValue(
                record->params, QStringLiteral("NoTriggerChangeEvent"), QStringLiteral("1"));
        CloseFuncTab(record);
    }
    if (!quiet)
        pcWindowsChange();
}

LRESULT TFuncTabs::QueryActiveFuncForm()
{
    const TFuncTabRecord* record = ActiveIndex() >= 1 ? ActiveRecord() : nullptr;
    if (!record || !record->formHandle)
        return 0;
    const LRESULT answer = KVWin::sendMessage(record->formHandle, 1331, 0, 0);
    QCoreApplication::processEvents();
    return answer;
}

QString TFuncTabs::ComputeReturnKey(const QString& previousKey) const
{
    if (previousKey.isEmpty())
        return QString();
    const int colon = previousKey.indexOf(QLatin1Char(':'));
    const QString key = colon < 0 ? previousKey : previousKey.left(colon);
    const int last = qMin(m_strip->count(), Count()) - 1;
    for (int i = last; i >= 0; --i) {
        const QString& candidate = m_records[size_t(i)]->key;
        if (candidate.compare(key, Qt::CaseInsensitive) == 0 ||
            candidate.startsWith(key + QLatin1Char('^')))
            return colon < 0 ? candidate : candidate + previousKey.mid(colon);
    }
    return previousKey;
}

bool TFuncTabs::FuncMenuPath(const QString& key, const QString& caption, const QString& returnKey,
                             std::vector<TCrumb>& crumbs) const
{
    crumbs.clear();
    if (key.isEmpty())
        return true;
    if (!returnKey.isEmpty()) {
        for (const QString& part : {returnKey, key}) {
            const int colon = part.indexOf(QLatin1Char(':'));
            if (colon >= 0) {
                crumbs.push_back({part.mid(colon + 1), part.left(colon)});
                continue;
            }
            const QString name =
                m_hooks.functionDisplayName ? m_hooks.functionDisplayName(part) : QString();
            if (name.isEmpty())
                return false;
            crumbs.push_back({name, part});
        }
        return true;
    }
    const QString path = m_hooks.menuPathText ? m_hooks.menuPathText(key) : QString();
    for (QString item : path.split(QStringLiteral(">>"), Qt::SkipEmptyParts)) {
        // The container writes " >> name=id >> ...": the blanks belong to the separator.
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        const int equals = item.indexOf(QLatin1Char('='));
        crumbs.push_back(equals < 0 ? TCrumb{item, QString()}
                                    : TCrumb{item.left(equals), item.mid(equals + 1)});
    }
    if (crumbs.empty()) {
        const QString name = !caption.isEmpty()            ? caption
                             : m_hooks.functionDisplayName ? m_hooks.functionDisplayName(key)
                                                           : QString();
        if (!name.isEmpty())
            crumbs.push_back({name, QString()});
    }
    return true;
}

void TFuncTabs::showFuncMenuPath(const QString& key, const QString& caption,
                                 const QString& returnKey)
{
    std::vector<TCrumb> crumbs;
    if (!FuncMenuPath(key, caption, returnKey, crumbs))
        return;
    buildFuncPathLabels(crumbs, key, caption, returnKey.section(QLatin1Char(':'), 0, 0));
}

void TFuncTabs::buildFuncPathLabels(const std::vector<TCrumb>& crumbs, const QString& key,
                                    const QString& caption, const QString& current)
{
    auto* layout = static_cast<QBoxLayout*>(m_crumbs->layout());
    const QList<QLabel*> old = m_crumbs->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // Crumbs up to the one of the current return key stay.
    int keep = 0;
    for (int i = 0; i < old.size(); ++i)
        if (!current.isEmpty() && old[i]->property(CrumbCodeProperty).toString() == current)
            keep = qMax(0, i - 1);
    for (int i = old.size() - 1; i >= keep; --i)
        delete old[i];
    m_breadcrumb = QStringLiteral("首页");
    for (const TCrumb& crumb : crumbs) {
        const QString name = crumb.code == key && !caption.isEmpty() ? caption : crumb.name;
        if (name.isEmpty())
            continue;
        layout->insertWidget(layout->count() - 1, new QLabel(QStringLiteral(" >> "), m_crumbs));
        auto* label =
            new CrumbLabel(name, m_crumbs, [this](QLabel* clicked) { crumbClicked(clicked); });
        label->setProperty(CrumbCodeProperty, crumb.code);
        label->setToolTip(crumb.code);
        // Read aloud instead of the hint, which is a function code.
        label->setAccessibleDescription(QStringLiteral("当前位置"));
        if (!crumb.code.isEmpty() && crumb.code != key && m_hooks.isExecutable &&
            m_hooks.isExecutable(crumb.code)) {
            label->setStyleSheet(QStringLiteral("color:#CC8800;"));
            label->setCursor(Qt::PointingHandCursor);
        }
        layout->insertWidget(layout->count() - 1, label);
        m_breadcrumb += QStringLiteral(">>") + name;
    }
}

void TFuncTabs::deselectMenuItem(const QString& key)
{
    const bool lastSheetOfSingleTab = !m_multiTab && Count() <= 1;
    call(m_hooks.deselectMenuItem, key, lastSheetOfSingleTab);
    if (lastSheetOfSingleTab)
        clearBreadcrumb();
}

void TFuncTabs::clearBreadcrumb()
{
    for (QLabel* label : m_crumbs->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        delete label;
    m_breadcrumb.clear();
}

void TFuncTabs::deselectClickedMenuItem()
{
    if (!m_hooks.clickedMenuItemKey)
        return;
    try {
        if (const std::optional<QString> key = m_hooks.clickedMenuItemKey())
            deselectMenuItem(*key);
    } catch (const std::exception& error) {
        funcTabsLog(QStringLiteral("SelectedSyItem Err :") + QString::fromUtf8(error.what()));
    }
}

void TFuncTabs::crumbClicked(QLabel* clicked)
{
    const QString code = clicked->property(CrumbCodeProperty).toString();
    if (code.isEmpty())
        return;
    QString previous;
    for (QLabel* label : m_crumbs->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label == clicked)
            break;
        const QString labelCode = label->property(CrumbCodeProperty).toString();
        if (!labelCode.isEmpty())
            previous = labelCode + QLatin1Char(':') + label->text();
    }
    if (ActiveIndex() > HomeIndex)
        CloseFuncTab(ActiveRecord());
    call(m_hooks.runCrumbFunction, code,
         SetFuncParamsValue(QString(), QStringLiteral("PrevFuncCode"), previous));
}
