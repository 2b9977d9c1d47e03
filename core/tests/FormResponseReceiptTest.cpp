// Tests of reading the bureau's submission receipts: a whole receipt, and every defect giving
// the empty record without an exception.
#include "core/domain/unitVexaForm.h"
#include "platform/rtl/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace vexa;

namespace {

// A receipt with the given body between its root tags.
std::string Receipt(const std::string& body) {
    // The declaration says GBK, but the bodies used here are plain ASCII, whose bytes are the same
    // in GBK and UTF-8.
    return "<?xml version=\"1.0\" encoding=\"GBK\"?><Response>" + body + "</Response>";
}

// Together with kTexts and kInfos this makes a complete receipt; the defect cases below leave out
// or replace one of the three.
const std::string kIds = "<FormID>12</FormID><LocalID>7</LocalID><FormType>3</FormType>";
const std::string kTexts = "<ErrCode>0</ErrCode><ErrMessage>OK</ErrMessage>";
const std::string kInfos = "<ResponseInfos><Info code=\"A1\" message=\"first\"/>"
                           "<Info code=\"B2\" message=\"second\"/></ResponseInfos>";

void ExpectEmpty(const TVexaFormResponseMD& receipt, const std::string& what) {
    EXPECT_EQ(receipt.FormID, 0) << what;
    EXPECT_EQ(receipt.LocalID, 0) << what;
    EXPECT_EQ(receipt.FormType, 0) << what;
    // Joining the two texts checks in one step that both are empty.
    EXPECT_EQ(receipt.ErrCode + receipt.ErrMessage, "") << what;
    EXPECT_TRUE(receipt.Infos.empty()) << what;
}

TEST(FormResponseReceipt, AWholeReceiptGivesItsValuesAndInfosInOrder) {
    // The parts stand in a different order from the other receipts and behind an unknown element:
    // neither may disturb the reading. Only the order of the Info elements has to be kept.
    const std::string text = Receipt("<Extra>x</Extra>" + kInfos + kTexts + kIds);
    auto receipt = VexaFormResponseHelper->ImportFormResponseInfoFromStream(text);
    EXPECT_EQ(receipt->FormID, 12);
    EXPECT_EQ(receipt->LocalID, 7);
    EXPECT_EQ(receipt->FormType, 3);
    EXPECT_EQ(receipt->ErrCode, "0");
    EXPECT_EQ(receipt->ErrMessage, "OK");
    // ASSERT, not EXPECT: the lines below index the list and must not run if it is shorter.
    ASSERT_EQ(receipt->Infos.size(), 2u);
    EXPECT_EQ(receipt->Infos[0].Code, "A1");
    EXPECT_EQ(receipt->Infos[1].Message, "second");
}

// A number has to fill its whole element: 12a is refused rather than read as 12, and 99999999999
// lies beyond a 32-bit int. The cut at 80 characters falls inside the closing LocalID tag: the
// declaration takes 36, the root tag 10 and FormID 19, which leaves 15 of the 20 characters of
// LocalID.
TEST(FormResponseReceipt, EveryDefectGivesTheEmptyRecord) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty ErrMessage",
         Receipt(kIds + "<ErrCode>0</ErrCode><ErrMessage></ErrMessage>" + kInfos)},
        {"no ResponseInfos", Receipt(kIds + kTexts)},
        {"empty ResponseInfos", Receipt(kIds + kTexts + "<ResponseInfos/>")},
        {"FormID abc", Receipt("<FormID>abc</FormID><LocalID>7</LocalID><FormType>3</FormType>" +
                               kTexts + kInfos)},
        {"FormID with a tail", Receipt("<FormID>12a</FormID><LocalID>7</LocalID>"
                                       "<FormType>3</FormType>" +
                                       kTexts + kInfos)},
        {"FormID too large", Receipt("<FormID>99999999999</FormID><LocalID>7</LocalID>"
                                     "<FormType>3</FormType>" +
                                     kTexts + kInfos)},
        {"Info without message",
         Receipt(kIds + kTexts + "<ResponseInfos><Info code=\"A\"/></ResponseInfos>")},
        {"missing LocalID", Receipt("<FormID>12</FormID><FormType>3</FormType>" + kTexts + kInfos)},
        {"not well-formed", Receipt(kIds + kTexts + kInfos).substr(0, 80)},
        {"no document element", "<?xml version=\"1.0\"?>"},
        {"nothing", ""},
    };
    // A single defect empties the whole record, including fields that were readable, so callers
    // never get a half-filled receipt from these texts.
    for (const auto& c : cases)
        ExpectEmpty(*VexaFormResponseHelper->ImportFormResponseInfoFromStream(c.text), c.what);
}

TEST(FormResponseReceipt, AReceiptFileIsReadAndAMissingOneRaises) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vexa-receipt-" + std::to_string(getpid()) + ".xml"))
                                 .string();
    rtl::WriteFileAtomically(path, Receipt(kIds + kTexts + kInfos));
    EXPECT_EQ(VexaFormResponseHelper->ImportFormResponseInfo(path)->LocalID, 7);
    std::filesystem::remove(path);
    // With the file gone the call raises, unlike a defect in the content, which gives the empty
    // record. Callers have to handle both outcomes.
    EXPECT_THROW(VexaFormResponseHelper->ImportFormResponseInfo(path), std::exception);
}

} // namespace
