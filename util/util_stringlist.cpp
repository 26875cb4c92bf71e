// The ordered list of owned texts `stringlist`.  Nodes keep the order in
// which they were added; the list keeps its last node, so that appending
// stays constant-time however long the list grows (a status reader may
// collect a hundred thousand lines).
#include <cstring>

#include "zelkorw/stringlist.h"
#include "zelkorw/util.h"

struct stringlist_node {
  stringlist_node *next;  // null at the end
  char *text;             // owned copy
};

struct stringlist {
  stringlist_node *head;  // null when empty
  stringlist_node *tail;  // the last node, null when empty
  int32_t count;
  const char **table;     // built by stringlist_get_table, or null
};

namespace {

// Appends a node holding the first n characters of text (fewer when text
// is shorter); the list is unchanged when memory is short.
HRESULT append(stringlist *list, const char *text, size_t n) {
  if (!list) return ZK_E_INVALID_DATA;
  if (!text) return ZK_E_INVALIDARG;
  if (list->count == INT32_MAX) return ZK_E_OUTOFMEMORY;
  const size_t len = strnlen(text, n);
  auto *node = static_cast<stringlist_node *>(util_malloc(sizeof(stringlist_node)));
  char *copy = static_cast<char *>(util_malloc(len + 1));
  if (!node || !copy) {
    util_free(node);
    util_free(copy);
    return ZK_E_OUTOFMEMORY;
  }
  std::memcpy(copy, text, len);
  node->text = copy;
  if (list->tail)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
  ++list->count;
  return 0;
}

}  // namespace

extern "C" {

ZK_API HRESULT stringlist_create(stringlist **p) {
  if (!p || *p) return ZK_E_INVALID_FUNCTION;
  auto *list = static_cast<stringlist *>(util_malloc(sizeof(stringlist)));
  if (!list) return ZK_E_OUTOFMEMORY;
  *p = list;
  return 0;
}

ZK_API HRESULT stringlist_release(stringlist **p) {
  if (!p || !*p) return ZK_E_INVALID_FUNCTION;
  stringlist *list = *p;
  for (stringlist_node *node = list->head; node;) {
    stringlist_node *next = node->next;
    util_free(node->text);
    util_free(node);
    node = next;
  }
  util_free(list->table);
  util_free(list);
  *p = nullptr;
  return 0;
}

ZK_API HRESULT stringlist_add_node(stringlist *list, const char *text) {
  return append(list, text, static_cast<size_t>(-1));
}

ZK_API HRESULT stringlist_add_node_len(stringlist *list, const char *text, int32_t n) {
  if (!list) return ZK_E_INVALID_DATA;
  if (n < 0) return ZK_E_INVALIDARG;
  return append(list, text, static_cast<size_t>(n));
}

ZK_API HRESULT stringlist_concat(stringlist *dst, const stringlist *src) {
  if (!dst || !src) return ZK_E_INVALID_DATA;
  // Only the nodes src holds now: a list appended to itself doubles once.
  const int32_t n = src->count;
  const stringlist_node *node = src->head;
  for (int32_t i = 0; i < n && node; ++i, node = node->next) {
    HRESULT hr = append(dst, node->text, static_cast<size_t>(-1));
    if (hr != 0) return hr;
  }
  return 0;
}

ZK_API stringlist_node *stringlist_get_head(const stringlist *list) { return list ? list->head : nullptr; }
ZK_API stringlist_node *stringlist_get_next(const stringlist_node *node) { return node ? node->next : nullptr; }
ZK_API const char *stringlist_get_string(const stringlist_node *node) { return node ? node->text : nullptr; }
ZK_API int32_t stringlist_get_len(const stringlist *list) { return list ? list->count : 0; }

ZK_API const char **stringlist_get_table(stringlist *list) {
  if (!list) return nullptr;
  auto *table = static_cast<const char **>(
      util_malloc((static_cast<size_t>(list->count) + 1) * sizeof(const char *)));
  util_free(list->table);
  list->table = table;
  if (!table) return nullptr;
  size_t i = 0;
  for (const stringlist_node *node = list->head; node; node = node->next) table[i++] = node->text;
  table[i] = nullptr;
  return table;
}
}
