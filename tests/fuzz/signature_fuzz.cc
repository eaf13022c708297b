// Fuzzes the reader of the exe's certificate table and signature with any
// bytes as the table: they are appended to a small unsigned image (BASE,
// compiled in) as its certificate table, which the image's directory then
// names, and the checks run on the whole as on an exe the program is
// handed. Seeds are that image's real signatures (make_signature_seeds.py),
// so that mutations reach the PKCS#7 signature, the certificates and the
// time stamp. The checks must never read outside the bytes nor leak, must
// give the same answer twice, and must say why whenever they refuse; the
// checksum must be computable on every input. Each input is checked once
// unpinned and once pinned to a certificate the seeds were not signed with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linux_program/release/authenticode.h"
#include "linux_program/release/image_checksum.h"
#include "platform/pe_headers.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The unsigned image, padded to 8 bytes as a table's start must be.
const std::vector<uint8_t>& Base() {
  static const std::vector<uint8_t> base = [] {
    std::vector<uint8_t> bytes = ReadFile(PLOVIK_FUZZ_BASE_IMAGE);
    Require(!bytes.empty());
    bytes.resize((bytes.size() + 7) / 8 * 8);
    return bytes;
  }();
  return base;
}

const std::string& OtherCertificate() {
  static const std::string pem = [] {
    const std::vector<uint8_t> bytes = ReadFile(PLOVIK_FUZZ_OTHER_CERT);
    Require(!bytes.empty());
    return std::string(bytes.begin(), bytes.end());
  }();
  return pem;
}

void Put32(std::vector<uint8_t>* image, uint64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void CheckTwice(const std::vector<uint8_t>& image, const platform::PeHeaders& headers,
                const std::string& pinned) {
  linux_program::Signer signer, again;
  std::string problem, second;
  const bool accepted =
      linux_program::CheckSignature(image.data(), image.size(), headers, pinned, &signer, &problem);
  Require(accepted == problem.empty());
  Require(linux_program::CheckSignature(image.data(), image.size(), headers, pinned, &again,
                                        &second) == accepted &&
          second == problem && again.name == signer.name && again.timeStamp == signer.timeStamp);
  if (accepted && !pinned.empty()) Require(signer.present);
  if (!signer.present) Require(signer.name.empty() && signer.timeStamp.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image = Base();
  const uint64_t tableAt = image.size();
  image.insert(image.end(), data, data + size);
  platform::PeHeaders headers;
  const char* phrase;
  Require(platform::ReadPeHeaders(image.data(), image.size(), &headers, &phrase));
  uint64_t entry;
  Require(platform::DataDirectoryEntry(headers, platform::kCertificateDirectory, &entry));
  Put32(&image, entry, static_cast<uint32_t>(tableAt));
  Put32(&image, entry + 4, static_cast<uint32_t>(size));
  linux_program::ImageChecksum(image.data(), image.size(), headers.checksum);
  CheckTwice(image, headers, "");
  CheckTwice(image, headers, OtherCertificate());
  return 0;
}
