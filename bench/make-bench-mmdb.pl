#!/usr/bin/perl
# Writes the MaxMind DB file of the import benchmark with Debian's MaxMind DB writer for
# Perl (libmaxmind-db-writer-perl): COUNT IPv4 /22 networks in an IPv6 tree with the usual
# aliases, their data drawn from 1000 city records, so that neighbours differ.
#
#   make-bench-mmdb.pl OUTPUT.mmdb COUNT
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my ($output, $count) = @ARGV;
die "usage: $0 OUTPUT.mmdb COUNT\n" unless defined $count;
my %types = (
  city => 'map', country => 'map', location => 'map', names => 'map', postal => 'map',
  subdivisions => ['array', 'map'], code => 'utf8_string', en => 'utf8_string',
  iso_code => 'utf8_string', time_zone => 'utf8_string', latitude => 'double',
  longitude => 'double',
);
my @places = map {
  {
    country => { iso_code => chr(65 + $_ % 26) . chr(65 + int($_ / 26) % 26),
      names => { en => "Country $_" } },
    subdivisions => [ { names => { en => 'Region ' . ($_ % 300) } } ],
    city => { names => { en => "City $_" } },
    postal => { code => sprintf('%05d', $_) },
    location => { latitude => ($_ % 180) - 89.5, longitude => ($_ % 360) - 179.5,
      time_zone => 'Zone/' . ($_ % 40) },
  }
} 0 .. 999;
my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version => 6, record_size => 28, database_type => 'Bench-City', languages => ['en'],
  description => { en => 'Quovara import benchmark' },
  map_key_type_callback => sub { $types{ $_[0] } }, alias_ipv6_to_ipv4 => 1,
  remove_reserved_networks => 0,
);
for my $i (0 .. $count - 1) {
  my $a = $i * 1024;
  my $ip = join('.', ($a >> 24) & 255, ($a >> 16) & 255, ($a >> 8) & 255, 0);
  $tree->insert_network("$ip/22", $places[$i % 1000]);
}
open my $fh, '>:raw', $output or die "cannot write $output: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $output: $!\n";
