#!/usr/bin/env python3
"""Converts Tor's geoip or geoip6 file into type-1 CSV in `quovara build-db`'s own layout, from
which bench/csv-to-mmdb.pl builds the MaxMind DB files of the benchmarks' comparisons.

Input lines are `low,high,CC` (decimal numbers in geoip, IPv6 addresses in geoip6);
lines starting with '#' are comments. Output rows are `low,high,CC,Country name`, the
names taken from iso-codes' ISO 3166-1 list (withdrawn codes from ISO 3166-3, and the
registries' own EU and AP codes by name). Tor's unknown country "??" becomes "-", as the
database writes ranges without data. A code that no list names keeps "-" as its name.
"""
import argparse
import csv
import json
import sys

ISO_DIR = "/usr/share/iso-codes/json"
# Codes that the address registries use but ISO 3166-1 does not assign.
EXTRA_NAMES = {"EU": "European Union", "AP": "Asia/Pacific Region", "UK": "United Kingdom"}


def country_names(iso_dir):
    names = {}
    with open(f"{iso_dir}/iso_3166-3.json", encoding="utf-8") as f:
        withdrawn = sorted(json.load(f)["3166-3"], key=lambda c: c.get("withdrawal_date", ""))
    for c in withdrawn:  # a code withdrawn twice keeps its latest meaning
        if "alpha_2" in c:
            names[c["alpha_2"]] = c["name"]
    names.update(EXTRA_NAMES)
    with open(f"{iso_dir}/iso_3166-1.json", encoding="utf-8") as f:
        for c in json.load(f)["3166-1"]:
            names[c["alpha_2"]] = c["name"]
    return names


def convert(lines, names, out):
    writer = csv.writer(out, lineterminator="\n")
    rows = 0
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        parts = line.split(",")
        if len(parts) != 3:
            sys.exit(f"geoip-to-csv: line {number}: expected low,high,CC: {line!r}")
        low, high, code = (p.strip() for p in parts)
        if code in ("??", ""):
            code, name = "-", "-"
        else:
            name = names.get(code.upper(), "-")
        writer.writerow([low, high, code, name])
        rows += 1
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("geoip", help="Tor geoip or geoip6 file")
    parser.add_argument("output", help="CSV file to write")
    parser.add_argument("--iso-codes", default=ISO_DIR, help="folder of iso-codes' JSON files")
    args = parser.parse_args()
    names = country_names(args.iso_codes)
    with open(args.geoip, encoding="utf-8") as src, open(args.output, "w", encoding="utf-8") as out:
        rows = convert(src, names, out)
    print(f"{args.output}: {rows} ranges", file=sys.stderr)


if __name__ == "__main__":
    main()
