/*
 * Builds a table of named windows, each with a function that opens the window in a realistic
 * state, hands it to a visitor and takes it down again. The constructor first prepares keys,
 * sample files and program folders in one shared State, then adds the entries, whose openers run
 * only when called. Modal windows block their caller, so they are visited from steps given to
 * run_modal; main and help windows are visited directly. Openers that use a GnuPG home end its
 * agent afterwards, so one opening does not leave it to the next.
 */
#include "support/window_catalogue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Corvella/first_key_dialog.h"
#include "Corvella/formats.h"
#include "Corvella/main_window.h"
#include "CorvellaOp/option_dialog.h"
#include "CorvellaOp/strings.h"
#include "Tindrel/main_window.h"
#include "appcommon/message_box.h"
#include "appui/help_window.h"
#include "appui/language.h"
#include "corvella/window_fixture.h"
#include "support/engine_fixture.h"
#include "support/gnupg_fixture.h"
#include "support/message_boxes.h"
#include "support/modal_driver.h"
#include "support/result_list.h"
#include "support/run.h"
#include "support/tools.h"
#include "support/temp_dir.h"
#include "tindrel/companion_fixture.h"
#include "zelkorw.h"

namespace zk::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lives on the heap, so the raw pointer captured by the openers holds as long as the catalogue
// does. The sample files are made once and shared by all openings.
struct WindowCatalogue::State {
  GnupgHome home;
  GnupgHome locked;  // its own key has a passphrase
  TempDir files{"zk-catalogue-"};
  TempDir corvella_folder{"zk-catalogue-cv-"};
  std::unique_ptr<CompanionFolder> companion;
  std::string plain, encrypted, tar, settings_ini;
};

