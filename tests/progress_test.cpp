// The progress window: its text and button states while real children run,
// Cancel and the close box at every moment of a run, the text routines of
// the workers, and the worker table.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/accessible.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/modal_driver.h"
#include "zelkorw.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char *const kChild = ZK_CHILD_PATH;
constexpr uint32_t kTestMessage = ZK_PM_ARMOR;
constexpr uint32_t kSignalled = 0xFFFFFFFFu;
const char *const kOkText = "Child Completed\n";
const char *const kFailText = "Child Failed\n";

// ---- a gate the test opens for a waiting worker ---------------------------

class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// ---- the test worker: one zk_child whose standard error is pumped ---------

struct ChildRun {
  std::string program = kChild;
  std::vector<std::string> script;  // zk_child's operands
  bool tar = false;                 // progress_pump_tar instead of progress_pump
  Gate *gate = nullptr;             // waited for before the child starts
  std::chrono::milliseconds linger{0};  // between the child's end and the closing line
  bool end_window = false;          // the worker ends the window itself
  // Runs on the worker's thread before the child starts (the bar's figures).
  std::function<void(void *window)> before_child;

  // Filled by the worker.
  pid_t pid = 0;
  bool started = false;
  uint32_t exit_code = 0;
  HRESULT pump_status = 1;
  std::atomic<bool> finished{false};
};

pid_t pid_of(HANDLE pidfd) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(pidfd));
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("Pid:", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 4));
  return 0;
}

// Follows the common shape of a worker: buttons off, pipe, child, publish,
// pump, wait, closing line, withdraw, release, buttons restored.
unsigned child_worker(void *window) {
  progress_request *request = zelkorw_progress_get_request(window);
  auto *run = static_cast<ChildRun *>(request->args);
  zelkorw_progress_enable_ok(window, 0);
  zelkorw_progress_enable_cancel(window, 0);

  HANDLE read = INVALID_HANDLE_VALUE;
  HANDLE write = INVALID_HANDLE_VALUE;
  cmdez *cmd = nullptr;
  if (util_create_read_pipe(&read, &write) == 0 && cmdez_initialize(&cmd, run->program.c_str(), nullptr) == 0) {
    for (const std::string &op : run->script) cmdez_add_operand(cmd, op.c_str(), 1);
    cmdez_set_handle(cmd, 2, write);
    if (run->gate) run->gate->wait();
    if (run->before_child) run->before_child(window);
    if (cmdez_execute(cmd) == 0) {
      run->started = true;
      CloseHandleClean(&write);
      run->pid = pid_of(cmdez_get_process(cmd));
      zelkorw_progress_set_process(window, cmdez_get_process(cmd));
      zelkorw_progress_enable_cancel(window, 1);
      run->pump_status = run->tar ? progress_pump_tar(window, read) : progress_pump(window, read);
      CloseHandleClean(&read);
      if (cmdez_finish(cmd) == 0) {
        run->exit_code = cmdez_get_exitcode(cmd);
        if (run->linger.count() > 0) std::this_thread::sleep_for(run->linger);
        progress_append(window, run->exit_code == 0 ? kOkText : kFailText);
      }
    }
  }
  zelkorw_progress_set_process(window, INVALID_HANDLE_VALUE);
  cmdez_release(&cmd);
  CloseHandleClean(&read);
  CloseHandleClean(&write);
  // As the key generation worker does: end the window, then restore it.
  if (run->end_window && run->exit_code == 0) zelkorw_progress_end(window, 0);
  zelkorw_progress_done(window);
  run->finished.store(true);
  return 0;
}

// ---- driving the window from inside its modal loop ------------------------

using zk::test::ModalWindow;

// Runs the window for request with step working it; the run's status.
HRESULT run_window(progress_request &request, const zk::test::Step &step) {
  return zk::test::run_modal([&] { return zelkorw_progress_run(nullptr, &request); }, {step}).hr;
}

bool read_only(const ModalWindow &w) { return w.find("edit1000")->property("readOnly").toBool(); }

progress_request request_for(void *args, HANDLE *slot, uint32_t message = kTestMessage) {
  *slot = 0;
  return progress_request{message, args, slot, 0};
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zelkorw_progress_register_worker(kTestMessage, child_worker, &previous_), 0);
    ResetDebugError();
  }
  void TearDown() override {
    zelkorw_progress_register_worker(kTestMessage, previous_, nullptr);
    ResetDebugError();
  }
  size_t box_count() const { return boxes_.count(); }
  progress_worker_fn previous_ = nullptr;
  // The trace's boxes, counted.
  zk::test::MessageBoxes boxes_;
};

// ---- text and states of a run ---------------------------------------------

struct TextCase {
  const char *what;
  std::vector<std::string> script;
  const char *shown;
};

