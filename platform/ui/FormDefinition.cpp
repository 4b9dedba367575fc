#include "ui/FormDefinition.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <system_error>
#include <utility>

#include "system/SysUtils.h"
#include "system/Utf8.h"

// The format in brief, as this reader accepts it:
//
//   object|inherited|inline [Name:] TClass [[n]]    one header line
//     Name = value                                   properties first, names may be dotted
//     object ... end                                 then the child objects
//   end
//
//   value     example                 notes
//   integer   -11, +7, $FF            64-bit; "$" hex is a bit pattern, up to 16 digits
//   float     1.5, 1E3, 2.5s          a type letter after the number is dropped
//   string    'It''s'#13#10'x'        segments joined without blanks; "+" joins across lines
//   ident     bsDialog, Form1.Button1 keywords (end, object, ...) are not values
//   set       [fsBold, fsItalic]
//   list      ( 'a' 'b' )             any values, blanks and line breaks between them
//   coll.     < item A = 1 end >      each item holds properties only
//   binary    { 0A0B FF00 }           hex digit pairs, blanks and line breaks allowed
//
// Line breaks are blanks except in three places where a missing token would otherwise be taken
// from the next line and give a confusing error there: the header must fit on one line, and the
// "=" and the start of the value must be on the line of the property name. A "+" glued to a
// digit is a sign, so in a list "'a' +5" is two elements; "'a' + 5" is an error. The format has no
// comments: "//" is an unexpected character and "{" always opens binary data.

namespace {

// A decimal number the scanner has checked, as std::from_chars reads it: correctly rounded,
// out of range when it overflows or when a number that is not zero comes out as zero, while a
// denormal result is taken. It goes through strtod in the C locale instead, since the standard
// library's floating-point from_chars brings the maths library into the program, and the
// program loads nothing at start that the first frame does not need.
std::errc ParseDouble(const char* First, const char* Last, double& Value) {
  static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const std::string Text(First, Last);
  char* End = nullptr;
  errno = 0;
  const double Parsed = strtod_l(Text.c_str(), &End, CLocale);
  if (End != Text.c_str() + Text.size())
    return std::errc::invalid_argument;
  if (errno == ERANGE && (Parsed == 0 || std::isinf(Parsed)))
    return std::errc::result_out_of_range;
  Value = Parsed;
  return std::errc();
}

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}
bool IsIdentStart(char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsIdentChar(char C) {
  return IsIdentStart(C) || IsDigit(C);
}

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  return -1;
}

char ToLowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// Keywords compare without regard to case, as Pascal does.
bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (ToLowerAscii(A[I]) != ToLowerAscii(B[I]))
      return false;
  return true;
}

// The length of the well-formed UTF-8 sequence that starts at Pos, or 0 if there is none there:
// overlong forms, surrogates and code points past U+10FFFF are not well-formed.
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t Pos) {
  const auto Lead = static_cast<unsigned char>(Text[Pos]);
  std::size_t Length = 0;
  char32_t Code = 0;
  char32_t Least = 0;
  if (Lead < 0x80)
    return 1;
  if ((Lead & 0xE0) == 0xC0) {
    Length = 2, Code = Lead & 0x1F, Least = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3, Code = Lead & 0x0F, Least = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4, Code = Lead & 0x07, Least = 0x10000;
  } else {
    return 0;
  }
  if (Text.size() - Pos < Length)
    return 0;
  for (std::size_t I = 1; I < Length; ++I) {
    const auto Next = static_cast<unsigned char>(Text[Pos + I]);
    if ((Next & 0xC0) != 0x80)
      return 0;
    Code = (Code << 6) | (Next & 0x3F);
  }
  if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
    return 0;
  return Length;
}

std::string DescribeChar(char C) {
  if (C > ' ' && C < 0x7F)
    return std::string("'") + C + "'";
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "byte 0x%02X", static_cast<unsigned char>(C));
  return Buffer;
}

enum class TTokenKind { EndOfFile, Ident, Integer, Float, String, Binary, Symbol };

