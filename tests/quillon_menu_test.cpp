// The context-menu library through its exports, called as a file manager
// calls it: class factory, extension object, menu and verbs, with a
// stand-in main program beside a copy of the library recording how it
// was started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "helper/quillon_loaded.h"
#include "support/processes.h"
#include "support/run.h"
#include "support/strings.h"
#include "support/temp_dir.h"

namespace {

using namespace zk::test;
using namespace quillon;

std::string cwd() { return std::filesystem::current_path().string(); }

// ---- exports, factory, objects ---------------------------------------------

TEST(QuillonExports, AreTheTwoEntriesAlone) {
  // -D lists the dynamic symbol table, the one a loading program sees, and --defined-only drops
  // the symbols the library merely imports.
  RunResult r = run({"nm", "-D", "--defined-only", ZK_QUILLON_LIB});
  ASSERT_TRUE(r.ok()) << r.describe();
  std::vector<std::string> names;
  for (const std::string &line : split(r.out, '\n')) {
    if (line.empty()) continue;
    // The name is the last field of nm's line: "0000000000001139 T DllCanUnloadNow" gives what
    // follows the last blank.
    names.push_back(line.substr(line.rfind(' ') + 1));
  }
  // nm sorts by name, so the order is fixed. Any helper function that becomes visible by accident
  // makes the list longer and fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

TEST(QuillonExports, UnknownClassIsNotAvailable) {
  // Declared first in each test, and so destroyed last: locals go in reverse order, and the
  // references to the library's objects must be released while q still exists.
  LoadedQuillon q;
  // A value that isn't null, so that the null found afterwards proves the library cleared the
  // pointer on failure.
  void *out = reinterpret_cast<void *>(1);
  CLSID other = CLSID_CorvellaContextMenu;
  // Flips one bit in the last byte of the class id. A comparison that looked only at the leading
  // fields would still take it for the known class.
  other.Data4[7] ^= 1;
  EXPECT_EQ(q.get_class(other, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(q.can_unload(), S_OK);
}

TEST(QuillonExports, FactoryAnswersItsOwnInterfacesOnly) {
  LoadedQuillon q;
  void *out = reinterpret_cast<void *>(1);
  // The class is right, but the caller asks the factory for an interface that belongs to the
  // extension object.
  EXPECT_EQ(q.get_class(CLSID_CorvellaContextMenu, IID_IContextMenu, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(q.can_unload(), S_OK) << "a factory nobody took stays alive";

  ComRef<IClassFactory> factory;
  ASSERT_EQ(q.get_class(CLSID_CorvellaContextMenu, IID_IClassFactory, factory.out()), S_OK);
  // The held factory alone keeps the library in use.
  EXPECT_EQ(q.can_unload(), S_FALSE);
  ComRef<IUnknown> unknown;
  ASSERT_EQ(factory->QueryInterface(IID_IUnknown, unknown.out()), S_OK);
  // COM tells objects apart by their IUnknown pointer. Here it is the same address as the factory
  // interface.
  EXPECT_EQ(static_cast<void *>(unknown.p), static_cast<void *>(factory.p));
  out = reinterpret_cast<void *>(1);
  EXPECT_EQ(factory->QueryInterface(IID_IShellExtInit, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Accepted but without effect: no unlocking call follows, and the library can be unloaded as
  // soon as both references are gone.
  EXPECT_EQ(factory->LockServer(1), S_OK);
  factory.reset();
  unknown.reset();
  EXPECT_EQ(q.can_unload(), S_OK) << "LockServer does not hold the library";
}

TEST(QuillonExports, AggregationIsRefused) {
  LoadedQuillon q;
  ComRef<IClassFactory> factory;
  ASSERT_EQ(q.get_class(CLSID_CorvellaContextMenu, IID_IClassFactory, factory.out()), S_OK);
  // Any COM object serves as the outer one. Its data is never read, since the request is refused
  // for being an aggregation.
  TestData outer({});
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IContextMenu, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // Set again before the second call, or the null left by the first would make the next check pass
  // by itself.
  out = reinterpret_cast<void *>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

TEST(QuillonExports, ExtensionFacesAndLiveCount) {
  LoadedQuillon q;
  ComRef<IClassFactory> factory;
  ASSERT_EQ(q.get_class(CLSID_CorvellaContextMenu, IID_IClassFactory, factory.out()), S_OK);
  ComRef<IContextMenu> menu;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, menu.out()), S_OK);
  // From here on only the extension object is alive, so the answer below shows that it counts for
  // itself and doesn't rely on its factory.
  factory.reset();
  EXPECT_EQ(q.can_unload(), S_FALSE);

  ComRef<IShellExtInit> init;
  ComRef<IUnknown> unknown;
  ComRef<IContextMenu> again;
  ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, init.out()), S_OK);
  ASSERT_EQ(menu->QueryInterface(IID_IUnknown, unknown.out()), S_OK);
  ASSERT_EQ(init->QueryInterface(IID_IContextMenu, again.out()), S_OK);
  // The object has two interface pointers at different addresses, and IUnknown must always be the
  // same one of them, whichever face is asked.
  EXPECT_EQ(static_cast<void *>(unknown.p), static_cast<void *>(init.p)) << "IUnknown is the IShellExtInit face";
  EXPECT_EQ(again.p, menu.p);
  EXPECT_NE(static_cast<void *>(init.p), static_cast<void *>(menu.p));
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(menu->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // Four references now; each face's Release counts on the one object.
  EXPECT_EQ(init->AddRef(), 5u);
  EXPECT_EQ(menu->Release(), 4u);
  EXPECT_EQ(q.can_unload(), S_FALSE);
}

TEST(QuillonExports, LiveCountReturnsToZeroAfterObjectsOnManyThreads) {
  LoadedQuillon q;
  // 8 threads with 300 rounds each create 2400 factories and 2400 extension objects. A live count
  // that isn't atomic would very likely lose an update and end away from zero.
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        ComRef<IClassFactory> factory;
        if (q.get_class(CLSID_CorvellaContextMenu, IID_IClassFactory, factory.out()) != S_OK) ++failures;
        ComRef<IContextMenu> menu;
        if (factory->CreateInstance(nullptr, IID_IContextMenu, menu.out()) != S_OK) ++failures;
      }
    });
  // All threads must be done before the count is asked, as objects still in use would rightly give
  // S_FALSE.
  for (auto &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(q.can_unload(), S_OK);
}

TEST(QuillonExtension, InitializeKeepsOneReferenceAndReleasesTheEarlierOne) {
  LoadedQuillon q;
  // The data objects are locals as well and are declared before the menu, so that they outlive the
  // object that keeps a reference to them.
  TestData first({"/a"}), second({"/b"});
  ComRef<IContextMenu> menu(q.make(&first));
  // One reference is the test's own, the other the one the extension keeps.
  EXPECT_EQ(first.refs(), 2u);
  ComRef<IShellExtInit> init;
  ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, init.out()), S_OK);
  EXPECT_EQ(init->Initialize(nullptr, &second, nullptr), S_OK);
  EXPECT_EQ(first.refs(), 1u);
  EXPECT_EQ(second.refs(), 2u);
  // A null data object is a valid call: it drops the kept selection and puts nothing in its place,
  // so both the menu and the verb fail afterwards.
  EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(second.refs(), 1u);
  OwnedMenu m;
  EXPECT_EQ(menu->QueryContextMenu(m.m, 0, 1, 100, CMF_NORMAL), E_INVALIDARG) << "no selection kept";
  EXPECT_EQ(invoke(menu.p, kVerbEncrypt), E_INVALIDARG);
  // Gives the object a selection again, so that the last release has something to let go of.
  ASSERT_EQ(init->Initialize(nullptr, &second, nullptr), S_OK);
  init.reset();
  menu.reset();
  EXPECT_EQ(second.refs(), 1u) << "the object's end releases the kept data object";
  EXPECT_EQ(q.can_unload(), S_OK);
}

TEST(QuillonExtension, GetCommandStringWritesNothing) {
  LoadedQuillon q;
  TestData data({"/a"});
  ComRef<IContextMenu> menu(q.make(&data));
  char buf[16] = "untouched";
  // S_OK with an unchanged buffer: the caller gets no help text or verb name, but no error either.
  EXPECT_EQ(menu->GetCommandString(0, 0, nullptr, buf, sizeof buf), S_OK);
  EXPECT_EQ(menu->GetCommandString(1, 4, nullptr, buf, sizeof buf), S_OK);
  EXPECT_STREQ(buf, "untouched");
}

// ---- QueryContextMenu ---------------------------------------------------------

struct Selection {
  // Has to stay the first member: the constructor writes through it, and it is removed only after
  // the others are gone. The items are real because the menu depends on whether a path is a file
  // or a folder, and a missing one is an error.
  TempDir dir{"zk-quillon-sel-"};
  std::string file1, file2, folder;
  Selection() {
    file1 = dir.write("one.txt", "1");
    file2 = dir.write("two.txt", "2");
    folder = dir.file("sub");
    std::filesystem::create_directory(folder);
  }
};

TEST(QuillonQueryContextMenu, VerbsFollowTheSelection) {
  Selection s;
  struct Row {
    const char *what;
    std::vector<std::string> paths;
    UINT flags;
    // A success is the number of verbs offered, which QueryContextMenu returns as its HRESULT.
    // Zero means the menu was left alone.
    HRESULT result;
  };
  // Only the low four bits of the flags decide: 0x100 together with CMF_EXPLORE still gives the
  // menu, while the unknown low value 0x8 gives none. The last path has 301 bytes, and 0x800700CE
  // is the HRESULT form of the Win32 error for a file name that is too long.
  const Row rows[] = {
      {"one file: the four verbs", {s.file1}, CMF_NORMAL, 4},
      {"one folder: encrypt only", {s.folder}, CMF_NORMAL, 1},
      {"several files: encrypt only", {s.file1, s.file2}, CMF_NORMAL, 1},
      {"a file and a folder: encrypt only", {s.file1, s.folder}, CMF_NORMAL, 1},
      {"verbs only", {s.file1}, CMF_VERBSONLY, 4},
      {"explore", {s.file1}, CMF_EXPLORE, 4},
      {"bits above the low four do not count", {s.file1}, CMF_EXPLORE | 0x100, 4},
      {"default only: nothing", {s.file1}, CMF_DEFAULTONLY, 0},
      {"another low value: nothing", {s.file1}, 0x8, 0},
      {"a missing file", {s.dir.file("gone.txt")}, CMF_NORMAL, E_INVALIDARG},
      {"an empty selection", {}, CMF_NORMAL, E_INVALIDARG},
      {"a path longer than the path buffer", {"/" + std::string(300, 'x')}, CMF_NORMAL,
       static_cast<HRESULT>(0x800700CEu)},
  };
  for (const Row &row : rows) {
    // Both settings of lend must lead to the same menu, and after both no medium may be
    // outstanding.
    for (bool lend : {true, false}) {
      LoadedQuillon q;
      TestData data(row.paths, lend);
      ComRef<IContextMenu> menu(q.make(&data));
      OwnedMenu m;
      // Two items as a file manager would already have them. Inserting at index 1 must land
      // between them, and their ids lie outside the range 40 to 100 offered below.
      ASSERT_TRUE(InsertMenuA(m.m, 0, MF_BYPOSITION, 7, "Open"));
      ASSERT_TRUE(InsertMenuA(m.m, 1, MF_BYPOSITION, 8, "Copy"));
      EXPECT_EQ(menu->QueryContextMenu(m.m, 1, 40, 100, row.flags), row.result) << row.what;
      EXPECT_EQ(data.outstanding(), 0) << row.what << ": the medium is given back";
      // An error has its top bit set and is therefore negative as an HRESULT, so this one test
      // covers both "nothing to offer" and every failure.
      if (row.result <= 0) {
        EXPECT_EQ(GetMenuItemCount(m.m), 2) << row.what << ": nothing added";
        // Flags that rule a menu out are judged before the selection is read, hence no call. In
        // every other case the data object is asked exactly once.
        EXPECT_EQ(data.get_data_calls, row.flags == CMF_DEFAULTONLY || row.flags == 0x8 ? 0 : 1) << row.what;
        continue;
      }
      // The two items from before, plus a separator and the popup.
      ASSERT_EQ(GetMenuItemCount(m.m), 4) << row.what;
      EXPECT_STREQ(m.m->items[0].text, "Open");
      EXPECT_EQ(m.m->items[1].flags, MF_SEPARATOR) << row.what;
      const MenuItem &popup = m.m->items[2];
      EXPECT_EQ(popup.flags, MF_POPUP);
      EXPECT_STREQ(popup.text, "Corvella");
      EXPECT_STREQ(m.m->items[3].text, "Copy");
      ASSERT_NE(popup.popup, nullptr);
      ASSERT_EQ(GetMenuItemCount(popup.popup), row.result) << row.what;
      // Ids are the first id given plus the verb's offset, so the four verbs get 40 to 43 and
      // encrypt has 40 even when it is alone.
      EXPECT_EQ(popup.popup->items[0].id, 40u);
      EXPECT_STREQ(popup.popup->items[0].text, "圧縮・暗号化");
      if (row.result == 4) {
        EXPECT_EQ(popup.popup->items[1].id, 41u);
        EXPECT_STREQ(popup.popup->items[1].text, "復号・展開");
        EXPECT_EQ(popup.popup->items[2].id, 42u);
        EXPECT_STREQ(popup.popup->items[2].text, "署名");
        EXPECT_EQ(popup.popup->items[3].id, 43u);
        EXPECT_STREQ(popup.popup->items[3].text, "署名の検証");
      }
    }
  }
}

TEST(QuillonQueryContextMenu, UnreadableDataObjectIsInvalid) {
  LoadedQuillon q;
  TestData data({"/a"});
  // Initialize only keeps the object, so the failure to read it shows up when the menu or a verb
  // needs the paths.
  data.fail = true;
  ComRef<IContextMenu> menu(q.make(&data));
  OwnedMenu m;
  EXPECT_EQ(menu->QueryContextMenu(m.m, 0, 1, 100, CMF_NORMAL), E_INVALIDARG);
  EXPECT_EQ(GetMenuItemCount(m.m), 0);
  EXPECT_EQ(invoke(menu.p, kVerbEncrypt), E_INVALIDARG);
}

// ---- InvokeCommand ------------------------------------------------------------

TEST(QuillonInvokeCommand, VerbStringsAndUnknownOffsetsAreRefused) {
  LoadedQuillon q;
  TestData data({"/tmp/a.txt"});
  ComRef<IContextMenu> menu(q.make(&data));
  CMINVOKECOMMANDINFO info{};
  info.cbSize = sizeof info;
  // lpVerb can hold either a string pointer or a small offset. These are real strings, so even "0"
  // must not be taken for offset 0.
  for (const char *verb : {"encrypt", "0", "-e"}) {
    info.lpVerb = verb;
    EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG) << verb;
  }
  // The first offset after the last verb, then the largest 16-bit one.
  EXPECT_EQ(invoke(menu.p, kVerbVerify + 1), E_INVALIDARG);
  EXPECT_EQ(invoke(menu.p, 0xFFFF), E_INVALIDARG);
  // That nothing starts can only be shown by waiting a while for a record that doesn't come.
  EXPECT_FALSE(q.folder().take_record(std::chrono::milliseconds(200))) << "nothing may start";
  // The verb is judged before the selection is read.
  EXPECT_EQ(data.get_data_calls, 0);
}

TEST(QuillonInvokeCommand, EncryptStartsTheProgramWithBaseAndNames) {
  LoadedQuillon q;
  // The test doesn't create these paths: starting a verb works on the names alone, unlike the
  // menu, which looks at the items.
  TestData data({"/data/box/a.txt", "/data/box/b.txt", "/data/box/c d.txt"});
  ComRef<IContextMenu> menu(q.make(&data));
  ASSERT_EQ(invoke(menu.p, kVerbEncrypt), S_OK);
  EXPECT_EQ(data.outstanding(), 0);
  auto rec = q.folder().take_record();
  ASSERT_TRUE(rec);
  // The common folder is passed once and each item follows as its name within it, with "c d.txt"
  // still one argument.
  EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", "-e", "/data/box", "a.txt",
                                                 "b.txt", "c d.txt"}));
  EXPECT_EQ(rec->cwd, cwd()) << "the program starts in the caller's working folder";
}

