/* The design floor under the Linux program's full update: what the
 * updater's design asks of any program that follows it, in plain C and
 * nothing more. It reads the registry file whole, asks (one line out, one
 * answer in), then for each payload in turn:
 *
 * - copies it once from its mapped source into a fresh block of its own
 *   (the loader's copy), which is given back before the next payload;
 * - opens the target to create it empty, and closes it (the disk file's
 *   opening for writing);
 * - opens it again, writes the block in one write, closes it;
 * - opens it a third time to set its last-write time, and closes it;
 *
 * every opening with O_DSYNC, as the write-through openings do, and reports
 * the outcome in one line. Before it all, it checks the exe as the design
 * asks, plainly (exe_checks.h).
 *
 *   design_update EXE DIGEST REGISTRY GAME_DIR (SOURCE OFFSET SIZE TARGET STAMP)...
 *
 * The rows: update_rows.h. */
#include "exe_checks.h"
#include "update_rows.h"

enum { MOST_ROWS = 16 };
static const int kWriting = O_WRONLY | O_DSYNC | O_CLOEXEC;

/* The whole registry file, read and dropped: -1 when it cannot be read. */
static int read_registry(const char* path) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return perror(path), -1;
  struct stat st;
  char* bytes = NULL;
  ssize_t got = -1;
  if (fstat(in, &st) == 0 && st.st_size > 0 && (bytes = malloc((size_t)st.st_size)) != NULL) {
    got = read(in, bytes, (size_t)st.st_size);
  }
  close(in);
  free(bytes);
  return got == st.st_size ? 0 : (fprintf(stderr, "%s: cannot be read\n", path), -1);
}

/* The payload in a fresh block of its own, or NULL. */
static unsigned char* load_payload(const struct row* row) {
  void* mapping = NULL;
  size_t mapped = 0;
  const unsigned char* source = map_payload(row, &mapping, &mapped);
  if (source == NULL) return NULL;
  void* block = mmap(NULL, row->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block != MAP_FAILED) memcpy(block, source, row->size);
  munmap(mapping, mapped);
  return block == MAP_FAILED ? NULL : block;
}

static int update_row(const char* game_dir, const struct row* row) {
  char path[4096];
  if (join_path(path, sizeof path, game_dir, row->target) != 0) return -1;
  unsigned char* block = load_payload(row);
  if (block == NULL) return -1;
  int ok = 0;
  int out = open(path, kWriting | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    close(out);
    out = open(path, kWriting);
  }
  if (out >= 0) {
    ok = write(out, block, row->size) == (ssize_t)row->size;
    close(out);
  }
  munmap(block, row->size);
  out = ok ? open(path, kWriting) : -1;
  if (out >= 0) {
    ok = stamp_file(out, row->stamp) == 0;
    close(out);
  }
  if (!ok) fprintf(stderr, "%s: cannot be written\n", path);
  return ok ? 0 : -1;
}

int main(int argc, char** argv) {
  struct row rows[MOST_ROWS];
  const int count = parse_rows(argc, argv, 5, rows, MOST_ROWS);
  if (count < 0) {
    fprintf(stderr,
            "usage: design_update EXE DIGEST REGISTRY GAME_DIR "
            "(SOURCE OFFSET SIZE TARGET STAMP)...\n");
    return 2;
  }
  if (check_exe(argv[1], argv[2]) != 0) return 6;
  if (read_registry(argv[3]) != 0) return 1;
  fputs("Update? (y/n) ", stdout);
  fflush(stdout);
  char answer[16];
  if (fgets(answer, sizeof answer, stdin) == NULL || answer[0] != 'y') return 3;
  for (int i = 0; i < count; ++i) {
    if (update_row(argv[4], &rows[i]) != 0) return 1;
  }
  puts("Done.");
  return 0;
}
