/*
 * Reads one module's settings with ReadSettings as soon as the dialog is built. It then fills a
 * three-column table from compareImages, run between the copied window image and an image made
 * from the words read. Setting differences come first, then differences in the words beyond the
 * settings, and the summary names the module by address and MAC. done() is emitted once the read
 * ends: true with a comparison, false with the read's failure message.
 */
#include "app/compare_dialog.h"

#include "link/module_session.h"
#include "operations/settings_write.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {

CompareDialog::CompareDialog(ModuleSession& session, const ConfigImage& shown, QWidget* parent)
    : QDialog(parent), m_shown(shown), m_address(session.address().toString())
{
    setObjectName(QStringLiteral("CompareDialog"));
    setWindowTitle(tr("Compare with Module"));
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(tr("Reading the module at %1...").arg(m_address), this);
    m_summary->setObjectName(QStringLiteral("CompareSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_rows = new QTableWidget(0, 3, this);
    m_rows->setObjectName(QStringLiteral("CompareRows"));
    m_rows->setHorizontalHeaderLabels({tr("Setting"), tr("Shown"), tr("Module")});
    m_rows->verticalHeader()->hide();
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_rows);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CompareDialog::reject);
    layout->addWidget(m_buttons);
    resize(560, 320);

    // Connected before the read starts, so no outcome can be emitted before the dialog is
    // listening.
    connect(&m_reader, &ReadSettings::succeeded, this, &CompareDialog::showComparison);
    connect(&m_reader, &ReadSettings::failed, this,
            [this](int, ModuleError, const QString& message) { showFailure(message); });
    m_reader.start(session);
}

void CompareDialog::showComparison(const ModuleWords& words)
{
    // The module's words become an image of their own, and m_shown stays as it was copied.
    const ConfigImage module = imageOfWords(words);
    // What a settings write sends: every setting the window shows, and the words beyond them.
    const ImageBytes bytes = compared_bytes::settingsWrite();
    const ImageComparison comparison = compareImages(m_shown, module, bytes);
    for (const SettingDifference& d : comparison.settings)
        addRow(d.setting->name, d.before, d.after);
    for (const WordDifference& d : comparison.words)
        addRow(tr("word %1").arg(d.word), wordValueText(d.before), wordValueText(d.after));
    m_rows->resizeColumnsToContents();
    const QString moduleName =
        QStringLiteral("%1 (MAC %2)").arg(m_address, macText(imageMac(module)));
    const QString compared =
        tr("compared %1, what a settings write sends").arg(comparedBytesText(bytes));
    // equal() chooses between the two summaries; differenceCount supplies the count text for the
    // unequal one.
    m_summary->setText(
        comparison.equal()
            ? tr("The module at %1 holds the settings shown (%2).").arg(moduleName, compared)
            : tr("The module at %1 differs from the settings shown in %2 (%3).")
                  .arg(moduleName, differenceCount(comparison), compared));
    emit done(true);
}

void CompareDialog::showFailure(const QString& message)
{
    m_summary->setText(
        tr("%1\n\nNothing was compared; the settings shown were not changed.").arg(message));
    emit done(false);
}

void CompareDialog::addRow(const QString& name, const QString& shown, const QString& module)
{
    // Each row is appended at the end, so the rows keep the comparison's order: settings first,
    // then words.
    const int row = m_rows->rowCount();
    m_rows->insertRow(row);
    const QString texts[] = {name, shown, module};
    for (int column = 0; column < 3; ++column)
        m_rows->setItem(row, column, new QTableWidgetItem(texts[column]));
}

} // namespace quorvel
