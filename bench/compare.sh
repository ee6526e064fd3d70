#!/bin/sh
# The side-by-side report of md4c and ledra's two roads (tree: parse, render
# and free through the public tree interface; once: ledra_markdown_to_html),
# all in one process on the same bytes: throughput round by round,
# instructions per input byte, peak memory and allocation calls, and the gain
# of N threads over one.  Run by bench/run.sh after the corpora are built.
#   usage: bench/compare.sh BUILD_DIR
#   ROUNDS=n          throughput rounds per corpus, default 11
#   THREADS=n         threads of the thread mode, default 8
#   THREAD_ROUNDS=n   rounds of the thread mode, default 5
#   ONLY=pack         only the extension pack's sections
#   INSTR=callgrind|perf|both|none   instruction counter; default: callgrind
#                     when valgrind is installed and the hardware counter as
#                     well when it works, else whichever works
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$1
rounds=${ROUNDS:-11}
threads=${THREADS:-8}
thread_rounds=${THREAD_ROUNDS:-5}
bench="$build/bench/compare_bench"
counted="$build/bench/compare_bench_counted"
corpus="$here/corpus"
for p in "$bench" "$counted"; do
  if [ ! -x "$p" ]; then
    echo "compare.sh: $p missing; build $build with -DLEDRA_BENCH=ON and md4c" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instruction and profile figures use the first 1 MB of each corpus
# (only the pack's corpora exist when ONLY=pack runs without run.sh).
first_corpora="examples doc"
[ "${ONLY:-}" = pack ] && first_corpora=gfm
for name in $first_corpora; do
  head -c 1000000 "$corpus/$name.md" >"$work/$name-1m.md"
  probe=$name
done

have_perf=no
if "$bench" --path none --instr "$work/$probe-1m.md" >/dev/null 2>&1; then
  have_perf=yes
fi
have_valgrind=no
command -v valgrind >/dev/null 2>&1 && have_valgrind=yes
instr=${INSTR:-}
if [ -z "$instr" ]; then
  case $have_valgrind$have_perf in
  yesyes) instr=both ;;
  yesno) instr=callgrind ;;
  noyes) instr=perf ;;
  *) instr=none ;;
  esac
fi

# Instructions per byte of one road on a file ($3) with a counter ($1):
# prints "first later", later being the mean of calls 2 and 3.
count_instr() {
  case $1 in
  perf)
    "$bench" --path "$2" --calls 3 --instr "$3" |
      awk '{ for (i = 1; i < NF; i++) if ($i == "instructions") n[$2] = $(i + 1)
             for (i = 1; i < NF; i++) if ($i == "bytes") b = $(i + 1) }
        END { printf "%.1f %.1f\n", n[1] / b, (n[2] + n[3]) / 2 / b }'
    ;;
  callgrind)
    rm -f "$work"/cg.out*
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
      "$bench" --path "$2" --calls 3 "$3" >/dev/null 2>&1
    b=$(wc -c <"$3")
    if [ ! -f "$work/cg.out.3" ]; then
      # Built before valgrind's header was there: no per-call dumps.
      echo "? ?"
      return
    fi
    # Each call is a dump of its own (cg.out.1 to .3); the rest of the
    # process (reading the file, exit) is in cg.out and left out.
    for k in 1 2 3; do
      awk '/^summary:/ { print $2 }' "$work/cg.out.$k"
    done | awk -v b="$b" '{ n[NR] = $1 }
      END { printf "%.1f %.1f\n", n[1] / b, (n[2] + n[3]) / 2 / b }'
    ;;
  esac
}

case $instr in
both) counters="callgrind perf" ;;
none) counters="" ;;
*) counters=$instr ;;
esac

# Max RSS in kB of a command, from GNU time.
rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

# The extension pack: ledra with its five extensions against md4c with
# MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS |
# MD_FLAG_PERMISSIVEAUTOLINKS, on the pack's corpora (make_gfm_corpus.sh).
# gfm.md and tables.md are the comparison, since both programs build the
# same tables there; gfm-dashes.md shows how many md4c refuses.
pack_section() {
  pack_corpora="gfm tables"
  for name in $pack_corpora; do
    head -c 1000000 "$corpus/$name.md" >"$work/$name-1m.md"
  done

  echo
  echo "== The extension pack: ledra+pack against md4c with its table,"
  echo "   strikethrough, task-list and permissive-autolink flags (md4c-gfm);"
  echo "   one process, same bytes, same-round ratios"
  for name in $pack_corpora gfm-dashes; do
    echo
    "$bench" --pack --rounds "$rounds" "$corpus/$name.md"
  done

  echo
  echo "== The pack's instructions per input byte, first 1 MB of each corpus"
  echo "   tree: ledra without the pack on the same bytes (what the pack adds)"
  for c in $counters; do
    printf '   %-9s %-9s %10s %10s\n' corpus road first later
    for name in $pack_corpora; do
      for road in md4c-gfm pack tree; do
        count_instr "$c" "$road" "$work/$name-1m.md" | {
          read -r first later
          printf '   %-9s %-9s %10s %10s\n' "$name" "$road" "$first" "$later"
        }
      done
    done
  done

  echo
  echo "== The pack's peak memory, as a multiple of the input (as above); the"
  echo "   last column: ledra+pack's first-call heap over ledra's without it"
  printf '   %-9s %-9s %7s %7s %7s %9s\n' corpus road "heap 1" "heap 2" rss "pack/tree"
  for name in $pack_corpora; do
    file="$corpus/$name.md"
    size=$(wc -c <"$file")
    base=$(rss "$bench" --path none "$file")
    "$counted" --path tree "$file" >"$work/mem-tree"
    tree_heap=$(awk '{ for (i = 1; i < NF; i++) if ($i == "heap_peak") print $(i + 1) }' "$work/mem-tree")
    for road in md4c-gfm pack tree; do
      "$counted" --path "$road" --calls 2 "$file" >"$work/mem"
      r=$(rss "$bench" --path "$road" "$file")
      awk -v n="$name" -v road="$road" -v s="$size" -v r="$r" -v base="$base" \
        -v tree="$tree_heap" '
        { for (i = 1; i < NF; i++) v[$2, $i] = $(i + 1) }
        END {
          ratio = road == "pack" ? sprintf("%9.2f", v[1, "heap_peak"] / tree) : ""
          printf "   %-9s %-9s %7.2f %7.2f %7.2f %9s\n", n, road,
            v[1, "heap_peak"] / s, v[2, "heap_peak"] / s, (r - base) * 1024 / s, ratio }' "$work/mem"
    done
  done
}

