#!/bin/sh
# Builds bench/corpus/gfm.md, a table- and link-heavy corpus for the
# extension pack, and prints its size.  The text comes from a fixed
# pseudo-random sequence, so every run writes the same bytes.  Each section
# holds a heading, prose with www., http(s):// and ftp:// links, bare
# addresses, strikethrough and emphasis, a task list, and a pipe table of
# 3 to 8 columns with alignments, code spans, escaped pipes and short rows.
#   LEDRA_BENCH_SIZE=n   target size in bytes, default 10000000
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus"
target=${LEDRA_BENCH_SIZE:-10000000}
mkdir -p "$out"

LC_ALL=C awk -v target="$target" '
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
function table(   cols, rows, r, c, line, keep) {
  cols = 3 + rnd(6); rows = 5 + rnd(26)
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
BEGIN {
  seed = 20261221
  nwords = split("alpha beta gamma delta table pipe row cell link text parse " \
    "render quick brown fox lazy dog markdown column header align left right " \
    "center strike task list item check box www mail host node tree value", words, " ")
  ntlds = split("com org net io dev example", tlds, " ")
  naligns = split(":--- ---: :---: --- :-- --: -", aligns, " ")
  size = 0; n = 0
  while (size < target) {
    n++
    s1 = "## Section " n " " words_n(2)
    s2 = prose(6 + rnd(6))
    print s1; print ""; print s2; print ""
    size += length(s1) + length(s2) + 4
    for (i = 0; i < 3 + rnd(3); i++) {
      t = "- [" (rnd(2) ? "x" : " ") "] " prose(1 + rnd(2))
      print t; size += length(t) + 1
    }
    print ""
    table()
    s3 = prose(4)
    print s3; print ""; size += length(s3) + 2
  }
}' >"$out/.gfm.md"
mv "$out/.gfm.md" "$out/gfm.md"
printf '%-12s %10d bytes  (tables, links, strikethrough, task lists)\n' \
  gfm.md "$(wc -c <"$out/gfm.md")"
