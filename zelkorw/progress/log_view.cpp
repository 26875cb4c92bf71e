// Edit 1000's view: the text buffer with its line offsets, the lines in
// sight laid out and drawn, following the end, line selection and copy.
#include "progress/log_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "progress/log_view_accessible.h"

namespace zk {

namespace {

// As a plain text edit's document: the margin around the text and the
// distance between tab stops, in pixels.
constexpr qreal kMargin = 4;
constexpr qreal kTabStop = 80;
// Appends within this many milliseconds share one update of the scroll
// bar and one repaint: while lines stream in, the view repaints at most
// 20 times a second.
constexpr int kRefreshMs = 50;
// Lines beyond a page around the lines in sight whose layouts are kept.
constexpr int kLayoutSlack = 16;

// Must name the same characters that normalised() replaces. appendText() uses this test to add
// plain pieces without a second copy, so a character left out here would reach text_ unchanged
// whenever it came alone.
bool needs_normalising(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x00A0;
}

// The line ends and blanks of text as a plain text edit keeps them.
QString normalised(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u == u'\r') {
      out += u'\n';
      // The "\n" of a "\r\n" pair is skipped because the "\r" has already written the line end:
      // "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (u == 0x2028 || u == 0x2029) {
      out += u'\n';
    } else if (u == 0x00A0) {
      out += u' ';
    } else {
      out += QChar(u);
    }
  }
  return out;
}

// Lays text out at width with a plain text edit's wrapping; its height.
qreal lay_out(QTextLayout &layout, qreal width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTabStopDistance(kTabStop);
  layout.setTextOption(option);
  // Keeps the shaped glyphs after layout, so that drawing the same line again does not shape its
  // text anew.
  layout.setCacheEnabled(true);
  qreal height = 0;
  layout.beginLayout();
  // createLine() gives an invalid line once the text is used up. An empty text still gets one
  // line, which is how blank log lines take up height.
  for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
    // A viewport narrower than the two margins gives a negative width; the floor of one pixel
    // keeps the wrapping defined.
    l.setLineWidth(std::max<qreal>(width, 1));
    l.setPosition(QPointF(0, height));
    height += l.height();
  }
  layout.endLayout();
  return height;
}

}  // namespace

LogView::LogView(QWidget *parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll bar counts text lines, not pixels: its value is the index of the top line, so a
  // single step moves by one line however many rows that line wraps to.
  verticalScrollBar()->setSingleStep(1);
  refresh_timer_.setSingleShot(true);
  refresh_timer_.setInterval(kRefreshMs);
  connect(&refresh_timer_, &QTimer::timeout, this, &LogView::refresh);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LogView::on_scrolled);
  install_log_view_accessibility();
}

void LogView::appendText(const QString &text) {
  if (text.isEmpty()) return;
  const qsizetype from = text_.size();
  // The last line may grow: its layout is made again.
  layouts_.erase(lineCount() - 1);
  // One search decides for the whole piece, so ordinary text is appended directly and the copying
  // pass runs just for pieces that need it.
  if (std::any_of(text.begin(), text.end(), needs_normalising))
    text_ += normalised(text);
  else
    text_ += text;
  const QStringView all(text_);
  // The search begins at the old end, so an append costs time for the new text and not for the
  // whole buffer. Each "\n" starts a line at the next offset, even when nothing follows it yet:
  // "ab\n" put into an empty view makes starts_ {0, 3}, two lines of which the last is empty.
  for (qsizetype at = all.indexOf(u'\n', from); at >= 0; at = all.indexOf(u'\n', at + 1)) starts_.push_back(at + 1);
  schedule_refresh();
  // A screen reader hears what arrived; its reading position (the end,
  // where new lines arrive) moves past it.
  if (QAccessible::isActive()) {
    // The announced piece is read back from text_, so its length and offsets match the stored text
    // even where line ends were replaced.
    QAccessibleTextInsertEvent event(this, static_cast<int>(from), text_.mid(from));
    QAccessible::updateAccessibility(&event);
    QAccessibleTextCursorEvent moved(this, static_cast<int>(text_.size()));
    QAccessible::updateAccessibility(&moved);
  }
}

