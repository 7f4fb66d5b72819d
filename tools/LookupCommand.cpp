// quovara lookup: looks addresses up in a database file, one JSON object per line.
//
// Each line holds `address` and the record's fields in record order, or `"found":false`
// when the address is valid but no range holds it. An IPv4-mapped ::ffff:a.b.c.d is looked
// up as the filter looks it up (geodb/ClientAddress.h) and printed as it was given. With
// --fields naming one field the lookup is that field's single-field operation; with
// several it is GetAll, and only the named fields are printed. Addresses come from the command line
// or, when none are given, from standard input, one per line (read in large blocks). An address
// argument that is no address text of the file's family still gets its line (the record of
// invalid-address texts), is named on standard error and makes the exit status 1, so that a
// script learns of a typing error; standard input is a batch, whose lines all exit 0. Lines are
// written by JsonLineWriter into one buffer, written out in large blocks, into one kept record: no
// allocation per address, so millions of addresses pass in about a second. A file that cannot be
// opened or is no database (its header does not fit it) is an error on standard error, with nothing
// printed.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "geodb/AddressText.h"
#include "geodb/ClientAddress.h"
#include "geodb/GeoDatabase.h"
#include "tools/Commands.h"
#include "tools/DatabaseFile.h"
#include "tools/JsonLineWriter.h"
#include "tools/RecordFields.h"
#include "tools/import/ImportText.h"

namespace quovara::tools {
namespace {

struct Options {
  std::string fields;  // comma-separated names
  bool fieldsGiven = false;
  std::string database;
  std::vector<std::string> addresses;
};

// A float as JSON shows it: the shortest decimal that reads back as the same float
// (-33.86, not -33.86000061035156), as a double.
double ReadableNumber(float value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  double number = 0;
  std::from_chars(text, result.ptr, number);
  return number;
}

class Lookup {
 public:
  Lookup(GeoDatabase* db, std::vector<const RecordField*> fields)
      : db_(db),
        fields_(std::move(fields)),
        mask_(fields_.size() == 1 ? fields_[0]->mask : QUERY_ALL),
        record_(GeoRecord::Create(GEO_RECORD_TEXTS)),
        out_(stdout) {
    for (const RecordField* f : fields_) keys_.push_back(",\"" + std::string(f->name) + "\":");
  }
  ~Lookup() {
    Flush();
    FreeRecord(record_);
  }

  // Looks one address up and queues its line; false when the text is no address of the
  // file's family (the line is queued all the same).
  bool Print(std::string_view address);
  // Writes the queued lines; false when standard output failed.
  bool Flush() { return out_.Flush(); }

 private:
  GeoDatabase* db_;
  std::vector<const RecordField*> fields_;
  std::vector<std::string> keys_;  // ,"name": of each printed field
  uint32_t mask_;                  // one field's single-field lookup, else GetAll
  GeoRecord* record_;              // filled by every lookup
  JsonLineWriter out_;
};

bool Lookup::Print(std::string_view address) {
  out_.Raw("{\"address\":");
  out_.String(address);
  const std::string_view text = LookupAddress(*db_, address);
  if (!QueryInto(db_, text, mask_, record_)) {
    out_.Raw(",\"found\":false");
  } else {
    for (size_t i = 0; i < fields_.size(); ++i) {
      const RecordField* f = fields_[i];
      out_.Raw(keys_[i]);
      if (f->text) {
        out_.String(record_->*(f->text));
      } else {
        out_.Number(ReadableNumber(record_->*(f->number)));
      }
    }
  }
  out_.Raw("}");
  out_.EndLine();
  return db_->ipVersion == 1 ? IsValidIPv6(text) : IsValidIPv4(text);
}

// Calls `line` with each line of `stream` (without its newline; the last one also
// where no newline ends it), read in large blocks.
template <typename Line>
void ForEachLine(std::FILE* stream, Line line) {
  std::vector<char> block(1 << 16);
  std::string partial;  // a line that runs across blocks
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), stream)) > 0) {
    std::string_view rest(block.data(), got);
    size_t end;
    while ((end = rest.find('\n')) != std::string_view::npos) {
      if (partial.empty()) {
        line(rest.substr(0, end));
      } else {
        partial.append(rest.substr(0, end));
        line(std::string_view(partial));
        partial.clear();
      }
      rest.remove_prefix(end + 1);
    }
    partial.append(rest);
  }
  if (!partial.empty()) line(std::string_view(partial));
}

