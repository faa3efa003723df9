#pragma once

#include "editors/settings_editors.h"
#include "image/config_image.h"
#include "link/module_transport.h"
#include "operations/module_operations.h"

#include "support/message_boxes.h"
#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

// A stand-in for the main window's tab pages: an outer tab control "SSTab1" with the empty
// "Autoscan Setup", "Programmable Port Options" (holding "SSTab2" with five empty pages) and
// "Programmable Fixed IP" pages, filled by SettingsEditors. The discovery address is
// `broadcast` (127.0.0.1 unless a test says otherwise; nothing is ever sent to another) and
// the module port is on loopback; the transport is not opened.
class EditorsHarness : public QWidget
{
public:
    explicit EditorsHarness(quint16 modulePort = 9,
                            const QHostAddress& broadcast = QHostAddress::LocalHost);
    ~EditorsHarness() override;

    quorvel::ConfigImage image;
    quorvel::ModuleTransport transport;
    quorvel::ModuleOperations operations;

    quorvel::SettingsEditors& editors() { return *m_editors; }
    QTabWidget* outerTabs() const { return m_sstab1; }
    QTabWidget* portTabs() const { return m_sstab2; }

    // Shows the window and makes it the active one, so that focus changes raise focus events.
    bool showActive();

    QLineEdit* box(const QString& name) const;
    QPushButton* button(const QString& name) const;
    QCheckBox* check(const QString& name) const;

private:
    QTabWidget* m_sstab1 = nullptr;
    QTabWidget* m_sstab2 = nullptr;
    std::unique_ptr<quorvel::SettingsEditors> m_editors;
};

// Captions of a bit row from bit 7 to bit 0, as it shows them left to right, and the captions
// a value should give it.
QString captionsOf(const quorvel::BitRow& row);
QString expectedCaptions(const quorvel::BitRow& row, int value);
