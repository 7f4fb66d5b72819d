/* The libmaxminddb side of bench/lookup-vs-mmdb.sh: looks up each address of standard
 * input (one a line) in a MaxMind DB file and prints one JSON line for it, the address,
 * the country's code and English name, or "found":false; the work `quovara lookup
 * --fields countryShort,countryLong` does. Output is buffered by stdio.
 *
 *   cc -O2 -o mmdb-lookup bench/mmdb-lookup.c -lmaxminddb
 *   mmdb-lookup FILE.mmdb < addresses > lines */
#include <maxminddb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Prints the UTF-8 string of `data` quoted, or "-" where the entry has none. */
static void print_text(const MMDB_entry_data_s* data, int status) {
  if (status != MMDB_SUCCESS || !data->has_data || data->type != MMDB_DATA_TYPE_UTF8_STRING) {
    fputs("\"-\"", stdout);
    return;
  }
  putchar('"');
  fwrite(data->utf8_string, 1, data->data_size, stdout);
  putchar('"');
}

int main(int argc, char** argv) {
  MMDB_s mmdb;
  char line[256];
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.mmdb < addresses\n", argv[0]);
    return 2;
  }
  if (MMDB_open(argv[1], MMDB_MODE_MMAP, &mmdb) != MMDB_SUCCESS) {
    fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  while (fgets(line, sizeof line, stdin) != NULL) {
    int gai_error, mmdb_error;
    MMDB_lookup_result_s result;
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0') continue;
    result = MMDB_lookup_string(&mmdb, line, &gai_error, &mmdb_error);
    printf("{\"address\":\"%s\"", line);
    if (gai_error != 0 || mmdb_error != MMDB_SUCCESS || !result.found_entry) {
      fputs(",\"found\":false}\n", stdout);
      continue;
    }
    MMDB_entry_data_s code, name;
    int code_status = MMDB_get_value(&result.entry, &code, "country", "iso_code", NULL);
    int name_status = MMDB_get_value(&result.entry, &name, "country", "names", "en", NULL);
    fputs(",\"countryShort\":", stdout);
    print_text(&code, code_status);
    fputs(",\"countryLong\":", stdout);
    print_text(&name, name_status);
    fputs("}\n", stdout);
  }
  MMDB_close(&mmdb);
  return fflush(stdout) == 0 ? 0 : 1;
}
