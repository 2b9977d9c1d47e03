// The class that the test packages register: the program that loads them knows only this base.
#pragma once

#include "platform/classreg/ClassRegistry.h"

#include <string>

class TGreeter : public vexa::classreg::TPersistent {
public:
    // A text that tells which class answered.
    virtual std::string Greet() const = 0;
};
