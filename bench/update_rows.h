/* What the floors under the Linux program's full update share: their rows
 * and the reading of a payload's bytes. Each row is five arguments, in the
 * order of writing:
 *
 *   SOURCE OFFSET SIZE TARGET STAMP
 *
 * the payload's SIZE bytes at OFFSET in the file SOURCE, the TARGET path
 * under the game directory and the last-write STAMP as local time
 * (YYYY-MM-DDTHH:MM:SS, in the zone TZ names), which each floor turns into
 * UTC as the program does. bench.py passes the release's rows. */
#ifndef PLOVIK_BENCH_UPDATE_ROWS_H
#define PLOVIK_BENCH_UPDATE_ROWS_H

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { ROW_FIELDS = 5 };

struct row {
  const char* source;
  off_t offset;
  size_t size;
  const char* target;
  time_t stamp; /* UTC */
};

static int parse_number(const char* text, long long* number) {
  char* end = NULL;
  errno = 0;
  *number = strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && *number >= 0;
}

static int parse_stamp(const char* text, time_t* stamp) {
  struct tm local;
  memset(&local, 0, sizeof local);
  char* end = strptime(text, "%Y-%m-%dT%H:%M:%S", &local);
  if (end == NULL || *end != '\0') return 0;
  local.tm_isdst = -1;
  *stamp = mktime(&local);
  return *stamp != (time_t)-1;
}

/* 0, or -1 with the reason on stderr. */
static int parse_row(char** fields, struct row* row) {
  long long offset = 0;
  long long size = 0;
  if (!parse_number(fields[1], &offset) || !parse_number(fields[2], &size) || size == 0 ||
      !parse_stamp(fields[4], &row->stamp)) {
    fprintf(stderr, "bad offset, size or stamp in the row of %s\n", fields[3]);
    return -1;
  }
  row->source = fields[0];
  row->offset = (off_t)offset;
  row->size = (size_t)size;
  row->target = fields[3];
  return 0;
}

/* The rows from argv[first] on: a count, or -1 when they do not parse. */
static int parse_rows(int argc, char** argv, int first, struct row* rows, int most) {
  if (argc <= first || (argc - first) % ROW_FIELDS != 0 || (argc - first) / ROW_FIELDS > most) {
    return -1;
  }
  int count = 0;
  for (int at = first; at < argc; at += ROW_FIELDS) {
    if (parse_row(&argv[at], &rows[count++]) != 0) return -1;
  }
  return count;
}

/* A payload's bytes, mapped read-only and populated from the page cache;
 * *mapping and *mapped are what munmap takes. NULL on failure. */
static const unsigned char* map_payload(const struct row* row, void** mapping, size_t* mapped) {
  int in = open(row->source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return perror(row->source), NULL;
  struct stat st;
  if (fstat(in, &st) != 0 || st.st_size < row->offset ||
      (size_t)(st.st_size - row->offset) < row->size) {
    fprintf(stderr, "%s: holds no %zu bytes at %lld\n", row->source, row->size,
            (long long)row->offset);
    return close(in), NULL;
  }
  const off_t start = row->offset & ~(off_t)(sysconf(_SC_PAGESIZE) - 1);
  *mapped = row->size + (size_t)(row->offset - start);
  *mapping = mmap(NULL, *mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, start);
  close(in);
  if (*mapping == MAP_FAILED) return perror(row->source), NULL;
  return (const unsigned char*)*mapping + (row->offset - start);
}

/* Only the last-write time, as the program sets it: 0 or -1. */
static int stamp_file(int out, time_t stamp) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {stamp, 0}};
  return futimens(out, times);
}

/* "DIR/NAME" into path: 0, or -1 when it does not fit. */
static int join_path(char* path, size_t room, const char* dir, const char* name) {
  const int length = snprintf(path, room, "%s/%s", dir, name);
  return length >= 0 && (size_t)length < room ? 0 : -1;
}

#endif
