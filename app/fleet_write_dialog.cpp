/*
 * Builds the two dialogs of a fleet write. FleetWriteConfirmDialog asks the question and shows a
 * changes label that starts as a reading note until setChangesText replaces it. It also offers the
 * changed-only and copy-fixed-IP boxes, and its accept emits both choices before closing.
 * FleetWriteDialog lists one row per host. Once follow connects it to a FleetRun, it moves each
 * row from Waiting to Reading to Writing to its outcome, then shows a summary and enables Close.
 * It refuses to close until runFinished.
 */
#include "app/fleet_write_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {

FleetWriteConfirmDialog::FleetWriteConfirmDialog(int moduleCount, const QString& fixedIp,
                                                 bool fixedIpOn, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FleetWriteConfirm"));
    setWindowTitle(tr("Write Settings to All Listed Modules"));
    auto* layout = new QVBoxLayout(this);
    m_question =
        new QLabel(tr("Write the settings shown to the %1 listed modules?").arg(moduleCount), this);
    m_question->setObjectName(QStringLiteral("FleetQuestion"));
    m_question->setWordWrap(true);
    layout->addWidget(m_question);
    m_changes =
        new QLabel(tr("Reading the listed modules to tell what the write will change..."), this);
    m_changes->setObjectName(QStringLiteral("FleetChanges"));
    m_changes->setWordWrap(true);
    m_changes->setMinimumWidth(420);
    layout->addWidget(m_changes);
    m_changedOnly = new QCheckBox(tr("Only words that differ from each module"), this);
    m_changedOnly->setObjectName(QStringLiteral("ChangedOnly"));
    layout->addWidget(m_changedOnly);

    // One fixed IP address given to several modules would be taken by all of them at their
    // next reset.
    m_fixedIpNote = new QLabel(tr("Each module keeps its own fixed IP address and its own "
                                  "fixed IP setting (on or off)."),
                               this);
    m_fixedIpNote->setObjectName(QStringLiteral("FixedIpNote"));
    m_fixedIpNote->setWordWrap(true);
    layout->addWidget(m_fixedIpNote);
    m_copyFixedIp =
        new QCheckBox(tr("Give every module the fixed IP address shown, %1 (%2)")
                          .arg(fixedIp, fixedIpOn ? tr("switched on") : tr("switched off")),
                      this);
    m_copyFixedIp->setObjectName(QStringLiteral("CopyFixedIp"));
    layout->addWidget(m_copyFixedIp);
    // The warning is chosen once from fixedIpOn. If it is on, every module would take the same
    // address; if it is off, each holds the address for when the setting is switched on.
    m_fixedIpWarning = new QLabel(
        fixedIpOn ? tr("Warning: after their next reset all %1 modules will use the same "
                       "address, %2, and clash on the network.")
                        .arg(moduleCount)
                        .arg(fixedIp)
                  : tr("Warning: every module's fixed IP setting is switched off, and each "
                       "gets the address %1 should it be switched on again.")
                        .arg(fixedIp),
        this);
    m_fixedIpWarning->setObjectName(QStringLiteral("FixedIpWarning"));
    m_fixedIpWarning->setWordWrap(true);
    m_fixedIpWarning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    // The warning stays hidden until the copy box is ticked; adjustSize then lets the dialog grow
    // or shrink with it.
    m_fixedIpWarning->hide();
    layout->addWidget(m_fixedIpWarning);
    connect(m_copyFixedIp, &QCheckBox::toggled, this, [this](bool copy) {
        m_fixedIpWarning->setVisible(copy);
        adjustSize();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &FleetWriteConfirmDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FleetWriteConfirmDialog::reject);
    layout->addWidget(buttons);
}

void FleetWriteConfirmDialog::setChangesText(const QString& text)
{
    m_changes->setText(text);
    // The count comes after the dialog took its size; it grows to show the whole text.
    adjustSize();
}

void FleetWriteConfirmDialog::accept()
{
    // The choices go out as arguments before QDialog::accept hides the dialog, so every slot
    // connected to confirmed runs first.
    emit confirmed(m_changedOnly->isChecked(), m_copyFixedIp->isChecked());
    QDialog::accept();
}

FleetWriteDialog::FleetWriteDialog(const QList<QHostAddress>& hosts, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FleetWriteDialog"));
    setWindowTitle(tr("Write Settings to All Listed Modules"));
    auto* layout = new QVBoxLayout(this);
    // Rows follow host order, and each FleetRun signal's index is used directly as the row.
    m_rows = new QTableWidget(int(hosts.size()), 3, this);
    m_rows->setObjectName(QStringLiteral("FleetRows"));
    m_rows->setHorizontalHeaderLabels({tr("Module"), tr("Words"), tr("Outcome")});
    m_rows->verticalHeader()->hide();
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->setWordWrap(true);
    for (int row = 0; row < hosts.size(); ++row) {
        setCell(row, AddressColumn, hosts.at(row).toString());
        setCell(row, ProgressColumn, QString());
        setCell(row, OutcomeColumn, tr("Waiting"));
    }
    layout->addWidget(m_rows);
    m_summary = new QLabel(tr("Writing..."), this);
    m_summary->setObjectName(QStringLiteral("FleetSummary"));
    layout->addWidget(m_summary);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close stays disabled until runFinished. Escape and the window's close button both go through
    // reject, which refuses while m_running is set.
    m_buttons->button(QDialogButtonBox::Close)->setEnabled(false);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &FleetWriteDialog::reject);
    layout->addWidget(m_buttons);
    resize(620, 300);
}