TEST_F(ProgressTest, ShowsChildOutputAndClosingLine) {
  const TextCase cases[] = {
      {"lines then success", {"stderr", "first\\nsecond\\n"}, "first\nsecond\nChild Completed\n"},
      {"no output leaves only the closing line", {"exit", "0"}, "Child Completed\n"},
      {"a failing child gets the failure line", {"stderr", "bad thing\\n", "exit", "3"},
       "bad thing\nChild Failed\n"},
      {"an unterminated last line is still a line", {"stderr", "tail"}, "tail\nChild Completed\n"},
      {"CR LF and a lone CR end lines; an empty line stays", {"stderr", "a\\r\\nb\\rc\\n\\nd\\n"},
       "a\nb\nc\n\nd\nChild Completed\n"},
      {"Japanese text", {"stderr", "暗号化しています\\n"}, "暗号化しています\nChild Completed\n"},
  };
  for (const TextCase &c : cases) {
    SCOPED_TRACE(c.what);
    ChildRun run;
    run.script = c.script;
    HANDLE slot;
    progress_request request = request_for(&run, &slot);
    HRESULT hr = run_window(request, [&](ModalWindow &w) {
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      EXPECT_EQ(w.log(), c.shown);
      EXPECT_TRUE(read_only(w));
      w.press("ok");
    });
    EXPECT_EQ(hr, 0);
    EXPECT_TRUE(run.finished.load());
    EXPECT_EQ(run.pump_status, 0);
    EXPECT_EQ(slot, INVALID_HANDLE_VALUE) << "the published process was withdrawn";
  }
}

TEST_F(ProgressTest, WindowHasTheDialogsNamesAndTitle) {
  ChildRun run;
  run.script = {"exit", "0"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  run_window(request, [&](ModalWindow &w) {
    EXPECT_EQ(w.dialog()->objectName(), "dialog113");
    EXPECT_EQ(w.dialog()->windowTitle(), "Processing");
    EXPECT_EQ(w.text("ok"), "OK");
    EXPECT_EQ(w.text("cancel"), "Cancel");
    EXPECT_TRUE(w.find<QPushButton>("ok")->isDefault());
    EXPECT_EQ(w.find<QAbstractScrollArea>("edit1000")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(w.dialog()->font().pointSize(), 9);
    EXPECT_TRUE(w.dialog()->font().families().contains("Noto Sans CJK JP"));
    // 294 x 175 dialog units come to a few hundred pixels each way.
    EXPECT_GT(w.dialog()->width(), 300);
    EXPECT_GT(w.dialog()->height(), 200);
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    w.press("ok");
  });
}

// A screen reader finds a name on every control that takes the focus, and
// the log's name, in both languages.
TEST_F(ProgressTest, EveryFocusableControlHasAnAccessibleName) {
  struct Row {
    const char *language, *log;
  };
  for (const Row &row : {Row{"en", "Progress log"}, Row{"ja", "処理の経過"}}) {
    zelkorw_setLanguage(row.language);
    ChildRun run;
    run.script = {"exit", "0"};
    HANDLE slot;
    progress_request request = request_for(&run, &slot);
    run_window(request, [&](ModalWindow &w) {
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      bool log = false;
      for (const zk::test::AccessibleControl &c : zk::test::focusable_controls(w.dialog())) {
        EXPECT_FALSE(c.name.empty()) << row.language << ": " << c.object_name << " (role " << c.role << ")";
        if (c.object_name == "edit1000") {
          log = true;
          EXPECT_EQ(c.name, row.log);
        }
      }
      EXPECT_TRUE(log) << row.language << ": the log takes the focus";
      w.press("ok");
    });
  }
  zelkorw_setLanguage("");
}

// Cancel is off until the child is published, on while it runs, off after.
TEST_F(ProgressTest, ButtonStatesFollowTheWorker) {
  Gate gate;
  ChildRun run;
  run.gate = &gate;
  run.script = {"stderr", "running\\n", "sleep", "0.3"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    // The worker has switched both buttons off and waits before the child.
    ASSERT_TRUE(w.wait_for([&] { return !w.enabled("cancel"); }));
    EXPECT_FALSE(w.enabled("ok"));
    EXPECT_FALSE(read_only(w));
    EXPECT_EQ(w.log(), "");
    gate.open();
    ASSERT_TRUE(w.wait_for([&] { return w.contains("edit1000", "running") && w.enabled("cancel"); }));
    EXPECT_FALSE(w.enabled("ok"));
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    EXPECT_EQ(w.log(), std::string("running\n") + kOkText);
    EXPECT_TRUE(read_only(w));
    w.press("ok");
  });
  EXPECT_EQ(hr, 0);
  EXPECT_EQ(run.exit_code, 0u);
}

// An id without a worker: the window as it starts, nothing running.
TEST_F(ProgressTest, MessageWithoutWorkerShowsTheStartingWindow) {
  for (uint32_t message : {ZK_PM_GENKEY, 2000u}) {
    SCOPED_TRACE(message);
    progress_worker_fn old = nullptr;
    if (message == ZK_PM_GENKEY) zelkorw_progress_register_worker(message, nullptr, &old);
    HANDLE slot;
    progress_request request = request_for(nullptr, &slot, message);
    HRESULT hr = run_window(request, [&](ModalWindow &w) {
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
      EXPECT_FALSE(w.enabled("ok"));
      EXPECT_TRUE(w.enabled("cancel"));
      EXPECT_FALSE(read_only(w));
      w.press("cancel");  // nothing to end; the window stays
      EXPECT_TRUE(w.dialog()->isVisible());
      w.close_box();
    });
    EXPECT_EQ(hr, ZK_E_CANCELLED);
    EXPECT_EQ(request.result, ZK_E_CANCELLED);
    if (message == ZK_PM_GENKEY) zelkorw_progress_register_worker(message, old, nullptr);
  }
}

TEST_F(ProgressTest, RegisterRefusesIdsOutsideTheTable) {
  for (uint32_t message : {0u, 1034u, 1053u, 0xFFFFFFFFu})
    EXPECT_EQ(zelkorw_progress_register_worker(message, child_worker, nullptr), ZK_E_INVALIDARG) << message;
  progress_worker_fn old = nullptr;
  EXPECT_EQ(zelkorw_progress_register_worker(ZK_PM_FIRST, child_worker, &old), 0);
  EXPECT_EQ(zelkorw_progress_register_worker(ZK_PM_FIRST, old, &old), 0);
  EXPECT_EQ(old, child_worker);
}

TEST_F(ProgressTest, RunRefusesWithoutAWindowThread) {
  size_t boxes = box_count();
  EXPECT_EQ(zelkorw_progress_run(nullptr, nullptr), -1);
  HRESULT from_thread = 0;
  HANDLE slot;
  progress_request request = request_for(nullptr, &slot);
  std::thread([&] { from_thread = zelkorw_progress_run(nullptr, &request); }).join();
  EXPECT_EQ(from_thread, -1);
  EXPECT_GE(box_count(), boxes + 1) << "the refusal is traced";
}

TEST_F(ProgressTest, PublishingAHandleThatIsNoProcessFails) {
  HANDLE slot;
  progress_request request = request_for(nullptr, &slot, 2000u);
  run_window(request, [&](ModalWindow &w) {
    EXPECT_EQ(zelkorw_progress_set_process(w.dialog(), 1000000), ZK_HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    EXPECT_EQ(slot, INVALID_HANDLE_VALUE);
    w.press("cancel");  // holds nothing, ends nothing
    w.close_box();
  });
}

// ---- Cancel and the close box ---------------------------------------------

TEST_F(ProgressTest, CancelEndsTheChildAndShowsTheFailureLine) {
  ChildRun run;
  run.script = {"stderr", "started\\n", "sleep", "30"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  auto start = Clock::now();
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.contains("edit1000", "started") && w.enabled("cancel"); }));
    w.press("cancel");
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    EXPECT_TRUE(w.dialog()->isVisible()) << "Cancel leaves the window open";
    EXPECT_EQ(w.log(), std::string("started\n") + kFailText);
    w.press("ok");
  });
  EXPECT_EQ(hr, 0);
  EXPECT_EQ(request.result, 0);
  EXPECT_EQ(run.exit_code, kSignalled);
  EXPECT_LT(Clock::now() - start, 20s);
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(::kill(run.pid, 0), -1) << "the child is gone";
}

