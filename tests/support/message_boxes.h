#pragma once

#include <QList>
#include <QMessageBox>

// The message boxes the window has open, oldest first.
QList<QMessageBox*> visibleMessageBoxes();
// The first one, or nullptr.
QMessageBox* openMessageBox();
// Closes it as the user's OK would and lets it delete itself.
void closeMessageBox(QMessageBox* box);
void closeAllMessageBoxes();
