// The compiler's inlining choice, overruled where a measurement found it
// worse: a helper inlined into the loop that calls it for every line, byte
// or node, or one kept out of line so that its registers are not saved
// and restored on the paths that never call it.  Each use says which.
//
// These pay only while the code around them stays as it was measured, so
// each is kept while the benchmark still supports it: build once as it is
// and once with the attribute taken out, and compare callgrind's count of
// instructions for both roads on the first 1 MB of each bench corpus,
//     make bench     (the "Instructions per input byte" section), or
//     valgrind --tool=callgrind build-bench/bench/compare_bench
//       --path once --calls 1 FILE           (and --path tree)
// with FILE the first 1 MB of bench/corpus/examples.md or doc.md.
#ifndef LEDRA_INLINE_HINTS_H
#define LEDRA_INLINE_HINTS_H

#define LEDRA_ALWAYS_INLINE [[gnu::always_inline]] inline
#define LEDRA_NEVER_INLINE [[gnu::noinline]]

#endif
