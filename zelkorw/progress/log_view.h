// Edit 1000 of the progress window: a read-only view of a growing text
// that stays cheap for hundreds of thousands of lines.
//
// The text is kept as one UTF-16 buffer with the offset of every line;
// only the lines in sight are laid out and drawn (with the look of a plain
// text edit: the widget's font, its metrics and wrapping, a margin of 4
// pixels, a sunken frame).  The view follows the end while the user has
// not scrolled up.  Whole lines are selected with the mouse (click, drag,
// Shift+click, double click) or with Ctrl+A, and copied with Ctrl+C or
// the context menu.  Plain text only, never rich text.  Screen readers
// read the text through its accessible text interface
// (progress/log_view_accessible.h) and hear every appended piece.
#ifndef ZK_ZELKORW_PROGRESS_LOG_VIEW_H
#define ZK_ZELKORW_PROGRESS_LOG_VIEW_H

#include <QAbstractScrollArea>
#include <QString>
#include <QTextLayout>
#include <QTimer>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zk {

class LogView : public QAbstractScrollArea {
  Q_OBJECT
  // The whole text, lines separated by "\n" (shared, not copied).
  Q_PROPERTY(QString plainText READ toPlainText)
  // Kept for the window's states; the view never takes typing either way.
  Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

 public:
  explicit LogView(QWidget *parent = nullptr);

  QString toPlainText() const { return text_; }
  bool isReadOnly() const { return read_only_; }
  void setReadOnly(bool read_only) { read_only_ = read_only; }

  // Appends text at the end.  "\r\n", a lone "\r", U+2028 and U+2029 end
  // a line as "\n" does, and U+00A0 becomes a blank, as a plain text
  // edit's plain text has them.
  void appendText(const QString &text);
  // Empties the view; it follows the end again.
  void clear();

  // Lines, counting the (possibly empty) one after the last "\n".
  int lineCount() const { return static_cast<int>(starts_.size()); }
  // The last line that is not empty ("" for none): a run's closing line.
  QString lastLine() const;
  // The first and last selected line, or -1 for both without a selection.
  int selectionFirst() const;
  int selectionLast() const;
  // The selected lines joined by "\n"; empty without a selection.
  QString selectedText() const;
  // The top line in sight, and whether the view follows the end.
  int topLine() const;
  bool followsEnd() const { return follow_; }
  // Where line index begins in the text, and the line holding offset (the
  // last line for an offset at or past the end).
  qsizetype lineStart(int index) const { return starts_[static_cast<size_t>(index)]; }
  int lineOfOffset(qsizetype offset) const;
  // Selects lines first to last (in either order); -1 clears the selection.
  void selectLines(int first, int last);
  // Where the character at offset was drawn last, in the view's own
  // coordinates; an empty rectangle when its line is out of sight.
  QRect characterRect(qsizetype offset) const;
  // The offset of the character drawn at point (the view's coordinates),
  // -1 where no line is drawn.
  qsizetype offsetAt(const QPoint &point) const;

 public slots:
  void selectAll();
  void copy() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  QStringView line(int index) const;
  // Line index laid out at the view's width, kept while it is near the
  // lines in sight or the last page, so that a repaint shapes only the
  // lines that are new.
  struct Laid {
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
  };
  const Laid &laid_out(int index) const;
  // Forgets the layouts of lines far from both the lines in sight and the
  // end; all of them (keep false) when the width or the font changed.
  void prune_layouts(bool keep);
  qreal text_width() const;
  // Brings the scroll range up to the text (and the end into sight while
  // following); the appends since the last time are coalesced.
  void refresh();
  void schedule_refresh();
  int line_at(int y) const;
  void set_value(int value);
  void on_scrolled(int value);

  QString text_;
  std::vector<qsizetype> starts_{0};  // where each line begins in text_
  bool read_only_ = false;
  bool follow_ = true;
  bool setting_value_ = false;  // the view itself moves the scroll bar
  int anchor_ = -1;             // selection: the line first pressed
  int cursor_ = -1;             //   and the line it reaches
  QTimer refresh_timer_;
  mutable std::unordered_map<int, Laid> layouts_;

  // The lines drawn last: where each one is on the viewport.
  struct Drawn {
    int index;
    qreal top, height;
  };
  std::vector<Drawn> drawn_;
};

}  // namespace zk

#endif
