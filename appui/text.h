// Conversion between Qt's text and the engine's code page, and the one
// rule for paths the program hands on: they must fit a MAX_PATH buffer.
#ifndef CORVELLA_TEXT_H
#define CORVELLA_TEXT_H

#include <QString>
#include <string>

namespace corvella {

// text in the engine's code page; false when the code page cannot hold it.
bool to_engine(const QString &text, std::string &out);
// engine text (the engine's code page) as a QString.
QString from_engine(const std::string &text);
// True when path fits a MAX_PATH buffer with its terminator.
bool fits_path(const std::string &path);
// Tells the user that path is too long to be used; never cuts it.
// Returns the status of the refusal (0x800700CE).
int refuse_long_path(const std::string &path);

}  // namespace corvella

#endif
