// Text layout: the "&" prefix rule, the end ellipsis, right-to-left reading and line breaks.
#include "text/TextLayout.h"

#include <algorithm>
#include <cstdint>

#include "system/Utf8.h"
#include "text/FontEngine.h"

namespace {

// Whether a character takes its direction from its surroundings (spaces, punctuation, symbols)
// rather than being a letter or digit of left-to-right text.
bool IsNeutral(char32_t C) {
  // ASCII letters and digits are strong; every other ASCII character, controls and space included,
  // counts as neutral.
  if (C < 0x80)
    return !((C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'));
  if (C <= 0xBF)
    return C != 0xAA && C != 0xB2 && C != 0xB3 && C != 0xB5 && C != 0xB9 && C != 0xBA;
  if (C == 0xD7 || C == 0xF7)
    return true;
  // Above Latin-1, only these punctuation, currency, arrow and symbol, and CJK punctuation ranges
  // and U+FFFD are neutral; any other character, Hebrew or Arabic letters included, is strong.
  return (C >= 0x2000 && C <= 0x206F) || (C >= 0x20A0 && C <= 0x20CF) ||
         (C >= 0x2190 && C <= 0x2BFF) || (C >= 0x3000 && C <= 0x303F) || C == 0xFFFD;
}

// The mirrored form a paired bracket takes in right-to-left order.
char32_t Mirrored(char32_t C) {
  switch (C) {
  case U'(':
    return U')';
  case U')':
    return U'(';
  case U'[':
    return U']';
  case U']':
    return U'[';
  case U'{':
    return U'}';
  case U'}':
    return U'{';
  case U'<':
    return U'>';
  case U'>':
    return U'<';
  case 0xAB:
    return 0xBB;
  case 0xBB:
    return 0xAB;
  case 0x2039:
    return 0x203A;
  case 0x203A:
    return 0x2039;
  default:
    return C;
  }
}

} // namespace

// Out is cleared first so a buffer can be reused; NextCodePoint advances Pos past each decoded
// sequence.
void DecodeInto(std::string_view Text, std::u32string& Out) {
  Out.clear();
  for (std::size_t Pos = 0; Pos < Text.size();)
    Out.push_back(NextCodePoint(Text, Pos));
}

void PlainInto(std::u32string_view Text, TTextLine& Line) {
  Line.clear();
  for (char32_t C : Text)
    Line.push_back({C});
}

TTextLine Plain(std::u32string_view Text) {
  TTextLine Line;
  PlainInto(Text, Line);
  return Line;
}

void WithPrefixesInto(std::u32string_view Text, TTextLine& Line) {
  Line.clear();
  // The accelerator is the character after the last single "&" (IsAccel's rule), and only it is
  // underlined: characters marked before it show plain.
  std::size_t Marked = SIZE_MAX;
  // "&&" gives a literal "&" and marks nothing. With "&File &Open", Marked is 0 after 'F' and then
  // 5 after 'O', so only 'O' ends up underlined.
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != U'&') {
      Line.push_back({Text[I]});
    } else if (I + 1 < Text.size()) {
      ++I;
      if (Text[I] != U'&')
        Marked = Line.size();
      Line.push_back({Text[I]});
    }
  }
  if (Marked != SIZE_MAX)
    Line[Marked].Underlined = true;
}

// The strong middle keeps its order, while the leading and trailing neutral runs are reversed,
// mirrored and swapped to the opposite ends. For example, "(abc)." becomes ".(abc)".
void ReorderRightToLeft(TTextLine& Line) {
  auto First =
      std::find_if(Line.begin(), Line.end(), [](const TTextItem& I) { return !IsNeutral(I.Code); });
  auto Mirror = [](TTextLine::iterator B, TTextLine::iterator E) {
    std::reverse(B, E);
    for (auto It = B; It != E; ++It)
      It->Code = Mirrored(It->Code);
  };
  // A line with no strong character is reversed and mirrored as a whole.
  if (First == Line.end()) {
    Mirror(Line.begin(), Line.end());
    return;
  }
  // base() points one past the last strong character, so Middle ends with it.
  const auto Last = std::find_if(Line.rbegin(), Line.rend(), [](const TTextItem& I) {
                      return !IsNeutral(I.Code);
                    }).base();
  TTextLine Leading(Line.begin(), First), Middle(First, Last), Trailing(Last, Line.end());
  Mirror(Leading.begin(), Leading.end());
  Mirror(Trailing.begin(), Trailing.end());
  Line.clear();
  Line.insert(Line.end(), Trailing.begin(), Trailing.end());
  Line.insert(Line.end(), Middle.begin(), Middle.end());
  Line.insert(Line.end(), Leading.begin(), Leading.end());
}

int LineWidth(TFontFace& Face, const TTextLine& Line) {
  int W = 0;
  for (const TTextItem& I : Line)
    W += Face.Glyph(I.Code).Advance;
  return W;
}

// Keeps the longest prefix that still fits with three dots after it. With MaxWidth 40, a dot
// advance of 2 and 7-pixel glyphs, four glyphs stay (28+6=34), because a fifth would need 41. When
// even the dots exceed MaxWidth, the line becomes just "...".
void CutWithEllipsis(TFontFace& Face, TTextLine& Line, int MaxWidth) {
  if (Line.empty() || LineWidth(Face, Line) <= MaxWidth)
    return;
  const int Dots = 3 * Face.Glyph(U'.').Advance;
  int W = 0;
  std::size_t Keep = 0;
  while (Keep < Line.size() && W + Face.Glyph(Line[Keep].Code).Advance + Dots <= MaxWidth)
    W += Face.Glyph(Line[Keep++].Code).Advance;
  Line.resize(Keep);
  Line.insert(Line.end(), 3, TTextItem{U'.'});
}

// CR, LF and CRLF each end one line. The last piece is always added, so "a\n" yields "a" and an
// empty line. The views point into Text, which must outlive Lines.
void SplitLines(std::u32string_view Text, std::vector<std::u32string_view>& Lines) {
  Lines.clear();
  std::size_t Start = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != U'\r' && Text[I] != U'\n')
      continue;
    Lines.push_back(Text.substr(Start, I - Start));
    if (Text[I] == U'\r' && I + 1 < Text.size() && Text[I + 1] == U'\n')
      ++I;
    Start = I + 1;
  }
  Lines.push_back(Text.substr(Start));
}
