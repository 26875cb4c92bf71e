/* A C caller that includes the umbrella header alone and links only the
 * engine library: proves the headers are C and the functions reachable. */
#include <stdio.h>
#include <string.h>

#include "zelkorw.h"

/* Calls a handful of engine functions from plain C and compares their results with known values. A
   CHECK that fails prints its place and adds to this counter without stopping, so later checks run
   on whatever the earlier ones left; main turns a nonzero count into exit status 1. */
static int failures = 0;
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

int main(void) {
  char buf[4];
  CHECK(util_strcpy(buf, 4, "abc") == 0);
  /* With its terminator "abc" takes four bytes, so a stated size of 3 is refused even though buf
     itself has room. */
  CHECK(util_strcpy(buf, 3, "abc") == ZK_E_INSUFFICIENT_BUFFER);

  string *s = NULL;
  CHECK(string_create(&s) == 0);
  CHECK(string_append(s, "zelkor") == 0);
  CHECK(strcmp(string_c_str(s), "zelkor") == 0);
  string_release(&s);
  CHECK(s == NULL);

  stringlist *list = NULL;
  CHECK(stringlist_create(&list) == 0);
  stringlist_add_node(list, "a");
  stringlist_add_node(list, "b");
  CHECK(stringlist_get_len(list) == 2);
  stringlist_release(&list);

  /* The input a"b must come back as "a\"b": outer quotes added and the inner one escaped. The
     result belongs to the caller and goes back through util_free. */
  char *q = enclose_dq("a\"b");
  CHECK(q && strcmp(q, "\"a\\\"b\"") == 0);
  util_free(q);

  cmdez *cmd = NULL;
  CHECK(cmdez_initialize(&cmd, "true", NULL) == 0);
  CHECK(cmdez_execute(cmd) == 0);
  CHECK(cmdez_finish(cmd) == 0);
  CHECK(cmdez_get_exitcode(cmd) == 0);
  cmdez_release(&cmd);

  CHECK(zelkor_interpret_status("[GNUPG:] NODATA 1") == 48);
  return failures ? 1 : 0;
}
