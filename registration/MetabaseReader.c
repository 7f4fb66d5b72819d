/* MetabaseReader: walks the IIS 6 metabase store text line by line. */
#include "registration/MetabaseReader.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/AsciiText.h"
#include "platform/WholeFile.h"

/* The walk's own state, on the stack of quovara_metabase_read. */
typedef struct {
  const char* text;
  size_t len;
  const quovara_metabase_callbacks* callbacks;
  void* ctx;
  quovara_metabase_result* result;
  char* scratch;                /* the current line's names and unescaped text, NUL-terminated */
  quovara_metabase_child child; /* the open section; number 0 before the first */
} Walk;

static void SetResult(quovara_metabase_result* result, quovara_metabase_code code, size_t line,
                      const char* format, ...) {
  result->code = code;
  result->line = line;
  if (format == NULL) {
    result->reason[0] = '\0';
    return;
  }
  va_list args;
  va_start(args, format);
  vsnprintf(result->reason, sizeof result->reason, format, args);
  va_end(args);
}

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

/* Why name[0..len) cannot name a `what` ("property name", ...), or NULL when it can. */
static const char* NameFault(const char* name, size_t len) {
  if (len == 0) return "empty";
  if (IsBlank(name[0])) return "blank at the start of the";
  if (IsBlank(name[len - 1])) return "blank at the end of the";
  if (name[0] == ';') return "\";\" at the start of the";
  if (name[0] == '[') return "\"[\" at the start of the";
  for (size_t i = 0; i < len; ++i) {
    if (name[i] == ']') return "\"]\" in the";
    if (name[i] == '=') return "\"=\" in the";
    if (name[i] == '\r' || name[i] == '\n') return "line break in the";
    if (name[i] == '\0') return "zero byte in the";
  }
  return NULL;
}

int quovara_metabase_is_valid_name(const char* name, size_t len) {
  return NameFault(name, len) == NULL;
}

int quovara_metabase_is_valid_class(const char* name, size_t len) {
  if (NameFault(name, len) != NULL) return 0;
  for (size_t i = 0; i < len; ++i)
    if (IsBlank(name[i])) return 0;
  return 1;
}

/* Checks a name and copies it to out; 0 (result set) when it is not valid. */
static int TakeName(Walk* w, const quovara_metabase_line* line, quovara_metabase_span at,
                    const char* what, char* out) {
  const char* name = w->text + at.start;
  size_t len = at.end - at.start;
  const char* fault = NameFault(name, len);
  if (fault != NULL) {
    SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number, "%s %s \"%.*s\"", fault, what,
              len > 64 ? 64 : (int)len, name);
    return 0;
  }
  memcpy(out, name, len);
  out[len] = '\0';
  return 1;
}

/* Unescapes raw[0..len) into out; 0 (result set) when an escape is malformed. */
static int Unescape(Walk* w, const quovara_metabase_line* line, const char* raw, size_t len,
                    char* out, size_t* outLen) {
  size_t o = 0;
  for (size_t i = 0; i < len; ++i) {
    char c = raw[i];
    if (c == '\\') {
      if (i + 1 == len) {
        SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
                  "text ends in a lone \"\\\"");
        return 0;
      }
      char e = raw[++i];
      c = e == '\\' ? '\\' : e == 'n' ? '\n' : e == 'r' ? '\r' : '\0';
      if (c == '\0') {
        SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
                  "unknown escape \"\\%c\" in the text (only \\\\, \\n and \\r)", e);
        return 0;
      }
    }
    out[o++] = c;
  }
  out[o] = '\0';
  *outLen = o;
  return 1;
}

