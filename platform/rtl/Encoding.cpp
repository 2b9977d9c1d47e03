#include "platform/rtl/Encoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace vexa::rtl {
namespace {

// Length of the UTF-8 sequence that starts with the given lead byte; 1 for a stray byte, so
// that the replacement skips exactly one byte of garbage.
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; on a sequence that cannot be converted, appends the
    // replacement and skips as many input bytes as skipLength says.
    template <typename SkipLength>
    std::string Convert(std::string_view input, std::string_view replacement,
                        SkipLength skipLength) {
        std::string out;
        out.reserve(input.size() * 2);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            std::size_t rc = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr - buffer);
            if (rc != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace and move on.
            std::size_t skip = std::min(skipLength(static_cast<unsigned char>(*in)), inLeft);
            out.append(replacement);
            in += skip;
            inLeft -= skip;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t handle_;
};

std::string ToUtf8(Converter& converter, std::string_view bytes, bool doubleByte) {
    return converter.Convert(bytes, "\xEF\xBF\xBD", [doubleByte](unsigned char lead) {
        return doubleByte && lead >= 0x81 && lead != 0xFF ? std::size_t{2} : std::size_t{1};
    });
}

} // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    thread_local Converter converter("GBK", "UTF-8");
    return converter.Convert(utf8, "?", Utf8SequenceLength);
}

std::string GbkToUtf8(std::string_view gbk) {
    thread_local Converter converter("UTF-8", "GBK");
    return ToUtf8(converter, gbk, true);
}

std::string Utf8ToCp1251(std::string_view utf8) {
    thread_local Converter converter("CP1251", "UTF-8");
    return converter.Convert(utf8, "?", Utf8SequenceLength);
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    thread_local Converter converter("UTF-8", "CP1251");
    return ToUtf8(converter, cp1251, false);
}

std::size_t GbkLength(std::string_view utf8) {
    return Utf8ToGbk(utf8).size();
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = Utf8SequenceLength(lead);
        if (length == 1 && lead >= 0x80)
            return false;
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

} // namespace vexa::rtl
