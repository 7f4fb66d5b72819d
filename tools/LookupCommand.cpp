// quovara lookup: looks addresses up in a database file, one JSON object per line.
//
// Each line holds `address` and the record's fields in record order, or `"found":false`
// when the address is valid but no range holds it. With --fields naming one field the
// lookup is that field's single-field operation; with several it is GetAll, and only the
// named fields are printed. Addresses come from the command line or, when none are
// given, from standard input, one per line. Output is buffered and written in large
// blocks, so millions of addresses pass in seconds. A file that cannot be opened or is no
// database (its header does not fit it) is an error on standard error, with nothing printed.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "geodb/GeoDatabase.h"
#include "tools/Commands.h"
#include "tools/DatabaseFile.h"
#include "tools/RecordFields.h"

namespace quovara::tools {
namespace {

struct Options {
  std::string fields;  // comma-separated names
  std::string database;
  std::vector<std::string> addresses;
};

// A float as JSON shows it: the shortest decimal that reads back as the same float
// (-33.86, not -33.86000061035156).
double ReadableNumber(float value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  *result.ptr = '\0';
  return std::strtod(text, nullptr);
}

// The JSON form of a value, kept while the same value comes again: most values repeat
// from line to line (the "unavailable" text, country names), and escaping is the bulk of
// the work.
class CachedJson {
 public:
  const std::string& Text(GeoText text) {
    if (!valid_ || text != text_) {
      text_ = text;
      // Texts are bytes as stored; bytes that are not UTF-8 are shown as U+FFFD.
      json_ = nlohmann::json(text_).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      valid_ = true;
    }
    return json_;
  }
  const std::string& Number(float value) {
    if (!valid_ || std::memcmp(&value, &number_, sizeof value) != 0) {
      number_ = value;
      json_ = nlohmann::json(ReadableNumber(value)).dump();
      valid_ = true;
    }
    return json_;
  }

 private:
  bool valid_ = false;
  std::string text_;
  float number_ = 0;
  std::string json_;
};

class Lookup {
 public:
  Lookup(GeoDatabase* db, std::vector<const RecordField*> fields)
      : db_(db), fields_(std::move(fields)), cache_(fields_.size()) {
    out_.reserve(kBlock + 4096);
  }
  ~Lookup() { Flush(); }

  // Looks one address up and queues its line.
  void Print(std::string_view address);
  // Writes the queued lines; false when standard output failed.
  bool Flush();

 private:
  static constexpr size_t kBlock = 1 << 16;

  GeoRecord* Query(std::string_view address) const {
    return fields_.size() == 1 ? fields_[0]->lookup(db_, address) : GetAll(db_, address);
  }

  GeoDatabase* db_;
  std::vector<const RecordField*> fields_;
  std::vector<CachedJson> cache_;  // one per printed field
  std::string out_;
  bool failed_ = false;
};

void Lookup::Print(std::string_view address) {
  out_ += "{\"address\":";
  out_ += nlohmann::json(address).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GeoRecord* record = Query(address);
  if (!record) {
    out_ += ",\"found\":false";
  } else {
    for (size_t i = 0; i < fields_.size(); ++i) {
      const RecordField* f = fields_[i];
      out_ += ",\"";
      out_ += f->name;
      out_ += "\":";
      out_ += f->text ? cache_[i].Text(record->*(f->text)) : cache_[i].Number(record->*(f->number));
    }
    FreeRecord(record);
  }
  out_ += "}\n";
  if (out_.size() >= kBlock) Flush();
}

bool Lookup::Flush() {
  if (!out_.empty() && !failed_ && std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size())
    failed_ = true;
  out_.clear();
  if (std::fflush(stdout) != 0) failed_ = true;
  return !failed_;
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
  return Wrapped(text, 88);
}

int Run(const Options& options) {
  std::vector<const RecordField*> fields;
  for (const std::string& name : SplitNames(options.fields)) {
    const RecordField* f = FindRecordField(name);
    if (!f) {
      std::string all;
      for (const RecordField& r : RECORD_FIELDS)
        all += std::string(all.empty() ? "" : ",") + r.name;
      std::fprintf(stderr, "quovara lookup: unknown field \"%s\"; the fields are %s\n",
                   name.c_str(), all.c_str());
      return kExitUsage;
    }
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(f);
  }
  if (fields.empty())
    for (const RecordField& r : RECORD_FIELDS) fields.push_back(&r);

  std::string problem;
  GeoDatabase* db = OpenDatabaseFile(options.database, &problem);
  if (!db) {
    std::fprintf(stderr, "quovara lookup: %s\n", problem.c_str());
    return 1;
  }
  bool ok = true;
  {
    Lookup lookup(db, std::move(fields));
    if (!options.addresses.empty()) {
      for (const std::string& address : options.addresses) lookup.Print(address);
    } else {
      std::ios::sync_with_stdio(false);
      std::string text;
      while (std::getline(std::cin, text)) {
        std::string_view address = Trimmed(text);
        if (!address.empty()) lookup.Print(address);
      }
    }
    ok = lookup.Flush();
  }
  CloseDatabase(db);
  if (!ok) {
    std::fprintf(stderr, "quovara lookup: cannot write the results\n");
    return 1;
  }
  return 0;
}

}  // namespace

void AddLookupCommand(CLI::App& root, int& status) {
  auto options = std::make_shared<Options>();
  CLI::App* cmd = root.add_subcommand(
      "lookup", "Look addresses up in a database file, one JSON object per line");
  cmd->add_option(
      "--fields", options->fields,
      "Fields to print, comma-separated (default: all " + std::to_string(RECORD_FIELD_COUNT) + ")");
  cmd->add_option("DATABASE", options->database, "Database file")->required();
  cmd->add_option("ADDRESS", options->addresses,
                  "Addresses (default: one per line from standard input)");
  cmd->footer(FieldsFooter());
  cmd->callback([options, &status] { status = Run(*options); });
}

}  // namespace quovara::tools
