// The exe's Authenticode signature, checked with OpenSSL as Windows checks
// it before it names a publisher: the certificate table holds one PKCS#7
// signature of the image's digest, the digest it states is the one the
// bytes hash to (the file less its CheckSum field, the certificate table's
// directory entry and the table itself), the signer's signature over it
// verifies, and so does each certificate it carries with its issuer's key
// (the issuer among them). No certificate is trusted for its own sake:
// only a pinned one (the maker's, compiled in) says who may sign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pe_headers.h"

namespace linux_program {

struct Signer {
  bool present = false;   // the exe carries a signature
  std::string name;       // the signer's organisation, else its common name
  std::string timeStamp;  // its time stamp's time, "YYYY-MM-DD hh:mm:ss UTC"; "" without
};

// Checks the signature the image carries (the `size` bytes at `image`,
// whose headers are `headers`). `pinnedPem`: the PEM certificate the exe
// must be signed with, "" for none. True for an unsigned image when nothing
// is pinned (signer->present false), and for one whose signature holds (and
// is the pinned certificate's); else false with *problem one line saying
// which check failed.
bool CheckSignature(const uint8_t* image, size_t size, const platform::PeHeaders& headers,
                    const std::string& pinnedPem, Signer* signer, std::string* problem);

// The subject of the PEM certificate, for a line ("" when it cannot be
// read).
std::string CertificateSubject(const std::string& pem);

}  // namespace linux_program
