/*
 * Runs commissioning from the dialog. Start checks the files through checkCommissionFiles, opens a
 * fresh ModuleTransport on the endpoint's module port and gives it to a new CommissionRun. The
 * run's signals fill one table row per module found and update the pool count. Stop and Close both
 * go through the run's stop. runFinished counts the results, reads the pool file again, re-enables
 * the inputs and, if Close asked for it, closes the dialog afterwards.
 */
#include "app/commission_dialog.h"

#include "link/module_transport.h"
#include "operations/commission_inputs.h"
#include "operations/discovery_addresses.h"
#include "operations/settings_write.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {

CommissionDialog::CommissionDialog(const LinkEndpoint& endpoint, const SessionOptions& session,
                                   QWidget* parent)
    : QDialog(parent), m_endpoint(endpoint), m_session(session)
{
    setObjectName(QStringLiteral("CommissionDialog"));
    setWindowTitle(tr("Commission New Modules"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The name becomes the edit's object name; save makes Browse open a save dialog, which only
    // the record row uses.
    m_settings = addFileRow(form, tr("Golden settings file:"), "CommissionSettings", false);
    m_pool = addFileRow(form, tr("MAC pool:"), "CommissionPool", false);
    m_record = addFileRow(form, tr("Record (CSV):"), "CommissionRecord", true);
    m_ipRange = new QLineEdit(this);
    m_ipRange->setObjectName(QStringLiteral("CommissionIpRange"));
    m_ipRange->setPlaceholderText(tr("optional: FIRST-LAST, one fixed IP per module"));
    form->addRow(tr("Fixed IP range:"), m_ipRange);
    m_sameIp = new QCheckBox(tr("Give every module the settings file's own fixed IP"), this);
    m_sameIp->setObjectName(QStringLiteral("CommissionSameIp"));
    form->addRow(QString(), m_sameIp);
    layout->addLayout(form);

    m_rows = new QTableWidget(0, 4, this);
    m_rows->setObjectName(QStringLiteral("CommissionTable"));
    m_rows->setHorizontalHeaderLabels({tr("Address"), tr("MAC given"), tr("Step"), tr("Outcome")});
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->verticalHeader()->hide();
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->setColumnWidth(AddressColumn, 110);
    m_rows->setColumnWidth(MacColumn, 140);
    m_rows->setColumnWidth(StepColumn, 80);
    m_rows->setWordWrap(true);
    layout->addWidget(m_rows, 1);

    m_poolLeft = new QLabel(this);
    m_poolLeft->setObjectName(QStringLiteral("CommissionPoolLeft"));
    layout->addWidget(m_poolLeft);
    m_status = new QLabel(tr("Choose the files, then Start: each module that answers with the "
                             "default MAC is commissioned as it is plugged in."),
                          this);
    m_status->setObjectName(QStringLiteral("CommissionStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    m_start = buttons->addButton(tr("Start"), QDialogButtonBox::ActionRole);
    m_start->setObjectName(QStringLiteral("CommissionStart"));
    m_stop = buttons->addButton(tr("Stop"), QDialogButtonBox::ActionRole);
    m_stop->setObjectName(QStringLiteral("CommissionStop"));
    m_close = buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(m_start, &QPushButton::clicked, this, &CommissionDialog::start);
    connect(m_stop, &QPushButton::clicked, this, &CommissionDialog::stop);
    connect(m_close, &QPushButton::clicked, this, &CommissionDialog::reject);
    // Once the pool path is typed or browsed, the count left is shown if the file loads; a failed
    // load leaves the old count in place.
    connect(m_pool, &QLineEdit::editingFinished, this, [this] {
        const PoolResult pool = mac_pool::load(m_pool->text());
        if (pool.ok)
            showPoolLeft(pool.contents.left());
    });
    setRunning(false);
    resize(720, 480);
}

CommissionDialog::~CommissionDialog() = default;

QLineEdit* CommissionDialog::addFileRow(QFormLayout* form, const QString& label, const char* name,
                                        bool save)
{
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    auto* browse = new QPushButton(tr("Browse..."), this);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    form->addRow(label, row);
    // Each Browse opens a non-blocking file dialog that is deleted when closed. A chosen path is
    // written into the edit, and editingFinished is emitted by hand because setText does not emit
    // it, so the pool count updates as if the path had been typed.
    connect(browse, &QPushButton::clicked, this, [this, edit, label, save] {
        auto* dialog = new QFileDialog(this, label);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // A record is appended to, never replaced: no question about overwriting.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, save);
        connect(dialog, &QFileDialog::fileSelected, edit, [edit](const QString& path) {
            edit->setText(path);
            emit edit->editingFinished();
        });
        dialog->open();
    });
    return edit;
}

bool CommissionDialog::isRunning() const
{
    // False before the first Start and after a run ends; m_run is kept after a run, so runFinished
    // and the table can still read its results.
    return m_run && m_run->isRunning();
}

void CommissionDialog::setRunning(bool running)
{
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    // The file and range inputs stay locked while a run is on, so the dialog keeps showing what
    // the run was started with.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_settings, m_pool, m_record, m_ipRange, m_sameIp})
        w->setEnabled(!running);
}

void CommissionDialog::showPoolLeft(quint64 left)
{
    m_poolLeft->setText(tr("MACs left in the pool: %1").arg(left));
}

void CommissionDialog::setCell(int row, Column column, const QString& text)
{
    // Each call replaces the cell's item; the tooltip shows outcomes that are too long for the
    // column.
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    m_rows->setItem(row, column, item);
}

void CommissionDialog::start()
{
    // start is public, and a second Start during a run would otherwise replace the transport under
    // a live run.
    if (isRunning())
        return;
    CommissionSettings settings;
    const QString problem =
        checkCommissionFiles({m_settings->text(), m_pool->text(), m_record->text(),
                              m_ipRange->text().trimmed(), m_sameIp->isChecked()},
                             &settings);
    if (!problem.isEmpty()) {
        m_status->setText(tr("Not started: %1").arg(problem));
        return;
    }
    settings.discoveryTargets = discoveryTargets(m_endpoint);
    settings.watch = true;
    settings.version = QStringLiteral(QUORVEL_VERSION);
    // A socket of the dialog's own: its discovery replies do not fill the window's module list.
    m_run.reset();
    m_transport = std::make_unique<ModuleTransport>(m_endpoint.modulePort, m_session);
    // If the socket fails to open, m_run stays empty, so isRunning is false and Start can be tried
    // again.
    if (!m_transport->open()) {
        m_status->setText(
            tr("Not started: no UDP socket could be opened (%1).").arg(m_transport->errorString()));
        return;
    }
    m_run = std::make_unique<CommissionRun>(*m_transport);
    // The table is emptied for the new run; rows are added only as modules are found.
    m_rows->setRowCount(0);
    connect(m_run.get(), &CommissionRun::moduleFound, this,
            [this](int index, const QHostAddress& address) {
                // The row count grows to index + 1 so the row exists before its cells are set:
                // index 2 makes three rows.
                m_rows->setRowCount(index + 1);
                setCell(index, AddressColumn, address.toString());
                setCell(index, MacColumn, QString());
                setCell(index, StepColumn, tr("waiting"));
                setCell(index, OutcomeColumn, QString());
            });
    connect(m_run.get(), &CommissionRun::stepChanged, this,
            [this](int index, CommissionResult::Step step) {
                setCell(index, StepColumn, commissionStepName(step));
                // The MAC is shown as soon as the run's result holds one, before the module
                // finishes.
                const CommissionResult& r = m_run->results().at(index);
                if (r.mac)
                    setCell(index, MacColumn, macText(*r.mac));
            });
    connect(m_run.get(), &CommissionRun::moduleFinished, this,
            [this](int index, const CommissionResult& r) {
                if (r.mac)
                    setCell(index, MacColumn, macText(*r.mac));
                setCell(index, StepColumn, commissionStepName(r.step));
                setCell(index, OutcomeColumn, r.outcome);
                m_rows->resizeRowToContents(index);
            });
    connect(m_run.get(), &CommissionRun::poolLeftChanged, this, &CommissionDialog::showPoolLeft);
    connect(m_run.get(), &CommissionRun::finished, this, &CommissionDialog::runFinished);
    m_run->start(settings);
    // The count is taken from the run at once, before any poolLeftChanged arrives.
    showPoolLeft(m_run->poolLeft());
    setRunning(true);
    m_status->setText(
        tr("Watching for new modules; each is recorded in %1.").arg(m_record->text()));
}

void CommissionDialog::stop()
{
    if (!isRunning())
        return;
    m_status->setText(tr("Stopping: modules under way get the write disable..."));
    // Stop is disabled at once so it cannot be asked twice; Start stays off until runFinished.
    m_stop->setEnabled(false);
    m_run->stop();
}

void CommissionDialog::runFinished()
{
    int ok = 0;
    int failed = 0;
    // For example, three results with two ok give "2 commissioned, 1 failed".
    for (const CommissionResult& r : m_run->results())
        (r.ok ? ok : failed)++;
    // The count left is read from the pool file itself, not taken from the last value signalled.
    const PoolResult pool = mac_pool::load(m_pool->text());
    if (pool.ok)
        showPoolLeft(pool.contents.left());
    m_status->setText(tr("Stopped: %1 commissioned, %2 failed; the record is %3.")
                          .arg(ok)
                          .arg(failed)
                          .arg(m_record->text()));
    setRunning(false);
    // Not from within the run's own signal: closing may delete the dialog and the run.
    if (m_closeWhenDone)
        QMetaObject::invokeMethod(
            this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
}

void CommissionDialog::reject()
{
    if (isRunning()) {
        // Closing during a run stops the run and only marks the close; runFinished then closes the
        // dialog.
        m_closeWhenDone = true;
        stop();
        return;
    }
    QDialog::reject();
}

} // namespace quorvel
