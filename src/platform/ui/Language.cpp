/*
 * Sets the program's default QLocale from idioma, then swaps Qt's own translator. The previous
 * translator is removed and deleted, and a new one is loaded from the first folder that holds the
 * file. g_qtTranslator remembers the installed translator so the next call can replace it.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {
// The translator in force; replaced when the language changes.
QPointer<QTranslator> g_qtTranslator;

QString qtTranslationName(int idioma)
{
    return idioma == 2 ? QStringLiteral("qtbase_es") : QStringLiteral("qtbase_pt_BR");
}

// Qt's translations folder, then the program's folder and its translations/ folder.
QStringList qtTranslationFolders()
{
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    const QString program = QCoreApplication::applicationDirPath();
    if (!program.isEmpty())
        folders << program << QDir(program).filePath(QStringLiteral("translations"));
    return folders;
}
} // namespace

QLocale languageLocale(int idioma)
{
    return idioma == 2 ? QLocale(QLocale::Spanish, QLocale::Spain) : QLocale(QLocale::Portuguese, QLocale::Brazil);
}

bool installLanguage(int idioma)
{
    // The locale is set even without an application object, so formatting follows idioma even when
    // no translator can be installed.
    QLocale::setDefault(languageLocale(idioma));
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator);
        delete g_qtTranslator;
    }
    auto *translator = new QTranslator(app);
    const QString name = qtTranslationName(idioma);
    for (const QString &folder : qtTranslationFolders()) {
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            g_qtTranslator = translator;
            return true;
        }
    }
    // No folder had the file, so no translator stays installed; the previous one was already
    // removed.
    delete translator;
    return false;
}
