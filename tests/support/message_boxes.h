#pragma once

#include <QList>
#include <QMessageBox>

// A message box as the tests see it.
struct ShownMessage
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The visible message boxes as title, text and icon.
QList<ShownMessage> shownMessages();

// The message boxes the window has open, oldest first.
QList<QMessageBox*> visibleMessageBoxes();
// The first one, or nullptr.
QMessageBox* openMessageBox();
// Closes it as the user's OK would and lets it delete itself.
void closeMessageBox(QMessageBox* box);
void closeAllMessageBoxes();
