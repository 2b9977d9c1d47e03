// One base type per layer: a caller catches the platform's failures as EPlatformError and the
// system's own as TVexaException, whichever unit raised them.
#include "core/domain/unitVexaFormData.h"
#include "core/service/unitVexaBaseService.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/utils/unitVexaException.h"
#include "core/xml/XUtils.h"
#include "core/xml/unitVexaCommonXmlParser.h"
#include "platform/classreg/ClassRegistry.h"
#include "platform/classreg/Package.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Zlib.h"
#include "platform/dataset/Value.h"
#include "platform/protect/Protect.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/soap/SoapErrors.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/xls/XlsError.h"
#include "platform/zip/Zip.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace vexa;

namespace {

// Folds the base test over all listed types with &&, so a single type outside the hierarchy makes
// the result false. An empty list would give true.
template <typename Base, typename... Errors> constexpr bool AllDeriveFrom() {
    return (std::is_base_of_v<Base, Errors> && ...);
}

// Checked while compiling: an error type that loses its base stops the build before any test runs.
// A new platform error type has to be added here to be covered.
static_assert(AllDeriveFrom<EPlatformError, rtl::EConvertError, rtl::EInOutError,
                            rtl::EUnsupportedCharset, crypto::ECipherException, crypto::EZlibError,
                            crypto::EBase64Error, dataset::EDatabaseError, zip::EZipError,
                            protect::EProtectError, classreg::EClassError, classreg::EPackageError,
                            soap::ESOAPException, sheet::EFormulaError, xls::EXlsError>());
static_assert(AllDeriveFrom<TVexaException, TVFDException, TVSException, EXmlError,
                            EVexaXmlDomError, ERangeError>());

TEST(ExceptionLayers, TheSystemsFailuresAreCaughtAsTVexaExceptionWithTheirTexts) {
    try {
        XmlBytesToUtf8("a", "NO-SUCH-CHARSET");
        // Reached only when nothing was thrown; FAIL also leaves the test at once.
        FAIL() << "no exception";
    } catch (const TVexaException& e) {
        // Only the charset name is looked for, so the wording around it may change freely.
        EXPECT_NE(std::string(e.what()).find("NO-SUCH-CHARSET"), std::string::npos);
        EXPECT_FALSE(e.Shown);
    }
    try {
        // The class puts its own prefix in front, without a space: bad becomes [Vexa Form Data
        // Error]bad.
        throw TVFDException("bad");
    } catch (const TVexaException& e) {
        EXPECT_STREQ(e.what(), "[Vexa Form Data Error]bad");
    }
    try {
        // Without an argument the exception supplies a complete text of its own, prefix included.
        throw TVSException();
    } catch (const TVexaException& e) {
        EXPECT_EQ(e.Message(), "[服务错误]发生未知错误，确认网络连接是否正常，请稍后再试；");
    }
}

} // namespace
