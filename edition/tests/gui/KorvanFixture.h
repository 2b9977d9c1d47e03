// What the regional windows' tests share: the shell's window fixture (a private installation
// with a fresh database, recorded message boxes, a counted application end) with the built-in
// local user and the main window made first, as the host makes them.
#pragma once

#include "shell/tests/ShellFixture.h"

#include "edition/common/unitEditionVariant.h"
#include "shell/unitShellDefaults.h"

namespace vexa::korvantest {

// The build in use while it lives; the later one afterwards.
class TUsingEdition {
public:
    explicit TUsingEdition(const TEditionVariant& Variant) { UseEdition(Variant); }
    ~TUsingEdition() { UseEdition(LaterEdition); }
    TUsingEdition(const TUsingEdition&) = delete;
    TUsingEdition& operator=(const TUsingEdition&) = delete;
};

// Both builds, the later first, for tables with a column per build.
inline const TEditionVariant* const EditionBuilds[] = {&LaterEdition, &EarlierEdition};

class KorvanFixture : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        EnsureBuiltInLocalUser();
    }
    void TearDown() override {
        UseEdition(LaterEdition);
        ShellFixture::TearDown();
    }
};

} // namespace vexa::korvantest
