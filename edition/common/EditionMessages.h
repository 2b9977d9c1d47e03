// The message boxes of the edition's units: a caption of the edition's own with one icon and
// an OK button, through the one message-box presenter.
#pragma once

#include "core/windows/unitVexaCommon.h"

#include <cstdint>
#include <string>

namespace vexa {

// Shows Text under Caption with the icon (MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION or
// 0 for none) and an OK button.
inline void ShowEditionMessage(const std::string& Text, const std::string& Caption,
                               std::uint16_t Icon) {
    MessageBoxPresenter().Show({Caption, Text, static_cast<std::uint16_t>(MB_OK | Icon)});
}

} // namespace vexa
