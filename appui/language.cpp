#include "appui/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "zelkorw.h"

namespace corvella {
namespace {

QPointer<QTranslator> g_qt;  // Qt's own texts in the language in use

}  // namespace

void choose_language(const zk::app::Locations &at, const char *ini, const char *section) {
  std::optional<std::string> setting = at.read_string(ini, section, "Language", "");
  choose_language(setting ? *setting : std::string());
}

std::string choose_language(const std::string &setting) {
  std::string language = zelkorw_setLanguage(setting.c_str());
  if (g_qt) {
    QCoreApplication::removeTranslator(g_qt);
    delete g_qt.data();
  }
  // Qt's texts are English without a translation.
  if (language != "en" && QCoreApplication::instance()) {
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral("qtbase_") + QString::fromStdString(language),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt);
      g_qt = qt;
    } else {
      delete qt;
    }
  }
  return language;
}

bool qt_translations_loaded() { return !g_qt.isNull(); }

}  // namespace corvella