namespace {

const std::string kNkf = ZK_DIST_DIR "/bin/nkf";

const archive_type_entry kArchiveTypes[] = {
    {ARC_GPG, "gpg"}, {ARC_ZIP, "zip"}, {ARC_7Z, "7z"}, {ARC_TAR_GZ, "tar.gz"}, {ARC_TAR, "tar"}, {ARC_NONE, ""},
};

// Lets events run for ms milliseconds (a window shown paints and lays out).
void settle_for(int ms) {
  // processEvents may return at once when nothing is pending, so the elapsed time, not a number of
  // calls, ends the loop.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The step of a modal window: the visitor, then the close box unless it ended the window.
Step visit_step(const WindowVisitor &visit) {
  // visit is captured by copy because the step runs after this function has returned.
  return [visit](ModalWindow &w) {
    w.pause(50ms);
    visit(w.dialog());
    // The visitor may have ended the window itself; it must not be closed a second time.
    if (w.shown()) w.close_box();
  };
}

// The step of a progress window: the visitor once the worker is done, then OK.
Step visit_done_step(const WindowVisitor &visit) {
  return [visit](ModalWindow &w) {
    // A failed ASSERT returns from this step only: the visitor is not called and OK is not
    // pressed.
    ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
    visit(w.dialog());
    if (w.shown()) w.press("ok");
  };
}

// Opens call's first modal window for visit.
void modal(const std::function<HRESULT()> &call, const WindowVisitor &visit) {
  // The recorder stays in place until the call has returned, so message boxes raised before or
  // after the visited window are caught as well. The call's own result is not checked here, since
  // a visited window is normally closed and not completed.
  MessageBoxes boxes;
  run_modal(call, {visit_step(visit)});
}

}  // namespace

// Corvella and the option editor take the language through separate functions, so both must be
// told or their windows could differ.
void use_language(const std::string &setting) {
  corvella::choose_language(setting);
  zk::op::choose_language(setting.c_str());
}

WindowCatalogue::WindowCatalogue() : state_(std::make_unique<State>()) {
  State &s = *state_;
  // The order below matters: keys come before the encryption that names a fingerprint, and
  // message.txt comes before the encrypted file and the tar made from it.
  const FixtureKeys &keys = FixtureKeys::get();
  s.home.import_secret(Key::own);
  s.home.import_public(Key::correspondent);
  s.home.import_public(Key::two_uids);
  s.plain = s.files.file("message.txt");
  write_file(s.plain, "A short message for the windows.\n");
  s.encrypted = s.files.file("message.gpg");
  // The imported keys have no owner trust; "--trust-model always" lets gpg encrypt without asking
  // about that.
  RunResult r = s.home.gpg({"--trust-model", "always", "--encrypt", "--recipient", keys.own().fingerprint,
                            "--output", s.encrypted, s.plain});
  // EXPECT is used because a googletest ASSERT returns from its function, which a constructor does
  // not allow. After a failure the remaining entries are still added.
  EXPECT_TRUE(r.ok()) << r.err;
  s.locked.import_secret(Key::protected_key);
  s.tar = s.files.file("notes.tar");
  // With -C the entry is stored as "message.txt", without the temporary folder's path.
  RunResult tar = run({kTar, "-cf", s.tar, "-C", s.files.path(), "message.txt"});
  EXPECT_TRUE(tar.ok()) << tar.describe();
  s.settings_ini = s.files.file("Corvella.ini");
  write_file(s.settings_ini, "[Corvella]\ndebug=0\n");
  // The help pages beside the programs.
  std::error_code ec;
  // If the folder cannot be opened, the iterator equals the end and nothing is copied; a failed
  // copy is only noted in ec.
  for (const fs::directory_entry &e : fs::directory_iterator(ZK_DIST_DIR, ec))
    if (e.path().extension() == ".html")
      fs::copy_file(e.path(), fs::path(s.corvella_folder.path()) / e.path().filename(), ec);
  s.companion = std::make_unique<CompanionFolder>();
  s.companion->add_keyring(s.home, {keys.own().fingerprint, keys.correspondent().fingerprint});
  for (const fs::directory_entry &e : fs::directory_iterator(fs::path(ZK_DIST_DIR) / "Tindrel", ec))
    if (e.path().extension() == ".html")
      fs::copy_file(e.path(), fs::path(s.companion->path()) / e.path().filename(), ec);

  State *st = state_.get();
  // Turns a call that needs an engine handle into an opener. The outer function runs once, while
  // the table is built; the inner one runs at each opening with a new handle, sets up tar and nkf,
  // and afterwards releases the handle and ends the agent. call is copied into the inner function
  // because the argument is gone by then.
  auto engine = [st](const std::function<HRESULT(zelkorw_handle *)> &call) {
    return [st, call](const WindowVisitor &visit) {
      Handle handle(st->home);
      ASSERT_NE(handle.h, nullptr);
      ASSERT_EQ(zelkorw_initialize_tar(handle.h, kTar.c_str()), 0);
      ASSERT_EQ(zelkorw_initialize_nkf(handle.h, kNkf.c_str()), 0);
      modal([&] { return call(handle.h); }, visit);
      zelkorw_release(&handle.h);
      st->home.kill_agent();
    };
  };
  // Entries keep the order in which they are added; window() finds them by name and returns the
  // first match, so names must be unique.
  auto add = [this](std::string name, std::string what, std::function<void(const WindowVisitor &)> open) {
    windows_.push_back(CatalogueWindow{std::move(name), std::move(what), std::move(open)});
  };

  // ---- the engine ----
  add("engine/progress", "the progress window after an armour run", [st](const WindowVisitor &visit) {
    Handle handle(st->home);
    ASSERT_NE(handle.h, nullptr);
    MessageBoxes boxes;
    const std::string out = st->files.file("armoured.asc");
    std::error_code ec;
    // An earlier opening may have left the output there; removing it lets the run start without an
    // existing file in its way.
    fs::remove(out, ec);
    run_modal([&] { return zelkorw_armor(handle.h, nullptr, st->plain.c_str(), out.c_str(), 1); },
              {visit_done_step(visit)});
    zelkorw_release(&handle.h);
    st->home.kill_agent();
  });
  add("engine/inputBox", "the input box (a passphrase)", [](const WindowVisitor &visit) {
    // The buffer belongs to the opener and outlives the modal call that writes to it; the typed
    // text is dropped with it.
    char buffer[260] = "";
    modal([&] { return zelkorw_InputBoxEx(nullptr, "Passphrase?", "Passphrase", buffer, 0, sizeof buffer,
                                          IB_CANCEL | IB_MASK); },
          visit);
  });
  add("engine/inputBoxConfirm", "the input box asking twice", [](const WindowVisitor &visit) {
    char buffer[260] = "";
    modal([&] { return zelkorw_InputBoxEx(nullptr, "Passphrase?", "Passphrase", buffer, 8, sizeof buffer,
                                          IB_MASK | IB_CONFIRM); },
          visit);
  });
  add("engine/ownPassphrase", "the own key's passphrase prompt", [st](const WindowVisitor &visit) {
    // Only the locked home has an own key with a passphrase, so this entry must use it, and must
    // end that home's agent and not the other's.
    Handle handle(st->locked);
    ASSERT_NE(handle.h, nullptr);
    // The function reports success as true, while run_modal's callback returns a status with 0 for
    // success, hence the swap.
    modal([&] { return zelkorw_askOwnPassphrase(handle.h, nullptr) ? 0 : 1; }, visit);
    zelkorw_release(&handle.h);
    st->locked.kill_agent();
  });
  add("engine/encryptionType", "the choice of public-key or symmetric encryption",
      engine([](zelkorw_handle *h) {
        List out;
        int is_public = -1;
        return zelkorw_selectGpgEncType(h, nullptr, nullptr, nullptr, out.list, &is_public);
      }));
  add("engine/archiveType", "the file type of an input", [](const WindowVisitor &visit) {
    // ARC_NONE, the result without a chosen type, becomes the failure status 1.
    modal([] { return choose_archive_type(nullptr, kArchiveTypes) == ARC_NONE ? 0 : 1; }, visit);
  });
  add("engine/charset", "the character set of a decrypted text", [st](const WindowVisitor &visit) {
    Handle handle(st->home);
    ASSERT_NE(handle.h, nullptr);
    ASSERT_EQ(zelkorw_initialize_nkf(handle.h, kNkf.c_str()), 0);
    MessageBoxes boxes;
    // The text is deliberately no OpenPGP data. The length passed is sizeof data - 1, which is 13
    // and leaves out the terminating null.
    const char data[] = "not encrypted";
    char *out = nullptr;
    size_t len = 0;
    // The passphrase box that follows the choice is closed.
    run_modal([&] { return zelkorw_zgpdecrypt_textbuff_from_buff(handle.h, nullptr, nullptr, data, sizeof data - 1,
                                                                 nullptr, 0, "UTF-8", &out, &len); },
              {visit_step(visit), [](ModalWindow &w) { w.close_box(); }});
    zelkorw_free(out);
    zelkorw_release(&handle.h);
    st->home.kill_agent();
  });
  add("engine/keySelect", "the recipients' key selection", engine([](zelkorw_handle *h) {
        // The list is made inside the call, so it lives exactly as long as the dialog that fills
        // it.
        List recipients;
        return zelkorw_selectGpgKey(h, nullptr, nullptr, nullptr, recipients.list, corvella::keyfile_formats());
      }));
  add("engine/keyManager", "the public-key manager", engine([](zelkorw_handle *h) {
        return zelkorw_editGpgKey(h, nullptr, nullptr, nullptr, 0, corvella::keyfile_formats());
      }));
  add("engine/ownKey", "the own key", engine([](zelkorw_handle *h) {
        return zelkorw_editMyGpgKey(h, nullptr, nullptr, nullptr, 0, corvella::keyfile_formats());
      }));
  add("engine/keyInfo", "the user-ID fields of the key generation", engine([](zelkorw_handle *h) {
        return zelkorw_generateGpgKey(h, nullptr, nullptr, nullptr);
      }));
  add("engine/saveDialog", "the save dialog of the output formats", [st](const WindowVisitor &visit) {
    char path[4096] = "";
    modal([&] { return zelkorw_save_file_dialog(nullptr, nullptr, corvella::full_formats(), st->files.path().c_str(),
                                                "message", nullptr, path, sizeof path, nullptr); },
          visit);
  });
  add("engine/openDialog", "the open dialog of a public key file", engine([](zelkorw_handle *h) {
        List keyring;
        return select_pubkey_file(h, nullptr, keyring.list, nullptr);
      }));
  add("engine/fyeoText", "the For Your Eyes Only typing window", engine([](zelkorw_handle *h) {
        return zelkorw_encrypt_fyeo(h, nullptr, nullptr, nullptr, nullptr, 0, 0, corvella::text_formats());
      }));
  add("engine/fyeoViewer", "the For Your Eyes Only viewer", engine([st](zelkorw_handle *h) {
        // The viewer decrypts message.gpg, which was encrypted to the own key of this same home.
        return zelkorw_decrypt_fyeo(h, nullptr, nullptr, nullptr, nullptr, st->encrypted.c_str());
      }));
  add("engine/folderChooser", "the folder an archive is extracted into", [st](const WindowVisitor &visit) {
    Handle handle(st->home);
    ASSERT_NE(handle.h, nullptr);
    ASSERT_EQ(zelkorw_initialize_tar(handle.h, kTar.c_str()), 0);
    // The question whether to extract a plain archive is answered Yes.
    MessageBoxes boxes(ZK_IDYES);
    run_modal([&] { return zelkorw_zgpdecrypt(handle.h, nullptr, st->tar.c_str(), nullptr, nullptr, nullptr, 0, 1,
                                              kArchiveTypes); },
              {visit_step(visit)});
    zelkorw_release(&handle.h);
    st->home.kill_agent();
  });
  add("engine/signatureQuestion", "the question about the signature of decrypted data, in the programs' box",
      [st](const WindowVisitor &visit) {
        Handle handle(st->home);
        ASSERT_NE(handle.h, nullptr);
        ASSERT_EQ(zelkorw_initialize_tar(handle.h, kTar.c_str()), 0);
        // The programs' own boxes, as the programs show them.
        zelkorw_set_message_box(&zk::app::message_box_callback, nullptr);
        zelkorw_set_message_box_details(&zk::app::message_box_details_callback, nullptr);
        int visits = 0;
        // The run shows several windows, so each is handled by its kind and not by a fixed list of
        // steps: message boxes are visited or dismissed, the progress window is confirmed, and the
        // rest are closed.
        run_modal_each(
            [&] { return zelkorw_zgpdecrypt(handle.h, nullptr, st->encrypted.c_str(), st->files.path().c_str(),
                                            nullptr, nullptr, 0, 1, kArchiveTypes); },
            [&](ModalWindow &w) {
              if (qobject_cast<QMessageBox *>(w.dialog())) {
                // The counter goes up for every message box, but only the first is visited. A
                // second box therefore fails the check below, just as none at all does.
                if (visits++ == 0) {
                  w.pause(50ms);
                  visit(w.dialog());
                }
                if (w.shown()) w.key(Qt::Key_Escape);  // No: nothing is kept
              } else if (w.has("edit1000") && w.has("ok")) {
                ASSERT_TRUE(w.wait_for([&] { return w.done(); }));
                w.press("ok");
              } else {
                w.close_box();
              }
            });
        // A recorder started and ended puts back the boxes there were before.
        { MessageBoxes rearm; }
        EXPECT_EQ(visits, 1) << "no signature question";
        zelkorw_release(&handle.h);
        st->home.kill_agent();
      });
  add("programs/messageBox", "the programs' message box", [](const WindowVisitor &visit) {
    modal([] {
      return zk::app::message_box(QStringLiteral("Good signature from \"Own <own@example.org>\"\nUse the data?"),
                                  QStringLiteral("Signature"), ZK_MB_YESNO | ZK_MB_ICONQUESTION);
    }, visit);
  });

  // ---- the programs ----
  auto corvella_window = [st]() {
    // Each opening gets new settings and a new window on the shared folder and home.
    corvella::WindowSettings settings = window_settings(st->corvella_folder, st->home);
    return open_window(settings);
  };
  add("corvella/main", "Corvella's main window", [corvella_window, st](const WindowVisitor &visit) {
    // The recorder comes before the window, so boxes raised while the window starts are caught
    // too.
    MessageBoxes boxes;
    auto window = corvella_window();
    ASSERT_TRUE(window);
    settle_for(50);
    visit(window.get());
    // The window goes first, then the agent of the home it was using.
    window.reset();
    st->home.kill_agent();
  });
  struct Command {
    const char *name, *what;
    int id;
  };
  for (const Command &c : {Command{"corvella/about", "Corvella's about box", corvella::kMenuAbout},
                           Command{"corvella/encryptChooser", "Corvella's choice of files to encrypt",
                                   corvella::kMenuEncrypt},
                           Command{"corvella/decryptChooser", "Corvella's choice of a file to decrypt",
                                   corvella::kMenuDecrypt}}) {
    // The id is copied because c refers to a list that ends with the loop, while the opener runs
    // later.
    const int id = c.id;
    add(c.name, c.what, [corvella_window, st, id](const WindowVisitor &visit) {
      MessageBoxes boxes;
      auto window = corvella_window();
      ASSERT_TRUE(window);
      // The menu command does not return until its dialog closes, so it has to run inside
      // run_modal, which carries out the visit meanwhile.
      run_modal([&] {
        click_menu(*window, id);
        return 0;
      }, {visit_step(visit)});
      window.reset();
      st->home.kill_agent();
    });
  }
  add("corvella/help", "Corvella's help window", [corvella_window, st](const WindowVisitor &visit) {
    MessageBoxes boxes;
    auto window = corvella_window();
    ASSERT_TRUE(window);
    // The help window is not modal: the command returns at once and the window can be visited
    // without a step.
    click_menu(*window, corvella::kMenuHelp);
    ASSERT_NE(window->help_window(), nullptr);
    settle_for(50);
    visit(window->help_window());
    // The help window is deleted while its main window still exists, since it is reached through
    // that window.
    delete window->help_window();
    window.reset();
    st->home.kill_agent();
  });
  add("corvella/firstKey", "the first start's offer of a key pair", [](const WindowVisitor &visit) {
    modal([] {
      // The dialog is created and destroyed inside the callback, so nothing of it remains when
      // run_modal returns.
      corvella::FirstKeyDialog dialog(nullptr);
      dialog.exec();
      return 0;
    }, visit);
  });
  add("corvellaop/options", "the option editor", [st](const WindowVisitor &visit) {
    modal([st] {
      // The editor works on the shared Corvella.ini, so a visitor that saves changes alters what
      // later openings show.
      zk::op::OptionDialog dialog(st->settings_ini, 0);
      dialog.exec();
      return 0;
    }, visit);
  });
  add("tindrel/main", "Tindrel's main window", [st](const WindowVisitor &visit) {
    MessageBoxes boxes;
    auto window = open_companion(*st->companion);
    ASSERT_TRUE(window);
    settle_for(50);
    visit(window.get());
    window.reset();
    // Tindrel works with the home in the companion folder's conf, so that agent is ended and not
    // the one of st->home.
    end_agent(st->companion->file("conf"));
  });
  for (const Command &c : {Command{"tindrel/about", "Tindrel's about box", tindrel::kMenuAbout},
                           Command{"tindrel/encryptChooser", "Tindrel's choice of files to encrypt",
                                   tindrel::kMenuEncrypt}}) {
    const int id = c.id;
    add(c.name, c.what, [st, id](const WindowVisitor &visit) {
      MessageBoxes boxes;
      auto window = open_companion(*st->companion);
      ASSERT_TRUE(window);
      run_modal([&] {
        // Tindrel's window takes the command id directly; as with Corvella, the call blocks until
        // the dialog ends.
        window->command(id);
        return 0;
      }, {visit_step(visit)});
      window.reset();
      end_agent(st->companion->file("conf"));
    });
  }
  add("tindrel/help", "Tindrel's help window", [st](const WindowVisitor &visit) {
    MessageBoxes boxes;
    auto window = open_companion(*st->companion);
    ASSERT_TRUE(window);
    window->command(tindrel::kMenuHelp);
    ASSERT_NE(window->help_window(), nullptr);
    settle_for(50);
    visit(window->help_window());
    delete window->help_window();
    window.reset();
    end_agent(st->companion->file("conf"));
  });
}

WindowCatalogue::~WindowCatalogue() {
  // The body runs before state_ is destroyed, so the agent ends while its folder still exists.
  // Either pointer may be null, hence the test.
  if (state_ && state_->companion) end_agent(state_->companion->file("conf"));
}

const CatalogueWindow *WindowCatalogue::window(const std::string &name) const {
  for (const CatalogueWindow &w : windows_)
    if (w.name == name) return &w;
  // An unknown name fails the test and gives null, which the caller must check. A pointer that is
  // found leads into windows_ and lasts no longer than the catalogue.
  ADD_FAILURE() << "no window " << name << " in the catalogue";
  return nullptr;
}

}  // namespace zk::test
