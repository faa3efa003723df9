/*
 * Gives a window's action shortcuts priority over keys a focused widget of that window claims. It
 * filters every ShortcutOverride in the application and leaves untouched all events for other
 * windows and all keys no enabled action of this window has. For keys an action does have, it
 * stops the event before the widget sees it. Because the event is left ignored, the shortcut map
 * goes on to fire the action.
 */
#include "app/window_shortcut_guard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace quorvel {

WindowShortcutGuard::WindowShortcutGuard(QWidget* window) : QObject(window), m_window(window)
{
    // An application-wide filter is needed because the override query goes to the focused widget,
    // which may be any child. The window is the parent, so the guard is deleted with it.
    qApp->installEventFilter(this);
}

bool WindowShortcutGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    // Widgets in another top-level window, such as a dialog, keep their own keys.
    if (static_cast<QWidget*>(watched)->window() != m_window)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped, so a key pressed on the numeric keypad matches the same shortcut
    // as the main keyboard's key.
    const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    if (!isWindowShortcut(QKeySequence(combination)))
        return false;
    // Not overridden: the shortcut map goes on to trigger the window's action.
    event->ignore();
    return true;
}

bool WindowShortcutGuard::isWindowShortcut(const QKeySequence& keys) const
{
    const auto actions = m_window->findChildren<QAction*>();
    for (const QAction* action : actions) {
        // Disabled actions are skipped, and so are shortcuts bound to one widget, since those fire
        // only while that widget has the focus.
        if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut)
            continue;
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut.matches(keys) == QKeySequence::ExactMatch)
                return true;
        }
    }
    return false;
}

} // namespace quorvel
