// Commands run one at a time.  A command holds the queue while it runs
// (its dialogs and operations included); verbs that arrive meanwhile wait
// in order and run after it, never inside it.
#ifndef CORVELLA_COMMAND_QUEUE_H
#define CORVELLA_COMMAND_QUEUE_H

#include <QObject>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace corvella {

// Verbs to carry out: the arguments after the program name and the folder
// relative paths resolve against.  own: the program's own command line
// (the program ends after its operation has run), else handed over by a
// second start (the program stays).
struct VerbRequest {
  std::vector<std::string> args;
  std::string workdir;
  bool own = false;
};

class CommandQueue : public QObject {
  Q_OBJECT

 public:
  // run carries out one request and returns true when an operation ran.
  explicit CommandQueue(std::function<bool(const VerbRequest &)> run, QObject *parent = nullptr);

  // Appends a request; it runs as soon as no command holds the queue.
  void post(VerbRequest request);
  // True while a command runs.
  bool busy() const { return holds_ > 0; }
  // Requests waiting.
  size_t pending() const { return waiting_.size(); }

  // Held by a command while it runs.
  class Hold {
   public:
    explicit Hold(CommandQueue &queue);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

   private:
    CommandQueue &queue_;
  };

 signals:
  // The program's own verbs ran an operation and nothing waits any more.
  void quit_requested();

 private:
  void schedule();
  void drain();
  std::function<bool(const VerbRequest &)> run_;
  std::deque<VerbRequest> waiting_;
  int holds_ = 0;
  bool scheduled_ = false;
  bool quit_when_idle_ = false;
};

}  // namespace corvella

#endif