void LogView::clear() {
  // The removal is announced before the text goes, since the event carries the old text.
  if (QAccessible::isActive() && !text_.isEmpty()) {
    QAccessibleTextRemoveEvent event(this, 0, text_);
    QAccessible::updateAccessibility(&event);
  }
  text_.clear();
  text_.squeeze();
  // starts_ keeps at least one entry, the 0 of the first line. lineCount() is therefore at least 1
  // even for an empty text, and the uses of lineCount() - 1 as an index rely on that.
  starts_.assign(1, 0);
  starts_.shrink_to_fit();
  anchor_ = cursor_ = -1;
  follow_ = true;
  prune_layouts(false);
  refresh();
}

QString LogView::lastLine() const {
  // Text that ends in "\n" leaves an empty line at the end, so the search walks back over blank
  // lines.
  for (int i = lineCount() - 1; i >= 0; --i) {
    const QStringView l = line(i);
    if (!l.isEmpty()) return l.toString();
  }
  return QString();
}

QStringView LogView::line(int index) const {
  const size_t i = static_cast<size_t>(index);
  const qsizetype begin = starts_[i];
  const qsizetype end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
  return QStringView(text_).mid(begin, end - begin);
}

int LogView::lineOfOffset(qsizetype offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<int>(std::max<std::ptrdiff_t>(0, (it - starts_.begin()) - 1));
}

void LogView::selectLines(int first, int last) {
  if (first < 0 || last < 0 || lineCount() == 0) {
    anchor_ = cursor_ = -1;
  } else {
    anchor_ = std::min(first, lineCount() - 1);
    cursor_ = std::min(last, lineCount() - 1);
  }
  viewport()->update();
}

QRect LogView::characterRect(qsizetype offset) const {
  const int index = lineOfOffset(offset);
  for (const Drawn &d : drawn_) {
    if (d.index != index) continue;
    const QTextLayout &layout = *laid_out(index).layout;
    const int at = static_cast<int>(std::clamp<qsizetype>(offset - lineStart(index), 0, line(index).size()));
    const QTextLine l = layout.lineForTextPosition(at);
    if (!l.isValid()) break;
    // At the end of a line there is no next character to measure to, so the rectangle gets a width
    // of one pixel. In right-to-left text the next edge lies to the left, hence the smaller x and
    // the absolute difference below.
    const qreal x = l.cursorToX(at), next = at < line(index).size() ? l.cursorToX(at + 1) : x + 1;
    const QPoint origin = viewport()->mapTo(this, QPoint(0, 0));
    return QRectF(origin.x() + kMargin + std::min(x, next), origin.y() + d.top + l.y(), std::max<qreal>(1, std::abs(next - x)),
                  l.height())
        .toAlignedRect();
  }
  return QRect();
}

qsizetype LogView::offsetAt(const QPoint &point) const {
  const QPoint at = viewport()->mapFrom(this, point);
  for (const Drawn &d : drawn_) {
    if (at.y() < d.top || at.y() >= d.top + d.height) continue;
    const QTextLayout &layout = *laid_out(d.index).layout;
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine l = layout.lineAt(i);
      if (at.y() - d.top < l.y() + l.height())
        return lineStart(d.index) + l.xToCursor(at.x() - kMargin, QTextLine::CursorOnCharacter);
    }
    return lineStart(d.index) + line(d.index).size();
  }
  return -1;
}

// Testing anchor_ is enough: anchor_ and cursor_ are either both -1 or both valid lines. cursor_
// may lie above anchor_ after an upward drag, hence the minimum.
int LogView::selectionFirst() const { return anchor_ < 0 ? -1 : std::min(anchor_, cursor_); }

int LogView::selectionLast() const { return anchor_ < 0 ? -1 : std::max(anchor_, cursor_); }

