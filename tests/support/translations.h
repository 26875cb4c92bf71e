// The translation files of translations/ read for the tests: every
// message of a .ts file with its context, source, disambiguation and
// translation, and the module table (modules.txt); whether a text holds
// Japanese.
#ifndef ZK_TESTS_SUPPORT_TRANSLATIONS_H
#define ZK_TESTS_SUPPORT_TRANSLATIONS_H

#include <QString>

#include <string>
#include <vector>

namespace zk::test {

struct TsMessage {
  QString context, source, comment, translation;
  QString type;  // the translation's type: "" when finished, else "unfinished", "vanished", ...
};

// The messages of the .ts file at path; empty and a test failure when it
// cannot be read.
std::vector<TsMessage> read_ts(const QString &path);

struct TsModule {
  std::string name;                  // "zelkorw"
  std::vector<std::string> folders;  // the source folders of its texts
};
// The modules of translations/modules.txt.
std::vector<TsModule> ts_modules();
// The path of a module's English file, translations/<module>_en.ts.
QString ts_path(const std::string &module);

// True when s holds Japanese script: CJK punctuation, kana, ideographs,
// full- and half-width forms.
bool has_japanese(const QString &s);

}  // namespace zk::test

#endif
