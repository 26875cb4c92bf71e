// Tab along the layout of Qt's widget file dialog.  Qt's own chain goes
// from the name field to the type list and the buttons, then to the
// folder row at the top; here it follows the places of the controls.
#include "dialogfont/file_dialog_keys.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QStackedWidget>

#include <algorithm>
#include <vector>

namespace zk::ui {
namespace {

struct Placed {
  QWidget *widget;
  QRect place;
};

// Where a control is in the dialog: its own place when it is shown, the
// place of its stack while it is on a page the stack does not show (the
// list and the detail view of the dialog), none when it is hidden
// otherwise.
bool place_of(QWidget *widget, QWidget *dialog, QRect &place) {
  QWidget *holder = widget;
  for (QWidget *at = widget; at && at != dialog; at = at->parentWidget()) {
    if (!at->isHidden()) continue;
    auto *stack = qobject_cast<QStackedWidget *>(at->parentWidget());
    if (!stack || stack->indexOf(at) < 0) return false;
    holder = stack;
  }
  if (holder != widget && !holder->isVisibleTo(dialog)) return false;
  place = QRect(holder->mapTo(dialog, QPoint(0, 0)), holder->size());
  return true;
}

// The controls Tab may stop at, in reading order: a control whose middle
// lies beside the first control of a line joins that line.
std::vector<QWidget *> in_reading_order(QWidget *dialog) {
  std::vector<Placed> controls;
  for (QWidget *widget : dialog->findChildren<QWidget *>()) {
    if (widget->window() != dialog || widget->focusProxy()) continue;
    if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
    QRect place;
    if (place_of(widget, dialog, place)) controls.push_back({widget, place});
  }
  std::stable_sort(controls.begin(), controls.end(), [](const Placed &a, const Placed &b) {
    return a.place.top() != b.place.top() ? a.place.top() < b.place.top() : a.place.left() < b.place.left();
  });
  std::vector<std::vector<Placed>> lines;
  QRect first;
  for (const Placed &p : controls) {
    const int middle = p.place.center().y();
    if (lines.empty() || middle < first.top() || middle > first.bottom()) {
      lines.emplace_back();
      first = p.place;
    }
    lines.back().push_back(p);
  }
  std::vector<QWidget *> out;
  for (std::vector<Placed> &line : lines) {
    std::stable_sort(line.begin(), line.end(), [](const Placed &a, const Placed &b) {
      return a.place.left() != b.place.left() ? a.place.left() < b.place.left() : a.place.top() < b.place.top();
    });
    for (const Placed &p : line) out.push_back(p.widget);
  }
  return out;
}

// The letter after a single "&" of text, lower case; a null character for none.
QChar mnemonic_of(const QString &text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text[i + 1].toLower();
    ++i;
  }
  return QChar();
}

// An English label of a field without mnemonic gets one: the first letter
// of one of its words that no other control of the dialog uses, else any
// such letter.  A label in another script is left as it is.
void give_mnemonic(QLabel *label, QWidget *dialog) {
  const QString text = label->text();
  if (text.isEmpty() || !mnemonic_of(text).isNull()) return;
  for (QChar c : text)
    if (c.unicode() >= 0x80) return;
  QString used;
  for (QWidget *w : dialog->findChildren<QWidget *>()) {
    QVariant shown = w->property("text");
    if (w != label && shown.typeId() == QMetaType::QString) {
      QChar key = mnemonic_of(shown.toString());
      if (!key.isNull()) used += key;
    }
  }
  qsizetype at = -1;
  for (int pass = 0; pass < 2 && at < 0; ++pass) {
    for (qsizetype i = 0; i < text.size(); ++i) {
      const bool starts_word = i == 0 || !text[i - 1].isLetter();
      if (text[i].isLetter() && (pass == 1 || starts_word) && !used.contains(text[i].toLower())) {
        at = i;
        break;
      }
    }
  }
  if (at >= 0) label->setText(text.left(at) + u'&' + text.mid(at));
}

void set_buddy(QFileDialog *dialog, const char *label, const char *field) {
  auto *l = dialog->findChild<QLabel *>(QLatin1String(label));
  auto *f = dialog->findChild<QWidget *>(QLatin1String(field));
  if (l && f && !l->buddy()) l->setBuddy(f);
}

class TabOrder : public QObject {
 public:
  explicit TabOrder(QFileDialog *dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
    // The list and the detail view take turns in one place: the one shown
    // takes its turn in the chain too.
    for (QStackedWidget *stack : dialog->findChildren<QStackedWidget *>())
      connect(stack, &QStackedWidget::currentChanged, this, [this] {
        if (dialog_->isVisible()) order();
      });
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == dialog_ && event->type() == QEvent::Show) order();
    return QObject::eventFilter(watched, event);
  }

 private:
  void order() {
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto *label = dialog_->findChild<QLabel *>(QLatin1String(name)); label && label->buddy())
        give_mnemonic(label, dialog_);
    const std::vector<QWidget *> order = in_reading_order(dialog_);
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // The button box hands a focus it is given to its first button; in
    // its old place in the chain it would send Tab from the last button
    // back to the first.
    for (QDialogButtonBox *box : dialog_->findChildren<QDialogButtonBox *>())
      if (box->focusProxy() && box->isAncestorOf(box->focusProxy())) box->setFocusProxy(nullptr);
  }

  QFileDialog *dialog_;
};

}  // namespace

void follow_layout_with_tab(QFileDialog *dialog) {
  set_buddy(dialog, "lookInLabel", "lookInCombo");
  set_buddy(dialog, "fileNameLabel", "fileNameEdit");
  set_buddy(dialog, "fileTypeLabel", "fileTypeCombo");
  new TabOrder(dialog);
}

}  // namespace zk::ui
