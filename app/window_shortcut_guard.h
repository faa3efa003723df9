#pragma once

#include <QObject>

class QWidget;

namespace quorvel {

// Makes the shortcuts of a window's actions win over the keys a text box claims for itself
// (Ctrl+X cut, Ctrl+A select all, ...), so that a window shortcut acts whichever control of
// the window has the focus. Installed on the application, it answers the text box's
// shortcut-override query for those keys before the text box sees it.
class WindowShortcutGuard : public QObject
{
    Q_OBJECT
public:
    explicit WindowShortcutGuard(QWidget* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isWindowShortcut(const QKeySequence& keys) const;

    QWidget* m_window;
};

} // namespace quorvel
