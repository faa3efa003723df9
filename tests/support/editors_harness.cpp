/*
 * Builds a test window laid out like the main window's tab pages and lets SettingsEditors fill
 * them. The constructor makes the outer tab control with four pages and nests a second tab control
 * with five pages in the port page. It then creates the editors over the image, the operations and
 * those pages; tests find the editors' widgets by object name through box, button and check. The
 * destructor closes any message boxes still open. captionsOf and expectedCaptions give a bit row's
 * captions in display order, for comparison.
 */
#include "support/editors_harness.h"

#include "widgets/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace quorvel;

namespace {

QWidget* addEmptyPage(QTabWidget* tabs, const QString& caption)
{
    auto* page = new QWidget;
    tabs->addTab(page, caption);
    return page;
}

} // namespace

EditorsHarness::EditorsHarness(quint16 modulePort, const QHostAddress& broadcast)
    : transport(modulePort), operations(transport, {broadcast, modulePort})
{
    setFixedSize(twipsSize(9585, 4455));
    m_sstab1 = new QTabWidget(this);
    m_sstab1->setObjectName(QStringLiteral("SSTab1"));
    m_sstab1->setGeometry(twipsRect(0, 0, 9615, 4455));
    QWidget* autoScan = addEmptyPage(m_sstab1, QStringLiteral("Autoscan Setup"));
    QWidget* ports = addEmptyPage(m_sstab1, QStringLiteral("Programmable Port Options"));
    m_sstab2 = new QTabWidget(ports);
    m_sstab2->setObjectName(QStringLiteral("SSTab2"));
    // The layout makes SSTab2 fill the port page inside small margins.
    auto* portLayout = new QVBoxLayout(ports);
    portLayout->setContentsMargins(6, 4, 6, 6);
    portLayout->addWidget(m_sstab2);
    for (const char* caption :
         {"Port Direction", "Port Value", "Port Pull-Up", "Port Threshold", "Port Schmitt"})
        addEmptyPage(m_sstab2, QString::fromLatin1(caption));
    QWidget* fixedIp = addEmptyPage(m_sstab1, QStringLiteral("Programmable Fixed IP"));
    // This page is not handed to SettingsEditors and stays empty.
    addEmptyPage(m_sstab1, QStringLiteral("Programmable MAC"));

    // The editors are created only after every page exists, since they fill the autoscan page, the
    // inner tab control and the fixed IP page.
    m_editors = std::make_unique<SettingsEditors>(image, operations, autoScan, m_sstab2, fixedIp);
}

EditorsHarness::~EditorsHarness()
{
    // A message box a test left open is closed and deleted here, before the window goes.
    closeAllMessageBoxes();
}

bool EditorsHarness::showActive()
{
    show();
    activateWindow();
    QApplication::setActiveWindow(this);
    // True only when the window was both exposed and made active.
    return QTest::qWaitForWindowExposed(this) && isActiveWindow();
}

QLineEdit* EditorsHarness::box(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

QPushButton* EditorsHarness::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

QCheckBox* EditorsHarness::check(const QString& name) const
{
    return findChild<QCheckBox*>(name);
}

QString captionsOf(const quorvel::BitRow& row)
{
    QString shown;
    // Bit 7 comes first so the string reads as the row shows it, left to right.
    for (int bit = 7; bit >= 0; --bit)
        shown += row.bitButton(bit)->text();
    return shown;
}

QString expectedCaptions(const quorvel::BitRow& row, int value)
{
    QString shown;
    for (int bit = 7; bit >= 0; --bit)
        shown += quorvel::bitCaption(value, bit, row.letters());
    return shown;
}