void FleetWriteDialog::follow(const FleetRun& run)
{
    connect(&run, &FleetRun::moduleStarted, this, [this](int index, const QHostAddress&) {
        // Reading comes at the module's start; the first verified word turns the row to Writing.
        setCell(index, OutcomeColumn, tr("Reading"));
    });
    connect(&run, &FleetRun::wordsVerified, this, [this](int index, int done, int total) {
        setCell(index, ProgressColumn, tr("%1 of %2").arg(done).arg(total));
        setCell(index, OutcomeColumn, tr("Writing"));
    });
    connect(&run, &FleetRun::moduleFinished, this, &FleetWriteDialog::moduleFinished);
    connect(&run, &FleetRun::finished, this, &FleetWriteDialog::runFinished);
}

void FleetWriteDialog::reject()
{
    // Closing mid-run would hide outcomes the user has not seen; the run goes on regardless.
    if (m_running)
        return;
    QDialog::reject();
}

void FleetWriteDialog::setCell(int row, Column column, const QString& text)
{
    // Indexes outside the table are dropped, so no signal can write past the last row.
    if (row < 0 || row >= m_rows->rowCount())
        return;
    // Cells are made only when first needed.
    QTableWidgetItem* item = m_rows->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        m_rows->setItem(row, column, item);
    }
    item->setText(text);
    // The tooltip repeats the text, so an outcome cut off in a narrow column can still be read
    // whole.
    item->setToolTip(text);
}

void FleetWriteDialog::moduleFinished(int index, const FleetModuleResult& result)
{
    setCell(index, ProgressColumn,
            tr("%1 of %2").arg(result.wordsWritten).arg(result.wordsPlanned));
    QString outcome;
    // A failure shows the run's own message. A success with 0 planned words reads "0 of 0" and
    // "Nothing differed".
    if (!result.ok)
        outcome = result.message;
    else if (result.wordsPlanned == 0)
        outcome = tr("Nothing differed");
    else
        outcome = tr("Written");
    setCell(index, OutcomeColumn, outcome);
    // The row grows to fit a wrapped outcome.
    m_rows->resizeRowToContents(index);
}

void FleetWriteDialog::runFinished(const QList<FleetModuleResult>& results)
{
    // Clearing m_running is what lets reject close the dialog from now on.
    m_running = false;
    int failed = 0;
    for (const FleetModuleResult& r : results)
        failed += r.ok ? 0 : 1;
    // With 5 results and 1 failure this reads "1 of 5 modules failed."; with none it reads "All 5
    // modules done."
    m_summary->setText(failed == 0
                           ? tr("All %1 modules done.").arg(results.size())
                           : tr("%1 of %2 modules failed.").arg(failed).arg(results.size()));
    m_buttons->button(QDialogButtonBox::Close)->setEnabled(true);
}

} // namespace quorvel
