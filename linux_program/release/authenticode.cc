/*
 * Checks a PE image's Authenticode signature with OpenSSL. CheckSignature first checks the
 * certificate table's layout and parses its PKCS#7 SignedData. ReadContent then extracts the
 * stated image digest and the bytes the signer signed, and that digest is compared with
 * ImageDigest's hash of the file. After that come the signer's signature, the carried chain
 * (ChainVerifies), an optional RFC 3161 time stamp (CheckTimeStamp), the certificate's validity at
 * that time (ValidAt) and, last, the pinned certificate. The helpers report through Fail, so the
 * first failing check ends the call with one line in `problem`. OpenSSL objects live in unique_ptr
 * aliases whose Freer calls the matching free function.
 */
#include "linux_program/release/authenticode.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "linux_program/release/spc_indirect_data.h"

namespace linux_program {
namespace {

// The object identifiers Authenticode uses.
constexpr char kSpcIndirectData[] = "1.3.6.1.4.1.311.2.1.4";
// The type the indirect data's own data must carry for the digest to be a PE image's.
constexpr char kSpcPeImageData[] = "1.3.6.1.4.1.311.2.1.15";
// The unsigned attribute of the signer that holds the time stamp token.
constexpr char kRfc3161TimeStamp[] = "1.3.6.1.4.1.311.3.3.1";
// WIN_CERTIFICATE: its header, the revision and the type of a PKCS#7
// SignedData; entries are padded to 8 bytes.
constexpr uint32_t kEntryHeader = 8;
// Expected in the entry's 16-bit word at offset 4; kPkcsSignedData is expected at offset 6.
constexpr uint16_t kRevision2 = 0x0200;
constexpr uint16_t kPkcsSignedData = 0x0002;
// The longest chain of certificates followed from the signer's.
constexpr int kDeepestChain = 16;

// A stateless deleter, so each alias calls the C free function it names and stays the size of one
// pointer.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Pkcs7 = std::unique_ptr<PKCS7, Freer<PKCS7, PKCS7_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using IndirectData = std::unique_ptr<SpcIndirectDataContent,
                                     Freer<SpcIndirectDataContent, SpcIndirectDataContent_free>>;
using TstInfo = std::unique_ptr<TS_TST_INFO, Freer<TS_TST_INFO, TS_TST_INFO_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Object = std::unique_ptr<ASN1_OBJECT, Freer<ASN1_OBJECT, ASN1_OBJECT_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
// A template argument needs a real function's address, so the macro is wrapped.
void FreeStack(STACK_OF(X509) * stack) { sk_X509_free(stack); }  // a macro, not a function
using Signers = std::unique_ptr<STACK_OF(X509), Freer<STACK_OF(X509), FreeStack>>;

// Returns false so a caller can write `return Fail(...)` in one step.
bool Fail(std::string* problem, const std::string& text) {
  *problem = text;
  return false;
}

bool IsObject(const ASN1_OBJECT* object, const char* oid) {
  // The 1 accepts only the dotted numeric form; a null object or a failed conversion counts as no
  // match.
  const Object wanted(OBJ_txt2obj(oid, 1));
  return object && wanted && OBJ_cmp(object, wanted.get()) == 0;
}

// Two lowercase digits per byte, e.g. {0xAB, 0x01} gives "ab01"; digests are compared and printed
// in this form.
std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// OpenSSL's reason for the last failure, and the queue emptied.
std::string OpenSslReason() {
  // Peeks at the newest error without removing it, then empties the queue so a later call does not
  // repeat a stale reason.
  const unsigned long error = ERR_peek_last_error();
  const char* reason = error ? ERR_reason_error_string(error) : nullptr;
  ERR_clear_error();
  return reason ? reason : "no reason given";
}

// Text from the certificate for a terminal line: UTF-8, with control
// characters (escape sequences among them) shown as '?'.
std::string Printable(const ASN1_STRING* text) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, text);
  // A failed conversion shows the whole text as a single '?'.
  if (length < 0) return "?";
  std::string out;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = utf8[i];
    // C1 controls are U+0080..U+009F: C2 80..C2 9F in UTF-8.
    const bool c1 = c == 0xC2 && i + 1 < length && utf8[i + 1] >= 0x80 && utf8[i + 1] <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      out += '?';
      // Skips the second byte of the pair, so C2 9B becomes one '?'.
      if (c1) ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  OPENSSL_free(utf8);
  return out;
}