// Escape works as the Cancel button: it ends the child and leaves the
// window open; once the work is finished it closes the window as OK does.
TEST_F(ProgressTest, EscapeWorksAsCancel) {
  ChildRun run;
  run.script = {"stderr", "started\\n", "sleep", "30"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.contains("edit1000", "started") && w.enabled("cancel"); }));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    EXPECT_TRUE(w.dialog()->isVisible());
    EXPECT_EQ(w.log(), std::string("started\n") + kFailText);
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(w.shown());
  });
  EXPECT_EQ(hr, 0);
  EXPECT_EQ(run.exit_code, kSignalled);
}

// The close box returns only after the worker is done with the window,
// and its later calls (the closing line after a pause) are still served.
TEST_F(ProgressTest, CloseBoxEndsTheChildAndWaitsForTheWorker) {
  ChildRun run;
  run.script = {"stderr", "started\\n", "sleep", "30"};
  run.linger = 300ms;
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  auto start = Clock::now();
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.contains("edit1000", "started") && w.enabled("cancel"); }));
    w.close_box();
  });
  EXPECT_EQ(hr, ZK_E_CANCELLED);
  EXPECT_EQ(request.result, ZK_E_CANCELLED);
  EXPECT_TRUE(run.finished.load()) << "the run returned before its worker ended";
  EXPECT_EQ(run.exit_code, kSignalled);
  EXPECT_LT(Clock::now() - start, 20s);
  ASSERT_GT(run.pid, 0);
  EXPECT_EQ(::kill(run.pid, 0), -1) << "the child is gone";
}