if [ "${ONLY:-}" = pack ]; then
  pack_section
  exit 0
fi

echo
echo "== Throughput: md4c, ledra tree (parse + render + free), ledra once"
echo "   (ledra_markdown_to_html); one process, same bytes, no options"
for name in examples doc; do
  echo
  "$bench" --rounds "$rounds" "$corpus/$name.md"
done

echo
echo "== Instructions per input byte, first 1 MB of each corpus"
echo "   first: the process's first call; later: mean of its 2nd and 3rd"
if [ -z "$counters" ]; then
  echo "   no counter: neither valgrind nor a hardware instruction counter"
fi
for c in $counters; do
  case $c in
  callgrind) echo "   counter: callgrind (valgrind), instructions executed in user space" ;;
  perf) echo "   counter: hardware (perf_event_open), user-space instructions retired" ;;
  esac
  printf '   %-9s %-6s %10s %10s\n' corpus road first later
  for name in examples doc; do
    for road in md4c tree once; do
      count_instr "$c" "$road" "$work/$name-1m.md" | {
        read -r first later
        printf '   %-9s %-6s %10s %10s\n' "$name" "$road" "$first" "$later"
      }
    done
  done
done

# What freeing the tree costs: ledra_node_free of the whole document, after
# the tree road has built and written it (the "free" road).
if [ "$have_valgrind" = yes ]; then
  echo
  echo "== Freeing the tree: instructions per input byte of ledra_node_free"
  echo "   on the whole document, first call, first 1 MB (callgrind)"
  for name in examples doc; do
    count_instr callgrind free "$work/$name-1m.md" | {
      read -r first later
      printf '   %-9s %10s %10s\n' "$name" "$first" "$later"
    }
  done
fi

# Page faults of a conversion in a process that has made one already: the
# memory a road gives back and takes again (to the C library, and from it
# the kernel) costs a fault per page each time.
echo
echo "== Page faults per conversion (minor + major), whole corpus, one process"
echo "   first call and the mean of calls 2 to 4"
printf '   %-9s %-6s %10s %10s\n' corpus road first later
for name in examples doc; do
  for road in md4c tree once; do
    "$bench" --path "$road" --calls 4 "$corpus/$name.md" |
      awk -v n="$name" -v road="$road" '
        { for (i = 1; i < NF; i++) if ($i == "faults") f[$2] = $(i + 1) }
        END { printf "   %-9s %-6s %10d %10.0f\n", n, road, f[1],
                (f[2] + f[3] + f[4]) / 3 }'
  done
done

echo
echo "== Peak memory, one process per road and corpus, as a multiple of the input"
echo "   heap: high-water mark of live C-library heap bytes (usable sizes)"
echo "         during the call, above what was live before it; first and"
echo "         second call of the process (a counting malloc, so it counts"
echo "         blocks taken whole even where their pages are never touched)"
echo "   rss:  GNU time's max RSS of a process making one call, less that of"
echo "         one that only reads the input (the input itself is not counted);"
echo "   rss all: the same without subtracting anything"
echo "   allocation calls per MB of input, first call"
printf '   %-9s %-6s %7s %7s %7s %7s %9s %9s %9s %9s\n' corpus road "heap 1" \
  "heap 2" rss "rss all" malloc calloc realloc free
for name in examples doc; do
  file="$corpus/$name.md"
  size=$(wc -c <"$file")
  base=$(rss "$bench" --path none "$file")
  for road in md4c tree once; do
    "$counted" --path "$road" --calls 2 "$file" >"$work/mem"
    r=$(rss "$bench" --path "$road" "$file")
    awk -v n="$name" -v road="$road" -v s="$size" -v r="$r" -v base="$base" '
      { for (i = 1; i < NF; i++) v[$2, $i] = $(i + 1) }
      END { mb = s / 1e6
        printf "   %-9s %-6s %7.2f %7.2f %7.2f %7.2f %9.0f %9.0f %9.0f %9.0f\n",
          n, road, v[1, "heap_peak"] / s, v[2, "heap_peak"] / s,
          (r - base) * 1024 / s, r * 1024 / s, v[1, "malloc"] / mb, v[1, "calloc"] / mb,
          v[1, "realloc"] / mb, v[1, "free"] / mb }' "$work/mem"
  done
done

pack_section

echo
echo "== Threads: each thread converts its own copy of the corpus"
echo "   (load average now: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
for name in examples doc; do
  echo
  "$bench" --threads "$threads" --rounds "$thread_rounds" "$corpus/$name.md"
done