struct TToken {
  TTokenKind Kind = TTokenKind::EndOfFile;
  int Line = 1;
  char Symbol = 0;
  // Ident: the name; Integer and Float: the number as written; String: the decoded UTF-8 text.
  std::string Text;
  std::int64_t Int = 0;
  double Float = 0;
  std::vector<std::uint8_t> Bytes;
};

bool IsSymbol(const TToken& T, char C) {
  return T.Kind == TTokenKind::Symbol && T.Symbol == C;
}
bool IsWord(const TToken& T, std::string_view W) {
  return T.Kind == TTokenKind::Ident && SameText(T.Text, W);
}
bool IsObjectKeyword(const TToken& T) {
  return IsWord(T, "object") || IsWord(T, "inherited") || IsWord(T, "inline");
}
bool IsKeyword(const TToken& T) {
  return IsObjectKeyword(T) || IsWord(T, "end");
}

std::string DescribeToken(const TToken& T) {
  switch (T.Kind) {
  case TTokenKind::EndOfFile:
    return "end of file";
  case TTokenKind::Ident:
  case TTokenKind::Integer:
  case TTokenKind::Float:
    return "'" + T.Text + "'";
  case TTokenKind::String:
    return "a string";
  case TTokenKind::Binary:
    return "binary data";
  case TTokenKind::Symbol:
    return std::string("'") + T.Symbol + "'";
  }
  return "?";
}

// Splits the text into tokens and tracks lines; it raises the errors about single tokens.
class TDfmLexer {
public:
  TDfmLexer(std::string_view Text, const std::string& SourceName)
      : FText(Text), FSourceName(SourceName) {
    if (FText.substr(0, 3) == "\xEF\xBB\xBF")
      FPos = 3;
    else if (FText.substr(0, 2) == "\xFF\xFE" || FText.substr(0, 2) == "\xFE\xFF")
      Error(1, "the text is UTF-16; form definitions are read as UTF-8");
    else if (FText.substr(0, 4) == "TPF0")
      Error(1, "this is a binary form definition; only the text form is read");
  }

  [[noreturn]] void Error(int Line, const std::string& Message) const {
    throw EReadError(FSourceName + ":" + std::to_string(Line) + ": " + Message);
  }

  const TToken& Peek() {
    if (!FAhead)
      FAhead = Scan();
    return *FAhead;
  }

  TToken Take() {
    Peek();
    TToken T = std::move(*FAhead);
    FAhead.reset();
    return T;
  }

  // The next token if it starts on Line, else nothing (also at the end of the file).
  const TToken* PeekOnLine(int Line) {
    const TToken& T = Peek();
    return T.Kind != TTokenKind::EndOfFile && T.Line == Line ? &T : nullptr;
  }

  // Whether only blanks are left; if not, Line is where the rest starts. Used after the final
  // "end", where whatever follows is reported as such instead of being read as a token.
  bool OnlyBlanksLeft(int& Line) {
    FAhead.reset();
    SkipBlanks();
    Line = FLine;
    return FPos == FText.size();
  }

private:
  std::string_view FText;
  const std::string& FSourceName;
  std::size_t FPos = 0;
  int FLine = 1;
  // The line of the last character of the last token, which is where the end of the file is
  // reported: the blank lines after it are not where anything is missing.
  int FLastTokenLine = 1;
  std::optional<TToken> FAhead;

  bool AtEnd() const { return FPos >= FText.size(); }
  char Current() const { return AtEnd() ? '\0' : FText[FPos]; }
  char At(std::size_t Offset) const {
    return FPos + Offset < FText.size() ? FText[FPos + Offset] : '\0';
  }

  void SkipBlanks() {
    while (!AtEnd()) {
      const char C = FText[FPos];
      if (C == ' ' || C == '\t') {
        ++FPos;
      } else if (C == '\n') {
        ++FPos, ++FLine;
      } else if (C == '\r') {
        // CR LF and a lone CR each end one line.
        ++FPos, ++FLine;
        if (Current() == '\n')
          ++FPos;
      } else {
        break;
      }
    }
  }

