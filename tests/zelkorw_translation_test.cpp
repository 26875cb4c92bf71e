// The interface's texts through Qt's translation system: every text of
// the sources has a finished English form in translations/, the .ts files
// are up to date with the sources, and the engine's string table gives
// the Japanese texts under Japanese and their English forms under English.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/qt_main.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/translations.h"
#include "zelkorw.h"

using namespace zk::test;

namespace {

using Key = std::tuple<QString, QString, QString>;  // context, source, comment

std::string describe(const TsMessage &m) {
  std::string s = m.context.toStdString() + ": \"" + m.source.toStdString() + "\"";
  if (!m.comment.isEmpty()) s += " (" + m.comment.toStdString() + ")";
  return s;
}

// The string table's ids: every id up to well beyond the last range that loads.
constexpr uint32_t kLastId = 4096;

std::string load(uint32_t id) {
  char buffer[MAX_PATH];
  int32_t n = zelkorw_LoadString(id, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, n) : std::string();
}

// Restores the locale's language and code page after a test.
struct LanguageGuard {
  LanguageGuard() { zelkorw_force_codepage("UTF-8"); }
  ~LanguageGuard() {
    zelkorw_setLanguage("");
    zelkorw_force_codepage(nullptr);
  }
};

}  // namespace

// Every message of every module's file has a finished, non-empty English
// form.
TEST(Translations, EveryTextHasAFinishedTranslation) {
  for (const TsModule &module : ts_modules()) {
    const std::vector<TsMessage> messages = read_ts(ts_path(module.name));
    for (const TsMessage &m : messages) {
      EXPECT_TRUE(m.type.isEmpty()) << module.name << "_en.ts: " << describe(m) << " is " << m.type.toStdString();
      EXPECT_FALSE(m.translation.isEmpty()) << module.name << "_en.ts: " << describe(m) << " has no English";
    }
  }
}

// lupdate over the sources into fresh files finds exactly the texts of
// the files in the repository: none missing, none left over.
TEST(Translations, FilesAreUpToDateWithTheSources) {
  TempDir dir;
  RunOptions options;
  options.workdir = ZK_SOURCE_DIR;
  options.env = {"ZK_TS_DIR=" + dir.path(), "LUPDATE=" ZK_LUPDATE_PATH};
  RunResult r = run({ZK_SOURCE_DIR "/scripts/update-translations.sh"}, options);
  ASSERT_TRUE(r.ok()) << r.describe();
  const std::vector<TsModule> modules = ts_modules();
  ASSERT_FALSE(modules.empty());
  for (const TsModule &module : modules) {
    std::set<Key> fresh, kept;
    for (const TsMessage &m : read_ts(QString::fromStdString(dir.path() + "/" + module.name + "_en.ts")))
      fresh.insert({m.context, m.source, m.comment});
    for (const TsMessage &m : read_ts(ts_path(module.name))) kept.insert({m.context, m.source, m.comment});
    for (const Key &k : fresh)
      EXPECT_TRUE(kept.count(k)) << module.name << "_en.ts lacks " << std::get<0>(k).toStdString() << ": \""
                                 << std::get<1>(k).toStdString() << "\" (run scripts/update-translations.sh)";
    for (const Key &k : kept)
      EXPECT_TRUE(fresh.count(k)) << module.name << "_en.ts holds " << std::get<0>(k).toStdString() << ": \""
                                  << std::get<1>(k).toStdString() << "\", which no source has any more";
  }
}

// Every row of the engine's string table is in the engine's file, and a
// load gives the Japanese text under Japanese and its English form (the
// translator's, through Qt) under English.
TEST(Translations, EngineStringsFollowTheLanguage) {
  LanguageGuard guard;
  std::map<QString, std::set<std::string>> english;  // the source's English forms
  std::map<QString, QString> comment;
  for (const TsMessage &m : read_ts(ts_path("zelkorw")))
    if (m.context == QLatin1String("zk::strings")) {
      english[m.source].insert(m.translation.toStdString());
      comment[m.source] = m.comment;
    }
  ASSERT_FALSE(english.empty());

  ASSERT_STREQ(zelkorw_setLanguage("ja"), "ja");
  std::map<uint32_t, std::string> japanese;
  for (uint32_t id = 1; id <= kLastId; ++id) {
    std::string s = load(id);
    if (!s.empty()) japanese[id] = s;
  }
  ASSERT_GT(japanese.size(), 100u);
  for (const auto &[id, text] : japanese) {
    const QString source = QString::fromStdString(text);
    EXPECT_TRUE(english.count(source)) << "string " << id << " (\"" << text
                                       << "\") is not marked for translation or not in zelkorw_en.ts";
    // None of the engine's translations is installed under Japanese.
    EXPECT_EQ(QCoreApplication::translate("zk::strings", text.c_str(), nullptr), source) << id;
  }

  ASSERT_STREQ(zelkorw_setLanguage("en"), "en");
  for (const auto &[id, text] : japanese) {
    auto it = english.find(QString::fromStdString(text));
    if (it == english.end()) continue;
    std::string shown = load(id);
    EXPECT_TRUE(it->second.count(shown)) << "string " << id << " shows \"" << shown << "\" under English";
    // The translator is in place: Qt itself gives the English form.
    const QByteArray c = comment[it->first].toUtf8();
    const QString through_qt =
        QCoreApplication::translate("zk::strings", text.c_str(), c.isEmpty() ? nullptr : c.constData());
    EXPECT_TRUE(it->second.count(through_qt.toStdString())) << id << ": " << through_qt.toStdString();
  }
}

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
