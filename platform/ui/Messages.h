#pragma once
#include <cstdint>

// A message delivered to a control: its number, two parameters and the answer the handler gives.
struct TMessage {
  std::uint32_t Msg = 0;
  std::intptr_t WParam = 0;
  std::intptr_t LParam = 0;
  std::intptr_t Result = 0;
};

// Window-system messages.
constexpr std::uint32_t WM_SIZE = 0x0005; // LParam: width | height << 32
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_CANCELMODE = 0x001F;  // a mode in progress (a press, a drag) ends
constexpr std::uint32_t WM_CONTEXTMENU = 0x007B; // LParam: position in client coordinates
constexpr std::uint32_t WM_KEYDOWN = 0x0100;     // WParam: key code; LParam: shift state
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;      // WParam: code point; LParam: shift state
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200; // WParam: shift state; LParam: position
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;

// Component-layer notifications.
constexpr std::uint32_t CM_BASE = 0xB000;
constexpr std::uint32_t CM_ENABLEDCHANGED = CM_BASE + 1;
constexpr std::uint32_t CM_COLORCHANGED = CM_BASE + 2;
constexpr std::uint32_t CM_FONTCHANGED = CM_BASE + 3;
constexpr std::uint32_t CM_TEXTCHANGED = CM_BASE + 4;
constexpr std::uint32_t CM_VISIBLECHANGED = CM_BASE + 5;
constexpr std::uint32_t CM_PARENTCOLORCHANGED = CM_BASE + 6;
constexpr std::uint32_t CM_PARENTFONTCHANGED = CM_BASE + 7;
constexpr std::uint32_t CM_FOCUSCHANGED = CM_BASE + 8; // LParam: the form's active control
constexpr std::uint32_t CM_MOUSEENTER = CM_BASE + 9;
constexpr std::uint32_t CM_MOUSELEAVE = CM_BASE + 10;
constexpr std::uint32_t CM_DIALOGKEY = CM_BASE + 11;  // WParam: key code; LParam: shift state
constexpr std::uint32_t CM_DIALOGCHAR = CM_BASE + 12; // WParam: code point; LParam: shift state

// Packs a client position into a message parameter (16 signed bits each).
constexpr std::intptr_t PointToLParam(int X, int Y) {
  return std::intptr_t((std::uint32_t(std::uint16_t(std::int16_t(Y))) << 16) |
                       std::uint16_t(std::int16_t(X)));
}
constexpr int LParamX(std::intptr_t L) {
  return std::int16_t(std::uint16_t(L & 0xFFFF));
}
constexpr int LParamY(std::intptr_t L) {
  return std::int16_t(std::uint16_t((L >> 16) & 0xFFFF));
}

// Packs a size into WM_SIZE's LParam.
constexpr std::intptr_t SizeToLParam(int W, int H) {
  return std::intptr_t(std::uint64_t(std::uint32_t(W)) | (std::uint64_t(std::uint32_t(H)) << 32));
}
