/*
 * Checks DecodeUtf8 and EncodeUtf8 against fixed strings. An ill-formed sequence cut short gives
 * one ReplacementCharacter, while overlong forms, surrogates, values past U+10FFFF and bytes that
 * never occur give one per byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/Utf8.h"

TEST(Utf8, DecodesValidTextAndReplacesEachIllFormedPart) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::u32string Code;
  };
  const char32_t R = ReplacementCharacter;
  // "\xE2\x82" is a valid start cut short, so it gives one R; "\xC0\xAF" can never start a valid
  // sequence, so each of its bytes gives its own R.
  const Case Cases[] = {
      {"ascii", "Vo Veva", U"Vo Veva"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       U"\u00E9\u20AC\U0001F600"},
      {"stray continuation",
       "a\x80"
       "b",
       {U'a', R, U'b'}},
      {"truncated at the end", "a\xE2\x82", {U'a', R}},
      {"truncated before ascii",
       "\xE2\x82"
       "b",
       {R, U'b'}},
      {"overlong two-byte", "\xC0\xAF", {R, R}},
      {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"bytes never used", "\xF5\xFF\xFE", {R, R, R}},
      {"embedded nul", std::string("a\0b", 3), {U'a', U'\0', U'b'}},
      {"empty", "", U""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DecodeUtf8(C.Bytes), C.Code) << C.Name;
}

TEST(Utf8, EncodesBackAndReplacesWhatUtf8CannotHold) {
  EXPECT_EQ(EncodeUtf8(U"Vo \u00E9\u20AC\U0001F600"), "Vo \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // A surrogate and a value past U+10FFFF are each written as U+FFFD, whose UTF-8 form is EF BF
  // BD.
  EXPECT_EQ(EncodeUtf8(std::u32string{0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  const std::string Text = "Zovovar \xC3\xA4 \xF0\x9F\x98\x80";
  // Well-formed text survives a decode and re-encode byte for byte.
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(Text)), Text);
}
