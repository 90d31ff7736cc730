#pragma once
// Qt's own texts (the buttons of the file dialogs and message boxes) in the
// interface language: Qt's Chinese translations while the Chinese interface
// shows, Qt's built-in English otherwise.
#include "common/language.h"

#include <QTranslator>

#include <memory>

namespace tq580::gui {

class QtTranslations {
  public:
    QtTranslations() = default;
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Installs the translations of `language` in the application (removing
    // the previous ones). False when Qt's Chinese translations are not
    // installed (Debian: qt6-translations-l10n); the English texts stay then.
    bool use(LanguageFlag language);

  private:
    std::unique_ptr<QTranslator> translator_;
};

} // namespace tq580::gui
