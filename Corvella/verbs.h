// The verbs of a command line: "-e" base name..., "-d" file,
// "-dh" folder file, "-s" file (sign) and "-v" file (verify), compared
// exactly.
#ifndef CORVELLA_VERBS_H
#define CORVELLA_VERBS_H

#include <string>
#include <vector>

namespace corvella {

struct Verb {
  enum Kind {
    none,          // no verb, or one we do not know: nothing happens
    wrong_count,   // a known verb with the wrong number of arguments
    encrypt,       // base and names
    decrypt,       // file; the engine asks for the destination
    decrypt_into,  // dest and file, without asking
    sign,          // file: a detached signature of it
    verify,        // file: a signature, signed data, or the signed file
  } kind = none;
  std::string base;
  std::vector<std::string> names;
  std::string file;
  std::string dest;
};

// The verb of args (the arguments after the program name).
Verb parse_verb(const std::vector<std::string> &args);

// path as an absolute path: relative paths are taken from workdir.
std::string absolute_path(const std::string &path, const std::string &workdir);

}  // namespace corvella

#endif
