/*
 * Keeps at most one Qt translator installed, owned by a function-local static together with its
 * language code, which is empty whenever none is installed. A new catalogue is loaded first, then
 * the old one is removed even if that load failed, so a false result leaves no catalogue of this
 * module behind.
 */
#include "QtLanguage.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace corvanta {

namespace {
struct TInstalled {
  std::unique_ptr<QTranslator> Translator;
  std::string Code;
};

TInstalled& Installed() {
  static TInstalled installed;
  return installed;
}
}  // namespace

bool SetQtLanguage(const std::string& Code) {
  TInstalled& now = Installed();
  // Asking for the same language again reloads nothing.
  if (now.Translator && now.Code == Code) return true;
  auto translator = std::make_unique<QTranslator>();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const bool loaded =
      !Code.empty() && translator->load(QLocale(QString::fromStdString(Code)), "qtbase", "_", folder);
  if (now.Translator) QCoreApplication::removeTranslator(now.Translator.get());
  now.Translator.reset();
  now.Code.clear();
  if (!loaded) return false;
  QCoreApplication::installTranslator(translator.get());
  now.Translator = std::move(translator);
  now.Code = Code;
  return true;
}

std::string QtLanguage() { return Installed().Code; }

QLocale QtLanguageLocale() {
  const std::string& code = Installed().Code;
  return code.empty() ? QLocale() : QLocale(QString::fromStdString(code));
}

}  // namespace corvanta
