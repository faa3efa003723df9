#pragma once

#include "operations/fleet_run.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QTableWidget;

namespace quorvel {

// Asks whether the settings shown go to every listed module, and whether only the words that
// differ from each module are written. It says that each module keeps its own fixed IP
// address; copying the one shown to all of them is a choice of its own, with a warning.
// confirmed() comes with OK.
class FleetWriteConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    // `fixedIp` is the address the settings shown hold, `fixedIpOn` whether they switch it on.
    FleetWriteConfirmDialog(int moduleCount, const QString& fixedIp, bool fixedIpOn,
                            QWidget* parent = nullptr);

    QLabel* questionLabel() const { return m_question; }
    QCheckBox* changedOnlyBox() const { return m_changedOnly; }
    // How many settings the write will change on how many modules, once they are read.
    QLabel* changesLabel() const { return m_changes; }
    void setChangesText(const QString& text);
    QLabel* fixedIpLabel() const { return m_fixedIpNote; }
    QCheckBox* copyFixedIpBox() const { return m_copyFixedIp; }
    QLabel* fixedIpWarning() const { return m_fixedIpWarning; }

    void accept() override;

signals:
    void confirmed(bool changedOnly, bool copyFixedIp);

private:
    QLabel* m_question = nullptr;
    QLabel* m_changes = nullptr;
    QCheckBox* m_changedOnly = nullptr;
    QLabel* m_fixedIpNote = nullptr;
    QCheckBox* m_copyFixedIp = nullptr;
    QLabel* m_fixedIpWarning = nullptr;
};

// One row per module of a fleet write: its address, the words verified of those planned, and
// what became of it. It cannot be closed while the write runs, so no outcome goes unseen.
class FleetWriteDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { AddressColumn, ProgressColumn, OutcomeColumn };

    FleetWriteDialog(const QList<QHostAddress>& hosts, QWidget* parent = nullptr);

    QTableWidget* rows() const { return m_rows; }
    QLabel* summaryLabel() const { return m_summary; }
    bool isRunning() const { return m_running; }

    // Follows `run` until it finishes.
    void follow(const FleetRun& run);

    void reject() override;

private:
    void setCell(int row, Column column, const QString& text);
    void moduleFinished(int index, const FleetModuleResult& result);
    void runFinished(const QList<FleetModuleResult>& results);

    QTableWidget* m_rows = nullptr;
    QLabel* m_summary = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_running = true;
};

} // namespace quorvel
