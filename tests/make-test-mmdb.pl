#!/usr/bin/perl
# Writes the MaxMind DB fixture of the build-db tests with Debian's MaxMind DB writer
# (libmaxmind-db-writer-perl): an IPv6 tree that also holds IPv4 networks (with the
# aliases of the IPv4 subtree that real files carry), or an IPv4-only tree; with
# long-city, also a network whose city name is 256 bytes long; with latitude=N or
# longitude=N, also a network with that coordinate (nan, inf and -inf as Perl reads them);
# with epoch=N, N (seconds since 1970) as the file's build time instead of now.
#
#   make-test-mmdb.pl OUTPUT.mmdb DATABASE_TYPE IP_VERSION [long-city | latitude=N | longitude=N | epoch=N]
use strict;
use warnings;
use utf8;
use MaxMind::DB::Writer::Tree;

my ($output, $database_type, $ip_version, $extra) = @ARGV;
die "usage: $0 OUTPUT.mmdb DATABASE_TYPE 4|6\n" unless defined $ip_version;

my %types = (
  city => 'map', continent => 'map', country => 'map', location => 'map', names => 'map',
  postal => 'map', registered_country => 'map', subdivisions => ['array', 'map'],
  code => 'utf8_string', en => 'utf8_string', iso_code => 'utf8_string',
  time_zone => 'utf8_string', latitude => 'double', longitude => 'double',
  geoname_id => 'uint32',
);

sub place {
  my (%p) = @_;
  my %record;
  $record{country} = { iso_code => $p{code}, names => { en => $p{country} } } if $p{code};
  $record{registered_country} = { iso_code => $p{registered}, names => { en => $p{registered_name} } }
    if $p{registered};
  $record{subdivisions} = [ { names => { en => $p{region} } } ] if $p{region};
  $record{city} = { names => { en => $p{city} } } if $p{city};
  $record{postal} = { code => $p{postal} } if $p{postal};
  my %location;
  $location{latitude} = $p{lat} if defined $p{lat};
  $location{longitude} = $p{lon} if defined $p{lon};
  $location{time_zone} = $p{tz} if $p{tz};
  $record{location} = \%location if %location;
  return \%record;
}

my $brisbane = place(code => 'AU', country => 'Australia', region => 'Queensland',
  city => 'South Brisbane', postal => '4101', lat => -27.4748, lon => 153.017,
  tz => 'Australia/Brisbane');
my @networks = (
  # Two networks that are no CIDR pair, with equal data: one range after the import.
  ['1.2.3.0/24', $brisbane],
  ['1.2.4.0/23', $brisbane],
  # Only a registered country.
  ['5.6.0.0/21', place(registered => 'DE', registered_name => 'Germany')],
  # A UTF-8 city name, no coordinates.
  ['10.0.0.0/27', place(code => 'CH', country => 'Switzerland', region => 'Zürich',
    city => 'Zürich', tz => 'Europe/Zurich')],
  ['10.0.0.32/28', place(code => 'CH', country => 'Switzerland')],
  ['200.1.0.0/16', place(code => 'BR', country => 'Brazil', region => 'São Paulo',
    city => 'São José dos Campos', lat => -23.1794, lon => -45.8869)],
);
push @networks, ['9.9.9.0/24', place(code => 'US', country => 'United States', city => 'x' x 256)]
  if defined $extra && $extra eq 'long-city';
if (defined $extra && $extra =~ /^(latitude|longitude)=(.+)$/) {
  my %coordinates = (lat => 10, lon => 20);
  $coordinates{ $1 eq 'latitude' ? 'lat' : 'lon' } = $2 + 0;
  push @networks, ['9.9.9.0/24', place(code => 'US', country => 'United States', %coordinates)];
}
if ($ip_version == 6) {
  push @networks,
    ['2001:db8::/33', place(code => 'JP', country => 'Japan', region => 'Tokyo',
      city => '東京', postal => '100-0001', lat => 35.6895, lon => 139.6917,
      tz => 'Asia/Tokyo')],
    ['2a00:1450::/29', place(code => 'US', country => 'United States')],
    ['2a00:1458::/125', place(registered => 'IE', registered_name => 'Ireland')];
}

my $tree = MaxMind::DB::Writer::Tree->new(
  ip_version => $ip_version,
  record_size => 28,
  database_type => $database_type,
  languages => ['en'],
  description => { en => 'Quovara build-db test fixture' },
  map_key_type_callback => sub { $types{ $_[0] } },
  alias_ipv6_to_ipv4 => $ip_version == 6 ? 1 : 0,
  remove_reserved_networks => 0,
);
$tree->insert_network($_->[0], $_->[1]) for @networks;
$tree->_set_build_epoch($1) if defined $extra && $extra =~ /^epoch=(\d+)$/;
open my $fh, '>:raw', $output or die "cannot write $output: $!\n";
$tree->write_tree($fh);
close $fh or die "cannot write $output: $!\n";