TEST(QuillonInvokeCommand, DecryptStartsTheProgramWithTheFullPath) {
  LoadedQuillon q;
  TestData data({"/data/box/a file.gpg"});
  ComRef<IContextMenu> menu(q.make(&data));
  ASSERT_EQ(invoke(menu.p, kVerbDecrypt), S_OK);
  auto rec = q.folder().take_record();
  ASSERT_TRUE(rec);
  // Decrypt takes one item, so there is no base folder and the path goes over uncut.
  EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", "-d", "/data/box/a file.gpg"}));
}

// Sign and verify hand the running window "-s" and "-v" with the one file.
TEST(QuillonInvokeCommand, SignAndVerifyStartTheProgramWithTheFullPath) {
  struct Row {
    UINT verb;
    const char *option;
  } rows[] = {{kVerbSign, "-s"}, {kVerbVerify, "-v"}};
  for (const Row &row : rows) {
    // A new library folder for each row, so the record read below can only come from this row's
    // verb.
    LoadedQuillon q;
    TestData data({"/data/box/a report.pdf"});
    ComRef<IContextMenu> menu(q.make(&data));
    ASSERT_EQ(invoke(menu.p, row.verb), S_OK) << row.option;
    auto rec = q.folder().take_record();
    ASSERT_TRUE(rec) << row.option;
    EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", row.option, "/data/box/a report.pdf"}));
  }
}

