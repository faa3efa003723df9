#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Types into a box with real key presses and releases. Plain characters are typed as they
// stand; "{Backspace}", "{Delete}", "{Left}", "{Right}", "{Home}", "{End}", "{Tab}" press
// those keys; "{SelectAll}" selects the whole text without a key, as a mouse drag would;
// "{Paste:TEXT}" puts TEXT in at the caret without a key, as a paste with the mouse would.
void typeKeys(QLineEdit* box, const QString& keys);

// Puts the caret at `caret` (-1: the end) without any key, as a mouse click would.
void placeCaret(QLineEdit* box, int caret);

// Brings the tab pages holding `widget` to the front, as the user would before using it.
void showPageOf(QWidget* widget);
