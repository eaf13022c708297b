// Authenticode's SpcIndirectDataContent, the content of a PE image's
// signature: the kind of file signed and the digest of its bytes, read by
// OpenSSL's ASN.1 templates (spc_indirect_data.cc).
#pragma once

#include <openssl/asn1.h>
#include <openssl/x509.h>

namespace linux_program {

struct SpcAttributeTypeAndOptionalValue {
  ASN1_OBJECT* type;
  ASN1_TYPE* value;
};

struct SpcIndirectDataContent {
  SpcAttributeTypeAndOptionalValue* data;
  X509_SIG* messageDigest;  // DigestInfo: the algorithm and the digest
};

SpcIndirectDataContent* d2i_SpcIndirectDataContent(SpcIndirectDataContent** out,
                                                   const unsigned char** in, long length);
void SpcIndirectDataContent_free(SpcIndirectDataContent* content);

}  // namespace linux_program