// Regression: a close box pressed before the worker started its child
// must not leave the child running behind a window that has gone.
TEST_F(ProgressTest, CloseBoxBeforeTheChildStartsEndsItAtOnce) {
  Gate gate;
  ChildRun run;
  run.gate = &gate;
  run.script = {"stderr", "late\\n", "sleep", "30"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  auto start = Clock::now();
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return !w.enabled("cancel"); }));
    w.close_box();
    gate.open();
  });
  EXPECT_EQ(hr, ZK_E_CANCELLED);
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.finished.load());
  EXPECT_EQ(run.exit_code, kSignalled);
  EXPECT_LT(Clock::now() - start, 20s);
}

TEST_F(ProgressTest, CloseBoxAfterTheWorkIsDone) {
  ChildRun run;
  run.script = {"stderr", "quick\\n"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    w.close_box();
  });
  EXPECT_EQ(hr, ZK_E_CANCELLED);
  EXPECT_EQ(run.exit_code, 0u);
}

TEST_F(ProgressTest, WorkerThatFailsBeforeItsChildLeavesAnEmptyWindow) {
  size_t boxes = box_count();
  ChildRun run;
  run.program = "/nonexistent/zk_child";
  run.script = {"exit", "0"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    EXPECT_EQ(w.log(), "");
    EXPECT_TRUE(w.enabled("ok"));
    EXPECT_FALSE(w.enabled("cancel"));
    w.press("ok");
  });
  EXPECT_EQ(hr, 0);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(box_count(), boxes + 1) << "the failed start is traced once";
}

TEST_F(ProgressTest, WorkerMayEndTheWindowItself) {
  ChildRun run;
  run.script = {"stderr", "done\\n"};
  run.end_window = true;
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  HRESULT hr = run_window(request, [&](ModalWindow &w) {
    w.wait_for([&] { return !w.dialog()->isVisible(); });
  });
  EXPECT_EQ(hr, 0);
  EXPECT_TRUE(run.finished.load());
}

// Lines that arrive while the window is busy are shown together: all of
// them, in order, and before the closing line.
TEST_F(ProgressTest, ManyLinesArriveWholeAndInOrder) {
  std::string emitted, shown;
  for (int i = 0; i < 2000; ++i) {
    emitted += "line " + std::to_string(i) + "\\n";
    shown += "line " + std::to_string(i) + "\n";
  }
  ChildRun run;
  run.script = {"stderr", emitted};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    EXPECT_EQ(w.log(), shown + kOkText);
    w.press("ok");
  });
}

// ---- bsdtar's listing -----------------------------------------------------

