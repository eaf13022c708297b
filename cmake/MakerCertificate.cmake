# The maker's certificate, compiled into the Linux program: with it the
# program applies only an exe signed with that certificate (README.md,
# "Release files"). Sets PLOVIK_MAKER_CERTIFICATE_SOURCE, the source that
# holds the certificate's PEM text ("" when none is named), and
# PLOVIK_MAKER_SUBJECT, the certificate's subject ("" when none).
set(help "The maker's code-signing certificate (PEM): the Linux program applies only exes signed with it (empty: any exe, signed or not)")
set(PLOVIK_MAKER_CERT "" CACHE FILEPATH "${help}")
set(pem "")
set(subject "")
if(NOT "${PLOVIK_MAKER_CERT}" STREQUAL "")
  set(cert "${PLOVIK_MAKER_CERT}")
  if(NOT IS_ABSOLUTE "${cert}")
    # As CMake takes an untyped -D of a path: from where cmake was started.
    execute_process(COMMAND pwd OUTPUT_VARIABLE started_in OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(cert "${cert}" ABSOLUTE BASE_DIR "${started_in}")
    set(PLOVIK_MAKER_CERT "${cert}" CACHE FILEPATH "${help}" FORCE)
  endif()
  if(NOT EXISTS "${cert}" OR IS_DIRECTORY "${cert}")
    plovik_refuse("PLOVIK_MAKER_CERT: ${cert}: no such file")
  endif()
  find_program(PLOVIK_OPENSSL openssl REQUIRED)
  execute_process(COMMAND ${PLOVIK_OPENSSL} x509 -in "${cert}" -noout -subject -nameopt oneline
                  RESULT_VARIABLE read_result OUTPUT_VARIABLE subject ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ "${cert}" pem)
  if(NOT read_result EQUAL 0 OR NOT pem MATCHES "-----BEGIN CERTIFICATE-----")
    plovik_refuse("PLOVIK_MAKER_CERT: ${cert}: not a PEM certificate")
  endif()
  string(REGEX REPLACE "^subject= *" "" subject "${subject}")
  # The first certificate of the file, as OpenSSL reads it.
  string(REGEX MATCH "-----BEGIN CERTIFICATE-----[^-]*-----END CERTIFICATE-----" pem "${pem}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${cert}")
  message(STATUS "The Linux program applies only exes signed with ${cert} (${subject})")
endif()
set(PLOVIK_MAKER_SUBJECT "${subject}" CACHE INTERNAL "The subject of PLOVIK_MAKER_CERT")
set(PLOVIK_MAKER_CERTIFICATE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/maker_certificate.cc CACHE INTERNAL
    "The source that carries PLOVIK_MAKER_CERT")
file(CONFIGURE OUTPUT ${PLOVIK_MAKER_CERTIFICATE_SOURCE} CONTENT "// Generated from PLOVIK_MAKER_CERT (cmake/MakerCertificate.cmake).
#include \"linux_program/release/maker_certificate.h\"

namespace linux_program {

const char kMakerCertificatePem[] = R\"pem(@pem@)pem\";

}  // namespace linux_program
" @ONLY)
