// The one base of every exception the platform stand-ins raise (files, conversions, data sets,
// archives, ciphers, packages, SOAP, workbook files, ...), so that a caller above the platform
// layer can tell "the platform failed" apart from the system's own TVexaException family with
// one catch.
#pragma once

#include <stdexcept>
#include <string>

namespace vexa {

class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vexa
