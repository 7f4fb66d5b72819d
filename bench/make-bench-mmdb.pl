#!/usr/bin/perl
# Writes the MaxMind DB files of the import benchmark with Debian's MaxMind DB writer for
# Perl (libmaxmind-db-writer-perl): COUNT IPv4 /22 networks in an IPv6 tree with the usual
# aliases, their data drawn from RECORDS city records (default 1000), taken in a stride so
# that neighbours differ. Each record is shaped as a GeoLite2 City one: continent,
# country and registered country, a subdivision, city, location (with accuracy radius and
# time zone) and postal code, names in the eight languages of that edition.
#
#   make-bench-mmdb.pl OUTPUT.mmdb COUNT [RECORDS]
use strict;
use warnings;
use MaxMind::DB::Writer::Tree;

my ($output, $count, $records) = @ARGV;
die "usage: $0 OUTPUT.mmdb COUNT [RECORDS]\n" unless defined $count;
$records //= 1000;
my %types = (
  city => 'map', continent => 'map', country => 'map', registered_country => 'map',
  location => 'map', names => 'map', postal => 'map', subdivisions => ['array', 'map'],
  code => 'utf8_string', iso_code => 'utf8_string', time_zone => 'utf8_string',
  latitude => 'double', longitude => 'double', accuracy_radius => 'uint16',
  geoname_id => 'uint32', map { $_ => 'utf8_string' } qw(de en es fr ja pt-BR ru zh-CN),
);
my @languages = qw(de en es fr ja pt-BR ru zh-CN);

# The names of `what` in every language: the English one with the language's tag after it.
sub names {
  my ($what) = @_;
  return { map { $_ => ($_ eq 'en' ? $what : "$what ($_)") } @languages };
}

# Record `i`: one of 250 countries, 3000 regions and `records` cities, postal codes and places.
sub place {
  my ($i) = @_;
  my $c = $i % 250;
  my $code = chr(65 + $c % 26) . chr(65 + int($c / 26) % 26);
  my $country = { geoname_id => 1000 + $c, iso_code => $code, names => names("Country $c") };
  return {
    continent => { code => 'EU', geoname_id => 6255148, names => names('Europe') },
    country => $country,
    registered_country => $country,
    subdivisions => [ { geoname_id => 5000 + $i % 3000, iso_code => 'R' . $i % 3000,
      names => names('Region ' . ($i % 3000)) } ],
    city => { geoname_id => 100000 + $i, names => names("City $i") },
    postal => { code => sprintf('%05d', $i % 100000) },
    location => { accuracy_radius => 20 + $i % 500, latitude => ($i % 180) - 89.5,
      longitude => ($i % 360) - 179.5, time_zone => 'Zone/' . ($i % 40) },
  };
}

my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version => 6, record_size => 28, database_type => 'Bench-City', languages => \@languages,
  description => { en => 'Quovara import benchmark' },
  map_key_type_callback => sub { $types{ $_[0] } }, alias_ipv6_to_ipv4 => 1,
  remove_reserved_networks => 0,
);
my @places = map { place($_) } 0 .. $records - 1;
# A stride prime to the number of records visits every record and keeps neighbours apart.
sub gcd { my ($a, $b) = @_; ($a, $b) = ($b, $a % $b) while $b; return $a; }
my $stride = 7919;
++$stride while gcd($stride, $records) != 1;
for my $i (0 .. $count - 1) {
  my $a = $i * 1024;
  my $ip = join('.', ($a >> 24) & 255, ($a >> 16) & 255, ($a >> 8) & 255, 0);
  $tree->insert_network("$ip/22", $places[($i * $stride) % $records]);
}
open my $fh, '>:raw', $output or die "cannot write $output: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $output: $!\n";
