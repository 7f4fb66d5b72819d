// quovara build-db: builds a database file from address ranges in one of the layouts
// that DatabaseImport reads: the project's own CSV (the default), Tor's geoip files,
// DB-IP's and GeoLite2's CSV files, or a MaxMind DB file.
//
// Every range is checked and the first bad one ends the run with an error naming its
// file and line; the file is written only when all ranges are good, through a temporary
// file flushed to the disk and renamed into place (a link followed, the old file's mode
// kept). OUTPUT `-` is standard output; the summary line then goes to standard error.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/Commands.h"
#include "tools/import/DatabaseImport.h"

namespace quovara::tools {

void AddBuildDbCommand(CLI::App& root, int& status) {
  auto options = std::make_shared<ImportOptions>();
  auto output = std::make_shared<std::string>();
  CLI::App* cmd = root.add_subcommand(
      "build-db", "Build a database file from address ranges (CSV, public data layouts)");
  cmd->add_option("--from", options->format,
                  "Input layout: quovara (default), tor, dbip-country, dbip-city, "
                  "geolite2-country, geolite2-city or mmdb");
  cmd->add_option("--type", options->type,
                  "Database type, 1 to 24: which fields the file holds (required for quovara; "
                  "else the type that holds the layout's fields)");
  cmd->add_flag("--ipv6", options->ipv6, "Build an IPv6 database (default: IPv4)");
  cmd->add_option("--date", options->date,
                  "Publication date YYYY-MM-DD stored in the header (default: the day the "
                  "input's data was made where it says one, else today)");
  cmd->add_option("INPUT", options->inputs,
                  "Input file (geolite2-*: the blocks file, then the locations file)")
      ->required();
  // INPUT takes every positional; the last of them is OUTPUT.bin.
  cmd->add_option("OUTPUT.bin", *output, "Database file to write; - for standard output");
  cmd->footer(
      "--from quovara: each CSV row is first,last, then the values of the fields that the\n"
      "type has, in record order, the country as two values (code, then name). first and\n"
      "last are address texts or decimal numbers, and the range is inclusive. Rows must\n"
      "ascend without overlapping. Values holding commas go in double quotes.\n"
      "--from tor: /usr/share/tor/geoip, or geoip6 with --ipv6 (type 1).\n"
      "--from dbip-country, dbip-city: DB-IP lite CSV, IPv4 and IPv6 rows mixed; --ipv6\n"
      "picks the family (type 1, type 5).\n"
      "--from geolite2-country, geolite2-city: BLOCKS.csv LOCATIONS.csv (type 1, type 11);\n"
      "--ipv6 for an IPv6 blocks file.\n"
      "--from mmdb: a MaxMind DB file (type 11 for a city edition, else type 1).\n"
      "Imported ranges are sorted and adjacent equal ones merged; overlaps are refused.\n"
      "A range of the last address alone (255.255.255.255, the IPv6 all-ones address) is\n"
      "left out with a warning: no lookup could find it.\n"
      "Gaps between ranges are stored as rows whose texts are \"-\" and numbers 0. Country\n"
      "names for tor and dbip come from iso-codes. OUTPUT.bin is replaced in one step (a new\n"
      "file renamed over it, keeping its permissions; a symbolic link is kept and the file\n"
      "it names replaced); a folder, FIFO or device there is refused.\n"
      "Without --date the header holds the day the data was made: a MaxMind DB's build time\n"
      "(build_epoch), the \"# Generated:\" line of Tor's files; the other layouts say none,\n"
      "so today is stored (UTC). On a terminal a progress line on standard error ends at\n"
      "100% once the input is read.");
  cmd->callback([options, output, &status] {
    if (output->empty() && options->inputs.size() >= 2) {
      *output = options->inputs.back();
      options->inputs.pop_back();
    }
    if (output->empty()) {
      std::fprintf(stderr, "quovara build-db: OUTPUT.bin is required\n");
      status = kExitUsage;
      return;
    }
    options->output = *output;
    status = DatabaseImport(*options).Run();
  });
}

}  // namespace quovara::tools
