/*
 * Keeps at most one QTranslator installed. use removes the previous translator, installs nothing
 * for English, and loads Qt's qtbase catalogue for Chinese (China); the destructor removes any
 * translator still installed.
 */
#include "gui/qt_translations.h"

#include "common/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace tq580::gui {

QtTranslations::~QtTranslations() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

bool QtTranslations::use(LanguageFlag language) {
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    if (IsEnglish(language)) return true;
    auto chinese = std::make_unique<QTranslator>();
    // If the load fails, the old translator is already removed, so Qt's built-in English texts
    // show.
    if (!chinese->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(chinese.get());
    translator_ = std::move(chinese);
    return true;
}

} // namespace tq580::gui