// The subject's organisation, else its common name, else the whole name.
std::string NameOf(X509* certificate) {
  const X509_NAME* subject = X509_get_subject_name(certificate);
  for (int nid : {NID_organizationName, NID_commonName}) {
    // Only the first entry of each kind is looked at; an empty one falls through to the next kind.
    const int at = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (at < 0) continue;
    const std::string name = Printable(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (!name.empty()) return name;
  }
  // X509_NAME_oneline truncates the name to fit the 256-byte buffer.
  char line[256];
  X509_NAME_oneline(subject, line, sizeof line);
  return line;
}

std::string TimeText(const ASN1_TIME* time) {
  struct tm parts;
  char text[32];
  if (!time || !ASN1_TIME_to_tm(time, &parts) ||
      !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts)) {
    return "an unreadable time";
  }
  return text;
}

Certificate ReadPem(const std::string& pem) {
  // The BIO reads `pem` in place; it is only used within this call.
  const Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // Only the first certificate in the text is read.
  return Certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The digest `md` of the image as Authenticode takes it: every byte but
// the CheckSum field's, the certificate table's directory entry's and the
// table's (which ends the file).
bool ImageDigest(const EVP_MD* md, const uint8_t* image, uint64_t checksumAt, uint64_t entryAt,
                 uint64_t tableAt, unsigned char* digest, unsigned int* length) {
  const DigestContext context(EVP_MD_CTX_new());
  // Hashes [0, checksumAt), [checksumAt+4, entryAt) and [entryAt+8, tableAt). With checksumAt
  // 0xD8, entryAt 0x128 and tableAt 0x4000 this is bytes 0..0xD7, 0xDC..0x127 and 0x130..0x3FFF.
  // The lengths assume checksumAt + 4 <= entryAt and entryAt + 8 <= tableAt.
  return context && EVP_DigestInit_ex(context.get(), md, nullptr) == 1 &&
         EVP_DigestUpdate(context.get(), image, checksumAt) == 1 &&
         EVP_DigestUpdate(context.get(), image + checksumAt + 4, entryAt - checksumAt - 4) == 1 &&
         EVP_DigestUpdate(context.get(), image + entryAt + 8, tableAt - entryAt - 8) == 1 &&
         EVP_DigestFinal_ex(context.get(), digest, length) == 1;
}

// Each certificate from the signer's up verifies with the key of its
// issuer, as far as the signature carries the issuers (a self-signed one
// is its own).
bool ChainVerifies(X509* signer, STACK_OF(X509) * carried, std::string* problem) {
  X509* certificate = signer;
  // The cap bounds the walk, so certificates that issue each other in a loop end in success after
  // 16 steps.
  for (int depth = 0; depth < kDeepestChain; ++depth) {
    X509* issuer = nullptr;
    for (int i = 0; i < sk_X509_num(carried) && !issuer; ++i) {
      X509* candidate = sk_X509_value(carried, i);
      // X509_check_issued matches names and key identifiers without checking any signature; the
      // first match is taken.
      if (X509_check_issued(candidate, certificate) == X509_V_OK) issuer = candidate;
    }
    // No carried issuer ends the chain there, and it is accepted without reaching a root.
    if (!issuer) return true;
    if (X509_verify(certificate, X509_get0_pubkey(issuer)) != 1) {
      return Fail(problem, "its signature is broken: the certificate of \"" + NameOf(certificate) +
                               "\" does not verify with its issuer's key (" + OpenSslReason() +
                               ")");
    }
    // A self-signed certificate matches itself in the list, is verified with its own key, and ends
    // the walk.
    if (issuer == certificate) return true;
    certificate = issuer;
  }
  return true;
}

// The RFC 3161 time stamp among the signer's unsigned attributes: it must
// verify and stamp the signer's signature. No time stamp leaves *when
// empty.
bool CheckTimeStamp(PKCS7_SIGNER_INFO* signerInfo, std::string* when, ASN1_TIME** time,
                    TstInfo* info, std::string* problem) {
  const Object stampType(OBJ_txt2obj(kRfc3161TimeStamp, 1));
  // Only the first time-stamp attribute is used; none means the signature carries no stamp.
  const int at = X509at_get_attr_by_OBJ(signerInfo->unauth_attr, stampType.get(), -1);
  if (at < 0) return true;
  const ASN1_TYPE* value =
      X509_ATTRIBUTE_get0_type(X509at_get_attr(signerInfo->unauth_attr, at), 0);
  if (!value || value->type != V_ASN1_SEQUENCE) {
    return Fail(problem, "its time stamp is broken: it is no signed time stamp");
  }
  // d2i_PKCS7 advances the pointer it is given, so a copy of the data pointer is passed.
  const unsigned char* der = value->value.sequence->data;
  const Pkcs7 token(d2i_PKCS7(nullptr, &der, value->value.sequence->length));
  if (!token || !PKCS7_type_is_signed(token.get())) {
    return Fail(problem, "its time stamp is broken: it is no signed time stamp");
  }
  // PKCS7_NOVERIFY checks only the token's own signature over its embedded content, without
  // building the time-stamp signer's chain.
  if (PKCS7_verify(token.get(), nullptr, nullptr, nullptr, nullptr, PKCS7_NOVERIFY) != 1) {
    return Fail(problem, "its time stamp is broken: " + OpenSslReason());
  }
  info->reset(PKCS7_to_TS_TST_INFO(token.get()));
  if (!*info) return Fail(problem, "its time stamp is broken: it holds no time");
  const TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info->get());
  const X509_ALGOR* algorithm = TS_MSG_IMPRINT_get_algo(const_cast<TS_MSG_IMPRINT*>(imprint));
  const ASN1_OBJECT* imprintType;
  X509_ALGOR_get0(&imprintType, nullptr, nullptr, algorithm);
  // The digest is the one the token's imprint names, which may differ from the one the signature
  // uses.
  const EVP_MD* md = EVP_get_digestbyobj(imprintType);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const ASN1_OCTET_STRING* stamped = TS_MSG_IMPRINT_get_msg(const_cast<TS_MSG_IMPRINT*>(imprint));
  if (!md ||
      EVP_Digest(signerInfo->enc_digest->data, signerInfo->enc_digest->length, digest, &length, md,
                 nullptr) != 1 ||
      ASN1_STRING_length(stamped) != static_cast<int>(length) ||
      CRYPTO_memcmp(ASN1_STRING_get0_data(stamped), digest, length) != 0) {
    return Fail(problem, "its time stamp is broken: it stamps another signature");
  }
  *time = const_cast<ASN1_GENERALIZEDTIME*>(TS_TST_INFO_get_time(info->get()));
  *when = TimeText(*time);
  return true;
}

