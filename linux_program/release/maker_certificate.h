// The maker's certificate the program was built with (PLOVIK_MAKER_CERT,
// cmake/MakerCertificate.cmake): PEM text, empty when none was named. Only
// main reads it, and hands it on.
#pragma once

namespace linux_program {

extern const char kMakerCertificatePem[];

}  // namespace linux_program