  TToken Scan() {
    SkipBlanks();
    TToken T;
    T.Line = FLine;
    if (AtEnd()) {
      T.Line = FLastTokenLine;
      return T;
    }
    const char C = FText[FPos];
    if (IsIdentStart(C))
      ScanIdent(T);
    else if (IsDigit(C) || C == '-' || (C == '+' && IsDigit(At(1))))
      ScanDecimal(T);
    else if (C == '$')
      ScanHex(T);
    else if (C == '\'' || C == '#')
      ScanString(T);
    else if (C == '{')
      ScanBinary(T);
    else if (std::string_view("=:[](),<>+").find(C) != std::string_view::npos) {
      T.Kind = TTokenKind::Symbol;
      T.Symbol = C;
      ++FPos;
    } else if (static_cast<unsigned char>(C) >= 0x80)
      Error(FLine, "unexpected " + DescribeChar(C) + " outside a string (names are ASCII)");
    else
      Error(FLine, "unexpected character " + DescribeChar(C));
    FLastTokenLine = FLine;
    return T;
  }

  void ScanIdent(TToken& T) {
    T.Kind = TTokenKind::Ident;
    for (;;) {
      const std::size_t Start = FPos;
      while (IsIdentChar(Current()))
        ++FPos;
      T.Text.append(FText.substr(Start, FPos - Start));
      if (Current() != '.')
        break;
      ++FPos;
      T.Text += '.';
      if (!IsIdentStart(Current()))
        Error(FLine, "expected a name after '" + T.Text + "'");
    }
  }

  // Takes the letters and digits glued to a malformed number so that the message shows it whole.
  [[noreturn]] void BadNumber(std::size_t Start) {
    while (IsIdentChar(Current()) || Current() == '.')
      ++FPos;
    Error(FLine, "bad number '" + std::string(FText.substr(Start, FPos - Start)) + "'");
  }

  void ScanDecimal(TToken& T) {
    const std::size_t Start = FPos;
    if (Current() == '-' || Current() == '+')
      ++FPos;
    if (!IsDigit(Current()))
      BadNumber(Start);
    while (IsDigit(Current()))
      ++FPos;
    bool IsFloat = false;
    if (Current() == '.') {
      ++FPos;
      if (!IsDigit(Current()))
        BadNumber(Start);
      while (IsDigit(Current()))
        ++FPos;
      IsFloat = true;
    }
    if (Current() == 'e' || Current() == 'E') {
      ++FPos;
      if (Current() == '-' || Current() == '+')
        ++FPos;
      if (!IsDigit(Current()))
        BadNumber(Start);
      while (IsDigit(Current()))
        ++FPos;
      IsFloat = true;
    }
    const std::size_t NumberEnd = FPos;
    // The class library writes singles, dates and currency with a type letter after the number.
    const char Suffix = ToLowerAscii(Current());
    if ((Suffix == 's' || Suffix == 'd' || Suffix == 'c' || Suffix == 'f') && !IsIdentChar(At(1))) {
      ++FPos;
      IsFloat = true;
    }
    if (IsIdentChar(Current()) || Current() == '.')
      BadNumber(Start);

    T.Text = std::string(FText.substr(Start, FPos - Start));
    // from_chars takes a leading minus but not a plus.
    const std::size_t From = FText[Start] == '+' ? Start + 1 : Start;
    const char* First = FText.data() + From;
    const char* Last = FText.data() + NumberEnd;
    if (IsFloat) {
      T.Kind = TTokenKind::Float;
      const std::errc Ec = ParseDouble(First, Last, T.Float);
      if (Ec == std::errc::result_out_of_range)
        Error(FLine, "number '" + T.Text + "' is out of the floating-point range");
      if (Ec != std::errc())
        Error(FLine, "bad number '" + T.Text + "'");
    } else {
      T.Kind = TTokenKind::Integer;
      const auto [Ptr, Ec] = std::from_chars(First, Last, T.Int);
      if (Ec == std::errc::result_out_of_range)
        Error(FLine, "integer '" + T.Text + "' is out of the 64-bit range");
      if (Ec != std::errc() || Ptr != Last)
        Error(FLine, "bad number '" + T.Text + "'");
    }
  }

