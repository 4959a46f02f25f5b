// The numeric check of the request parameters. Only plain decimal numbers pass, because what
// passes is written back into the login script as received.
#ifndef KAVRO_COMPONENT_NUMERIC_TEXT_H_
#define KAVRO_COMPONENT_NUMERIC_TEXT_H_

#include <string_view>

#include "base/value.h"

namespace component {

// True for an optional sign, one or more digits and an optional fraction ("." and one or more
// digits), with blanks (spaces, tabs) allowed before and after.
bool IsDecimalNumber(std::string_view text);

// The number a text that passed IsDecimalNumber stands for, as the statements bind it: a 32-bit
// whole number when it is one, otherwise a double.
base::Value DecimalValue(std::string_view text);

}  // namespace component

#endif  // KAVRO_COMPONENT_NUMERIC_TEXT_H_
