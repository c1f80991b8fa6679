#include "ui/ui_translators.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstdio>

namespace tqv {
namespace {

bool LoadAndInstall(QTranslator& translator, const QString& file, const char* what) {
    if (!translator.load(file)) {
        std::fprintf(stderr,
                     "tarquelonvist: %s %s is missing or unreadable; its texts stay in English\n",
                     what, qUtf8Printable(QDir::toNativeSeparators(file)));
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace

QString UiTranslators::OwnFile(UiLanguage language) {
    const QString folder = UiLanguageFolder(language);
    return folder.isEmpty() ? QString() : QStringLiteral(":/i18n/tarquelonvist_%1.qm").arg(folder);
}

UiTranslators::UiTranslators(UiLanguage language, QString ownFile, QString qtFolder) {
    const QString folder = UiLanguageFolder(language);
    if (folder.isEmpty())
        return;
    if (ownFile.isEmpty())
        ownFile = OwnFile(language);
    if (qtFolder.isEmpty())
        qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ownInstalled_ = LoadAndInstall(own_, ownFile, "the window's translation");
    qtInstalled_ =
        LoadAndInstall(qt_, QDir(qtFolder).filePath(QStringLiteral("qtbase_%1.qm").arg(folder)),
                       "Qt's translation");
}

UiTranslators::~UiTranslators() {
    if (ownInstalled_)
        QCoreApplication::removeTranslator(&own_);
    if (qtInstalled_)
        QCoreApplication::removeTranslator(&qt_);
}

}  // namespace tqv
