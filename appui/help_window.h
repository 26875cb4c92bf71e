// The program's help window: the help page beside the program in a
// read-only browser, the page of the interface's language.
#ifndef CORVELLA_HELP_WINDOW_H
#define CORVELLA_HELP_WINDOW_H

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QTextBrowser;

namespace corvella {

// The path of the help page stem ("Corvella") in folder (the program
// folder in the engine's code page, ending in "/"): "<stem>.en.html" under
// the English interface when folder holds it, else "<stem>.html";
// nullopt when that path would pass 260 bytes.
std::optional<std::string> help_page(const std::string &folder, const char *stem);

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // page: the help page's path; title: the window's title.
  HelpWindow(const QString &page, const QString &title);
  QTextBrowser *browser() const { return browser_; }

 private:
  QTextBrowser *browser_;
};

}  // namespace corvella

#endif