// Regression: an item directly under "/" gave an empty base folder, so the
// program would have resolved the name against its own working folder.
TEST(QuillonInvokeCommand, ItemUnderTheRootHasTheBaseRoot) {
  LoadedQuillon q;
  TestData data({"/etc-like", "/other"});
  ComRef<IContextMenu> menu(q.make(&data));
  ASSERT_EQ(invoke(menu.p, kVerbEncrypt), S_OK);
  auto rec = q.folder().take_record();
  ASSERT_TRUE(rec);
  // The base is "/" itself, and the names follow without their leading slash.
  EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", "-e", "/", "etc-like", "other"}));
}

TEST(QuillonInvokeCommand, SelectionsThatDoNotFitTheVerbAreRefused) {
  struct Row {
    const char *what;
    std::vector<std::string> paths;
    UINT verb;
    HRESULT result;
  };
  // The folders "/d" and "/e" have the same length, so comparing lengths would not tell them
  // apart. "/d/" leaves an empty name after the base. In the last row "/d/" and 257 letters make
  // 260 bytes, one more than fits, and it is the second item, so the first path alone must not
  // decide.
  const Row rows[] = {
      {"decrypt with two files", {"/d/a", "/d/b"}, kVerbDecrypt, E_INVALIDARG},
      {"encrypt with nothing", {}, kVerbEncrypt, E_INVALIDARG},
      {"decrypt with nothing", {}, kVerbDecrypt, E_INVALIDARG},
      // Regression: a name cut at the first item's folder length named a
      // different file when an item came from another folder.
      {"encrypt items of two folders", {"/d/a", "/e/b"}, kVerbEncrypt, E_INVALIDARG},
      {"encrypt an item that is the base folder", {"/d/a", "/d/"}, kVerbEncrypt, E_INVALIDARG},
      {"encrypt a relative path", {"a.txt"}, kVerbEncrypt, E_INVALIDARG},
      // Regression: a long path was cut to the buffer and named another file.
      {"decrypt a path longer than the buffer", {"/d/" + std::string(290, 'n')}, kVerbDecrypt,
       static_cast<HRESULT>(0x800700CEu)},
      {"encrypt with a path longer than the buffer", {"/d/a", "/d/" + std::string(257, 'n')}, kVerbEncrypt,
       static_cast<HRESULT>(0x800700CEu)},
  };
  // Each refusal has three parts: the right code, the medium given back, and no program started.
  for (const Row &row : rows) {
    LoadedQuillon q;
    TestData data(row.paths);
    ComRef<IContextMenu> menu(q.make(&data));
    EXPECT_EQ(invoke(menu.p, row.verb), row.result) << row.what;
    EXPECT_EQ(data.outstanding(), 0) << row.what;
    EXPECT_FALSE(q.folder().take_record(std::chrono::milliseconds(100))) << row.what << ": nothing may start";
  }
}

