// The program's help window: the help page beside the program in a
// read-only browser.
#ifndef CORVELLA_HELP_WINDOW_H
#define CORVELLA_HELP_WINDOW_H

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace corvella {

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // page: the help page's path.
  explicit HelpWindow(const QString &page);
  QTextBrowser *browser() const { return browser_; }

 private:
  QTextBrowser *browser_;
};

}  // namespace corvella

#endif
