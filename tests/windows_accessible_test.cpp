// Every window as a screen reader sees it, in both languages: each control
// that takes the focus has a name and a role, the progress window's log
// is readable as text and says each new line, and the key lists say
// which key is the user's own.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "appui/zone.h"
#include "support/accessible.h"
#include "support/qt_main.h"
#include "support/window_catalogue.h"
#include "zelkorw.h"

using namespace zk::test;

namespace {

struct LanguageGuard {
  ~LanguageGuard() { use_language(""); }
};

// Roles that say nothing of what a control does: a control that takes
// the focus must be a button, a field, a list, ... rather than these.
bool says_nothing(QAccessible::Role role) {
  switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Window:
    case QAccessible::Grouping:
    case QAccessible::Separator:
    case QAccessible::Whitespace:
    case QAccessible::UserRole:
      return true;
    default:
      return false;
  }
}

// While it lives, every accessibility event of the process is kept here
// (as a screen reader's bridge would have it).
class AccessibleEvents {
 public:
  struct Insert {
    QObject *object;
    int position;
    QString text;
    int cursor = -1;  // the reading position told right after it
  };
  AccessibleEvents() {
    current_ = this;
    previous_ = QAccessible::installUpdateHandler(&AccessibleEvents::handle);
  }
  ~AccessibleEvents() {
    QAccessible::installUpdateHandler(previous_);
    current_ = nullptr;
  }
  const std::vector<Insert> &inserts() const { return inserts_; }

 private:
  static void handle(QAccessibleEvent *event) {
    if (!current_) return;
    if (event->type() == QAccessible::TextInserted) {
      auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
      current_->inserts_.push_back({insert->object(), insert->changePosition(), insert->textInserted()});
    } else if (event->type() == QAccessible::TextCaretMoved && !current_->inserts_.empty() &&
               current_->inserts_.back().object == event->object()) {
      current_->inserts_.back().cursor = static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition();
    }
  }
  static inline AccessibleEvents *current_ = nullptr;
  QAccessible::UpdateHandler previous_ = nullptr;
  std::vector<Insert> inserts_;
};

}  // namespace

// The catalogue itself: every window appears, once, and is gone afterwards.
TEST(Catalogue, EveryWindowOpensOnceAndIsClosedAgain) {
  LanguageGuard guard;
  use_language("ja");
  WindowCatalogue catalogue;
  ASSERT_GE(catalogue.windows().size(), 20u);
  std::set<std::string> names;
  for (const CatalogueWindow &w : catalogue.windows()) {
    SCOPED_TRACE(w.name);
    EXPECT_TRUE(names.insert(w.name).second) << "two windows named " << w.name;
    int visits = 0;
    std::string title;
    w.open([&](QWidget *window) {
      ++visits;
      ASSERT_NE(window, nullptr);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->isWindow());
      title = window->windowTitle().toStdString();
    });
    EXPECT_EQ(visits, 1);
    for (QWidget *top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->isVisible() && qobject_cast<QDialog *>(top))
          << "left open: " << top->objectName().toStdString();
    std::printf("%-26s %s [%s]\n", w.name.c_str(), w.what.c_str(), title.c_str());
  }
}

// Every control that takes the focus, in every window, in both languages:
// a name a screen reader can say and a role that tells what it is.
TEST(Accessible, EveryFocusableControlHasANameAndARoleInBothLanguages) {
  LanguageGuard guard;
  WindowCatalogue catalogue;
  for (const char *language : {"ja", "en"}) {
    use_language(language);
    for (const CatalogueWindow &w : catalogue.windows()) {
      SCOPED_TRACE(std::string(language) + " " + w.name);
      std::vector<std::string> faults;
      size_t controls = 0;
      w.open([&](QWidget *window) {
        for (const AccessibleControl &c : focusable_controls(window)) {
          ++controls;
          const auto role = static_cast<QAccessible::Role>(std::stoi(c.role));
          // A row of a list or tree is named by its first cell; the others
          // may be empty (a folder has no size).
          const bool may_be_empty = c.column > 0;
          if ((c.name.empty() && !may_be_empty) || says_nothing(role))
            faults.push_back(c.object_name + " (role 0x" + QString::number(role, 16).toStdString() + ") \"" +
                             c.name + "\"");
        }
      });
      EXPECT_GT(controls, 0u) << w.what;
      std::string all;
      for (const std::string &f : faults) all += "\n  " + f;
      EXPECT_TRUE(faults.empty()) << w.what << ": " << faults.size() << " of " << controls << all;
    }
  }
}

