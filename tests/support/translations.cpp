/*
 * Reads Qt translation files and the module table into plain structures for tests. A file that
 * cannot be opened is recorded as a test failure and gives an empty list, so callers go on
 * running.
 */
#include "support/translations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <QXmlStreamReader>

namespace zk::test {

std::vector<TsMessage> read_ts(const QString &path) {
  std::vector<TsMessage> out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return out;
  }
  QXmlStreamReader xml(&file);
  QString context;
  TsMessage m;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    const auto name = xml.name();
    if (name == QLatin1String("context")) {
      context.clear();
    } else if (name == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      // Starting afresh keeps a message without a comment from inheriting the previous one's.
      m = TsMessage{};
      m.context = context;
    } else if (name == QLatin1String("source")) {
      m.source = xml.readElementText();
    } else if (name == QLatin1String("comment")) {
      m.comment = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      m.type = xml.attributes().value(QLatin1String("type")).toString();
      // A nested element, such as a plural form, makes readElementText raise an error, which is
      // reported after the loop.
      m.translation = xml.readElementText();
      // The message is stored at its translation element, so source and comment must come before
      // it, and a message without that element is not listed.
      out.push_back(m);
    }
  }
  if (xml.hasError()) ADD_FAILURE() << path.toStdString() << ": " << xml.errorString().toStdString();
  return out;
}

std::vector<TsModule> ts_modules() {
  std::vector<TsModule> out;
  QFile file(QStringLiteral(ZK_SOURCE_DIR "/translations/modules.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ADD_FAILURE() << "cannot read translations/modules.txt";
    return out;
  }
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    TsModule m;
    // The line is trimmed and not empty, so there is a first word; "a b c" gives module a with
    // folders b and c.
    m.name = words.first().toStdString();
    for (qsizetype i = 1; i < words.size(); ++i) m.folders.push_back(words[i].toStdString());
    out.push_back(m);
  }
  return out;
}

QString ts_path(const std::string &module) {
  return QStringLiteral(ZK_SOURCE_DIR "/translations/") + QString::fromStdString(module) + QStringLiteral("_en.ts");
}

bool has_japanese(const QString &s) {
  for (QChar c : s) {
    const char16_t u = c.unicode();
    // The test is per UTF-16 unit: U+3042 falls in the first range and U+6F22 in the second, while
    // U+00E9 is in none.
    if ((u >= 0x3000 && u <= 0x30ff) || (u >= 0x3400 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef)) return true;
  }
  return false;
}

}  // namespace zk::test
