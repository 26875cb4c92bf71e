// Owners for the C records of the library: each record type with its
// release function, written once.  A release function takes the address
// of the pointer and sets it to null; the owner calls it on every way
// out.  Inside the library only.
#ifndef ZK_ZELKOR_ZELKOR_OWNERS_H
#define ZK_ZELKOR_ZELKOR_OWNERS_H

#include <memory>

#include "zelkorw/cmdez.h"
#include "zelkorw/readfile.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/util.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_genkey.h"
#include "zelkorw/zelkor_gpg.h"

namespace zk {

// Calls release(&p) for a record p.
template <auto release>
struct ReleaseWith {
  template <typename T>
  void operator()(T *p) const {
    release(&p);
  }
};

template <typename T, auto release>
using Owned = std::unique_ptr<T, ReleaseWith<release>>;

using CmdezPtr = Owned<cmdez, cmdez_release>;
using GpgJob = Owned<zelkor_gpg, zelkor_gpg_release>;
using CmdJob = Owned<zelkor_cmd, zelkor_cmd_release>;
using GenkeyJob = Owned<zelkor_genkey, zelkor_genkey_release>;
using ReaderPtr = Owned<ReadFileBuff, ReleaseReadFileBuff>;
using StringListPtr = Owned<stringlist, stringlist_release>;

// A block from util_malloc.
struct UtilFree {
  void operator()(void *p) const { util_free(p); }
};
using UtilBlock = std::unique_ptr<char, UtilFree>;

}  // namespace zk

#endif
