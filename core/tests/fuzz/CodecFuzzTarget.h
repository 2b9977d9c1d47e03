// One fuzzing step over the form-data codec and the DES forms: damaged bytes may only fail
// with each routine's documented exception (the DES string cipher never fails on damaged
// Base64), and every encryption decrypts back to its input.
#pragma once

#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitDes.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Des.h"
#include "platform/zip/Zip.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vexa::coretest {

inline void FuzzCodec(const std::string& input) {
    TVFDGenerator generator;
    generator.SetFileName("form.vfd");
    try {
        generator.Decrypt(input);
    } catch (const crypto::ECipherException&) {
    }
    try {
        generator.Decompress(input);
    } catch (const TVFDException&) {
    }
    try {
        OSDesDecode(CoreDesKey(), input);
    } catch (const crypto::ECipherException&) {
    }
    DecryptStrBase64(input, "fuzz-key");
    try {
        DecryStrHex(input, "fuzz-key");
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()) != "Error: not a Hex String")
            std::abort();
    }
    if (generator.Decrypt(generator.Encrypt(input)) != input ||
        OSDesDecode(CoreDesKey(), OSDesEncode(CoreDesKey(), input)) != input)
        std::abort();
}

} // namespace vexa::coretest