/* A decimal 32-bit unsigned number; 0 (result set) when it is not one. */
static int ParseNumber(Walk* w, const quovara_metabase_line* line, const char* raw, size_t len,
                       uint32_t* number) {
  unsigned long long value = 0;
  if (len == 0) {
    SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number, "empty number");
    return 0;
  }
  for (size_t i = 0; i < len; ++i) {
    if (raw[i] < '0' || raw[i] > '9') {
      SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
                "number \"%.*s\" is not decimal digits", len > 32 ? 32 : (int)len, raw);
      return 0;
    }
    value = value * 10 + (unsigned)(raw[i] - '0');
    if (value > 0xFFFFFFFFull) {
      SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
                "number \"%.*s\" exceeds 4294967295", len > 32 ? 32 : (int)len, raw);
      return 0;
    }
  }
  *number = (uint32_t)value;
  return 1;
}

/* 1 when a callback's return lets the walk go on, else 0 (result set). */
static int Continue(Walk* w, size_t line, int fn_result) {
  if (fn_result == 0) return 1;
  SetResult(w->result, QUOVARA_METABASE_STOPPED, line, "stopped by the caller");
  return 0;
}

static int EndChild(Walk* w, size_t end, size_t lineNumber) {
  if (w->child.number == 0 || w->callbacks->child_end == NULL) return 1;
  w->child.whole.end = end;
  return Continue(w, lineNumber, w->callbacks->child_end(&w->child, w->ctx));
}

/* "[CLASS NAME]": ends the open child and opens the next. */
static int ReadSection(Walk* w, const quovara_metabase_line* line) {
  const char* s = w->text + line->text.start;
  size_t len = line->text.end - line->text.start;
  if (len < 2 || s[len - 1] != ']') {
    SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
              "section line does not end in \"]\"");
    return 0;
  }
  const char* space = memchr(s + 1, ' ', len - 2);
  if (space == NULL) {
    SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
              "section line has no blank between the class and the name");
    return 0;
  }
  if (!EndChild(w, line->text.start, line->number)) return 0;
  quovara_metabase_child* c = &w->child;
  c->number++;
  c->line = *line;
  c->class_at.start = line->text.start + 1;
  c->class_at.end = line->text.start + (size_t)(space - s);
  c->name_at.start = c->class_at.end + 1;
  c->name_at.end = line->text.end - 1;
  c->whole.start = line->text.start;
  c->whole.end = line->next;
  /* The section's strings stand at the front of the scratch; properties use the rest. */
  char* className = w->scratch;
  char* name = className + (c->class_at.end - c->class_at.start) + 1;
  if (!TakeName(w, line, c->class_at, "class name", className) ||
      !TakeName(w, line, c->name_at, "child name", name))
    return 0;
  for (const char* p = className; *p != '\0'; ++p) {
    if (IsBlank(*p)) {
      SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
                "blank in the class name \"%s\"", className);
      return 0;
    }
  }
  c->class_name = className;
  c->name = name;
  if (w->callbacks->child == NULL) return 1;
  return Continue(w, line->number, w->callbacks->child(c, w->ctx));
}

/* "NAME=S:TEXT" or "NAME=I:NUMBER". */
static int ReadProperty(Walk* w, const quovara_metabase_line* line, char* scratch) {
  const char* s = w->text + line->text.start;
  size_t len = line->text.end - line->text.start;
  const char* eq = memchr(s, '=', len);
  if (eq == NULL) {
    SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
              "line is neither a section, a property nor a comment (no \"=\")");
    return 0;
  }
  quovara_metabase_property p;
  memset(&p, 0, sizeof p);
  p.child = w->child.number;
  p.line = *line;
  p.name_at.start = line->text.start;
  p.name_at.end = line->text.start + (size_t)(eq - s);
  char* name = scratch;
  if (!TakeName(w, line, p.name_at, "property name", name)) return 0;
  size_t rest = len - (size_t)(eq - s) - 1;
  if (rest < 2 || eq[2] != ':' || (eq[1] != 'S' && eq[1] != 'I')) {
    SetResult(w->result, QUOVARA_METABASE_MALFORMED, line->number,
              "value of \"%s\" does not start with \"S:\" or \"I:\"", name);
    return 0;
  }
  p.name = name;
  p.value_at.start = p.name_at.end + 3;
  p.value_at.end = line->text.end;
  const char* raw = eq + 3;
  size_t rawLen = rest - 2;
  if (eq[1] == 'S') {
    char* text = name + (p.name_at.end - p.name_at.start) + 1;
    p.type = QUOVARA_METABASE_TEXT;
    if (!Unescape(w, line, raw, rawLen, text, &p.text_len)) return 0;
    p.text = text;
  } else {
    p.type = QUOVARA_METABASE_NUMBER;
    if (!ParseNumber(w, line, raw, rawLen, &p.number)) return 0;
  }
  if (w->callbacks->property == NULL) return 1;
  return Continue(w, line->number, w->callbacks->property(&p, w->ctx));
}

