// The engine's translator: one QTranslator per application, loaded from
// the library's own resources.
#include "dialogs/translation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTranslator>

namespace zk::strings {
namespace {

// The translator in place and the application it was installed into.
QPointer<QTranslator> g_translator;
QPointer<QCoreApplication> g_app;

// The English texts, built into the library under this path.
constexpr const char *kEnglish = ":/zelkorw/i18n/zelkorw_en.qm";

bool on_app_thread() {
  QCoreApplication *app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void remove() {
  if (g_translator) {
    QCoreApplication::removeTranslator(g_translator);
    delete g_translator.data();
  }
  g_app.clear();
}

}  // namespace

void use_translations(Language language) {
  if (!on_app_thread()) return;
  QCoreApplication *app = QCoreApplication::instance();
  bool want = language == Language::kEnglish;
  if (want && g_translator && g_app == app) return;
  remove();
  if (!want) return;
  auto *t = new QTranslator(app);
  if (!t->load(QString::fromLatin1(kEnglish))) {
    delete t;
    return;
  }
  QCoreApplication::installTranslator(t);
  g_translator = t;
  g_app = app;
}

void ensure_translations() {
  if (!on_app_thread()) return;
  bool installed = g_translator && g_app == QCoreApplication::instance();
  if (installed != english()) use_translations(language());
}

bool translations_installed() { return g_translator && g_app == QCoreApplication::instance(); }

QString translated(const char *context, const char *source, const char *disambiguation) {
  if (!QCoreApplication::instance()) return {};
  QString s = QCoreApplication::translate(context, source, disambiguation);
  if (s == QString::fromUtf8(source)) return {};
  return s;
}

}  // namespace zk::strings