// The progress window's log: its text through the text interface, read
// only and in lines, and every new piece of text told as it arrives.
TEST(Accessible, ProgressLogIsReadableTextAndTellsEachNewLine) {
  LanguageGuard guard;
  WindowCatalogue catalogue;
  const CatalogueWindow *progress = catalogue.window("engine/progress");
  ASSERT_NE(progress, nullptr);
  struct Row {
    const char *language, *name;
  };
  for (const Row &row : {Row{"ja", "処理の経過"}, Row{"en", "Progress log"}}) {
    SCOPED_TRACE(row.language);
    use_language(row.language);
    AccessibleEvents events;
    // Run under the accessibility bus, the bridge must come up.
    if (std::getenv("ZK_EXPECT_ACCESSIBILITY_BRIDGE")) {
      for (int i = 0; i < 200 && !QAccessible::isActive(); ++i) QTest::qWait(50);
      ASSERT_TRUE(QAccessible::isActive()) << "the accessibility bridge never became active";
    }
    bool seen = false;
    progress->open([&](QWidget *window) {
      QWidget *log = window->findChild<QWidget *>(QStringLiteral("edit1000"));
      ASSERT_NE(log, nullptr);
      QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(log);
      ASSERT_NE(iface, nullptr);
      EXPECT_EQ(iface->role(), QAccessible::EditableText);
      EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), row.name);
      EXPECT_TRUE(iface->state().readOnly);
      EXPECT_TRUE(iface->state().multiLine);
      QAccessibleTextInterface *text = iface->textInterface();
      ASSERT_NE(text, nullptr) << "the log has no text interface";
      const QString shown = log->property("plainText").toString();
      ASSERT_FALSE(shown.isEmpty());
      EXPECT_EQ(text->characterCount(), shown.size());
      EXPECT_EQ(text->text(0, text->characterCount()), shown);
      // The first line as a line, and a piece from the middle.
      int start = -1, end = -1;
      const QString first = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
      EXPECT_EQ(first, shown.section(u'\n', 0, 0));
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, first.size());
      EXPECT_EQ(text->text(2, 6), shown.mid(2, 4));
      EXPECT_EQ(text->text(-5, 1 << 30), shown);  // out of range is clamped
      // A selection made by a screen reader selects those lines.
      text->setSelection(0, 0, 1);
      EXPECT_EQ(text->selectionCount(), 1);
      text->selection(0, &start, &end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, first.size());
      text->removeSelection(0);
      EXPECT_EQ(text->selectionCount(), 0);
      seen = true;
      // Events reach a screen reader only while one listens: under a
      // bridge (the check over the accessibility bus runs this test so),
      // every piece shown was told, in order and at its place.
      if (!QAccessible::isActive()) return;
      QString told;
      for (const AccessibleEvents::Insert &insert : events.inserts()) {
        if (insert.object != log) continue;
        EXPECT_EQ(insert.position, told.size());
        told += insert.text;
        EXPECT_EQ(insert.cursor, told.size()) << "the reading position after the piece";
      }
      EXPECT_EQ(told, shown);
    });
    EXPECT_TRUE(seen);
  }
}

// The For Your Eyes Only viewer cannot be selected or copied from, yet a
// screen reader reads its text: the decrypted message, through the text
// interface of the named field.
TEST(Accessible, EyesOnlyViewerIsReadAloudThoughNotSelectable) {
  LanguageGuard guard;
  WindowCatalogue catalogue;
  const CatalogueWindow *viewer = catalogue.window("engine/fyeoViewer");
  ASSERT_NE(viewer, nullptr);
  for (const char *language : {"ja", "en"}) {
    SCOPED_TRACE(language);
    use_language(language);
    bool seen = false;
    viewer->open([&](QWidget *window) {
      QWidget *edit = window->findChild<QWidget *>(QStringLiteral("edit1000"));
      ASSERT_NE(edit, nullptr);
      QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
      ASSERT_NE(iface, nullptr);
      EXPECT_EQ(iface->text(QAccessible::Name).toStdString(),
                std::string(language) == "ja" ? "復号した文" : "Decrypted text");
      EXPECT_TRUE(iface->state().readOnly);
      QAccessibleTextInterface *text = iface->textInterface();
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->text(0, text->characterCount()).trimmed().toStdString(), "A short message for the windows.");
      seen = true;
    });
    EXPECT_TRUE(seen);
  }
}

