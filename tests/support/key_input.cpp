/*
 * Drives line edits as a user would. typeKeys walks a key script, sending each plain character as
 * a key click and each braced name as a named key or a direct edit. placeCaret moves the caret
 * without keys, and showPageOf brings the tab pages around a widget to the front.
 */
#include "support/key_input.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <map>

void typeKeys(QLineEdit* box, const QString& keys)
{
    // Braced names other than these, SelectAll and Paste: make at() throw.
    static const std::map<QString, Qt::Key> named{{QStringLiteral("Backspace"), Qt::Key_Backspace},
                                                  {QStringLiteral("Delete"), Qt::Key_Delete},
                                                  {QStringLiteral("Left"), Qt::Key_Left},
                                                  {QStringLiteral("Right"), Qt::Key_Right},
                                                  {QStringLiteral("Home"), Qt::Key_Home},
                                                  {QStringLiteral("End"), Qt::Key_End},
                                                  {QStringLiteral("Tab"), Qt::Key_Tab}};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == u'{') {
            const qsizetype close = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, close - i - 1);
            // i jumps to the closing brace, and the loop's increment then moves past it.
            i = close;
            if (name == QLatin1String("SelectAll"))
                box->selectAll();
            else if (name.startsWith(QLatin1String("Paste:")))
                box->insert(name.mid(6));
            else
                QTest::keyClick(box, named.at(name));
            continue;
        }
        QTest::keyClick(box, keys[i].toLatin1());
    }
}

void placeCaret(QLineEdit* box, int caret)
{
    // Any negative caret means after the last character.
    box->setCursorPosition(caret < 0 ? int(box->text().size()) : caret);
}

void showPageOf(QWidget* widget)
{
    // A QTabWidget keeps its pages in a QStackedWidget, so an ancestor whose parent is a stack
    // inside a tab widget is a page and is made current. Every level is visited, so both SSTab1
    // and SSTab2 come to the front for a widget nested in both.
    for (QWidget* w = widget; w && w->parentWidget(); w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (!stack)
            continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
            tabs->setCurrentWidget(w);
    }
}
