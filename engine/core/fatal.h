#pragma once
// The one way to stop the program on a broken invariant. It runs in every
// build (unlike assert) so that a corrupt index never becomes undefined
// behaviour in Release.

#include <string_view>

namespace plo {

[[noreturn]] void fatal(std::string_view message);

}  // namespace plo

// Checks an internal invariant; stops the program with the condition's text.
#define PLO_CHECK(cond)                                                     \
  do {                                                                      \
    if (!(cond)) [[unlikely]]                                               \
      ::plo::fatal(__FILE__ ":" PLO_CHECK_LINE_(__LINE__) ": " #cond);      \
  } while (0)
#define PLO_CHECK_LINE_(n) PLO_CHECK_STR_(n)
#define PLO_CHECK_STR_(n) #n
