// The size of a dialog laid out in dialog units: it keeps the units' size
// while its contents fit, and grows where a text needs more room, also
// when the text is set after the size; and a window is never narrower
// than its whole title needs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "dialogfont/dialog_font.h"
#include "dialogfont/dialog_size.h"
#include "support/qt_main.h"

namespace {

// A dialog like the engine's: a label over a row of two buttons.
struct Dialog {
  QDialog dialog;
  QLabel *label = new QLabel;
  QPushButton *ok = new QPushButton(QStringLiteral("OK"));
  QPushButton *cancel = new QPushButton;
  explicit Dialog(bool wrap) {
    dialog.setFont(zk::ui::dialog_font());
    label->setWordWrap(wrap);
    auto *rows = new QVBoxLayout(&dialog);
    rows->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    rows->addLayout(buttons);
  }
  // True when no control's text is cut.
  bool fits() const {
    for (const QWidget *w : {static_cast<const QWidget *>(label), static_cast<const QWidget *>(ok),
                             static_cast<const QWidget *>(cancel)}) {
      const QSize has = w->size();
      if (w->hasHeightForWidth() ? w->heightForWidth(has.width()) > has.height()
                                 : w->sizeHint().width() > has.width() || w->sizeHint().height() > has.height())
        return false;
    }
    return true;
  }
};

struct Case {
  const char *what;
  bool wrap;
  const char *label, *cancel;
  bool grows_wider, grows_taller;
};

TEST(DialogSize, KeepsTheUnitsWhileTheContentsFitAndGrowsWhereTheyDoNot) {
  const std::string long_line(120, 'x');
  const std::string long_text = "A sentence that goes on. " + std::string(40, ' ') + long_line;
  const Case cases[] = {
      {"short texts", false, "Passphrase:", "Cancel", false, false},
      {"Japanese texts", false, "パスフレーズ :", "ｷｬﾝｾﾙ", false, false},
      {"a long line", false, long_line.c_str(), "Cancel", true, false},
      {"a long button", false, "Passphrase:", "Cancel the whole operation now and keep nothing", true, false},
      {"long wrapping text", true,
       "A long text that wraps: it says what happened and what to do next, in more words than the "
       "dialog's units leave room for at this width, so the dialog becomes taller instead of cutting it.",
       "Cancel", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Dialog d(c.wrap);
    d.label->setText(QString::fromUtf8(c.label));
    d.cancel->setText(QString::fromUtf8(c.cancel));
    const QSize units = zk::ui::dialog_units(d.dialog.font(), 134, 40);
    zk::ui::fix_size(&d.dialog, units);
    d.dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.dialog.width() > units.width(), c.grows_wider) << d.dialog.width() << " for " << units.width();
    EXPECT_EQ(d.dialog.height() > units.height(), c.grows_taller) << d.dialog.height() << " for " << units.height();
    EXPECT_GE(d.dialog.width(), units.width());
    EXPECT_GE(d.dialog.height(), units.height());
    EXPECT_EQ(d.dialog.minimumSize(), d.dialog.maximumSize()) << "the size stays fixed";
    EXPECT_TRUE(d.fits());
  }
}

// A text set after the size (a caption filled at run time) widens the
// dialog when it is shown and again when it changes while shown.
TEST(DialogSize, GrowsForATextSetLater) {
  Dialog d(false);
  d.label->setText(QStringLiteral("Short"));
  d.cancel->setText(QStringLiteral("Cancel"));
  const QSize units = zk::ui::dialog_units(d.dialog.font(), 134, 40);
  zk::ui::fix_size(&d.dialog, units);
  EXPECT_EQ(d.dialog.size(), units);
  d.label->setText(QString(150, QLatin1Char('y')));
  d.dialog.show();
  QCoreApplication::processEvents();
  EXPECT_GT(d.dialog.width(), units.width());
  EXPECT_TRUE(d.fits());
  const int wide = d.dialog.width();
  d.label->setText(QString(300, QLatin1Char('z')));
  QCoreApplication::processEvents();
  EXPECT_GT(d.dialog.width(), wide);
  EXPECT_TRUE(d.fits());
}

// The title's width: the title in the title-bar font with room for the
// window buttons on both sides; nothing for no title.
TEST(TitleWidth, IsTheTitleWithTheTitleBarsRoom) {
  EXPECT_EQ(zk::ui::title_width(QString()), 0);
  const QFontMetrics bar(QApplication::font("QMdiSubWindowTitleBar"));
  for (const char *title : {"Alert", "ファイル形式を選択", "Select Character Set"}) {
    const QString t = QString::fromUtf8(title);
    SCOPED_TRACE(title);
    EXPECT_GE(zk::ui::title_width(t), bar.horizontalAdvance(t) + 150);
    EXPECT_GE(zk::ui::title_width(t), QFontMetrics(QApplication::font()).horizontalAdvance(t) + 150);
  }
}

// A fixed-size dialog (as wide as the file-type choice) keeps its units
// under a short title, and widens (still fixed) for a longer title, set
// before the size or after it.
TEST(TitleWidth, AFixedDialogWidensForItsTitle) {
  struct Case {
    const char *title;
    bool set_later;
    bool grows;
  };
  const std::vector<Case> cases = {
      {"OK", false, false},
      {"ファイル形式を選択", false, true},
      {"Select Character Set", true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    Dialog d(false);
    d.label->setText(QStringLiteral("Short"));
    d.cancel->setText(QStringLiteral("Cancel"));
    const QSize units = zk::ui::dialog_units(d.dialog.font(), 134, 40);
    if (!c.set_later) d.dialog.setWindowTitle(QString::fromUtf8(c.title));
    zk::ui::fix_size(&d.dialog, units);
    d.dialog.show();
    QCoreApplication::processEvents();
    if (c.set_later) {
      d.dialog.setWindowTitle(QString::fromUtf8(c.title));
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(d.dialog.width() > units.width(), c.grows) << d.dialog.width() << " for " << units.width();
    EXPECT_GE(d.dialog.width(), zk::ui::title_width(d.dialog.windowTitle()));
    EXPECT_EQ(d.dialog.height(), units.height());
    EXPECT_EQ(d.dialog.minimumSize(), d.dialog.maximumSize()) << "the size stays fixed";
  }
}

// A window of no fixed size keeps a minimum width for its title, also
// for a title set later, and may still be made wider.
TEST(TitleWidth, AFreeWindowKeepsRoomForItsTitle) {
  QWidget window;
  window.resize(60, 40);
  zk::ui::keep_title_whole(&window);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(window.minimumWidth(), 0);
  window.setWindowTitle(QStringLiteral("Select Public Key File"));
  QCoreApplication::processEvents();
  const int needs = zk::ui::title_width(window.windowTitle());
  EXPECT_EQ(window.minimumWidth(), needs);
  EXPECT_GE(window.width(), needs);
  window.resize(needs + 200, 40);
  EXPECT_EQ(window.width(), needs + 200);
}

}  // namespace

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv); }
