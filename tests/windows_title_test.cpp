// Every window of the catalogue is wide enough for its whole title, in
// both languages: where the toolkit draws the title bar itself (Wayland)
// a window narrower than its title cuts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <string>

#include "support/qt_main.h"
#include "support/window_catalogue.h"
#include "zelkorw.h"

using namespace zk::test;

namespace {

struct LanguageGuard {
  ~LanguageGuard() { use_language(""); }
};

// The width a title bar needs for title: the title in the application
// font, room for three window buttons (each as wide as the title bar is
// high) on its right, and as much on its left, for the title stands in
// the middle of the bar.
int title_needs(const QWidget *window, const QString &title) {
  const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  return QFontMetrics(QApplication::font()).horizontalAdvance(title) + 2 * 3 * bar;
}

class TitleWindows : public ::testing::TestWithParam<const char *> {};

TEST_P(TitleWindows, AreAtLeastAsWideAsTheirTitle) {
  const std::string language = GetParam();
  LanguageGuard guard;
  WindowCatalogue catalogue;
  use_language(language);
  ASSERT_EQ(std::string(zelkorw_language()), language);
  int shown = 0;
  for (const CatalogueWindow &c : catalogue.windows()) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    c.open([&](QWidget *window) {
      seen = true;
      const QString title = window->windowTitle();
      EXPECT_GE(window->width(), title_needs(window, title))
          << c.name << " (" << language << ") \"" << title.toStdString() << "\" is " << window->width() << " wide";
    });
    EXPECT_TRUE(seen);
    shown += seen;
  }
  EXPECT_GE(shown, 15);
}

INSTANTIATE_TEST_SUITE_P(Languages, TitleWindows, ::testing::Values("ja", "en"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.ignore_sigpipe = true}); }
