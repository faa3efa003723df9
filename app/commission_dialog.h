#pragma once

#include "link/link_endpoint.h"
#include "link/session_options.h"
#include "operations/commission_run.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace quorvel {

class ModuleTransport;

// "Commission New Modules": the settings file, the MAC pool, the record and an optional IP
// range; Start keeps discovering and commissions each module that answers with the default MAC
// (CommissionRun, on a socket of its own), with a row per module as it is found; Stop ends
// what is under way safely. The dialog is window-modal, so none of the window's other
// operations can start while it is open.
class CommissionDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { AddressColumn, MacColumn, StepColumn, OutcomeColumn };

    CommissionDialog(const LinkEndpoint& endpoint, const SessionOptions& session,
                     QWidget* parent = nullptr);
    ~CommissionDialog() override;

    QLineEdit* settingsEdit() const { return m_settings; }
    QLineEdit* poolEdit() const { return m_pool; }
    QLineEdit* recordEdit() const { return m_record; }
    QLineEdit* ipRangeEdit() const { return m_ipRange; }
    QTableWidget* rows() const { return m_rows; }
    QLabel* poolLeftLabel() const { return m_poolLeft; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    bool isRunning() const;

    void start();
    void stop();
    // Closing stops a run first; the dialog goes once every module's end is known.
    void reject() override;

private:
    QLineEdit* addFileRow(QFormLayout* form, const QString& label, const char* name, bool save);
    void setCell(int row, Column column, const QString& text);
    void showPoolLeft(quint64 left);
    void setRunning(bool running);
    void runFinished();

    LinkEndpoint m_endpoint;
    SessionOptions m_session;
    std::unique_ptr<ModuleTransport> m_transport;
    std::unique_ptr<CommissionRun> m_run;
    QLineEdit* m_settings = nullptr;
    QLineEdit* m_pool = nullptr;
    QLineEdit* m_record = nullptr;
    QLineEdit* m_ipRange = nullptr;
    QCheckBox* m_sameIp = nullptr;
    QTableWidget* m_rows = nullptr;
    QLabel* m_poolLeft = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
    bool m_closeWhenDone = false;
};

} // namespace quorvel
