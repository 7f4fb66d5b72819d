#!/usr/bin/perl
# Builds a MaxMind DB file from a `quovara build-db` type-1 CSV file (first,last,code,name
# per line, first and last as decimal IPv4 numbers or IPv6 address texts), with Debian's
# MaxMind DB writer, for the benchmarks that compare with libmaxminddb and nginx's geoip2
# module. Each range becomes { country => { iso_code => CODE, names => { en => NAME } } }.
#
#   perl bench/csv-to-mmdb.pl 4|6 INPUT.csv OUTPUT.mmdb
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my ($version, $input, $output) = @ARGV;
die "usage: $0 4|6 INPUT.csv OUTPUT.mmdb\n" unless defined $output && $version =~ /^[46]$/;

my %types = (country => 'map', iso_code => 'utf8_string', names => 'map', en => 'utf8_string');
my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version               => $version,
  record_size              => 28,
  database_type            => 'Quovara-Country-Bench',
  languages                => ['en'],
  description              => { en => 'Country ranges for the benchmarks' },
  map_key_type_callback    => sub { $types{ $_[0] } },
  remove_reserved_networks => 0,
);

sub dotted { my $n = shift; join '.', ($n >> 24) & 255, ($n >> 16) & 255, ($n >> 8) & 255, $n & 255 }

open my $in, '<:encoding(UTF-8)', $input or die "$input: $!\n";
my $rows = 0;
while (my $line = <$in>) {
  chomp $line;
  # first,last,code,name, the name possibly quoted with commas inside.
  my ($first, $last, $code, $name) = $line =~ /^([^,]+),([^,]+),([^,]*),"?(.*?)"?$/ or next;
  ($first, $last) = (dotted($first), dotted($last)) if $version == 4;
  my %record = (country => { iso_code => $code, names => { en => $name } });
  $tree->insert_range($first, $last, \%record);
  ++$rows;
}
close $in;
open my $out, '>:raw', $output or die "$output: $!\n";
$tree->write_tree($out);
close $out or die "$output: $!\n";
print STDERR "$output: $rows ranges\n";