// The key lists mark the own key with "*" before its fingerprint; a screen
// reader hears what the mark means, on the own key's row alone.
TEST(Accessible, KeyListsSayWhichKeyIsTheOwnKey) {
  LanguageGuard guard;
  WindowCatalogue catalogue;
  struct Row {
    const char *language, *own_words, *fingerprint_words;
  };
  for (const char *window_name : {"engine/keySelect", "engine/keyManager", "engine/encryptionType"}) {
    for (const Row &row : {Row{"ja", "（自分の鍵）", "自分の鍵 "}, Row{"en", " (your own key)", "Your own key "}}) {
      SCOPED_TRACE(std::string(window_name) + " " + row.language);
      use_language(row.language);
      const CatalogueWindow *w = catalogue.window(window_name);
      ASSERT_NE(w, nullptr);
      int own_rows = 0, rows = 0;
      w->open([&](QWidget *window) {
        auto *list = window->findChild<QTreeWidget *>(QStringLiteral("list1015"));
        ASSERT_NE(list, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(iface, nullptr);
        QAccessibleTableInterface *table = iface->tableInterface();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), list->topLevelItemCount());
        for (int r = 0; r < table->rowCount(); ++r) {
          ++rows;
          QTreeWidgetItem *item = list->topLevelItem(r);
          const bool own = item->text(1).startsWith(u'*');
          const QString name = table->cellAt(r, 0)->text(QAccessible::Name);
          const QString fingerprint = table->cellAt(r, 1)->text(QAccessible::Name);
          if (own) {
            ++own_rows;
            EXPECT_EQ(name, item->text(0) + QString::fromUtf8(row.own_words));
            EXPECT_EQ(fingerprint, QString::fromUtf8(row.fingerprint_words) + item->text(1).mid(1).trimmed());
            EXPECT_FALSE(table->cellAt(r, 1)->text(QAccessible::Description).isEmpty());
          } else {
            EXPECT_EQ(name, item->text(0));
            EXPECT_EQ(fingerprint, item->text(1));
          }
        }
      });
      EXPECT_EQ(own_rows, 1);
      EXPECT_EQ(rows, 3);
    }
  }
}

// The zones are buttons to a screen reader: named after what they do,
// described, and pressed through the accessible action as by Enter.
TEST(Accessible, ZonesAreButtonsAScreenReaderCanPress) {
  LanguageGuard guard;
  WindowCatalogue catalogue;
  use_language("en");
  for (const char *window_name : {"corvella/main", "tindrel/main"}) {
    SCOPED_TRACE(window_name);
    const CatalogueWindow *w = catalogue.window(window_name);
    ASSERT_NE(w, nullptr);
    int zones = 0;
    w->open([&](QWidget *window) {
      for (const char *name : {"zoneEncrypt", "zoneDecrypt"}) {
        auto *zone = window->findChild<corvella::Zone *>(QString::fromUtf8(name));
        if (!zone) continue;
        ++zones;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(zone);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button) << name;
        EXPECT_TRUE(iface->state().focusable) << name;
        EXPECT_FALSE(iface->text(QAccessible::Description).isEmpty()) << name;
        QAccessibleActionInterface *actions = iface->actionInterface();
        ASSERT_NE(actions, nullptr) << name;
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction())) << name;
        // The signal alone is watched: the window's chooser is not opened here.
        QObject::disconnect(zone, &corvella::Zone::double_clicked, nullptr, nullptr);
        QSignalSpy spy(zone, &corvella::Zone::double_clicked);
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(spy.count(), 1) << name;
      }
    });
    EXPECT_GE(zones, 1);
  }
}

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