  void ScanHex(TToken& T) {
    const std::size_t Start = FPos++;
    std::uint64_t Value = 0;
    int Significant = 0;
    while (HexDigitValue(Current()) >= 0) {
      Value = (Value << 4) | static_cast<unsigned>(HexDigitValue(Current()));
      if (Significant > 0 || Value != 0)
        ++Significant;
      ++FPos;
    }
    if (FPos == Start + 1 || IsIdentChar(Current()) || Current() == '.')
      BadNumber(Start);
    T.Kind = TTokenKind::Integer;
    T.Text = std::string(FText.substr(Start, FPos - Start));
    if (Significant > 16)
      Error(FLine, "integer '" + T.Text + "' is out of the 64-bit range");
    T.Int = static_cast<std::int64_t>(Value);
  }

  // A character code after '#': decimal, or hex after '$'. The codes are Unicode code points
  // (the class library writes UTF-16 units, so a surrogate pair arrives as two codes).
  char32_t ScanCharCode() {
    const std::size_t Start = FPos++;
    const bool Hex = Current() == '$';
    if (Hex)
      ++FPos;
    const std::size_t DigitsStart = FPos;
    std::uint32_t Code = 0;
    bool TooBig = false;
    for (;;) {
      const int Digit =
          Hex ? HexDigitValue(Current()) : (IsDigit(Current()) ? Current() - '0' : -1);
      if (Digit < 0)
        break;
      // Code stays at most 0x10FFFF here, so the next step cannot overflow.
      Code = Code * (Hex ? 16 : 10) + static_cast<std::uint32_t>(Digit);
      if (Code > 0x10FFFF) {
        TooBig = true;
        Code = 0;
      }
      ++FPos;
    }
    const bool NoDigits = FPos == DigitsStart;
    const bool Glued = IsIdentChar(Current());
    while (IsIdentChar(Current()))
      ++FPos;
    const std::string Written(FText.substr(Start, FPos - Start));
    if (NoDigits)
      Error(FLine, "bad character code '" + Written + "': expected " +
                       (Hex ? "hex digits after '#$'" : "digits after '#'"));
    if (Glued)
      Error(FLine, "bad character code '" + Written + "'");
    if (TooBig)
      Error(FLine, "character code '" + Written + "' is past the last Unicode code point");
    return Code;
  }

  void ScanString(TToken& T) {
    T.Kind = TTokenKind::String;
    // A high surrogate waits here for the low one that must follow it at once.
    char32_t High = 0;
    std::string HighWritten;
    for (;;) {
      const char C = Current();
      if (C == '#') {
        const std::size_t Start = FPos;
        const char32_t Code = ScanCharCode();
        const std::string Written(FText.substr(Start, FPos - Start));
        if (Code >= 0xD800 && Code <= 0xDBFF) {
          if (High != 0)
            Error(FLine, "character code '" + HighWritten + "' is a lone UTF-16 high surrogate");
          High = Code;
          HighWritten = Written;
        } else if (Code >= 0xDC00 && Code <= 0xDFFF) {
          if (High == 0)
            Error(FLine, "character code '" + Written + "' is a lone UTF-16 low surrogate");
          AppendUtf8(T.Text, 0x10000 + ((High - 0xD800) << 10) + (Code - 0xDC00));
          High = 0;
        } else {
          if (High != 0)
            break;
          AppendUtf8(T.Text, Code);
        }
      } else if (C == '\'' && High == 0) {
        ScanQuoted(T.Text);
      } else {
        break;
      }
    }
    if (High != 0)
      Error(FLine, "character code '" + HighWritten + "' is a lone UTF-16 high surrogate");
  }

  void ScanQuoted(std::string& Text) {
    ++FPos;
    for (;;) {
      if (AtEnd() || Current() == '\n' || Current() == '\r')
        Error(FLine, "unterminated string: expected a closing quote before the end of the line");
      const char C = FText[FPos];
      if (C == '\'') {
        ++FPos;
        if (Current() != '\'')
          return;
        Text += '\'';
        ++FPos;
      } else if (static_cast<unsigned char>(C) < 0x80) {
        Text += C;
        ++FPos;
      } else {
        const std::size_t Length = Utf8SequenceLength(FText, FPos);
        if (Length == 0)
          Error(FLine, "invalid UTF-8 in a string (" + DescribeChar(C) + ")");
        Text.append(FText.substr(FPos, Length));
        FPos += Length;
      }
    }
  }

