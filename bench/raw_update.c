/* The floor under the Linux program's full update: what any program must do
 * for it, done the cheapest honest way. Maps each payload file (warm in the
 * page cache; no buffer of ours to fill) and writes it in one write into a
 * new file opened with O_DSYNC, as the program's write-through opening
 * does, then sets its last-write time. (copy_file_range into an O_DSYNC
 * file took twice as long here: it syncs chunk by chunk.)
 *
 *   raw_update PAYLOAD_DIR GAME_DIR (FILE SIZE TARGET STAMP)...
 *
 * One group of four per payload, in the order of writing: the payload's
 * FILE in PAYLOAD_DIR, its SIZE in bytes, the TARGET path under GAME_DIR and
 * the last-write STAMP in seconds since 1970 (UTC). bench.py passes the
 * release's rows. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct row {
  const char* payload;
  size_t size;
  const char* target;
  time_t stamp;
};

static int parse_number(const char* text, long long* number) {
  char* end = NULL;
  errno = 0;
  *number = strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && *number >= 0;
}

static int parse_row(char** fields, struct row* row) {
  long long size = 0;
  long long stamp = 0;
  if (!parse_number(fields[1], &size) || !parse_number(fields[3], &stamp)) return -1;
  row->payload = fields[0];
  row->size = (size_t)size;
  row->target = fields[2];
  row->stamp = (time_t)stamp;
  return 0;
}

/* Writes the `size` bytes of `in` to `out` in one write, from the payload
 * file mapped: 0, or -1 on failure. */
static int copy_bytes(int in, int out, size_t size) {
  void* data = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
  if (data == MAP_FAILED) return -1;
  ssize_t put = write(out, data, size);
  munmap(data, size);
  return put == (ssize_t)size ? 0 : -1;
}

static int copy_row(const char* payload_dir, const char* game_dir, const struct row* row) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", payload_dir, row->payload);
  int in = open(path, O_RDONLY);
  if (in < 0) return perror(path), -1;
  struct stat st;
  if (fstat(in, &st) != 0 || (size_t)st.st_size != row->size) {
    fprintf(stderr, "%s: not %zu bytes\n", path, row->size);
    return close(in), -1;
  }
  snprintf(path, sizeof path, "%s/%s", game_dir, row->target);
  int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC, 0644);
  if (out < 0) return perror(path), close(in), -1;
  int copied = copy_bytes(in, out, row->size);
  close(in);
  /* Only the last-write time, as the program sets it. */
  const struct timespec times[2] = {{0, UTIME_OMIT}, {row->stamp, 0}};
  int stamped = futimens(out, times);
  close(out);
  if (copied != 0) fprintf(stderr, "%s: cannot be written\n", path);
  return copied == 0 && stamped == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc < 7 || (argc - 3) % 4 != 0) {
    fprintf(stderr, "usage: raw_update PAYLOAD_DIR GAME_DIR (FILE SIZE TARGET STAMP)...\n");
    return 2;
  }
  for (int first = 3; first < argc; first += 4) {
    struct row row;
    if (parse_row(&argv[first], &row) != 0) {
      fprintf(stderr, "raw_update: bad size or stamp in row %s\n", argv[first]);
      return 2;
    }
    if (copy_row(argv[1], argv[2], &row) != 0) return 1;
  }
  return 0;
}