// The certificate must have been valid when it signed: at its time stamp's
// time, or now without one.
bool ValidAt(X509* certificate, ASN1_TIME* stamp, std::string* problem) {
  time_t now = std::time(nullptr);
  time_t at = now;
  if (stamp) {
    struct tm parts;
    if (!ASN1_TIME_to_tm(stamp, &parts)) return Fail(problem, "its time stamp is unreadable");
    // ASN1_TIME_to_tm yields UTC fields, so timegm rather than mktime turns them into seconds.
    at = timegm(&parts);
  }
  // X509_cmp_time gives -1 for a time earlier than `at`, 1 for a later one and 0 on error, so a
  // bound it cannot read fails the check.
  if (X509_cmp_time(X509_get0_notBefore(certificate), &at) < 0 &&
      X509_cmp_time(X509_get0_notAfter(certificate), &at) > 0) {
    return true;
  }
  return Fail(problem, "its signer's certificate (\"" + NameOf(certificate) + "\") was not valid " +
                           (stamp ? "at its time stamp" : "now") + ": it is valid from " +
                           TimeText(X509_get0_notBefore(certificate)) + " to " +
                           TimeText(X509_get0_notAfter(certificate)));
}

// The digest the signature states, with its algorithm, and the bytes the
// signature signs (the content less its outer tag and length).
bool ReadContent(PKCS7* p7, IndirectData* content, const unsigned char** signedBytes,
                 long* signedLength, std::string* problem) {
  // The same message stands for each way the content can fail to be a PE image digest.
  const char kNoImageDigest[] =
      "its certificate table is malformed: its signature signs no PE image digest";
  PKCS7* inner = p7->d.sign->contents;
  // The content must be SpcIndirectData held as an ASN.1 SEQUENCE in d.other.
  if (!inner || !IsObject(inner->type, kSpcIndirectData) || !inner->d.other ||
      inner->d.other->type != V_ASN1_SEQUENCE) {
    return Fail(problem, kNoImageDigest);
  }
  const ASN1_STRING* sequence = inner->d.other->value.sequence;
  const unsigned char* der = sequence->data;
  content->reset(d2i_SpcIndirectDataContent(nullptr, &der, sequence->length));
  if (!*content || !IsObject((*content)->data->type, kSpcPeImageData)) {
    return Fail(problem, kNoImageDigest);
  }
  const unsigned char* at = sequence->data;
  long length;
  int tag, cls;
  // Bit 0x80 marks a parse error. Otherwise `at` moves past the tag and length: for 30 82 01 20 it
  // moves 4 bytes and `length` becomes 0x120.
  if (ASN1_get_object(&at, &length, &tag, &cls, sequence->length) & 0x80) {
    return Fail(problem, kNoImageDigest);
  }
  *signedBytes = at;
  *signedLength = length;
  return true;
}

}  // namespace