  void ScanBinary(TToken& T) {
    T.Kind = TTokenKind::Binary;
    const int StartLine = FLine;
    // The end of the file is reported on the last line that holds part of this token.
    FLastTokenLine = FLine;
    ++FPos;
    int High = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd())
        Error(FLastTokenLine,
              "unexpected end of file: expected '}' for the binary data from line " +
                  std::to_string(StartLine));
      const char C = FText[FPos];
      if (C == '}') {
        ++FPos;
        break;
      }
      const int Digit = HexDigitValue(C);
      if (Digit < 0)
        Error(FLine, "unexpected " + DescribeChar(C) + " in the binary data from line " +
                         std::to_string(StartLine) + ": expected hex digits or '}'");
      FLastTokenLine = FLine;
      ++FPos;
      if (High < 0) {
        High = Digit;
      } else {
        T.Bytes.push_back(static_cast<std::uint8_t>(High << 4 | Digit));
        High = -1;
      }
    }
    if (High >= 0)
      Error(StartLine, "odd number of hex digits in the binary data");
  }
};

// Builds the object tree from the tokens; it raises the errors about structure.
class TDfmParser {
public:
  TDfmParser(std::string_view Text, const std::string& SourceName) : FLexer(Text, SourceName) {}

  TDfmObject ParseDocument() {
    const TToken& First = FLexer.Peek();
    if (First.Kind == TTokenKind::EndOfFile)
      FLexer.Error(First.Line,
                   "unexpected end of file: expected 'object', 'inherited' or 'inline'");
    if (!IsObjectKeyword(First))
      FLexer.Error(First.Line,
                   "expected 'object', 'inherited' or 'inline', found " + DescribeToken(First));
    TDfmObject Root = ParseObject(1);
    int Line = 0;
    if (!FLexer.OnlyBlanksLeft(Line))
      FLexer.Error(Line, "unexpected text after the final 'end'");
    return Root;
  }

private:
  TDfmLexer FLexer;

  void CheckDepth(int Depth, int Line) {
    if (Depth > DfmMaxNesting)
      FLexer.Error(Line, "objects, lists and collections nest deeper than " +
                             std::to_string(DfmMaxNesting) + " levels");
  }

  // Depth is the nesting level of this object: 1 for the form itself.
  TDfmObject ParseObject(int Depth) {
    TToken Keyword = FLexer.Take();
    CheckDepth(Depth, Keyword.Line);
    TDfmObject Object;
    Object.Line = Keyword.Line;
    Object.Inherited = IsWord(Keyword, "inherited");
    Object.Inline = IsWord(Keyword, "inline");
    std::string Header = IsWord(Keyword, "object") ? "object"
                         : Object.Inherited        ? "inherited"
                                                   : "inline";

    const int Line = Keyword.Line;
    const TToken* First = FLexer.PeekOnLine(Line);
    if (!First || First->Kind != TTokenKind::Ident)
      FLexer.Error(Line, "expected a class name after '" + Header + "'" + Found(First));
    Object.ClassName = FLexer.Take().Text;
    Header += " " + Object.ClassName;
    if (const TToken* Colon = FLexer.PeekOnLine(Line); Colon && IsSymbol(*Colon, ':')) {
      FLexer.Take();
      if (Object.ClassName.find('.') != std::string::npos)
        FLexer.Error(Line, "the object name '" + Object.ClassName + "' may not contain dots");
      Header += ":";
      const TToken* Class = FLexer.PeekOnLine(Line);
      if (!Class || Class->Kind != TTokenKind::Ident)
        FLexer.Error(Line, "expected a class name after '" + Header + "'" + Found(Class));
      Object.Name = std::move(Object.ClassName);
      Object.ClassName = FLexer.Take().Text;
      Header += " " + Object.ClassName;
    }
    if (const TToken* Open = FLexer.PeekOnLine(Line); Open && IsSymbol(*Open, '[')) {
      FLexer.Take();
      const TToken* Order = FLexer.PeekOnLine(Line);
      if (!Order || Order->Kind != TTokenKind::Integer || Order->Int < 0 || Order->Int > 0xFFFF)
        FLexer.Error(Line, "expected a child position (0 to 65535) after '" + Header + " ['" +
                               Found(Order));
      Object.Order = static_cast<int>(FLexer.Take().Int);
      const TToken* Close = FLexer.PeekOnLine(Line);
      if (!Close || !IsSymbol(*Close, ']'))
        FLexer.Error(Line, "expected ']' after the child position" + Found(Close));
      FLexer.Take();
    }
    if (const TToken* Rest = FLexer.PeekOnLine(Line))
      FLexer.Error(Line, std::string("expected ") +
                             (Object.Name.empty() && Object.Order < 0 ? "':' or " : "") +
                             "the end of the line after '" + Header + "', found " +
                             DescribeToken(*Rest));

    for (;;) {
      const TToken& T = FLexer.Peek();
      if (T.Kind == TTokenKind::EndOfFile)
        FLexer.Error(T.Line, "unexpected end of file: expected 'end' for '" + Header +
                                 "' from line " + std::to_string(Line));
      if (IsWord(T, "end")) {
        FLexer.Take();
        return Object;
      }
      if (IsObjectKeyword(T)) {
        Object.Children.push_back(ParseObject(Depth + 1));
      } else if (T.Kind == TTokenKind::Ident) {
        if (!Object.Children.empty())
          FLexer.Error(T.Line, "property '" + T.Text +
                                   "' after a child object: properties come before the children");
        Object.Properties.push_back(ParseProperty(Depth));
      } else {
        FLexer.Error(T.Line,
                     "expected a property name, 'object' or 'end', found " + DescribeToken(T));
      }
    }
  }

