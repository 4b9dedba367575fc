#pragma once
#include <functional>
#include <string>

#include "graphics/Rect.h"
#include "input/Keys.h"

class TObject;

// The root of everything that can raise an event.
class TObject {
public:
  virtual ~TObject() = default;
};

// Event types: callbacks bound to an object; an empty one is skipped.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, unsigned& Key, TShiftState Shift)>;
// Key is the typed character as one code point; a handler may change it or clear it to 0.
using TKeyPressEvent = std::function<void(TObject* Sender, char32_t& Key)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;
