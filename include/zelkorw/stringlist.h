/*
 * Growable text (string), byte buffer (binbuff, the same record), ordered
 * text list (stringlist) and file list (target_filelist).
 *
 * Recipe: create with the address of a null pointer, fill, read, release
 * (which sets the pointer to null).  Every block handed out comes from
 * util_malloc and is released with util_free.  A record is used by one
 * thread at a time.
 */
#ifndef ZELKORW_STRINGLIST_H
#define ZELKORW_STRINGLIST_H

#include "zelkorw/base.h"

ZK_BEGIN_DECLS

typedef struct string string;
typedef struct string binbuff;
typedef struct stringlist stringlist;
typedef struct stringlist_node stringlist_node;
typedef struct target_filelist target_filelist;

/* Creates an empty record; *p must be null, else ZK_E_INVALID_DATA. */
ZK_API HRESULT string_create(string **p);
/* Frees buffer and record, sets *p to null; 0 also when already null. */
ZK_API HRESULT string_release(string **p);
/* Appends text up to its terminator; ZK_E_OUTOFMEMORY keeps the content. */
ZK_API HRESULT string_append(string *s, const char *text);
/* Appends count characters from data + offset; count -1 takes up to the terminator. */
ZK_API HRESULT string_append_c_str(string *s, const char *data, int32_t offset, int32_t count);
/* The buffer, or null while nothing was appended. */
ZK_API const char *string_c_str(const string *s);
/* Characters in use. */
ZK_API int32_t string_len(const string *s);
/* Characters the buffer holds besides its spare byte. */
ZK_API int32_t string_capacity(const string *s);
/* Hands the buffer (util_free it) to the caller and empties the record. */
ZK_API char *string_detach(string *s);
/* A new copy of the text ("" for an empty record); null when short of memory. */
ZK_API char *string_dup_str(const string *s);
/* Releases a block of string_dup_str or a detach; null is ignored. */
ZK_API void string_free_str(char *text);

/* The same operations under their byte-buffer names. */
ZK_API HRESULT binbuff_create(binbuff **p);
ZK_API HRESULT binbuff_release(binbuff **p);
/* Appends n bytes of any value. */
ZK_API HRESULT binbuff_append(binbuff *b, const void *data, int32_t n);
ZK_API const char *binbuff_buff(const binbuff *b);
ZK_API int32_t binbuff_len(const binbuff *b);
ZK_API char *binbuff_detach(binbuff *b);

/* Creates an empty list; *p must be null, else ZK_E_INVALID_FUNCTION. */
ZK_API HRESULT stringlist_create(stringlist **p);
/* Frees table, nodes and record; null gives ZK_E_INVALID_FUNCTION. */
ZK_API HRESULT stringlist_release(stringlist **p);
/* Appends a copy of text; list null gives ZK_E_INVALID_DATA. */
ZK_API HRESULT stringlist_add_node(stringlist *list, const char *text);
/* Appends a copy of at most n characters of text; n < 0 gives ZK_E_INVALIDARG. */
ZK_API HRESULT stringlist_add_node_len(stringlist *list, const char *text, int32_t n);
/* Appends copies of all texts of src; stops at the first failure. */
ZK_API HRESULT stringlist_concat(stringlist *dst, const stringlist *src);
/* First node, or null. */
ZK_API stringlist_node *stringlist_get_head(const stringlist *list);
/* Next node, or null at the end. */
ZK_API stringlist_node *stringlist_get_next(const stringlist_node *node);
/* The node's text. */
ZK_API const char *stringlist_get_string(const stringlist_node *node);
/* Number of nodes. */
ZK_API int32_t stringlist_get_len(const stringlist *list);
/* count + 1 pointers in list order, the last null; owned by the list and
 * rebuilt (the earlier one freed) at every call.  Null when short of memory. */
ZK_API const char **stringlist_get_table(stringlist *list);

/* Creates a file list on a copy of basedir; *p must be null, else
 * ZK_E_INVALID_FUNCTION; on failure *p stays null. */
ZK_API HRESULT target_filelist_create(target_filelist **p, const char *basedir);
/* Frees it and sets *p to null; null gives ZK_E_INVALID_FUNCTION. */
ZK_API HRESULT target_filelist_release(target_filelist **p);
/* Appends a name relative to the base folder. */
ZK_API HRESULT target_filelist_add_node(target_filelist *tf, const char *name);
ZK_API const char *target_filelist_get_basedir(const target_filelist *tf);
/* The name list, owned by tf. */
ZK_API stringlist *target_filelist_get_files(const target_filelist *tf);
ZK_API int32_t target_filelist_get_number_of_files(const target_filelist *tf);

ZK_END_DECLS

#endif
