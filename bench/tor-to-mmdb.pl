#!/usr/bin/perl
# Builds a MaxMind DB file from Tor's geoip or geoip6 file (as Debian's tor-geoipdb ships
# it: `low,high,CC` per line, decimal IPv4 numbers or IPv6 address texts, "#" comments),
# with Debian's MaxMind DB writer, for the benchmarks that compare with libmaxminddb and
# nginx's geoip2 module. The country names are those `quovara build-db --from tor` gives
# the same ranges (iso-codes' ISO 3166-1, the withdrawn codes of ISO 3166-3, the
# registries' EU, AP and UK), so both sides answer with texts of the same lengths; Tor's
# unknown "??" is "-". Each range becomes
# { country => { iso_code => CODE, names => { en => NAME } } }.
#
#   perl bench/tor-to-mmdb.pl 4|6 /usr/share/tor/geoip[6] OUTPUT.mmdb
use strict;
use warnings;
use JSON::PP;
use MaxMind::DB::Writer::Tree;

my ($version, $input, $output) = @ARGV;
die "usage: $0 4|6 TOR-GEOIP-FILE OUTPUT.mmdb\n" unless defined $output && $version =~ /^[46]$/;

my $iso = '/usr/share/iso-codes/json';
sub read_json {
  my $path = shift;
  open my $f, '<:raw', $path or die "$path: $!\n";
  local $/;
  return decode_json(<$f>);
}
my %names = (EU => 'European Union', AP => 'Asia/Pacific Region', UK => 'United Kingdom');
# A code withdrawn twice keeps its latest meaning; the current list comes last.
for my $c (sort { ($a->{withdrawal_date} // '') cmp ($b->{withdrawal_date} // '') }
           @{ read_json("$iso/iso_3166-3.json")->{'3166-3'} }) {
  $names{ $c->{alpha_2} } = $c->{name} if defined $c->{alpha_2} && !exists $names{ $c->{alpha_2} };
}
$names{ $_->{alpha_2} } = $_->{name} for @{ read_json("$iso/iso_3166-1.json")->{'3166-1'} };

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

open my $in, '<', $input or die "$input: $!\n";
my $rows = 0;
while (my $line = <$in>) {
  $line =~ s/\s+$//;
  next if $line eq '' || $line =~ /^#/;
  my ($first, $last, $code) = split /,/, $line;
  die "$input:$.: expected low,high,CC\n" unless defined $code;
  ($first, $last) = (dotted($first), dotted($last)) if $version == 4;
  my $name = $code eq '??' || $code eq '' ? '-' : ($names{ uc $code } // '-');
  $code = '-' if $code eq '??' || $code eq '';
  $tree->insert_range($first, $last, { country => { iso_code => $code, names => { en => $name } } });
  ++$rows;
}
close $in;
open my $out, '>:raw', $output or die "$output: $!\n";
$tree->write_tree($out);
close $out or die "$output: $!\n";
print STDERR "$output: $rows ranges\n";