std::string CertificateSubject(const std::string& pem) {
  const Certificate certificate = ReadPem(pem);
  const Bio out(BIO_new(BIO_s_mem()));
  if (!certificate || !out ||
      X509_NAME_print_ex(out.get(), X509_get_subject_name(certificate.get()), 0,
                         XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    return "";
  }
  char* text;
  // The memory BIO's text has no terminating NUL, so the returned length bounds it.
  const long length = BIO_get_mem_data(out.get(), &text);
  return std::string(text, static_cast<size_t>(length));
}

bool CheckSignature(const uint8_t* image, size_t size, const platform::PeHeaders& headers,
                    const std::string& pinnedPem, Signer* signer, std::string* problem) {
  *signer = Signer();
  // Emptied so that OpenSslReason reports only errors from this call.
  ERR_clear_error();
  Certificate pinned;
  if (!pinnedPem.empty()) {
    pinned = ReadPem(pinnedPem);
    if (!pinned) return Fail(problem, "the maker's certificate this program carries is unreadable");
  }
  // Built once for both messages that name the pinned certificate.
  const std::string maker =
      pinned ? "the maker's certificate (" + CertificateSubject(pinnedPem) + ")" : "";
  uint64_t entry = 0;
  uint32_t tableAt = 0, tableSize = 0;
  // The directory entry's first word is taken as the table's file offset and the second as its
  // size; no entry leaves the size at 0.
  if (platform::DataDirectoryEntry(headers, platform::kCertificateDirectory, &entry)) {
    tableAt = platform::PeU32(image + entry);
    tableSize = platform::PeU32(image + entry + 4);
  }
  if (tableSize == 0) {
    if (pinned)
      return Fail(problem,
                  "it is not signed, and this program applies only releases "
                  "signed with " +
                      maker);
    return true;
  }
  // Laid out as Windows takes it: one entry, padded to 8 bytes, ending the
  // file, after the headers the digest covers.
  const std::string malformed = "its certificate table is malformed: ";
  // The 64-bit sum keeps tableAt + tableSize from wrapping, as 0xFFFFFFF0 + 0x20 would in 32 bits.
  if (uint64_t{tableAt} + tableSize != size)
    return Fail(problem, malformed + "it does not end the file");
  // A zero CheckSum offset counts as an overlap, and the table must start after the directory
  // entry's 8 bytes.
  if (headers.checksum == 0 || tableAt < entry + 8) {
    return Fail(problem, malformed + "it overlaps the headers");
  }
  const uint8_t* table = image + tableAt;
  // A table shorter than the header has no length to read, and 0 fails the next test.
  const uint32_t length = tableSize >= kEntryHeader ? platform::PeU32(table) : 0;
  if (length <= kEntryHeader || length > tableSize) {
    return Fail(problem, malformed + "its entry's length is " + std::to_string(length) +
                             " bytes, in a table of " + std::to_string(tableSize));
  }
  // Padding must be all that follows the entry: a length of 0x5A3 rounds up to 0x5A8, which must
  // equal the table size.
  if ((uint64_t{length} + 7) / 8 * 8 != tableSize) {
    return Fail(problem, malformed + "it holds more than one signature");
  }
  if (platform::PeU16(table + 4) != kRevision2 || platform::PeU16(table + 6) != kPkcsSignedData) {
    return Fail(problem, malformed + "its entry is no Authenticode signature");
  }
  const unsigned char* der = table + kEntryHeader;
  // The DER starts after the 8-byte header, and its length excludes it.
  const Pkcs7 p7(d2i_PKCS7(nullptr, &der, length - kEntryHeader));
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) {
    // The parser's errors are dropped, since the message already says why.
    ERR_clear_error();
    return Fail(problem, malformed + "its entry is no PKCS#7 signature");
  }
  if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1) {
    return Fail(problem, malformed + "its signature has other than one signer");
  }
  IndirectData content;
  const unsigned char* signedBytes;
  long signedLength;
  if (!ReadContent(p7.get(), &content, &signedBytes, &signedLength, problem)) return false;

  // The digest stated against the bytes.
  const X509_ALGOR* algorithm;
  const ASN1_OCTET_STRING* stated;
  // messageDigest is a DigestInfo: the algorithm and the digest it states.
  X509_SIG_get0(content->messageDigest, &algorithm, &stated);
  const ASN1_OBJECT* digestType;
  X509_ALGOR_get0(&digestType, nullptr, nullptr, algorithm);
  const int nid = OBJ_obj2nid(digestType);
  if (nid != NID_sha256 && nid != NID_sha384 && nid != NID_sha512) {
    char name[80];
    // The 0 allows a short name instead of the dotted number when OpenSSL knows one.
    OBJ_obj2txt(name, sizeof name, digestType, 0);
    return Fail(problem, std::string("its signature states a digest by ") + name +
                             ", which this program does not take (SHA-256, -384 or -512)");
  }
  const EVP_MD* md = EVP_get_digestbynid(nid);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (!md || !ImageDigest(md, image, headers.checksum, entry, tableAt, digest, &digestLength)) {
    return Fail(problem, "its digest cannot be computed: " + OpenSslReason());
  }
  // Digests of different lengths give different text, so the comparison also catches a length
  // mismatch.
  const std::string statedHex = Hex(ASN1_STRING_get0_data(stated), ASN1_STRING_length(stated));
  const std::string computedHex = Hex(digest, digestLength);
  if (statedHex != computedHex) {
    return Fail(problem,
                std::string("its bytes are not the ones signed: the signature states the ") +
                    OBJ_nid2sn(nid) + " digest " + statedHex + ", the bytes hash to " +
                    computedHex);
  }

  // The signer's signature over it, and the certificates it carries. Every
  // digest the signature names must be one OpenSSL knows: PKCS7_verify
  // leaks what it set up when it meets one it does not.
  STACK_OF(X509_ALGOR)* digests = p7->d.sign->md_algs;
  for (int i = 0; i < sk_X509_ALGOR_num(digests); ++i) {
    if (!EVP_get_digestbyobj(sk_X509_ALGOR_value(digests, i)->algorithm)) {
      return Fail(problem, "its signature is broken: it names a digest algorithm that is none");
    }
  }
  // The signed bytes are passed as detached content for PKCS7_verify to hash. PKCS7_NOVERIFY skips
  // the store-based chain check, which ChainVerifies does instead.
  const Bio signedContent(BIO_new_mem_buf(signedBytes, static_cast<int>(signedLength)));
  if (!signedContent ||
      PKCS7_verify(p7.get(), nullptr, nullptr, signedContent.get(), nullptr, PKCS7_NOVERIFY) != 1) {
    return Fail(problem, "its signature is broken: " + OpenSslReason());
  }
  // Exactly one certificate must match the signer info; anything else fails.
  const Signers signers(PKCS7_get0_signers(p7.get(), nullptr, 0));
  X509* signerCertificate =
      signers && sk_X509_num(signers.get()) == 1 ? sk_X509_value(signers.get(), 0) : nullptr;
  if (!signerCertificate) return Fail(problem, "its signature is broken: " + OpenSslReason());
  if (!ChainVerifies(signerCertificate, p7->d.sign->cert, problem)) return false;
  PKCS7_SIGNER_INFO* signerInfo = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7.get()), 0);
  TstInfo stampInfo;
  ASN1_TIME* stampTime = nullptr;
  if (!CheckTimeStamp(signerInfo, &signer->timeStamp, &stampTime, &stampInfo, problem)) {
    return false;
  }
  // Runs after the stamp check, because the time stamp's time decides when validity is judged.
  if (!ValidAt(signerCertificate, stampTime, problem)) return false;
  // Set before the pin check, so a mismatch still reports who signed.
  signer->present = true;
  signer->name = NameOf(signerCertificate);
  // X509_cmp compares whole certificates, so a different certificate with the same key does not
  // match.
  if (pinned && X509_cmp(signerCertificate, pinned.get()) != 0) {
    return Fail(problem, "it is signed by \"" + signer->name + "\", not with " + maker);
  }
  return true;
}

}  // namespace linux_program
