// The programs' translators, kept until the language changes.
#include "appcommon/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QTranslator>

namespace zk::app {
namespace {

// The program's own translators and Qt's.
QList<QPointer<QTranslator>> g_own;
// The translators are children of the application and go with it; a QPointer then turns null, so
// drop() and the counts below do not touch a deleted object.
QPointer<QTranslator> g_qt;

// Takes the translator out of the application before deleting it.
void drop(QPointer<QTranslator> &t) {
  if (!t) return;
  QCoreApplication::removeTranslator(t);
  delete t.data();
  t.clear();
}

}  // namespace

void use_translations(const QString &language) {
  // The old translators go before the application is looked for, so without one the lists still
  // end up empty.
  for (QPointer<QTranslator> &t : g_own) drop(t);
  g_own.clear();
  drop(g_qt);
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  // The sources are the Japanese texts.
  if (language != QLatin1String("ja")) {
    const QString suffix = QLatin1Char('_') + language + QLatin1String(".qm");
    QDir dir(QStringLiteral(":/i18n"));
    // Qt asks the translator installed last first, so where two files translate the same text, the
    // later name wins.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
      if (!name.endsWith(suffix)) continue;
      auto *t = new QTranslator(app);
      if (t->load(dir.filePath(name))) {
        QCoreApplication::installTranslator(t);
        g_own.append(t);
      } else {
        delete t;
      }
    }
  }
  // Qt's texts are English without a translation.
  if (language != QLatin1String("en")) {
    auto *qt = new QTranslator(app);
    // g_qt is set on success only, which is what qt_translation_loaded() reports.
    if (qt->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt);
      g_qt = qt;
    } else {
      delete qt;
    }
  }
}

bool qt_translation_loaded() { return !g_qt.isNull(); }

QString translated_or(const char *context, const char *source, const char *fallback) {
  if (QCoreApplication::instance()) {
    const QString t = QCoreApplication::translate(context, source);
    // translate() returns the source itself when nothing translates it, so a translation equal to
    // the source also gives the fallback.
    if (!t.isEmpty() && t != QString::fromUtf8(source)) return t;
  }
  return QString::fromUtf8(fallback);
}

int program_translations_loaded() {
  int n = 0;
  for (const QPointer<QTranslator> &t : g_own) n += !t.isNull();
  return n;
}

}  // namespace zk::app
