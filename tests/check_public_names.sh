#!/usr/bin/env bash
# Checks that the public headers declare no name outside the library's
# prefixes: every macro, type, struct or enum tag and enumerator they add
# must begin with ledra_, LEDRA_ or houdini_.  Names that come from the
# standard headers they include are left out.
set -euo pipefail
cc=${CC:-cc}
include_dir=$1
header="$include_dir/ledra_extension.h"

bad=$(
  {
    # Macros: those the headers define beyond their standard includes.
    comm -23 \
      <("$cc" -std=c99 -E -dM -I"$include_dir" "$header" | awk '{print $2}' |
        sed 's/(.*//' | sort -u) \
      <(printf '#include <stddef.h>\n#include <stdint.h>\n#include <stdio.h>\n' |
        "$cc" -std=c99 -E -dM - | awk '{print $2}' | sed 's/(.*//' | sort -u)
    # Types, tags and enumerators: from the headers' own lines only.
    "$cc" -std=c99 -E -I"$include_dir" "$header" |
      perl -e '
        my ($ours, $text) = (0, "");
        while (<STDIN>) {
          if (/^# \d+ "([^"]*)"/) { $ours = $1 =~ m{/ledra[^/]*\.h$}; next; }
          $text .= $_ if $ours;
        }
        print "$1\n" while $text =~ /\b(?:struct|enum|union)\s+(\w+)/g;
        print "$1\n" while $text =~ /typedef[^;{]*?(\w+)\s*;/g;
        print "$1\n" while $text =~ /typedef[^;{]*?\(\s*\*\s*(\w+)\s*\)\s*\(/g;
        print "$1\n" while $text =~ /\}\s*(\w+)\s*;/g;
        while ($text =~ /\benum\b[^{;]*\{([^}]*)\}/g) {
          my $body = $1;
          print "$1\n" while $body =~ /(?:^|,)\s*(\w+)/g;
        }'
  } | sort -u | grep -Ev '^(ledra_|LEDRA_|houdini_)' || true
)
if [ -n "$bad" ]; then
  echo "public headers declare names without the library's prefixes:"
  echo "$bad"
  exit 1
fi
echo "public headers: every declared name is prefixed"