QString LogView::selectedText() const {
  if (anchor_ < 0) return {};
  const size_t first = static_cast<size_t>(selectionFirst()), last = static_cast<size_t>(selectionLast());
  const qsizetype begin = starts_[first];
  const qsizetype end = last + 1 < starts_.size() ? starts_[last + 1] - 1 : text_.size();
  // One slice of the buffer suffices, because the line ends between the selected lines are already
  // in it.
  return text_.mid(begin, end - begin);
}

void LogView::selectAll() {
  anchor_ = 0;
  cursor_ = lineCount() - 1;
  viewport()->update();
}

void LogView::copy() const {
  const QString text = selectedText();
  // Selecting a single blank line gives an empty text; the clipboard then keeps what it had.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

int LogView::topLine() const { return std::min(verticalScrollBar()->value(), lineCount() - 1); }

qreal LogView::text_width() const { return viewport()->width() - 2 * kMargin; }

// Fills the cache on demand, even from const methods. An entry does not notice changes, so whoever
// alters a line's text, the width or the font must drop it first, as appendText(), resizeEvent()
// and changeEvent() do. The reference survives the adding of other lines, since an unordered_map
// does not move its elements, but not the pruning of its own line.
const LogView::Laid &LogView::laid_out(int index) const {
  Laid &laid = layouts_[index];
  if (!laid.layout) {
    laid.layout = std::make_unique<QTextLayout>(line(index).toString(), font());
    laid.height = lay_out(*laid.layout, text_width());
  }
  return laid;
}

void LogView::prune_layouts(bool keep) {
  if (!keep) {
    layouts_.clear();
    return;
  }
  const int page = verticalScrollBar()->pageStep();
  const int top = topLine();
  const int end_page = lineCount() - page - kLayoutSlack;
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    const int i = it->first;
    const bool near_sight = i >= top - kLayoutSlack && i <= top + page + kLayoutSlack;
    if (near_sight || i >= end_page)
      ++it;
    else
      it = layouts_.erase(it);
  }
}

void LogView::schedule_refresh() {
  // A running timer is not restarted; otherwise appends arriving faster than the interval would
  // put the update off for as long as they kept coming.
  if (!refresh_timer_.isActive()) refresh_timer_.start();
}

void LogView::refresh() {
  refresh_timer_.stop();
  // The last page: as many lines from the end as fit (at least one).
  const qreal room = viewport()->height() - 2 * kMargin;
  const int n = lineCount();
  qreal used = 0;
  int fit = 0;
  for (int i = n - 1; i >= 0; --i) {
    const qreal h = laid_out(i).height;
    // The first line counted is accepted whatever its height, so a last line taller than the view
    // can still be reached. With 100 lines of 20 pixels and 90 pixels of room, four fit and
    // top_max is 96.
    if (fit > 0 && used + h > room) break;
    used += h;
    ++fit;
  }
  const int top_max = std::max(0, n - fit);
  // Changing the range or value can emit valueChanged; the flag keeps on_scrolled() from taking
  // that for the user's scrolling and changing follow_.
  setting_value_ = true;
  verticalScrollBar()->setRange(0, top_max);
  verticalScrollBar()->setPageStep(std::max(1, fit));
  if (follow_) verticalScrollBar()->setValue(top_max);
  setting_value_ = false;
  prune_layouts(true);
  viewport()->update();
}

void LogView::set_value(int value) { verticalScrollBar()->setValue(value); }

void LogView::on_scrolled(int value) {
  // Scrolling up stops the following, and coming back to the maximum resumes it.
  if (!setting_value_) follow_ = value >= verticalScrollBar()->maximum();
  viewport()->update();
}

void LogView::scrollContentsBy(int, int) { viewport()->update(); }

void LogView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  prune_layouts(false);
  refresh();
}

void LogView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    prune_layouts(false);
    refresh();
  }
}

