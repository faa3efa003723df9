/*
 * Keeps a child widget at a fixed pixel rectangle measured from the outer corner of the tab
 * control that holds its page, wherever the page currently sits inside that control. The rectangle
 * is converted from twips once by `twipsRect`. After that, `TabPagePlacer` re-places the child
 * from an event filter on both the page and the tab control.
 */
#include "editors/tab_page_placement.h"

#include "widgets/twips.h"

#include <QEvent>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

namespace quorvel {
namespace {

QTabWidget* tabControlOf(QWidget* page)
{
    // Starts at the page's parent, so the page itself is never returned; it yields the nearest
    // `QTabWidget` ancestor, or null for a null page or when there is none.
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs;
    }
    return nullptr;
}

// Moves its child whenever the page or its tab control may have moved the page's corner.
class TabPagePlacer : public QObject
{
public:
    // The placer is parented to the child, so it is destroyed with the child.
    TabPagePlacer(QWidget* child, const QRect& pixels)
        : QObject(child), m_child(child), m_page(child->parentWidget()),
          m_tabs(tabControlOf(child->parentWidget())), m_pixels(pixels)
    {
        if (m_page)
            m_page->installEventFilter(this);
        if (m_tabs)
            m_tabs->installEventFilter(this);
        // Placed once at once, so the child is right before any watched event arrives.
        place();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            place();
            break;
        default:
            break;
        }
        // Returning false passes every event on unchanged; the filter only observes.
        return false;
    }

private:
    void place()
    {
        if (!m_child || !m_page)
            return;
        // Example: the page sits at (2, 24) inside the tab control, so the stored (10, 30) becomes
        // (8, 6) in page coordinates. Without a tab control the corner is (0, 0).
        const QPoint corner = m_tabs ? m_page->mapTo(m_tabs, QPoint()) : QPoint();
        m_child->setGeometry(m_pixels.translated(-corner));
    }

    // `QPointer` fields turn null when their widget is destroyed, which `place()` checks before
    // use.
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_page;
    QPointer<QTabWidget> m_tabs;
    QRect m_pixels;
};

} // namespace

void placeOnTabPage(QWidget* child, const QRect& r)
{
    new TabPagePlacer(child, twipsRect(r.x(), r.y(), r.width(), r.height()));
}

} // namespace quorvel
