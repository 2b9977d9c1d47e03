// A text report of a template's parsed control ranges.
#pragma once

#include "engine/unitVexaTemplate.h"

#include <string>

namespace vexa::samples {

// Every page, range, block, property, control and look-up table of the template, one line
// each, in a fixed order.
std::string DescribeTemplate(TVexaTemplate& t);

} // namespace vexa::samples