void LogView::paintEvent(QPaintEvent *) {
  // Appends may still be waiting for the timer; the range and the followed end are brought up to
  // date before topLine() is read.
  if (refresh_timer_.isActive()) refresh();
  QPainter painter(viewport());
  const QPalette::ColorGroup group =
      !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
  const QPalette &pal = palette();
  const int bottom = viewport()->height();
  const int first = selectionFirst(), last = selectionLast();
  drawn_.clear();
  qreal y = kMargin;
  for (int i = topLine(); i < lineCount() && y < bottom; ++i) {
    const Laid &laid = laid_out(i);
    const qreal h = laid.height;
    const bool selected = i >= first && i <= last && first >= 0;
    if (selected) painter.fillRect(QRectF(0, y, viewport()->width(), h), pal.brush(group, QPalette::Highlight));
    painter.setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    laid.layout->draw(&painter, QPointF(kMargin, y));
    // Records where each line landed, for line_at(), characterRect() and offsetAt() to use until
    // the next paint.
    drawn_.push_back({i, y, h});
    y += h;
  }
  // Scrolling brings in new layouts without a refresh(), so pruning here too bounds the cache. It
  // has to follow the loop, which holds references into it.
  prune_layouts(true);
}

// The line under viewport position y; above or below the lines drawn, the
// line just beyond them (within the text).
int LogView::line_at(int y) const {
  if (drawn_.empty()) return lineCount() - 1;
  if (y < drawn_.front().top) return std::max(0, drawn_.front().index - 1);
  for (const Drawn &d : drawn_)
    if (y < d.top + d.height) return d.index;
  return std::min(lineCount() - 1, drawn_.back().index + 1);
}

void LogView::keyPressEvent(QKeyEvent *event) {
  if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::MoveToStartOfDocument) {
    set_value(0);
  } else if (event == QKeySequence::MoveToEndOfDocument) {
    set_value(verticalScrollBar()->maximum());
  } else {
    // Other keys, such as the arrows and page keys, get the scroll area's own handling.
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

void LogView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const int at = line_at(event->position().toPoint().y());
  if (at < 0) return;
  // With Shift the old anchor stays and the selection stretches to the pressed line; without a
  // selection, Shift acts as a plain click.
  if (!(event->modifiers() & Qt::ShiftModifier) || anchor_ < 0) anchor_ = at;
  cursor_ = at;
  viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent *event) {
  if (!(event->buttons() & Qt::LeftButton) || anchor_ < 0) return QAbstractScrollArea::mouseMoveEvent(event);
  const int y = event->position().toPoint().y();
  // Dragging past an edge scrolls a line at a time.
  if (y < 0) set_value(verticalScrollBar()->value() - 1);
  if (y >= viewport()->height()) set_value(verticalScrollBar()->value() + 1);
  // The repaint after a scroll is still pending, so drawn_ shows the earlier position; line_at()
  // answers with the line just beyond the edge.
  const int at = line_at(y);
  if (at >= 0) cursor_ = at;
  viewport()->update();
}

void LogView::mouseDoubleClickEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  const int at = line_at(event->position().toPoint().y());
  if (at < 0) return;
  anchor_ = cursor_ = at;
  viewport()->update();
}

void LogView::contextMenuEvent(QContextMenuEvent *event) {
  // The texts of Qt's own text menus, in the language of Qt's translation
  // (a Japanese desktop's under Japanese).
  static const char kQtTextMenu[] = "QWidgetTextControl";
  static const char kCopy[] = "&Copy";
  static const char kSelectAll[] = "Select All";
  QMenu menu(this);
  QAction *copy_action = menu.addAction(QCoreApplication::translate(kQtTextMenu, kCopy), this, &LogView::copy);
  copy_action->setShortcut(QKeySequence::Copy);
  copy_action->setEnabled(anchor_ >= 0);
  menu.addSeparator();
  QAction *all_action = menu.addAction(QCoreApplication::translate(kQtTextMenu, kSelectAll), this, &LogView::selectAll);
  all_action->setShortcut(QKeySequence::SelectAll);
  // selectAll() would mark the one empty line of an empty text, so the entry is disabled then.
  all_action->setEnabled(!text_.isEmpty());
  menu.exec(event->globalPos());
}

}  // namespace zk
