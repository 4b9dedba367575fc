#pragma once
#include <string>
#include <string_view>
#include <vector>

class TFontFace;

// One character to draw, with whether an "&" prefix asked for it to be underlined.
struct TTextItem {
  char32_t Code;
  bool Underlined = false;
};
// A line of text laid out in the order it is drawn, left to right.
using TTextLine = std::vector<TTextItem>;

// Decodes UTF-8 into Out, reusing its capacity; each bad sequence becomes U+FFFD.
void DecodeInto(std::string_view Text, std::u32string& Out);
// Splits text at CR, LF and CR LF into Lines (views into Text); one line more than breaks.
void SplitLines(std::u32string_view Text, std::vector<std::u32string_view>& Lines);

// The characters of Text as they are, into Line.
void PlainInto(std::u32string_view Text, TTextLine& Line);
TTextLine Plain(std::u32string_view Text);
// The prefix rule: "&&" shows one "&", "&x" shows x (underlined when it is the last such mark),
// a last lone "&" shows nothing.
void WithPrefixesInto(std::u32string_view Text, TTextLine& Line);

// Right-to-left reading of left-to-right text: the neutral characters before the first letter
// and after the last one take the paragraph's direction, so they are shown reversed and
// mirrored at the opposite ends; a line of only neutral characters is shown reversed.
// FIXME: without a bidi algorithm, right-to-left letters and embedded runs are not reordered.
void ReorderRightToLeft(TTextLine& Line);

// The advance width of a line in Face, in pixels.
int LineWidth(TFontFace& Face, const TTextLine& Line);
// Cuts the line so that it and a following "..." fit in MaxWidth; "..." alone when nothing does.
// An empty line stays empty, however narrow the room.
void CutWithEllipsis(TFontFace& Face, TTextLine& Line, int MaxWidth);
