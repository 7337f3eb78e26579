/*
 * Loads Qt's translation catalogues once and remembers the result for later calls. The application
 * object must exist before the first call, since the translators are installed into it.
 */
#include "uikit/f_QtChineseTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace KVQtChineseTexts {

bool Install()
{
    static const bool installed = [] {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        bool all = true;
        // Widgets and dialogs; the embedded browser's menus.
        for (const char* catalogue : {"qtbase", "qtwebengine"}) {
            // The application is the parent and deletes the translator, including one whose
            // catalogue failed to load.
            auto* translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(QLocale(QLocale::Chinese, QLocale::China),
                                 QLatin1String(catalogue), QStringLiteral("_"), folder))
                QCoreApplication::installTranslator(translator);
            else
                all = false;
        }
        return all;
    }();
    return installed;
}

} // namespace KVQtChineseTexts
