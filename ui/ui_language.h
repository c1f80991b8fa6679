// The language the window speaks, chosen once at start from the locale as Qt reads it (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG): Simplified Chinese for a Chinese locale written in simplified
// characters, English for every other one. Standard error and the command line stay English
// whatever this says.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace tqv {

enum class UiLanguage { English, SimplifiedChinese };

// From a list of locale names in order of preference (QLocale::uiLanguages() form, "zh-CN" or
// "zh_CN.UTF-8"): the first that names a language we have decides; English when none does.
UiLanguage UiLanguageFromNames(const QStringList& preferred);

// The language of the running program, from QLocale::system().
UiLanguage CurrentUiLanguage();

// The language's folder name for translations and captioned pictures: "zh_CN", or empty for
// English, the built-in language.
QString UiLanguageFolder(UiLanguage language);

}  // namespace tqv
