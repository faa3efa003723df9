// Writing the settings and programming the MAC address: the verified write chain at the chosen
// module, its progress in the status line or on the MAC page, and its outcome in a box whose
// closing sends the write disable.
#include "app/mac_page.h"
#include "app/main_window.h"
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
                const auto endWrite = [this] { m_operations.endWrite(); };
                if (outcome.ok) {
                    showMessage(this, QMessageBox::Information, WriteTitle,
                                kind == ModuleOperations::WriteKind::Settings
                                    ? tr("EEPROM Write Successful")
                                    : tr("EEPROM Write Successful! Please Reset Unit"),
                                endWrite);
                } else {
                    const QString where =
                        outcome.failedWord >= 0
                            ? QStringLiteral("EEPROM Write Fail\r\nat Address  %1")
                                  .arg(outcome.failedWord)
                            : QStringLiteral("EEPROM Write Fail");
                    QMessageBox* box =
                        showMessage(this, QMessageBox::Warning, WriteTitle, where, endWrite);
                    // What went wrong, below the box's own words.
                    box->setInformativeText(outcome.message);
                }
            });
    connect(&m_operations, &ModuleOperations::writeFinished, this,
            [this](ModuleOperations::WriteKind, const WriteOutcome& outcome) {
                if (!outcome.writeDisableError.isEmpty())
                    showMessage(this, QMessageBox::Warning, WriteTitle, outcome.writeDisableError);
            });
}

void MainForm::writeSettings()
{
    if (refusedForFleetWrite(WriteTitle))
        return;
    if (!m_operations.writeWords(ModuleOperations::WriteKind::Settings, WriteTitle, settingsWords(),
                                 [this](int n) { return m_image.word(n); }))
        return;
    QProgressBar* bar = m_status.progress;
    bar->setMinimum(FirstSettingsWord);
    bar->setMaximum(LastSettingsWord);
    bar->setValue(FirstSettingsWord);
}

void MainForm::programMac()
{
    if (refusedForFleetWrite(WriteTitle))
        return;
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
    if (!m_operations.readyToWrite(WriteTitle))
        return;
    setMacProgramBytes(m_image, mac);
    m_operations.writeWords(ModuleOperations::WriteKind::Mac, WriteTitle, macProgramWords(),
                            [this](int n) { return m_image.word(n); });
}

} // namespace quorvel
