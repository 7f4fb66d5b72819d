#!/usr/bin/perl
# Builds a MaxMind DB file from Tor's geoip or geoip6 file (as Debian's tor-geoipdb ships
# it: `low,high,CC` per line, decimal IPv4 numbers or IPv6 address texts, "#" comments),
# with Debian's MaxMind DB writer, for the benchmarks that compare with libmaxminddb and
# nginx's geoip2 module. Each range's code and name are the ones Quovara answers for its
# first address, from DATABASE (`quovara build-db --from tor` of the same file, looked up
# with `quovara lookup`), so both sides answer with the same texts. Each range becomes
# { country => { iso_code => CODE, names => { en => NAME } } }.
#
#   perl bench/tor-to-mmdb.pl QUOVARA DATABASE 4|6 /usr/share/tor/geoip[6] OUTPUT.mmdb
use strict;
use warnings;
use File::Temp qw(tempfile);
use JSON::PP;
use MaxMind::DB::Writer::Tree;

my ($quovara, $database, $version, $input, $output) = @ARGV;
die "usage: $0 QUOVARA DATABASE 4|6 TOR-GEOIP-FILE OUTPUT.mmdb\n"
  unless defined $output && $version =~ /^[46]$/;

sub dotted { my $n = shift; join '.', ($n >> 24) & 255, ($n >> 16) & 255, ($n >> 8) & 255, $n & 255 }

# The ranges, first and last address texts.
my @ranges;
open my $in, '<', $input or die "$input: $!\n";
while (my $line = <$in>) {
  $line =~ s/\s+$//;
  next if $line eq '' || $line =~ /^#/;
  my ($first, $last, $code) = split /,/, $line;
  die "$input:$.: expected low,high,CC\n" unless defined $code;
  ($first, $last) = (dotted($first), dotted($last)) if $version == 4;
  push @ranges, [$first, $last];
}
close $in;

# Quovara's answer for every range's first address, one JSON line each, in order.
my ($list, $listPath) = tempfile(UNLINK => 1);
print $list "$_->[0]\n" for @ranges;
close $list or die "$listPath: $!\n";
# The program runs without a shell, its standard input the list.
open my $stdin, '<&', \*STDIN or die "standard input: $!\n";
open STDIN, '<', $listPath or die "$listPath: $!\n";
open my $answers, '-|', $quovara, 'lookup', '--fields', 'countryShort,countryLong', $database
  or die "$quovara: $!\n";
open STDIN, '<&', $stdin or die "standard input: $!\n";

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
for my $range (@ranges) {
  my $line = <$answers>;
  die "$quovara lookup: no answer for $range->[0]\n" unless defined $line;
  my $answer = decode_json($line);
  die "$database: no range holds $range->[0]; is it built from $input?\n"
    unless defined $answer->{countryShort};
  $tree->insert_range($range->[0], $range->[1],
    { country => { iso_code => $answer->{countryShort}, names => { en => $answer->{countryLong} } } });
}
close $answers or die "$quovara lookup failed\n";
open my $out, '>:raw', $output or die "$output: $!\n";
$tree->write_tree($out);
close $out or die "$output: $!\n";
print STDERR "$output: ", scalar(@ranges), " ranges\n";
