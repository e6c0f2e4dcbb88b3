#pragma once

#include <functional>

class QAbstractScrollArea;
class QKeyEvent;
class QScrollArea;
class QString;
class QWidget;

// Sizes, gestures and keys for the controls staff touch during service.
namespace Touch {

// The least height of anything staff tap (a finger, not a mouse pointer).
constexpr int targetHeight = 44;

// The area scrolls when dragged with a finger, with momentum; taps and mouse use stay as they
// are (a mouse drag does not scroll, so quick clicks never turn into drags).
void scrollByDragging(QAbstractScrollArea* area);

// A frameless area, named `name`, whose content is as wide as it and scrolls vertically only,
// by a finger's drag too; its viewport is see-through and Tab passes it by.
QScrollArea* verticalScrollArea(const QString& name, QWidget* parent = nullptr);

// Enter, Return or Space on a focused control: takes the key and calls `act`, once per press
// (a held key's repeats are taken and do nothing); answers false for any other key.
bool activateOnce(QKeyEvent* event, const std::function<void()>& act);

// At least targetHeight high; a check box's or radio button's box made larger too.
void fitForFinger(QWidget* control);

} // namespace Touch
