// What the tool-window tests share: a fresh database (rows inserted with bound values) and
// the recorder that answers the message boxes.
#pragma once

#include "core/tests/VexaDBFixture.h"
#include "testsupport/MessageBoxRecorder.h"

#include <initializer_list>
#include <string>

class ToolsFixture : public VexaDBFixture {
protected:
    // Runs one statement whose :p0, :p1 ... take the values in order.
    void Exec(const std::string& sql, std::initializer_list<std::string> values = {}) {
        vexa::dataset::TParams params;
        int i = 0;
        for (const std::string& value : values)
            params.CreateParam("p" + std::to_string(i++)).SetAsString(value);
        dm_->Execute(sql, &params);
    }

    vexa::testsupport::TMessageBoxRecorder boxes_;
};
