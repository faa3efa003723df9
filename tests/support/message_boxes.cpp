/*
 * Finds message boxes by scanning the application's top-level widgets for visible QMessageBox
 * windows; the other helpers read or close whatever that scan returns.
 */
#include "support/message_boxes.h"

#include <QApplication>

QList<QMessageBox*> visibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

QMessageBox* openMessageBox()
{
    const auto boxes = visibleMessageBoxes();
    return boxes.isEmpty() ? nullptr : boxes.constFirst();
}

void closeMessageBox(QMessageBox* box)
{
    box->close();
    // Running the posted DeferredDelete events now deletes the box at once, rather than on a later
    // turn of the loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void closeAllMessageBoxes()
{
    for (QMessageBox* box : visibleMessageBoxes())
        closeMessageBox(box);
}

QList<ShownMessage> shownMessages()
{
    QList<ShownMessage> shown;
    for (QMessageBox* box : visibleMessageBoxes())
        shown.append({box->windowTitle(), box->text(), box->icon()});
    return shown;
}