// Blanks and a carriage return around a line of standard input are not part of it.
std::string_view Trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The names of a comma-separated list; empty names are skipped.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t begin = 0;
  while (begin <= list.size()) {
    size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    std::string_view name = Trimmed(std::string_view(list).substr(begin, end - begin));
    if (!name.empty()) names.emplace_back(name);
    begin = end + 1;
  }
  return names;
}

// `text` broken into lines of at most `width` columns at its blanks.
std::string Wrapped(std::string_view text, size_t width) {
  std::string lines;
  size_t lineStart = 0;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    if (lines.size() > lineStart) {
      if (lines.size() - lineStart + 1 + (end - begin) > width) {
        lines += '\n';
        lineStart = lines.size();
      } else {
        lines += ' ';
      }
    }
    lines.append(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The help's closing text, which names the fields in the order they are printed.
std::string FieldsFooter() {
  std::string text = "Each line holds \"address\" and the record's fields (";
  for (const RecordField& r : RECORD_FIELDS)
    text += std::string(&r == RECORD_FIELDS ? "" : ", ") + r.name;
  text += "), or \"found\":false when no range holds the address.";
  text +=
      " Exit status 0; 1 when the database cannot be read, or when an ADDRESS given as an"
      " argument is no address of the file's family (its line still holds the record of"
      " invalid-address texts, and standard error names it); addresses read from standard"
      " input are a batch that exits 0.";
  return Wrapped(text, 88);
}

// Every field name, comma-separated, for messages.
std::string AllFieldNames() {
  std::string all;
  for (const RecordField& r : RECORD_FIELDS) all += std::string(all.empty() ? "" : ",") + r.name;
  return all;
}

// The fields --fields names, in its order and each once; all of them without --fields.
// False after the message when a name is unknown or a given list names none.
bool ChosenFields(const Options& options, std::vector<const RecordField*>* fields) {
  for (const std::string& name : SplitNames(options.fields)) {
    const RecordField* f = FindRecordField(name);
    if (!f) {
      std::fprintf(stderr, "quovara lookup: unknown field \"%s\"; the fields are %s\n",
                   name.c_str(), AllFieldNames().c_str());
      return false;
    }
    if (std::find(fields->begin(), fields->end(), f) == fields->end()) fields->push_back(f);
  }
  if (!fields->empty()) return true;
  if (options.fieldsGiven) {
    std::fprintf(stderr,
                 "quovara lookup: --fields names no field; name one or more of %s, or leave "
                 "--fields out for all\n",
                 AllFieldNames().c_str());
    return false;
  }
  for (const RecordField& r : RECORD_FIELDS) fields->push_back(&r);
  return true;
}

int Run(const Options& options) {
  std::vector<const RecordField*> fields;
  if (!ChosenFields(options, &fields)) return kExitUsage;

  GeoDatabase* db = nullptr;
  if (Status status = OpenValidDatabase(options.database.c_str(), &db); !status.ok()) {
    std::fprintf(stderr, "quovara lookup: %s\n", status.message().c_str());
    return 1;
  }
  bool ok = true;
  bool allValid = true;
  {
    Lookup lookup(db, std::move(fields));
    if (!options.addresses.empty()) {
      for (const std::string& address : options.addresses) {
        if (lookup.Print(address)) continue;
        allValid = false;
        std::fprintf(stderr, "quovara lookup: %s is not an %s address\n", Quoted(address).c_str(),
                     DatabaseFamily(*db));
      }
    } else {
      ForEachLine(stdin, [&lookup](std::string_view text) {
        std::string_view address = Trimmed(text);
        if (!address.empty()) lookup.Print(address);
      });
    }
    ok = lookup.Flush();
  }
  CloseDatabase(db);
  if (!ok) {
    std::fprintf(stderr, "quovara lookup: cannot write the results\n");
    return kExitFailure;
  }
  return allValid ? kExitOk : kExitFailure;
}

}  // namespace

void AddLookupCommand(CLI::App& root, int& status) {
  auto options = std::make_shared<Options>();
  CLI::App* cmd = root.add_subcommand(
      "lookup", "Look addresses up in a database file, one JSON object per line");
  CLI::Option* fields =
      cmd->add_option("--fields", options->fields,
                      "Fields to print, comma-separated (default: all " +
                          std::to_string(RECORD_FIELD_COUNT) + "; an empty list is an error)");
  cmd->add_option("DATABASE", options->database, "Database file")->required();
  cmd->add_option("ADDRESS", options->addresses,
                  "Addresses (default: one per line from standard input)");
  cmd->footer(FieldsFooter());
  cmd->callback([options, fields, &status] {
    options->fieldsGiven = fields->count() > 0;
    status = Run(*options);
  });
}

}  // namespace quovara::tools
