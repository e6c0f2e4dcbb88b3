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

// The area scrolls when dragged with a finger, with momentum, and when dragged with the pointer
// (single-touch screens send pointer events, not touch): a press that moves further than the
// platform's drag distance scrolls the area with the pointer, and the control pressed does not
// act on its release; a press and release in place stays a tap or a click.
void scrollByDragging(QAbstractScrollArea* area);

// The area's vertical scroll bar is a finger wide (targetHeight), its arrows a finger high.
void fingerWideScrollBar(QAbstractScrollArea* area);

// A frameless area, named `name`, whose content is as wide as it and scrolls vertically only,
// by a finger's drag too; its viewport is see-through and Tab passes it by.
QScrollArea* verticalScrollArea(const QString& name, QWidget* parent = nullptr);

// Enter, Return or Space on a focused control: takes the key and calls `act`, once per press
// (a held key's repeats are taken and do nothing); answers false for any other key.
bool activateOnce(QKeyEvent* event, const std::function<void()>& act);

// Keys held down on `root` or anything in it do nothing more: repeats of Enter, Return, Space
// and the arrow keys are taken and dropped, also those the window system did not mark as
// repeats (a press stamped with the very time its key was released). Lives as long as `root`.
void ignoreHeldKeys(QWidget* root);

// At least targetHeight high; a check box's or radio button's box made larger too, a drop-down's
// rows, a spin box's arrows and a date field's calendar arrows a finger high.
void fitForFinger(QWidget* control);

} // namespace Touch
