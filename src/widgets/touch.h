#pragma once

class QAbstractScrollArea;
class QWidget;

// Sizes and gestures for a touch screen, used by every control staff touch during service.
namespace Touch {

// The least height of anything staff tap (a finger, not a mouse pointer).
constexpr int targetHeight = 44;

// The area scrolls when dragged with a finger, with momentum; taps and mouse use stay as they
// are (a mouse drag does not scroll, so quick clicks never turn into drags).
void scrollByDragging(QAbstractScrollArea* area);

// At least targetHeight high; a check box's or radio button's box made larger too.
void fitForFinger(QWidget* control);

} // namespace Touch
