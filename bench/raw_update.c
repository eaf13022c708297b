/* The raw floor under the Linux program's full update: what any program
 * must do for it, done the cheapest honest way. Maps each payload (warm in
 * the page cache; no buffer of ours to fill) and writes it in one write
 * into a new file opened with O_DSYNC, as the program's write-through
 * opening does, then sets its last-write time. (copy_file_range into an
 * O_DSYNC file took twice as long here: it syncs chunk by chunk.)
 *
 *   raw_update GAME_DIR (SOURCE OFFSET SIZE TARGET STAMP)...
 *
 * The rows: update_rows.h. */
#include "update_rows.h"

enum { MOST_ROWS = 16 };

static int copy_row(const char* game_dir, const struct row* row) {
  void* mapping = NULL;
  size_t mapped = 0;
  const unsigned char* data = map_payload(row, &mapping, &mapped);
  if (data == NULL) return -1;
  char path[4096];
  int out = -1;
  if (join_path(path, sizeof path, game_dir, row->target) == 0) {
    out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0644);
  }
  if (out < 0) return perror(path), munmap(mapping, mapped), -1;
  const int written = write(out, data, row->size) == (ssize_t)row->size;
  munmap(mapping, mapped);
  const int stamped = stamp_file(out, row->stamp) == 0;
  close(out);
  if (!written || !stamped) fprintf(stderr, "%s: cannot be written\n", path);
  return written && stamped ? 0 : -1;
}

int main(int argc, char** argv) {
  struct row rows[MOST_ROWS];
  const int count = parse_rows(argc, argv, 2, rows, MOST_ROWS);
  if (count < 0) {
    fprintf(stderr, "usage: raw_update GAME_DIR (SOURCE OFFSET SIZE TARGET STAMP)...\n");
    return 2;
  }
  for (int i = 0; i < count; ++i) {
    if (copy_row(argv[1], &rows[i]) != 0) return 1;
  }
  return 0;
}
