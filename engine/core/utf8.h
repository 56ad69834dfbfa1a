#pragma once
// The little UTF-8 the text readers need: decoding one character, the
// Unicode White_Space set, and quoting arbitrary bytes in a message.

#include <cstddef>
#include <string>
#include <string_view>

namespace plo {

struct Utf8Char {
  std::size_t length;  // 0: no well-formed character starts here
  char32_t code_point;
};

// The well-formed UTF-8 character that starts at `pos`, or length 0 for a
// stray continuation byte, an overlong form, a surrogate, a truncated
// sequence or a value above U+10FFFF.
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// The Unicode White_Space set.
constexpr bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// True when the text is empty or only Unicode white space.
bool is_blank(std::string_view text);

// Messages travel to the page as UTF-8, so text quoted in them must be UTF-8
// even when the caller handed us arbitrary bytes: each byte that starts no
// well-formed character is shown as U+FFFD.
std::string quotable(std::string_view text);

}  // namespace plo
