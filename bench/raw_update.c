/* The floor under the Linux program's full update: what any program must do
 * for it. Reads the three payload files (warm in the page cache), writes
 * each whole into a new file opened with O_DSYNC, as the program's
 * write-through opening does, and sets its last-write time.
 *
 *   raw_update PAYLOAD_DIR GAME_DIR
 *
 * writes GAME_DIR/PLOVIK.vqs, GAME_DIR/DLL/Brisel2.dll and
 * GAME_DIR/DLL/Ostrel14.dll. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

struct row {
  const char* payload;
  const char* target;
  time_t stamp; /* seconds since 1970 (UTC) */
};

static const struct row rows[] = {
    {"PLOVIK.vqs", "PLOVIK.vqs", 1135155066},         /* 2005-12-21 17:51:06 JST */
    {"Brisel2.dll", "DLL/Brisel2.dll", 1134437385},   /* 2005-12-13 10:29:45 JST */
    {"Ostrel14.dll", "DLL/Ostrel14.dll", 1134106106}, /* 2005-12-09 14:28:26 JST */
};

static int copy_row(const char* payload_dir, const char* game_dir, const struct row* row) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", payload_dir, row->payload);
  int in = open(path, O_RDONLY);
  if (in < 0) return perror(path), -1;
  struct stat info;
  fstat(in, &info);
  char* data = malloc(info.st_size);
  ssize_t got = read(in, data, info.st_size);
  close(in);
  snprintf(path, sizeof path, "%s/%s", game_dir, row->target);
  int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC, 0644);
  if (got != info.st_size || out < 0) return perror(path), free(data), -1;
  ssize_t put = write(out, data, got);
  const struct timespec times[2] = {{row->stamp, 0}, {row->stamp, 0}};
  int stamped = futimens(out, times);
  close(out);
  free(data);
  return put == got && stamped == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
  if (argc != 3) return fprintf(stderr, "usage: raw_update PAYLOAD_DIR GAME_DIR\n"), 2;
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    if (copy_row(argv[1], argv[2], &rows[i]) != 0) return 1;
  return 0;
}
