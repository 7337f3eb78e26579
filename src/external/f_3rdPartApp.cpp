#include "external/f_3rdPartApp.h"

#include "core/f_GlobalDefine.h"
#include "external/f_3rdLoginHelpers.h"
#include "external/f_3rdPartUnit.h"
#include "foundation/GbkXml.h"
#include "platform/KVMessageBox.h"
#include "runtime/KVFunctions.h"
#include "runtime/KVSession.h"
#include "runtime/KVSubApps.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

Tfrm_3rdPartAppItem::Tfrm_3rdPartAppItem(int rowIndex, const TSubAppInfo& info, QWidget* parent)
    : THoverRow(rowIndex % 2 == 0 ? QColor(Qt::white) : QColor(QRgb(OddRowColour)),
                QColor(QRgb(HoverColour)), parent),
      m_code(info.code)
{
    setFixedHeight(70);
    setMinimumWidth(603);
    imgAppIcon = new QLabel(this);
    imgAppIcon->setFixedSize(50, 50);
    imgAppIcon->setAlignment(Qt::AlignCenter);
    QString iconFile = info.icon;
    iconFile.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(iconFile).isAbsolute())
        iconFile = PutPathEnd(info.path) + iconFile;
    QPixmap icon(iconFile);
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48);
    imgAppIcon->setPixmap(icon.scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Names and descriptions come from registration files: shown as plain text.
    lblAppCaption = new QLabel(info.name, this);
    lblAppCaption->setTextFormat(Qt::PlainText);
    QFont bold = lblAppCaption->font();
    bold.setBold(true);
    lblAppCaption->setFont(bold);
    lblAppDescription = new QLabel(info.desc, this);
    lblAppDescription->setTextFormat(Qt::PlainText);
    lblAppDescription->setAttribute(Qt::WA_TransparentForMouseEvents);
    btnRun = new QPushButton(QStringLiteral("运行"), this);
    auto* text = new QVBoxLayout;
    text->addWidget(lblAppCaption);
    text->addWidget(lblAppDescription);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 14, 4);
    row->addWidget(imgAppIcon);
    row->addSpacing(10);
    row->addLayout(text, 1);
    row->addWidget(btnRun);
    connect(btnRun, &QPushButton::clicked, this, [this] { emit runClicked(m_code); });
}

QString SystemVisitType(const QString& rootFolder)
{
    const QString folder = rootFolder + QStringLiteral("AppComs/");
    const QStringList files = ListFiles(folder, QStringLiteral("*.xml"));
    if (files.isEmpty())
        return QStringLiteral("10");
    QDomDocument doc;
    QString error;
    if (!LoadXmlFile(folder + files.first(), doc, error))
        return QStringLiteral("10");
    const QDomElement sys = doc.documentElement().firstChildElement(QStringLiteral("sysinfo"));
    if (sys.isNull())
        return QStringLiteral("10");
    // Configuration files keep the value as a child element; an attribute is read as well.
    QString type = sys.attribute(QStringLiteral("visittype"));
    if (type.isEmpty())
        type = sys.firstChildElement(QStringLiteral("visittype")).text().trimmed();
    return type.isEmpty() ? QStringLiteral("10") : type;
}

Tfrm_3rdPartApp::Tfrm_3rdPartApp(QWidget* parent) : Tfrm_CustomEx(parent)
{
    setObjectName(QStringLiteral("frm_3rdPartApp"));
    setWindowTitle(QStringLiteral("第三方软件"));
    resize(640, 480);
    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(10, 6, 10, 6);
    auto* title = new QLabel(QStringLiteral("第三方系统"), top);
    QFont big = title->font();
    big.setPixelSize(18);
    big.setBold(true);
    title->setFont(big);
    lblAppCount = new QLabel(top);
    lblAppCount->setTextFormat(Qt::RichText);
    btnAutoSearch = new QPushButton(QStringLiteral("自动搜索"), top);
    btnManager = new QPushButton(QStringLiteral("管理"), top);
    topRow->addWidget(title);
    topRow->addSpacing(12);
    topRow->addWidget(lblAppCount);
    topRow->addStretch(1);
    topRow->addWidget(btnAutoSearch);
    topRow->addWidget(btnManager);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    pnlAppArea = new QWidget(scroll);
    pnlAppArea->setAutoFillBackground(true);
    m_areaLayout = new QVBoxLayout(pnlAppArea);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    m_areaLayout->setSpacing(0);
    m_areaLayout->addStretch(1);
    scroll->setWidget(pnlAppArea);

    // The base page keeps a stretch below its tool bar; the catalogue takes that room instead.
    auto* pageLayout = static_cast<QVBoxLayout*>(layout());
    delete pageLayout->takeAt(pageLayout->count() - 1);
    pageLayout->addWidget(top);
    pageLayout->addWidget(scroll, 1);

    tmFormInit = new QTimer(this);
    tmFormInit->setInterval(1);
    tmFormInit->setSingleShot(true);
    connect(tmFormInit, &QTimer::timeout, this, &Tfrm_3rdPartApp::BuildList);
    connect(btnAutoSearch, &QPushButton::clicked, this, [this] {
        runFunction(KVRuntime::gsFrameAppCode(), QStringLiteral("01014-01-03"), true);
    });
    // The manager may have added, renamed or deleted systems by the time it closes.
    connect(btnManager, &QPushButton::clicked, this, [this] {
        runFunction(KVRuntime::gsFrameAppCode(), QStringLiteral("01014-01-01"), true);
    });
    BuildList();
}

void Tfrm_3rdPartApp::showEvent(QShowEvent* event)
{
    Tfrm_CustomEx::showEvent(event);
    tmFormInit->start();
}

void Tfrm_3rdPartApp::BuildList()
{
    pnlAppArea->setUpdatesEnabled(false);
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (const QString& code : SubApps::Get3rdAppCodeList()) {
        const TSubAppInfo* info = SubApps::Getp3rdAppInfo(code);
        if (!info || !info->visible)
            continue;
        if (SystemVisitType(PutPathEnd(info->path)) == QLatin1String("20"))
            continue;
        auto* tile = new Tfrm_3rdPartAppItem(int(m_tiles.size()), *info, pnlAppArea);
        m_areaLayout->insertWidget(int(m_tiles.size()), tile);
        connect(tile, &Tfrm_3rdPartAppItem::runClicked, this,
                [this](const QString& appCode) { runFunction(appCode, QString(), false); });
        m_tiles << tile;
    }
    lblAppCount->setText(
        QStringLiteral("全部软件 <span style=\"color:#62AA00\">%1</span> 款").arg(m_tiles.size()));
    pnlAppArea->setUpdatesEnabled(true);
}

void Tfrm_3rdPartApp::runFunction(const QString& appCode, const QString& funcCode,
                                  bool rebuildAfter)
{
    QString params;
    if (ExecuteFuncExWithBuffer(appCode, funcCode, params) != 0) {
        const QString reason = GetFuncParamsValue(params, QStringLiteral("ResultMsgStr"));
        if (!reason.isEmpty())
            KVMessageBox::information(reason);
        return;
    }
    if (rebuildAfter)
        BuildList();
}
