// For the Windows files of the project: one argument of a command line written so that
// CommandLineToArgvW and the C runtime take it apart again as it was (the service's entry in the
// service manager, the tests' children). A plain function: safe from any thread.
#ifndef KAVRO_PLATFORM_COMMAND_LINE_WIN32_H_
#define KAVRO_PLATFORM_COMMAND_LINE_WIN32_H_

#include <string>

namespace platform {

// `argument` as it is, or quoted when it is empty or holds a blank or a quote.
std::wstring QuotedArgument(const std::wstring& argument);

}  // namespace platform

#endif  // KAVRO_PLATFORM_COMMAND_LINE_WIN32_H_
