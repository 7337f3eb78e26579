#include "desktop/KVWindowsFonts.h"

#include "desktop/KVSkin.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace KVWindowsFonts {

void Install()
{
    // Consulted only for a family that is not installed, so a machine that has the Windows
    // fonts keeps them.
    const QStringList installedCjkFaces{QStringLiteral("WenQuanYi Micro Hei"),
                                        QStringLiteral("Noto Sans CJK SC")};
    for (const char16_t* family : {u"微软雅黑", u"Microsoft YaHei", u"宋体", u"SimSun", u"新宋体",
                                   u"NSimSun", u"黑体", u"SimHei"})
        QFont::insertSubstitutions(QString::fromUtf16(family), installedCjkFaces);

    const QString systemFont = KVRuntime::gsSysFont();
    if (systemFont.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamilies({systemFont});
    QApplication::setFont(font);
}

namespace {

QString findInstalledFamily(const QString& family)
{
    const QStringList installed = QFontDatabase::families();
    // In the database's own spelling: the stand-ins come back in lower case.
    const auto spelled = [&installed](const QString& name) {
        for (const QString& one : installed)
            if (one.compare(name, Qt::CaseInsensitive) == 0)
                return one;
        return QString();
    };
    if (installed.contains(family, Qt::CaseInsensitive))
        return family;
    for (const QString& standIn : QFont::substitutes(family))
        if (const QString name = spelled(standIn); !name.isEmpty())
            return name;
    return family;
}

} // namespace

QString InstalledFamily(const QString& family)
{
    // Asked again with every repaint of the windows whose fonts name a family (menus); the
    // answers last as long as the application's fonts do.
    static QMutex mutex;
    static QHash<QString, QString> known;
    const QMutexLocker lock(&mutex);
    if (const auto found = known.constFind(family); found != known.constEnd())
        return *found;
    const QString installed = findInstalledFamily(family);
    known.insert(family, installed);
    return installed;
}

} // namespace KVWindowsFonts
