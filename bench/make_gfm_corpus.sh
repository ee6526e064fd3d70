#!/bin/sh
# Builds the corpora of the extension pack in bench/corpus and prints their
# sizes.  The text comes from a fixed pseudo-random sequence, so every run
# writes the same bytes.
#   gfm.md          GitHub-style documents: each section holds a heading,
#                   prose with www., http(s):// and ftp:// links, bare
#                   addresses, strikethrough and emphasis, a task list, and a
#                   pipe table of 3 to 8 columns with alignments, code spans,
#                   escaped pipes and short rows;
#   tables.md       table-heavy: each section a heading, a line of prose and
#                   two to four tables of 2 to 12 columns and 5 to 60 rows;
#   gfm-dashes.md   gfm.md's recipe with delimiter cells of one or two
#                   hyphens as well («-», «:-», «--»).  GitHub accepts them;
#                   md4c 0.4.8 wants three characters, so it builds fewer
#                   tables here: the speed comparison uses the first two,
#                   on which both build the same tables, and this one shows
#                   the difference.
#   LEDRA_BENCH_SIZE=n   target size of each in bytes, default 10000000
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus"
target=${LEDRA_BENCH_SIZE:-10000000}
mkdir -p "$out"

# write NAME KIND SHORT_DASHES: writes NAME with the recipe KIND (gfm or
# tables), with or without delimiter cells shorter than three characters.
write() {
LC_ALL=C awk -v target="$target" -v kind="$2" -v short_dashes="$3" '
# Park-Miller: the products stay below 2^53, so awk computes them exactly.
function rnd(n) { seed = (seed * 16807) % 2147483647; return seed % n }
function word() { return words[1 + rnd(nwords)] }
function words_n(n,   s, i) { s = word(); for (i = 1; i < n; i++) s = s " " word(); return s }
function host() { return word() "-" word() "." tlds[1 + rnd(ntlds)] }
function link(   k) {
  k = rnd(6)
  if (k == 0) return "www." host() "/" word()
  if (k == 1) return "https://" host() "/" word() "?q=" word() "&page=" rnd(90)
  if (k == 2) return "http://" host() "/" word() "_(" word() ")"
  if (k == 3) return "ftp://files." host() "/" word() ".tar.gz"
  if (k == 4) return word() "." word() "@" host()
  return "[" words_n(2) "](https://" host() "/" word() ")"
}
function inline_bit(   k) {
  k = rnd(7)
  if (k == 0) return "~~" words_n(2) "~~"
  if (k == 1) return "*" words_n(2) "*"
  if (k == 2) return "`" word() "()`"
  if (k == 3) return "**" word() "**"
  if (k == 4) return "(" link() ")"
  return link()
}
function prose(n,   s, i) {
  s = words_n(3)
  for (i = 0; i < n; i++) s = s " " inline_bit() " " words_n(1 + rnd(4))
  return s "."
}
function cell(   k) {
  k = rnd(8)
  if (k == 0) return "`" word() " \\| " word() "`"
  if (k == 1) return "~~" word() "~~"
  if (k == 2) return link()
  if (k == 3) return "*" word() "*"
  if (k == 4) return rnd(100000)
  return words_n(1 + rnd(3))
}
function table(cols, rows,   r, c, line, keep) {
  line = "|"
  for (c = 0; c < cols; c++) line = line " " word() " |"
  emit(line)
  line = "|"
  for (c = 0; c < cols; c++) line = line " " aligns[1 + rnd(naligns)] " |"
  emit(line)
  for (r = 0; r < rows; r++) {
    keep = cols
    if (rnd(8) == 0) keep = 1 + rnd(cols)
    line = rnd(3) ? "| " : ""
    for (c = 0; c < keep; c++) line = line cell() (c + 1 < keep ? " | " : "")
    if (line ~ /^\| /) line = line " |"
    emit(line)
  }
  emit("")
}
function emit(line) { print line; size += length(line) + 1 }
function gfm_section() {
  s1 = "## Section " n " " words_n(2)
  s2 = prose(6 + rnd(6))
  emit(s1); emit(""); emit(s2); emit("")
  for (i = 0; i < 3 + rnd(3); i++)
    emit("- [" (rnd(2) ? "x" : " ") "] " prose(1 + rnd(2)))
  emit("")
  table(3 + rnd(6), 5 + rnd(26))
  emit(prose(4)); emit("")
}
function tables_section(   k) {
  emit("### Tables " n " " words_n(2)); emit("")
  emit(prose(1)); emit("")
  for (k = 0; k < 2 + rnd(3); k++)
    table(2 + rnd(11), 5 + rnd(56))
}
BEGIN {
  seed = 20261221
  nwords = split("alpha beta gamma delta table pipe row cell link text parse " \
    "render quick brown fox lazy dog markdown column header align left right " \
    "center strike task list item check box www mail host node tree value", words, " ")
  ntlds = split("com org net io dev example", tlds, " ")
  if (short_dashes)
    naligns = split(":--- ---: :---: --- :-- --: - :- -- -:", aligns, " ")
  else
    naligns = split(":--- ---: :---: --- :-- --: :-:", aligns, " ")
  size = 0; n = 0
  while (size < target) {
    n++
    if (kind == "tables") tables_section(); else gfm_section()
  }
}' >"$out/.$1"
  mv "$out/.$1" "$out/$1"
}

write gfm.md gfm 0
write tables.md tables 0
write gfm-dashes.md gfm 1
printf '%-14s %10d bytes  (tables, links, strikethrough, task lists)\n' \
  gfm.md "$(wc -c <"$out/gfm.md")"
printf '%-14s %10d bytes  (tables of 2 to 12 columns)\n' \
  tables.md "$(wc -c <"$out/tables.md")"
printf '%-14s %10d bytes  (gfm.md with one- and two-hyphen delimiter cells)\n' \
  gfm-dashes.md "$(wc -c <"$out/gfm-dashes.md")"
