// The engine's translators: its own English texts (zelkorw_en.qm, from the
// library's resources) under English, and under Japanese Qt's own texts
// (qtbase_ja, for the buttons of message boxes and file dialogs) unless
// the program has loaded them already.
#include "dialogs/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <optional>

namespace zk::strings {
namespace {

// What is in place, and in which application.
QPointer<QTranslator> g_own;  // the engine's English texts
QPointer<QTranslator> g_qt;   // Qt's own texts, loaded by the engine
QPointer<QCoreApplication> g_app;
std::optional<Language> g_installed;
bool g_qt_missing = false;    // Qt's Japanese texts are not installed

// The English texts, built into the library under this path.
constexpr const char *kEnglish = ":/zelkorw/i18n/zelkorw_en.qm";

bool on_app_thread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void drop(QPointer<QTranslator> &t) {
  if (!t) return;
  QCoreApplication::removeTranslator(t);
  delete t.data();
  t.clear();
}

// True when some translator gives Qt's own texts (a button's) in another
// language than English.
bool qt_texts_translated() {
  // Qt's own text, not one of ours for the translation tools.
  static const char kContext[] = "QPlatformTheme";
  static const char kYes[] = "&Yes";
  return QCoreApplication::translate(kContext, kYes) != QLatin1String(kYes);
}

QTranslator *install(const QString &file, const QString &folder = QString()) {
  auto *t = new QTranslator(QCoreApplication::instance());
  if (!t->load(file, folder)) {
    delete t;
    return nullptr;
  }
  QCoreApplication::installTranslator(t);
  return t;
}

void install_qt_japanese() {
  if (g_qt || g_qt_missing || qt_texts_translated()) return;
  g_qt = install(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  g_qt_missing = !g_qt;
}

}  // namespace

void use_translations(Language language) {
  if (!on_app_thread()) return;
  QCoreApplication *app = QCoreApplication::instance();
  if (g_app == app && g_installed == language) {
    // The program may have removed Qt's texts it loaded.
    if (language == Language::kJapanese) install_qt_japanese();
    return;
  }
  drop(g_own);
  drop(g_qt);
  g_qt_missing = false;
  if (language == Language::kEnglish)
    g_own = install(QString::fromLatin1(kEnglish));
  else
    install_qt_japanese();
  g_app = app;
  g_installed = language;
}

void ensure_translations() {
  if (on_app_thread()) use_translations(language());
}

bool translations_installed() { return g_own && g_app == QCoreApplication::instance(); }

QString translated(const char *context, const char *source, const char *disambiguation) {
  if (!QCoreApplication::instance()) return {};
  QString s = QCoreApplication::translate(context, source, disambiguation);
  if (s == QString::fromUtf8(source)) return {};
  return s;
}

}  // namespace zk::strings
