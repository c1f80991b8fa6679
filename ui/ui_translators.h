// The window's texts in its language: our own translation, built into the program, and Qt's own
// (its dialogs, its accessibility actions) from the system's Qt translations. English, the
// language of the sources, needs neither.
#pragma once

#include <QString>
#include <QTranslator>

#include "ui/ui_language.h"

namespace tqv {

class UiTranslators {
  public:
    // Our translation's file for a language: ":/i18n/tarquelonvist_zh_CN.qm"; empty for English.
    static QString OwnFile(UiLanguage language);

    // Loads both translations of `language` and installs them on the application (which must
    // exist). `ownFile` is our compiled translation, `qtFolder` the folder of Qt's own
    // ("qtbase_zh_CN.qm"); empty: the built-in file and Qt's translation folder. A file that is
    // missing leaves its texts in English and says so in one line on standard error.
    explicit UiTranslators(UiLanguage language, QString ownFile = {}, QString qtFolder = {});
    // Removes the translations again.
    ~UiTranslators();
    UiTranslators(const UiTranslators&) = delete;
    UiTranslators& operator=(const UiTranslators&) = delete;

    bool ownInstalled() const { return ownInstalled_; }
    bool qtInstalled() const { return qtInstalled_; }

  private:
    QTranslator own_;
    QTranslator qt_;
    bool ownInstalled_ = false;
    bool qtInstalled_ = false;
};

}  // namespace tqv