TEST(QuillonInvokeCommand, PathOfTheLongestLengthArrivesWhole) {
  LoadedQuillon q;
  std::string path = "/d/" + std::string(256, 'n');  // 259 bytes and the terminator
  TestData data({path});
  ComRef<IContextMenu> menu(q.make(&data));
  ASSERT_EQ(invoke(menu.p, kVerbDecrypt), S_OK);
  auto rec = q.folder().take_record();
  ASSERT_TRUE(rec);
  // An ASSERT, because argv[2] is read next.
  ASSERT_EQ(rec->argv.size(), 3u);
  EXPECT_EQ(rec->argv[2], path);
}

TEST(QuillonInvokeCommand, MissingProgramGivesFileNotFound) {
  // false leaves out the main program beside the library.
  LoadedQuillon q(false);
  TestData data({"/d/a"});
  ComRef<IContextMenu> menu(q.make(&data));
  // The HRESULT form of the Win32 error "file not found". The failed start has to find its way
  // back to the caller, though the program would not have been a direct child.
  EXPECT_EQ(invoke(menu.p, kVerbEncrypt), static_cast<HRESULT>(0x80070002u));
  EXPECT_EQ(invoke(menu.p, kVerbDecrypt), static_cast<HRESULT>(0x80070002u));
  EXPECT_TRUE(no_children());
}