quovara_metabase_code quovara_metabase_read(const char* text, size_t len,
                                            const quovara_metabase_callbacks* callbacks, void* ctx,
                                            quovara_metabase_result* result) {
  static const quovara_metabase_callbacks kNone = {NULL, NULL, NULL};
  quovara_metabase_result ignored;
  Walk w;
  memset(&w, 0, sizeof w);
  w.text = text;
  w.len = len;
  w.callbacks = callbacks != NULL ? callbacks : &kNone;
  w.ctx = ctx;
  w.result = result != NULL ? result : &ignored;
  memset(w.result, 0, sizeof *w.result);

  /* A section's two names, then a property's name and text, each no longer than its line
   * and each with its zero: twice the text is always enough. */
  w.scratch = malloc(2 * len + 4);
  if (w.scratch == NULL) {
    SetResult(w.result, QUOVARA_METABASE_NO_MEMORY, 0, "out of memory");
    return w.result->code;
  }

  quovara_metabase_line line;
  size_t pos = 0;
  int ok = 1;
  line.number = 0;
  while (ok && pos < len) {
    const char* start = text + pos;
    const char* nl = memchr(start, '\n', len - pos);
    size_t end = nl != NULL ? (size_t)(nl - text) : len;
    line.number++;
    line.text.start = pos;
    line.next = nl != NULL ? end + 1 : len;
    if (end > pos && text[end - 1] == '\r') --end;
    line.text.end = end;
    pos = line.next;
    if (memchr(start, '\0', line.next - line.text.start) != NULL) {
      SetResult(w.result, QUOVARA_METABASE_MALFORMED, line.number, "zero byte in the line");
      ok = 0;
    } else if (end == line.text.start || *start == ';') {
      continue;
    } else if (*start == '[') {
      ok = ReadSection(&w, &line);
    } else {
      /* Behind the open section's two names. */
      char* scratch = w.scratch;
      if (w.child.number != 0)
        scratch = (char*)w.child.name + (w.child.name_at.end - w.child.name_at.start) + 1;
      ok = ReadProperty(&w, &line, scratch);
    }
  }
  if (ok) ok = EndChild(&w, len, line.number);
  free(w.scratch);
  return w.result->code;
}

quovara_metabase_code quovara_metabase_read_file(const char* path,
                                                 const quovara_metabase_callbacks* callbacks,
                                                 void* ctx, quovara_metabase_result* result) {
  quovara_metabase_result ignored;
  if (result == NULL) result = &ignored;
  memset(result, 0, sizeof *result);
  char* text;
  size_t size;
  int error = quovara_read_whole_file(path, 0, 0, &text, &size);
  if (error == ENOMEM) {
    SetResult(result, QUOVARA_METABASE_NO_MEMORY, 0, "out of memory");
    return result->code;
  }
  if (error != 0) {
    result->error_number = error;
    SetResult(result, QUOVARA_METABASE_UNREADABLE, 0,
              error == ENOENT ? "cannot open the file" : "cannot read the file");
    return result->code;
  }
  quovara_metabase_code code = quovara_metabase_read(text, size, callbacks, ctx, result);
  free(text);
  return code;
}
