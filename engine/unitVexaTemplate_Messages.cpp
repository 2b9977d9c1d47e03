// Form-property messages: a form property of a message type watches a value that formulas
// compute; when the value changes in the way the type names, the form shows the property's
// message, asks the template's question, records the answer where formulas see it, re-applies
// the cell controls, restores lost formulas and may stop the save or export under way.
#include "engine/unitVexaTemplate.h"

#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitSystem_Text.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"

namespace vexa {

namespace {

// The value when a message property stops the export or save under way.
constexpr int Stopped = 11;

bool IsMessageType(TVTPropertyType type) {
    return type >= ptMsgType_1 && type <= ptMsgType_5;
}

// A type tested in the phase: ptMsgType_4 only before an export.
bool TestedInPhase(TVTPropertyType type, int phase) {
    return type != ptMsgType_4 || phase == 1;
}

std::string WithoutCommas(std::string text) {
    std::erase(text, ',');
    return text;
}

// The number of a value whose commas are removed; the conversion error when it is none.
double NumberOf(const std::string& text) {
    return rtl::StrToFloat(WithoutCommas(text));
}

} // namespace

bool TVexaTemplate::MessageFires(const TVTFormProperty& prop, int phase, const std::string& stored,
                                 const std::string& live) {
    const bool switchedOn = stored == "0" && live == "1";
    switch (prop.PropertyType) {
    case ptMsgType_2:
        return switchedOn;
    case ptMsgType_3:
        return switchedOn || (phase == 1 && live == "1");
    case ptMsgType_4:
        return phase == 1 && switchedOn;
    case ptMsgType_1:
    case ptMsgType_5: {
        // A value that did not change cannot fire; one that is no number was reported when it
        // was stored.
        if (live == stored)
            return prop.PropertyType == ptMsgType_5 && phase == 2 &&
                   sheet::ParseTypedNumber(WithoutCommas(live)).value_or(0) > 0;
        const double now = NumberOf(live), before = NumberOf(stored);
        return (now != 0 && now != before) ||
               (prop.PropertyType == ptMsgType_5 && phase == 2 && now > 0);
    }
    default:
        return false;
    }
}

bool TVexaTemplate::ShowFpMessage(TVTFormProperty& prop, int phase) {
    const std::string& name = prop.Name;
    if (name.find("REFRESHTS") != std::string::npos)
        prop.Message = rtl::Trim(GetFpCurMessage(name));
    std::string message = prop.Message;
    if (const std::string tsxx = GetFPValue(name + "_TSXX"); !tsxx.empty())
        message += "\r" + tsxx;
    if (const std::string ext = GetFPValue("FORM.EXTMESSAGE");
        name.ends_with("_EXT") && !ext.empty())
        message += "\r\r" + std::string(53, '*') + "\r" + ext;

    const std::string answerName = name + "_RSLT";
    const std::string kind = rtl::Trim(GetBPValue(name));
    if (kind == "0" || kind.empty()) {
        if (!message.empty())
            ShowTemplateMessage(Dialogs, message, "提示", TVTButtons::Ok, TVTIcon::Information);
    } else if (kind == "1") {
        const int answer =
            ShowTemplateMessage(Dialogs, message, "提示", TVTButtons::YesNo, TVTIcon::Question);
        UpdateProValueByName(answerName, answer == mrYes ? "1" : "2", true);
    } else if (kind == "2") {
        const int answer =
            ShowTemplateMessage(Dialogs, message, "确认", TVTButtons::OkCancel, TVTIcon::Question);
        UpdateProValueByName(answerName, answer == mrOk ? "3" : "4", true);
    }
    // The answer lives while the cell controls that read it are applied.
    UpdateRegion("CR_CELL_CONTROL");
    UpdateProValueByName(answerName, "", true);
    Book().Recalculate();
    if (CheckAreaIsChange("CR_CELL_CONTROL", 3))
        UpdateRegion("CR_CELL_CONTROL");
    if (CheckFPExist(name + "_FORMULA")) {
        UpdateFBValue(name + "_FORMULA", "1");
        try {
            ResLostFormula();
        } catch (...) {
            UpdateFBValue(name + "_FORMULA", "");
            throw;
        }
        UpdateFBValue(name + "_FORMULA", "");
    }
    if (const std::string info = rtl::Trim(GetFpCurrentValue(name + "_INFO")); !info.empty())
        ShowTemplateMessage(Dialogs, info, "提示", TVTButtons::Ok, TVTIcon::Information);
    return (phase == 1 || phase == 2) && rtl::Trim(GetFpCurrentValue(name + "_STOP")) == "1";
}

int TVexaTemplate::ShowFpMsgText(int phase) {
    for (auto& [name, prop] : formProperties_) {
        if (!IsMessageType(prop->PropertyType) || !TestedInPhase(prop->PropertyType, phase))
            continue;
        std::string stored = rtl::Trim(prop->Value);
        std::string live = rtl::Trim(GetFpCurrentValue(name));
        bool fired = false;
        try {
            fired = MessageFires(*prop, phase, stored, live);
        } catch (const rtl::EConvertError&) {
            // A value that is no number (a blank cell, an error value) shows nothing; it is
            // stored, so that it neither blocks the save nor is reported again.
            try {
                SaveExceptionToErrorLogFile(rtl::DateTimeToStr(rtl::Now()) +
                                            " 表单属性消息的值不是数值: " + name + "=" + live);
            } catch (const std::exception&) {
            }
            UpdateFProperty(name, live);
            continue;
        }
        if (fired) {
            if (ShowFpMessage(*prop, phase))
                return Stopped; // the value stays as stored, so the message fires again
            stored = rtl::Trim(prop->Value);
            live = rtl::Trim(GetFpCurrentValue(name));
        }
        if (stored != live) {
            const bool numeric =
                prop->PropertyType == ptMsgType_1 || prop->PropertyType == ptMsgType_5;
            UpdateFProperty(name, numeric && !fired ? WithoutCommas(live) : live);
        }
    }
    return 0;
}

void TVexaTemplate::ResLostFormula() {
    const TVTControlRegion* region = ControlRegion("CR_CELL_CONTROL");
    if (!region)
        return;
    const sheet::TSheet& controls = SheetAt(region->SheetIndex);
    bool restored = false;
    for (int row = region->Rect.Top; row <= region->Rect.Bottom; ++row) {
        if (controls.DisplayText(7, row) != "1")
            continue;
        ReadControlRow("CR_CELL_CONTROL", region->SheetIndex, row, [&] {
            const int index = CellTextToInt(controls.DisplayText(1, row));
            if (!ValidSheet(index))
                throw TVTException(rtl::Format("Invalid sheet index: %d", {index}));
            sheet::TSheet& page = SheetAt(index);
            const auto targets = SplitString(rtl::Trim(controls.DisplayText(2, row)), ':');
            const auto sources = SplitString(rtl::Trim(controls.DisplayText(6, row)), ':');
            for (size_t i = 0; i < std::min(targets.size(), sources.size()); ++i) {
                const TPoint target = CellTextToGridPoint(targets[i]);
                const TPoint source = CellTextToGridPoint(sources[i]);
                const std::string raw = page.RawText(source.X, source.Y);
                if (!raw.empty() && raw != page.RawText(target.X, target.Y)) {
                    page.SetText(target.X, target.Y, raw);
                    restored = true;
                }
            }
        });
    }
    if (restored)
        Book().Recalculate();
}

std::string TVexaTemplate::GetFpCurrentValue(const std::string& name) const {
    return FormPropertyCellText(name, 2, false);
}

std::string TVexaTemplate::GetFpCellText(const std::string& name) const {
    return FormPropertyCellText(name, 2, true);
}

} // namespace vexa