TEST(QuillonInvokeCommand, ReturnsAtOnceAndLeavesNoChildBehind) {
  LoadedQuillon q;
  TestData data({"/d/a"});
  ComRef<IContextMenu> menu(q.make(&data));
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(invoke(menu.p, kVerbEncrypt), S_OK);
    // Asked before the record is taken, so the program may still be running. It is started through
    // a process in between, which must have been waited for by the time InvokeCommand returns;
    // otherwise a file manager would collect dead children.
    EXPECT_TRUE(no_children()) << "the program is not our child, and the middle one is reaped";
    // Takes this round's record before the next start, so that records don't mix.
    ASSERT_TRUE(q.folder().take_record());
  }
}

// Names the Windows split would have broken without escaping, and bytes
// of no particular encoding: each must reach the program exactly.
TEST(QuillonInvokeCommand, EveryNameArrivesExactly) {
  // Backslashes before a quote or at the end of a name are the hard cases, because there the
  // Windows rules give them a special meaning. In the Shift_JIS name the second byte is 0x5C, a
  // backslash to code that looks at single bytes.
  const std::vector<std::string> names = {
      "plain.txt",
      "with blank.txt",
      "  leading and trailing blanks  ",
      "quote\"inside",
      "\"quoted\"",
      "ends in a backslash\\",
      "two backslashes\\\\",
      "backslash\\\" then quote",
      "back\\slash\\inside",
      "-e",
      "-d looks like a verb",
      "tab\there",
      "\xff\xfe\x80 latin bytes",
      "\x83\x5c sjis with 5C",
      "日本語.txt",
  };
  for (const std::string &name : names) {
    LoadedQuillon q;
    // The base folder has a blank, a backslash and a quote too. The plain second item shows
    // whether a badly quoted first name swallowed what follows it.
    TestData data({"/base dir/x\\y\"z/" + name, "/base dir/x\\y\"z/second"});
    ComRef<IContextMenu> menu(q.make(&data));
    ASSERT_EQ(invoke(menu.p, kVerbEncrypt), S_OK) << name;
    auto rec = q.folder().take_record();
    ASSERT_TRUE(rec) << name;
    EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", "-e", "/base dir/x\\y\"z",
                                                   name, "second"}))
        << name;

    // The same name as a full path on the same library. Here it ends the command line, so a
    // closing backslash comes directly before the end.
    TestData one({"/base/" + name});
    ComRef<IContextMenu> menu2(q.make(&one));
    ASSERT_EQ(invoke(menu2.p, kVerbDecrypt), S_OK) << name;
    rec = q.folder().take_record();
    ASSERT_TRUE(rec) << name;
    EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", "-d", "/base/" + name})) << name;
  }
}

TEST(QuillonInvokeCommand, ProgramFolderWithBlanksAndNonAsciiBytes) {
  // The folder name holds a blank, one UTF-8 character and the byte 0xFF, which is never valid in
  // UTF-8. The path must survive as bytes in the program's own first argument.
  LoadedQuillon q(true, "Program Files \xe3\x81\x82 \xff");
  TestData data({"/d/a"});
  ComRef<IContextMenu> menu(q.make(&data));
  ASSERT_EQ(invoke(menu.p, kVerbEncrypt), S_OK);
  auto rec = q.folder().take_record();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->argv, (std::vector<std::string>{q.folder().path() + "/Corvella", "-e", "/d", "a"}));
}

TEST(QuillonInvokeCommand, ProgramFolderWithADoubleQuoteIsRefused) {
  // A quote is fine in a selected name, as shown above, but not in the path of the program itself:
  // the verb fails and nothing is started.
  LoadedQuillon q(true, "odd\"folder");
  TestData data({"/d/a"});
  ComRef<IContextMenu> menu(q.make(&data));
  EXPECT_EQ(invoke(menu.p, kVerbEncrypt), E_INVALIDARG);
  EXPECT_FALSE(q.folder().take_record(std::chrono::milliseconds(200)));
}

}  // namespace
