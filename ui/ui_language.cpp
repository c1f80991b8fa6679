#include "ui/ui_language.h"

namespace tqv {

namespace {

enum class Match { None, English, SimplifiedChinese, OtherLanguage };

Match MatchName(QString name) {
    // "zh_CN.UTF-8@variant" and "zh-Hans-CN" alike: drop the encoding and modifier, one separator.
    name = name.section(u'.', 0, 0).section(u'@', 0, 0).replace(u'_', u'-').toLower();
    if (name.isEmpty() || name == u"c" || name == u"posix")
        return Match::None;
    const QString language = name.section(u'-', 0, 0);
    if (language == u"en")
        return Match::English;
    if (language != u"zh")
        return Match::OtherLanguage;
    const QStringList parts = name.split(u'-');
    if (parts.contains(u"hant") || parts.contains(u"tw") || parts.contains(u"hk") ||
        parts.contains(u"mo"))
        return Match::OtherLanguage;
    return Match::SimplifiedChinese;
}

}  // namespace

UiLanguage UiLanguageFromNames(const QStringList& preferred) {
    for (const QString& name : preferred) {
        switch (MatchName(name)) {
            case Match::SimplifiedChinese:
                return UiLanguage::SimplifiedChinese;
            case Match::English:
            case Match::OtherLanguage:
                return UiLanguage::English;
            case Match::None:
                break;
        }
    }
    return UiLanguage::English;
}

UiLanguage CurrentUiLanguage() {
    return UiLanguageFromNames(QLocale::system().uiLanguages());
}

QString UiLanguageFolder(UiLanguage language) {
    return language == UiLanguage::SimplifiedChinese ? QStringLiteral("zh_CN") : QString();
}

}  // namespace tqv
