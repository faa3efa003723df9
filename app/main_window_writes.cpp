// Writing the settings and programming the MAC address: the verified write chain at the chosen
// module, its progress in the status line or on the MAC page, and its outcome in a box whose
// closing sends the write disable.
#include "app/mac_page.h"
#include "app/main_window.h"
#include "app/module_names.h"
#include "operations/mac_programming.h"
#include "widgets/message_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace quorvel {

namespace {

const QString WriteTitle = QStringLiteral("EEPROM Write");
constexpr int FirstSettingsWord = 5;
constexpr int LastSettingsWord = 62;
constexpr int LastMacWord = 10;

} // namespace

void MainForm::connectWrites()
{
    connect(&m_operations, &ModuleOperations::writeWordVerified, this,
            [this](ModuleOperations::WriteKind kind, int word) {
                const int next = word + 1;
                if (kind == ModuleOperations::WriteKind::Settings) {
                    if (next > LastSettingsWord)
                        return;
                    // The percentage is taken of the bar's maximum, not of its span.
                    QProgressBar* bar = m_status.progress;
                    bar->setValue(bar->value() + 1);
                    // By itself the bar repaints only for a step wider than its chunks (every
                    // other word here); each word is to show.
                    bar->update();
                    m_status.percent->setText(
                        QStringLiteral("%1 %").arg(bar->value() * 100 / bar->maximum()));
                    m_status.percent->repaint();
                } else if (next <= LastMacWord) {
                    m_macPage->progressLabel()->setText(QStringLiteral("%1 %").arg(next * 10));
                    m_macPage->progressLabel()->repaint();
                }
            });
    connect(&m_operations, &ModuleOperations::writeWordsDone, this,
            [this](ModuleOperations::WriteKind kind, const WriteOutcome& outcome) {
                // A write stopped for closing sends its write disable itself; the close then
                // says what became of it.
                if (m_closing != Closing::No)
                    return;
                const auto endWrite = [this] { m_operations.endWrite(); };
                if (outcome.ok) {
                    showOutcome(QMessageBox::Information,
                                kind == ModuleOperations::WriteKind::Settings
                                    ? tr("EEPROM Write Successful")
                                    : tr("EEPROM Write Successful! Please Reset Unit"),
                                {}, endWrite);
                } else {
                    const QString where =
                        outcome.failedWord >= 0
                            ? QStringLiteral("EEPROM Write Fail\r\nat Address  %1")
                                  .arg(outcome.failedWord)
                            : QStringLiteral("EEPROM Write Fail");
                    showOutcome(QMessageBox::Warning, where, outcome.message, endWrite);
                }
            });
    connect(&m_operations, &ModuleOperations::writeFinished, this,
            [this](ModuleOperations::WriteKind, const WriteOutcome& outcome) {
                if (m_closing == Closing::No) {
                    if (!outcome.writeDisableError.isEmpty())
                        showOutcome(QMessageBox::Warning, outcome.writeDisableError, {}, {});
                    return;
                }
                const QString module =
                    moduleName(m_operations.identity(m_operations.writeTarget()));
                if (!outcome.writeDisableError.isEmpty())
                    m_partWritten << module + QStringLiteral(": ") + outcome.writeDisableError;
                else if (outcome.partWritten)
                    m_partWritten << module;
                closeOnceWritesEnded();
            });
    connect(&m_operations, &ModuleOperations::fleetWriteFinished, this, [this] {
        if (m_closing == Closing::No)
            return;
        for (const FleetModuleResult& result : m_operations.fleetRun().results()) {
            if (!result.partWritten && result.stage != FleetModuleResult::Stage::WriteDisable)
                continue;
            ModuleIdentity module = m_operations.identity(result.address);
            if (result.mac)
                module.readMac = result.mac;
            m_partWritten << moduleName(module);
        }
        closeOnceWritesEnded();
    });
}

QMessageBox* MainForm::showOutcome(QMessageBox::Icon icon, const QString& text,
                                   const QString& detail, std::function<void()> closed)
{
    QMessageBox* box = showMessage(this, icon, WriteTitle, text, std::move(closed));
    // Which module it was, and what went wrong, below the box's own words.
    QString about =
        tr("Module %1.").arg(moduleName(m_operations.identity(m_operations.writeTarget())));
    if (!detail.isEmpty())
        about += u'\n' + detail;
    box->setInformativeText(about);
    return box;
}

void MainForm::writeSettings()
{
    if (!m_operations.writeWords(ModuleOperations::WriteKind::Settings, settingsWords(),
                                 [this](int n) { return m_image.word(n); }))
        return;
    QProgressBar* bar = m_status.progress;
    bar->setMinimum(FirstSettingsWord);
    bar->setMaximum(LastSettingsWord);
    bar->setValue(FirstSettingsWord);
}

void MainForm::programMac()
{
    // Every box is read before anything changes or is sent.
    MacOctets mac{};
    for (int k = 0; k < MacPage::OctetCount; ++k) {
        const std::optional<quint8> octet = macOctetFromText(m_macPage->octetText(k));
        if (!octet) {
            showMessage(this, QMessageBox::Information, tr("Input Error"),
                        tr("MAC%1 holds \"%2\", which is not a byte: type two hexadecimal "
                           "digits, 00 to FF.\nNothing was sent to the module.")
                            .arg(k)
                            .arg(m_macPage->octetText(k)));
            return;
        }
        mac[static_cast<size_t>(k)] = *octet;
    }
    // A refused start leaves the image as it was.
    if (!m_operations.readyToWrite(ModuleOperations::WriteKind::Mac))
        return;
    setMacProgramBytes(m_image, mac);
    m_operations.writeWords(ModuleOperations::WriteKind::Mac, macProgramWords(),
                            [this](int n) { return m_image.word(n); });
}

} // namespace quorvel
