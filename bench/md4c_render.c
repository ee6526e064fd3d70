/* md4c's converter for the batch benchmark's shell loop (bench/batch.sh):
 * the HTML of one Markdown file (CommonMark dialect, no extension) on
 * standard output, as md4c's own md2html writes it.  Debian ships md4c's
 * library but not md2html, hence this program. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>

#include "bench_common.h"
#include "md4c_convert.h"

int main(int argc, char **argv) {
  md4c_out_buf out = {NULL, 0, 0};
  size_t len;
  char *text;
  int ok;
  if (argc != 2) {
    fprintf(stderr, "usage: md4c_render FILE\n");
    return 2;
  }
  text = S_read_file(argv[1], &len);
  if (!text) {
    perror(argv[1]);
    return 1;
  }
  if (md_html(text, (MD_SIZE)len, S_md4c_append, &out, 0, 0) != 0) {
    fprintf(stderr, "md4c_render: md_html failed on %s\n", argv[1]);
    return 1;
  }
  ok = fwrite(out.data, 1, out.len, stdout) == out.len;
  ok = fflush(stdout) == 0 && ok;
  free(out.data);
  free(text);
  return ok ? 0 : 1;
}