TEST_F(ProgressTest, PumpTarRewritesTheListing) {
  struct Case {
    const char *what;
    const char *emitted;  // zk_child's TEXT: "\\\\" reaches bsdtar's form as one backslash
    const char *shown;
  } const cases[] = {
      {"archived item", "a dir/file.txt\\n", "adding dir/file.txt\n"},
      {"extracted item", "x dir/file.txt\\n", "extracting dir/file.txt\n"},
      {"other line unchanged", "abc\\n", "abc\n"},
      {"a without a blank unchanged", "a\\n", "a\n"},
      {"x without a blank unchanged", "xyz dir\\n", "xyz dir\n"},
      {"escaped tab", "a tab\\\\there\\n", "adding tab\there\n"},
      {"octal escapes", "x caf\\\\303\\\\251.txt\\n", "extracting café.txt\n"},
      {"escaped backslash", "a back\\\\\\\\slash\\n", "adding back\\slash\n"},
      {"permission note cut", "x f.txt: Can't set permissions: Function not implemented\\n",
       "extracting f.txt\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ChildRun run;
    run.tar = true;
    run.script = {"stderr", c.emitted};
    HANDLE slot;
    progress_request request = request_for(&run, &slot);
    run_window(request, [&](ModalWindow &w) {
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      EXPECT_EQ(w.log(), std::string(c.shown) + kOkText);
      w.press("ok");
    });
  }
}

TEST_F(ProgressTest, PumpTarShowsRealBsdtarListing) {
  std::string bsdtar = zk::test::find_program("bsdtar");
  if (bsdtar.empty()) GTEST_SKIP() << "no bsdtar";
  zk::test::TempDir dir("zk-progress-");
  ::mkdir(dir.file("in").c_str(), 0700);
  dir.write("in/a b.txt", "x");
  dir.write("in/tab\there", "y");
  struct Case {
    const char *verb;
    const char *shown;
  } const cases[] = {{"-c", "adding ./tab\there\n"}, {"-x", "extracting ./tab\there\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.verb);
    ChildRun run;
    run.program = bsdtar;
    run.tar = true;
    if (std::string(c.verb) == "-c")
      run.script = {"-c", "-v", "-f", dir.file("t.tar"), "-C", dir.file("in"), "."};
    else
      run.script = {"-x", "-v", "-f", dir.file("t.tar"), "-C", dir.path()};
    HANDLE slot;
    progress_request request = request_for(&run, &slot);
    run_window(request, [&](ModalWindow &w) {
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      EXPECT_TRUE(w.contains("edit1000", c.shown)) << w.log();
      EXPECT_TRUE(w.contains("edit1000", "./a b.txt\n")) << w.log();
      EXPECT_TRUE(w.contains("edit1000", kOkText)) << w.log();
      w.press("ok");
    });
  }
}

// ---- text routines without a window thread --------------------------------

struct PipePair {
  HANDLE read = INVALID_HANDLE_VALUE;
  HANDLE write = INVALID_HANDLE_VALUE;
  PipePair() { EXPECT_EQ(util_create_read_pipe(&read, &write), 0); }
  ~PipePair() {
    CloseHandleClean(&read);
    CloseHandleClean(&write);
  }
};

TEST(ProgressCollectLinesTest, DrainsAStreamIntoTheBuffer) {
  struct Case {
    const char *what;
    std::string input;
    std::string collected;
  } const cases[] = {
      {"lines with every line end", "a\nb\r\nc", "a\nb\nc\n"},
      {"terminated last line", "x\n", "x\n"},
      {"empty stream", "", ""},
      {"empty lines inside stay", "\n\nz\n", "\n\nz\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PipePair pipe;
    binbuff *buffer = nullptr;
    ASSERT_EQ(binbuff_create(&buffer), 0);
    collect_lines_param param{buffer, &pipe.read};
    unsigned status = 1;
    std::thread collector([&] { status = collect_lines(&param); });
    ASSERT_EQ(::write(pipe.write, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    CloseHandleClean(&pipe.write);
    collector.join();
    EXPECT_EQ(status, 0u);
    const char *data = binbuff_buff(buffer);
    EXPECT_EQ(std::string(data ? data : "", static_cast<size_t>(binbuff_len(buffer))), c.collected);
    binbuff_release(&buffer);
  }
}

// A child writing far more than a pipe holds finishes while it is drained.
TEST(ProgressCollectLinesTest, DrainsAChildThatWritesALot) {
  PipePair pipe;
  binbuff *buffer = nullptr;
  ASSERT_EQ(binbuff_create(&buffer), 0);
  cmdez *cmd = nullptr;
  ASSERT_EQ(cmdez_initialize(&cmd, kChild, nullptr), 0);
  // 4 MiB of the error pattern on standard error, 1 byte on output.
  for (const char *op : {"write-all-streams", "4194304"}) cmdez_add_operand(cmd, op, 1);
  cmdez_set_handle(cmd, 2, pipe.write);
  ASSERT_EQ(cmdez_execute(cmd), 0);
  CloseHandleClean(&pipe.write);
  collect_lines_param param{buffer, &pipe.read};
  unsigned status = 1;
  std::thread collector([&] { status = collect_lines(&param); });
  EXPECT_EQ(cmdez_finish(cmd), 0);
  collector.join();
  EXPECT_EQ(cmdez_get_exitcode(cmd), 0u);
  EXPECT_EQ(status, 0u);
  // No line ends in the pattern: pieces of 1023 bytes, each with "\n".
  int32_t pieces = (4194304 + 1022) / 1023;
  EXPECT_EQ(binbuff_len(buffer), 4194304 + pieces);
  cmdez_release(&cmd);
  binbuff_release(&buffer);
}

// ---- engine text and the code page ----------------------------------------

TEST_F(ProgressTest, AppendConvertsFromTheEnginesCodePage) {
  struct Case {
    const char *codepage;
    std::string engine_text;
    const char *shown;
  } const cases[] = {
      {"UTF-8", "日本語\n", "日本語\n"},
      // 日本 in Shift_JIS.
      {"SHIFT_JIS", "\x93\xfa\x96\x7b\n", "日本\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.codepage);
    zelkorw_force_codepage(c.codepage);
    HANDLE slot;
    progress_request request = request_for(nullptr, &slot, 2000u);
    run_window(request, [&](ModalWindow &w) {
      progress_append(w.dialog(), c.engine_text.c_str());
      EXPECT_EQ(w.log(), c.shown);
      w.close_box();
    });
    zelkorw_force_codepage(nullptr);
  }
}

// ---- Cancel and the close box at random moments ---------------------------

// Many short runs with Cancel or the close box pressed at a random moment:
// before the child is published, while it runs, as it ends by itself, and
// after the worker is done.  Meant for the thread and address sanitizers.
// The argument record lives on the heap and is freed right after the run
// returns, so a worker that touched it later would be caught.
TEST_F(ProgressTest, CancelAndCloseAtRandomMoments) {
  const char *env = std::getenv("ZK_PROGRESS_RUNS");
  const int runs = env ? std::atoi(env) : 120;
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int> child_ms(0, 30);
  std::uniform_int_distribution<int> press_us(0, 30000);
  int killed[2] = {0, 0};  // by Cancel, by the close box
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE(i);
    bool use_close = (i % 2) == 1;
    auto *run = new ChildRun;
    char sleep_text[16];
    std::snprintf(sleep_text, sizeof sleep_text, "0.%03d", child_ms(random));
    run->script = {"stderr", "x\\n", "sleep", sleep_text, "stderr", "y\\n"};
    int press = press_us(random);
    auto *slot = new HANDLE;
    progress_request request = request_for(run, slot);
    HRESULT hr = run_window(request, [&](ModalWindow &w) {
      // The window keeps serving the worker until the moment of the press.
      auto moment = Clock::now() + std::chrono::microseconds(press);
      w.wait_for([&] { return Clock::now() >= moment; });
      if (use_close) {
        w.close_box();
        return;
      }
      w.press("cancel");
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      w.press("ok");
    });
    bool finished = run->finished.load();
    uint32_t exit_code = run->exit_code;
    delete run;
    delete slot;
    ASSERT_TRUE(finished);
    EXPECT_EQ(hr, use_close ? ZK_E_CANCELLED : 0);
    EXPECT_TRUE(exit_code == 0 || exit_code == kSignalled) << exit_code;
    if (exit_code == kSignalled) ++killed[use_close ? 1 : 0];
  }
  std::printf("%d runs: children ended by Cancel %d, by the close box %d\n", runs, killed[0], killed[1]);
}

// ---- the view of edit 1000 ------------------------------------------------

using zk::test::ModalWindow;

// Runs a window without a worker; step works it and must end it.
void run_plain_window(const std::function<void(ModalWindow &)> &step) {
  HANDLE slot;
  progress_request request = request_for(nullptr, &slot, 2000u);
  zk::test::run_modal([&] { return zelkorw_progress_run(nullptr, &request); }, {step});
}

// The view has brought its scroll bar up to the text and follows the end.
bool at_end(const ModalWindow &m) {
  QScrollBar *bar = m.find<QAbstractScrollArea>("edit1000")->verticalScrollBar();
  return bar->maximum() > 0 && bar->value() == bar->maximum();
}

std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST_F(ProgressTest, ViewKeepsLineEndsAsAPlainTextEditDoes) {
  struct Case {
    const char *what;
    const char *appended;
    const char *shown;
  } const cases[] = {
      {"CR LF is one line end", "a\r\nb\n", "a\nb\n"},
      {"a lone CR ends a line", "a\rb", "a\nb"},
      {"line and paragraph separators end lines", "x\xe2\x80\xa8y\xe2\x80\xa9z", "x\ny\nz"},
      {"a no-break space is a blank", "a\xc2\xa0" "b", "a b"},
      {"tabs and control characters stay", "tab\tand\x01" "control", "tab\tand\x01" "control"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    run_plain_window([&](ModalWindow &m) {
      progress_append(m.dialog(), c.appended);
      EXPECT_EQ(m.log(), c.shown);
      m.close_box();
    });
  }
}

TEST_F(ProgressTest, ViewFollowsTheEndUntilScrolledUp) {
  run_plain_window([&](ModalWindow &m) {
    auto *view = m.find<QAbstractScrollArea>("edit1000");
    ASSERT_NE(view, nullptr);
    QScrollBar *bar = view->verticalScrollBar();
    progress_append(m.dialog(), numbered_lines(0, 500).c_str());
    ASSERT_TRUE(m.wait_for([&] { return at_end(m); }));
    // The user goes to the top: new lines no longer move the view.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
    const int before = bar->maximum();
    progress_append(m.dialog(), numbered_lines(500, 1000).c_str());
    ASSERT_TRUE(m.wait_for([&] { return bar->maximum() > before; }));
    EXPECT_EQ(bar->value(), 0);
    // Back at the end, the view follows again.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    const int again = bar->maximum();
    progress_append(m.dialog(), numbered_lines(1000, 1010).c_str());
    ASSERT_TRUE(m.wait_for([&] { return bar->maximum() > again && at_end(m); }));
    EXPECT_EQ(m.log(), numbered_lines(0, 1010));
    m.close_box();
  });
}

TEST_F(ProgressTest, ViewSelectsLinesAndCopiesThem) {
  run_plain_window([&](ModalWindow &m) {
    auto *view = m.find<QAbstractScrollArea>("edit1000");
    ASSERT_NE(view, nullptr);
    progress_append(m.dialog(), "one\ntwo\n暗号化\nfour\n");
    m.pause(50ms);  // laid out and painted
    const int h = QFontMetrics(view->font()).height();
    auto middle_of = [&](int line) { return QPoint(20, 4 + line * h + h / 2); };
    auto copied = [&] {
      QGuiApplication::clipboard()->clear();
      QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
      return QGuiApplication::clipboard()->text().toStdString();
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, middle_of(1));
    EXPECT_EQ(copied(), "two");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, middle_of(3));
    EXPECT_EQ(copied(), "two\n暗号化\nfour");
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(copied(), "one\ntwo\n暗号化\nfour\n");
    EXPECT_EQ(copied(), m.log());
    m.close_box();
  });
}

// A screen reader reads the log through its text interface: the whole
// text, each line (by an offset anywhere in it), pieces, the lines it
// selects and where a line in sight is drawn; offsets are the text's
// characters, so Japanese and line ends count one each.
TEST_F(ProgressTest, ViewIsReadLineByLineThroughItsTextInterface) {
  run_plain_window([&](ModalWindow &m) {
    auto *view = m.find<QAbstractScrollArea>("edit1000");
    ASSERT_NE(view, nullptr);
    progress_append(m.dialog(), "first\r\n暗号化しました\n\nlast line");
    m.pause(50ms);  // laid out and painted
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(iface, nullptr);
    QAccessibleTextInterface *text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = QStringLiteral("first\n暗号化しました\n\nlast line");
    EXPECT_EQ(text->characterCount(), all.size());
    EXPECT_EQ(text->text(0, text->characterCount()), all);
    EXPECT_EQ(text->cursorPosition(), all.size());  // where new lines arrive
    struct Line {
      int offset;
      const char *line;
      int start, end;
    } const lines[] = {
        {0, "first", 0, 5},   {4, "first", 0, 5},     {6, "暗号化しました", 6, 13}, {12, "暗号化しました", 6, 13},
        {14, "", 14, 14},     {15, "last line", 15, 24}, {24, "last line", 15, 24},
    };
    for (const Line &l : lines) {
      SCOPED_TRACE(l.offset);
      int start = -1, end = -1;
      EXPECT_EQ(text->textAtOffset(l.offset, QAccessible::LineBoundary, &start, &end).toStdString(), l.line);
      EXPECT_EQ(start, l.start);
      EXPECT_EQ(end, l.end);
    }
    EXPECT_EQ(text->text(6, 9).toStdString(), "暗号化");
    EXPECT_EQ(text->text(20, 99).toStdString(), "line");
    EXPECT_TRUE(text->text(9, 6).isEmpty());
    // A selection of part of two lines selects both, as the mouse does.
    text->setSelection(0, 3, 8);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 13);
    auto *log = qobject_cast<QWidget *>(view);
    EXPECT_EQ(log->property("plainText").toString().mid(start, end - start).toStdString(), "first\n暗号化しました");
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    // Characters in sight have their place on the screen (the next one to
    // the right, the next line below), and the point at a character's
    // middle gives it back.
    const QRect f = text->characterRect(0), i = text->characterRect(1), kanji = text->characterRect(8);
    ASSERT_FALSE(f.isEmpty());
    EXPECT_LT(f.left(), i.left());
    EXPECT_EQ(f.top(), i.top());
    EXPECT_LT(f.top(), kanji.top());
    // (Not inside "fi", which a font may draw as one ligature.)
    for (int offset : {0, 2, 4, 6, 8, 12, 15, 20})
      EXPECT_EQ(text->offsetAtPoint(text->characterRect(offset).center()), offset) << offset;
    EXPECT_EQ(text->offsetAtPoint(view->mapToGlobal(QPoint(-50, -50))), -1);
    m.close_box();
  });
}

// Lines from another thread while the window runs its loop: every one,
// in order, and the view at the end.
TEST_F(ProgressTest, ViewTakesAHundredThousandLinesInOrder) {
  constexpr int kLines = 100000;
  std::string expected;
  for (int i = 0; i < kLines; ++i) expected += "./d" + std::to_string(i / 200) + "/file" + std::to_string(i) + ".txt\n";
  run_plain_window([&](ModalWindow &m) {
    std::atomic<bool> sent{false};
    void *window = m.dialog();
    std::thread sender([&] {
      size_t from = 0;
      for (size_t at = expected.find('\n'); at != std::string::npos; from = at + 1, at = expected.find('\n', from))
        progress_append(window, expected.substr(from, at + 1 - from).c_str());
      sent.store(true);
    });
    bool all_sent = m.wait_for([&] { return sent.load(); });
    sender.join();
    ASSERT_TRUE(all_sent);
    ASSERT_TRUE(m.wait_for([&] { return m.log().size() == expected.size() && at_end(m); }));
    EXPECT_EQ(m.log(), expected);
    m.close_box();
  });
}

// ---- a picture of the window ----------------------------------------------

// Saves the window, with Japanese diagnostics and a bsdtar listing, as a
// PNG at $ZK_PROGRESS_SCREENSHOT (scripts/screenshot-progress.sh runs it
// under Xvfb); skipped without that variable.
// ---- the bar ----------------------------------------------------------------

TEST_F(ProgressTest, BarShowsWhatTheWorkerTells) {
  struct Row {
    const char *what;
    int64_t total, position;
    int maximum, value;  // of the bar once the worker is done
    bool text;
    const char *shown;  // the bar's text when it has one
  };
  const Row rows[] = {
      {"no figures: busy, stopped empty at the end", 0, 0, 1, 0, false, ""},
      {"a total and a position", 1 << 20, 1 << 19, 1000, 500, true, "50%"},
      {"a tool's own percentage", 100, 37, 1000, 370, true, "37%"},
      {"a position beyond the total is the whole", 1000, 5000, 1000, 1000, true, "100%"},
      {"an unknown total stays busy", -1, 10, 1, 0, false, ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    ChildRun run;
    run.script = {"stderr", "line\\n"};
    run.before_child = [&row](void *window) {
      zelkorw_progress_set_total(window, row.total);
      zelkorw_progress_set_position(window, row.position);
    };
    HANDLE slot;
    progress_request request = request_for(&run, &slot);
    run_window(request, [&](ModalWindow &w) {
      auto *bar = w.find<QProgressBar>("bar1001");
      ASSERT_NE(bar, nullptr);
      ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
      EXPECT_TRUE(bar->isVisible());
      EXPECT_EQ(bar->maximum(), row.maximum);
      EXPECT_EQ(bar->value(), row.value);
      EXPECT_EQ(bar->isTextVisible(), row.text);
      if (row.text) {
        EXPECT_EQ(bar->text().toStdString(), row.shown);
      }
      // The bar stands above the text.
      EXPECT_LT(bar->geometry().bottom(), w.find("edit1000")->geometry().top());
      w.press("ok");
    });
  }
}

// The busy bar keeps moving while a child runs without figures, but is
// repainted only a few times a second (the style would repaint it some
// 60 times).
TEST_F(ProgressTest, BusyBarMovesWithFewRepaints) {
  struct Paints : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  ChildRun run;
  run.script = {"stderr", "line\\n", "sleep", "1.5"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  run_window(request, [&](ModalWindow &w) {
    auto *bar = w.find<QProgressBar>("bar1001");
    ASSERT_NE(bar, nullptr);
    bar->installEventFilter(&paints);
    const Clock::time_point from = Clock::now();
    ASSERT_TRUE(w.wait_for([&] { return run.finished.load(); }));
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    EXPECT_EQ(bar->maximum(), 1) << "the bar was busy";
    bar->removeEventFilter(&paints);
    EXPECT_GE(paints.count, 4) << "the busy bar stood still";
    EXPECT_LE(paints.count, static_cast<int>(seconds * 12) + 3) << "over " << seconds << " s";
    w.press("ok");
  });
}

TEST_F(ProgressTest, BarSwitchedOffIsHiddenAndTakesNoFigures) {
  zelkorw_progress_show_bars(0);
  ChildRun run;
  run.script = {"stderr", "line\\n"};
  run.before_child = [](void *window) {
    zelkorw_progress_set_total(window, 100);
    zelkorw_progress_set_position(window, 50);
  };
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  run_window(request, [&](ModalWindow &w) {
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    auto *bar = w.find<QProgressBar>("bar1001");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 0) << "no figures were taken";
    w.press("ok");
  });
  zelkorw_progress_show_bars(1);
}

TEST_F(ProgressTest, Screenshot) {
  const char *path = std::getenv("ZK_PROGRESS_SCREENSHOT");
  if (!path || !*path) GTEST_SKIP() << "set ZK_PROGRESS_SCREENSHOT to a PNG path";
  ChildRun run;
  run.tar = true;
  // Half way through 1 GB at a steady pace, so that the time left shows;
  // the closing line waits while the picture is taken.
  run.before_child = [](void *window) {
    const int64_t total = int64_t{1} << 30;
    zelkorw_progress_set_total(window, total);
    for (int step = 0; step <= 30; ++step) {
      zelkorw_progress_set_position(window, total / 2 * step / 30);
      std::this_thread::sleep_for(50ms);
    }
  };
  run.linger = 4s;
  run.script = {"stderr",
                "a ./報告書/第3四半期.xlsx\\n"
                "a ./報告書/議事録\\0402026年12月.docx\\n"
                "a ./写真/富士山.jpg\\n"
                "gpg: 暗号化しています: 受取人 山田 太郎 <taro@example.jp>\\n"
                "gpg: 完了しました\\n"};
  HANDLE slot;
  progress_request request = request_for(&run, &slot);
  run_window(request, [&](ModalWindow &w) {
    auto *bar = w.find<QProgressBar>("bar1001");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(w.wait_for([&] { return w.log().find("完了しました") != std::string::npos && bar->text().contains(u':'); }));
    w.pause(300ms);  // let the window paint
    EXPECT_TRUE(w.dialog()->grab().save(QString::fromUtf8(path), "PNG")) << path;
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    std::printf("saved %s (%dx%d)\n", path, w.dialog()->width(), w.dialog()->height());
    w.press("ok");
  });
}

}  // namespace

#include "support/qt_main.h"

int main(int argc, char **argv) { return zk::test::qt_test_main(argc, argv, {.record_boxes = true}); }