  // Depth is the level of the object or collection that holds the property.
  TDfmProperty ParseProperty(int Depth) {
    TDfmProperty Property;
    TToken Name = FLexer.Take();
    Property.Name = std::move(Name.Text);
    Property.Line = Name.Line;
    const TToken* Equals = FLexer.PeekOnLine(Property.Line);
    if (!Equals || !IsSymbol(*Equals, '='))
      FLexer.Error(Property.Line,
                   "expected '=' after property name '" + Property.Name + "'" + Found(Equals));
    FLexer.Take();
    const std::string Expected = "a value after '" + Property.Name + " ='";
    if (!FLexer.PeekOnLine(Property.Line))
      FLexer.Error(Property.Line, "expected " + Expected + " on the same line");
    Property.Value = ParseValue(Depth, Expected);
    return Property;
  }

  // Expected says what a value is awaited after, for messages; Depth is the level of what holds
  // the value.
  TDfmValue ParseValue(int Depth, const std::string& Expected) {
    TToken T = FLexer.Take();
    TDfmValue Value;
    Value.Line = T.Line;
    switch (T.Kind) {
    case TTokenKind::Integer:
      Value.Kind = TDfmValue::TKind::Integer;
      Value.Int = T.Int;
      return Value;
    case TTokenKind::Float:
      Value.Kind = TDfmValue::TKind::Float;
      Value.Float = T.Float;
      return Value;
    case TTokenKind::Binary:
      Value.Kind = TDfmValue::TKind::Binary;
      Value.Bytes = std::move(T.Bytes);
      return Value;
    case TTokenKind::String:
      Value.Kind = TDfmValue::TKind::String;
      Value.Str = std::move(T.Text);
      while (IsSymbol(FLexer.Peek(), '+')) {
        FLexer.Take();
        TToken Next = FLexer.Take();
        if (Next.Kind != TTokenKind::String)
          FLexer.Error(Next.Line, "expected a string after '+', found " + DescribeToken(Next));
        Value.Str += Next.Text;
      }
      return Value;
    case TTokenKind::Ident:
      if (IsKeyword(T))
        FLexer.Error(T.Line, "expected " + Expected + ", found " + DescribeToken(T));
      Value.Kind = TDfmValue::TKind::Ident;
      Value.Str = std::move(T.Text);
      return Value;
    case TTokenKind::Symbol:
      if (T.Symbol == '[')
        return ParseSet(std::move(Value));
      if (T.Symbol == '(')
        return ParseList(std::move(Value), Depth + 1);
      if (T.Symbol == '<')
        return ParseCollection(std::move(Value), Depth + 1);
      break;
    case TTokenKind::EndOfFile:
      break;
    }
    FLexer.Error(T.Line, "expected " + Expected + ", found " + DescribeToken(T));
  }

