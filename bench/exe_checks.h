/* The checks the design asks of the exe before the question, computed
 * plainly: its header's checksum (16-bit words summed, the checksum field
 * counted as zero, the carries folded in at the end, the file's length
 * added) and its Authenticode digest (SHA-256 of every byte but the
 * checksum field, the certificate table's directory entry and the table),
 * each compared with what the exe states (the digest: as bench.py read it
 * from the signature). For design_update. */
#ifndef PLOVIK_BENCH_EXE_CHECKS_H
#define PLOVIK_BENCH_EXE_CHECKS_H

/* As update_rows.h, before any system header. */
#define _GNU_SOURCE
#include <openssl/evp.h>
#include <stdint.h>

#include "update_rows.h"

static uint32_t read32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

/* 0 when the exe at path holds, else -1 with the reason on stderr. */
static int check_exe(const char* path, const char* digest_hex) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0 || st.st_size < 0x40) return perror(path), -1;
  const size_t size = (size_t)st.st_size;
  const unsigned char* image = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
  close(in);
  if (image == MAP_FAILED) return perror(path), -1;
  const size_t optional = read32(image + 0x3C) + 24;
  const size_t checksum_at = optional + 64;
  const size_t entry_at = optional + (image[optional + 1] == 0x02 ? 112 : 96) + 4 * 8;
  size_t table_at = read32(image + entry_at);
  if (read32(image + entry_at + 4) == 0) table_at = size;

  uint64_t sum = 0;
  for (size_t at = 0; at + 1 < size; at += 2) {
    if (at < checksum_at || at >= checksum_at + 4) sum += image[at] | image[at + 1] << 8;
  }
  if (size % 2) sum += image[size - 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  const uint32_t checksum = (uint32_t)sum + (uint32_t)size;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), NULL);
  EVP_DigestUpdate(context, image, checksum_at);
  EVP_DigestUpdate(context, image + checksum_at + 4, entry_at - checksum_at - 4);
  EVP_DigestUpdate(context, image + entry_at + 8, table_at - entry_at - 8);
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  char hex[2 * EVP_MAX_MD_SIZE + 1];
  for (unsigned int i = 0; i < length; ++i) sprintf(hex + 2 * i, "%02x", digest[i]);
  const uint32_t stated = read32(image + checksum_at);
  munmap((void*)image, size);
  if (stated != 0 && stated != checksum) {
    fprintf(stderr, "%s: its checksum is %08x, its bytes sum to %08x\n", path, stated, checksum);
    return -1;
  }
  if (strcmp(hex, digest_hex) != 0) {
    fprintf(stderr, "%s: its digest is %s, not %s\n", path, hex, digest_hex);
    return -1;
  }
  return 0;
}

#endif
