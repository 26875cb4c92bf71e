/*
 * The engine library: include this header alone and link libzelkorw.
 */
#ifndef ZELKORW_H
#define ZELKORW_H

#include "zelkorw/base.h"
#include "zelkorw/platform.h"
#include "zelkorw/util.h"
#include "zelkorw/stringlist.h"
#include "zelkorw/readfile.h"
#include "zelkorw/text.h"
#include "zelkorw/cmdez.h"
#include "zelkorw/progress.h"
#include "zelkorw/zelkor_userid.h"
#include "zelkorw/zelkor_cmd.h"
#include "zelkorw/zelkor_status.h"
#include "zelkorw/zelkor_gpg.h"
#include "zelkorw/zelkor_query.h"
#include "zelkorw/zelkorw_handle.h"
#include "zelkorw/zelkorw_ops.h"
#include "zelkorw/zelkorw_checks.h"
#include "zelkorw/zelkor_edit.h"
#include "zelkorw/zelkor_genkey.h"
#include "zelkorw/zelkorw_genkey.h"
#include "zelkorw/zelkorw_dialogs.h"
#include "zelkorw/zelkorw_flows.h"

#endif
