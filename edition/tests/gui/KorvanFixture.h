// What the regional windows' tests share: the shell's window fixture (a private installation
// with a fresh database, recorded message boxes, a counted application end) with the built-in
// local user and the main window made first, as the host makes them.
#pragma once

#include "shell/tests/ShellFixture.h"

#include "shell/unitShellDefaults.h"

namespace vexa::korvantest {

class KorvanFixture : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        EnsureBuiltInLocalUser();
    }
};

} // namespace vexa::korvantest
