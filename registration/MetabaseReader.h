/* MetabaseReader: the one parser of this platform's IIS 6 metabase store (the file format
 * is described in MetabaseStore.h). It walks a store text and calls back, in file order,
 * for each property of the container, each child section and each property of a child,
 * with the byte offsets of each in the text, so that an edit can touch exactly the bytes
 * of one element. The editor's MetabaseStore and the web server host's filter listing
 * (Iis6FilterList) are both built on it, so they accept and refuse the same stores.
 *
 * A store is refused, with the line and the reason, when it holds a zero byte or a line
 * that is not blank, not a comment (";...") and neither a section "[CLASS NAME]" nor a
 * property "NAME=S:TEXT" or "NAME=I:NUMBER" (NUMBER decimal, at most 4294967295; TEXT
 * with no escape other than "\\", "\n" and "\r"). A name (of a property, class or child)
 * is not empty, has no blank (space or tab) at either end, does not start with ";" or
 * "[", and holds no "]", "=", line break or zero byte; a class name holds no blank at all.
 * So "FilterPath =S:x" and "[IIsFilter  x]" are refused, not read as other names.
 *
 * Plain C with no state: the caller owns the text, the callbacks' context and the result;
 * any thread may call. The strings handed to a callback live until it returns.
 */
#ifndef QUOVARA_REGISTRATION_METABASEREADER_H
#define QUOVARA_REGISTRATION_METABASEREADER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  QUOVARA_METABASE_OK = 0,
  QUOVARA_METABASE_MALFORMED,  /* result.line and result.reason say where and why */
  QUOVARA_METABASE_UNREADABLE, /* the file cannot be read: result.error_number */
  QUOVARA_METABASE_NO_MEMORY,
  QUOVARA_METABASE_STOPPED /* a callback returned non-zero */
} quovara_metabase_code;

/* Why a read failed; code QUOVARA_METABASE_OK and an empty reason after a success. */
typedef struct {
  quovara_metabase_code code;
  size_t line;      /* 1-based line of a malformed store, else 0 */
  int error_number; /* errno when the file cannot be read, else 0 */
  char reason[160]; /* a phrase: "blank at the end of the property name \"FilterPath \"" */
} quovara_metabase_result;

/* The bytes [start, end) of the text. */
typedef struct {
  size_t start;
  size_t end;
} quovara_metabase_span;

/* Where a line stands. */
typedef struct {
  size_t number;              /* 1 for the first line */
  quovara_metabase_span text; /* the line without its line break ("\n" or "\r\n") */
  size_t next;                /* where the next line starts (the text's length at the end) */
} quovara_metabase_line;

typedef enum { QUOVARA_METABASE_TEXT, QUOVARA_METABASE_NUMBER } quovara_metabase_type;

/* A property line "NAME=S:TEXT" or "NAME=I:NUMBER". */
typedef struct {
  size_t child; /* 0 for the container, else the number of its section */
  const char* name;
  quovara_metabase_type type;
  const char* text; /* TEXT: the unescaped text; NUMBER: NULL */
  size_t text_len;
  uint32_t number; /* NUMBER: the value; TEXT: 0 */
  quovara_metabase_line line;
  quovara_metabase_span name_at;
  quovara_metabase_span value_at; /* the raw TEXT or NUMBER after "S:" or "I:" */
} quovara_metabase_property;

/* A section "[CLASS NAME]": a child object. */
typedef struct {
  size_t number; /* 1 for the first section of the text */
  const char* class_name;
  const char* name;
  quovara_metabase_line line;
  quovara_metabase_span class_at;
  quovara_metabase_span name_at;
  /* The section with its lines up to the next section or the end of the text; known
   * only at child_end (at child, whole.end is line.next). */
  quovara_metabase_span whole;
} quovara_metabase_child;

/* What to call; any member may be NULL. A non-zero return stops the walk. */
typedef struct {
  int (*property)(const quovara_metabase_property* property, void* ctx);
  int (*child)(const quovara_metabase_child* child, void* ctx);
  int (*child_end)(const quovara_metabase_child* child, void* ctx);
} quovara_metabase_callbacks;

/* Walks text[0..len); returns the result's code (result may be NULL). A malformed line
 * stops the walk there: the callbacks have seen the lines before it. */
quovara_metabase_code quovara_metabase_read(const char* text, size_t len,
                                            const quovara_metabase_callbacks* callbacks, void* ctx,
                                            quovara_metabase_result* result);

/* Reads the file at path whole and walks it; offsets are offsets in the file. */
quovara_metabase_code quovara_metabase_read_file(const char* path,
                                                 const quovara_metabase_callbacks* callbacks,
                                                 void* ctx, quovara_metabase_result* result);

/* True (1) when name[0..len) may name a property or child (rules above). */
int quovara_metabase_is_valid_name(const char* name, size_t len);

/* True (1) when name[0..len) may name a class: a valid name without blanks. */
int quovara_metabase_is_valid_class(const char* name, size_t len);

/* Names in the store compare without ASCII case: quovara_ascii_equal_nocase of
 * platform/AsciiText.h. */

#ifdef __cplusplus
}
#endif

#endif
