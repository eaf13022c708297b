#include "linux_program/release/spc_indirect_data.h"

#include <openssl/asn1t.h>

namespace linux_program {

// The templates' macros end without a semicolon, which clang-format cannot
// lay out.
// clang-format off
ASN1_SEQUENCE(SpcAttributeTypeAndOptionalValue) = {
    ASN1_SIMPLE(SpcAttributeTypeAndOptionalValue, type, ASN1_OBJECT),
    ASN1_OPT(SpcAttributeTypeAndOptionalValue, value, ASN1_ANY),
} ASN1_SEQUENCE_END(SpcAttributeTypeAndOptionalValue)

ASN1_SEQUENCE(SpcIndirectDataContent) = {
    ASN1_SIMPLE(SpcIndirectDataContent, data, SpcAttributeTypeAndOptionalValue),
    ASN1_SIMPLE(SpcIndirectDataContent, messageDigest, X509_SIG),
} ASN1_SEQUENCE_END(SpcIndirectDataContent)

IMPLEMENT_ASN1_ENCODE_FUNCTIONS_fname(SpcIndirectDataContent, SpcIndirectDataContent,
                                      SpcIndirectDataContent)
IMPLEMENT_ASN1_ALLOC_FUNCTIONS_fname(SpcIndirectDataContent, SpcIndirectDataContent,
                                     SpcIndirectDataContent)
// clang-format on

}  // namespace linux_program