  TDfmValue ParseSet(TDfmValue Value) {
    Value.Kind = TDfmValue::TKind::Set;
    for (;;) {
      TToken T = FLexer.Take();
      if (T.Kind == TTokenKind::EndOfFile)
        FLexer.Error(T.Line, "unexpected end of file: expected ']' for the set from line " +
                                 std::to_string(Value.Line));
      if (IsSymbol(T, ']') && Value.Items.empty())
        return Value;
      if (T.Kind != TTokenKind::Ident || IsKeyword(T))
        FLexer.Error(T.Line, "expected a name in the set, found " + DescribeToken(T));
      Value.Items.push_back(std::move(T.Text));
      TToken Separator = FLexer.Take();
      if (IsSymbol(Separator, ']'))
        return Value;
      if (Separator.Kind == TTokenKind::EndOfFile)
        FLexer.Error(Separator.Line, "unexpected end of file: expected ']' for the set from line " +
                                         std::to_string(Value.Line));
      if (!IsSymbol(Separator, ','))
        FLexer.Error(Separator.Line,
                     "expected ',' or ']' in the set, found " + DescribeToken(Separator));
    }
  }

  // Depth is the level of the list itself.
  TDfmValue ParseList(TDfmValue Value, int Depth) {
    CheckDepth(Depth, Value.Line);
    Value.Kind = TDfmValue::TKind::List;
    for (;;) {
      const TToken& T = FLexer.Peek();
      if (T.Kind == TTokenKind::EndOfFile)
        FLexer.Error(T.Line, "unexpected end of file: expected ')' for the list from line " +
                                 std::to_string(Value.Line));
      if (IsSymbol(T, ')')) {
        FLexer.Take();
        return Value;
      }
      Value.Values.push_back(
          ParseValue(Depth, "a value or ')' in the list from line " + std::to_string(Value.Line)));
    }
  }

  // Depth is the level of the collection itself.
  TDfmValue ParseCollection(TDfmValue Value, int Depth) {
    CheckDepth(Depth, Value.Line);
    Value.Kind = TDfmValue::TKind::Collection;
    for (;;) {
      TToken T = FLexer.Take();
      if (T.Kind == TTokenKind::EndOfFile)
        FLexer.Error(T.Line, "unexpected end of file: expected '>' for the collection from line " +
                                 std::to_string(Value.Line));
      if (IsSymbol(T, '>'))
        return Value;
      if (!IsWord(T, "item"))
        FLexer.Error(T.Line, "expected 'item' or '>' in the collection, found " + DescribeToken(T));
      // FIXME: the "item [n]" order of an inherited collection item is not read yet.
      if (const TToken* Order = FLexer.PeekOnLine(T.Line); Order && IsSymbol(*Order, '['))
        FLexer.Error(T.Line, "an order '[n]' after 'item' is not supported");
      std::vector<TDfmProperty>& Item = Value.CollectionItems.emplace_back();
      for (;;) {
        const TToken& P = FLexer.Peek();
        if (P.Kind == TTokenKind::EndOfFile)
          FLexer.Error(P.Line, "unexpected end of file: expected 'end' for the item from line " +
                                   std::to_string(T.Line));
        if (IsWord(P, "end")) {
          FLexer.Take();
          break;
        }
        if (P.Kind != TTokenKind::Ident || IsObjectKeyword(P))
          FLexer.Error(P.Line, "expected a property name or 'end' in the collection item, found " +
                                   DescribeToken(P));
        Item.push_back(ParseProperty(Depth));
      }
    }
  }

  static std::string Found(const TToken* T) {
    return T ? ", found " + DescribeToken(*T) : std::string();
  }
};

} // namespace

TDfmObject ParseFormDefinition(std::string_view Text, const std::string& SourceName) {
  return TDfmParser(Text, SourceName).ParseDocument();
}
