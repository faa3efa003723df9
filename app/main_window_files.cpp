// Saving the image to a configuration file and opening one into it.
#include "app/main_window.h"
#include "app/name_only_icon_provider.h"
#include "config_file/config_file_reader.h"
#include "config_file/config_file_writer.h"
#include "widgets/message_box.h"

#include <QFileDialog>

namespace quorvel {

namespace {
const QString ConfigFilter = QStringLiteral("Config File(*.cfg)");
}

QFileDialog* MainForm::fileDialog() const
{
    return m_fileDialog;
}

void MainForm::openConfigFile()
{
    showFileDialog(FileCommand::Open);
}

void MainForm::saveConfigFile()
{
    showFileDialog(FileCommand::Save);
}

void MainForm::showFileDialog(FileCommand command)
{
    if (m_fileDialog && m_fileDialog->isVisible())
        return;
    // A new dialog each time, so a name typed and then cancelled is not offered again; the
    // name last chosen is.
    auto* dialog = new QFileDialog(this);
    m_fileDialog = dialog;
    dialog->setObjectName(QStringLiteral("CommonDialog1"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(NameOnlyIconProvider::instance());
    dialog->setNameFilter(ConfigFilter);
    dialog->setWindowModality(Qt::ApplicationModal);
    const bool save = command == FileCommand::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The name is used as chosen, and an existing file is replaced without a question.
    dialog->setDefaultSuffix(QString());
    dialog->setOption(QFileDialog::DontConfirmOverwrite, save);
    dialog->setWindowTitle(save ? tr("Save Config File") : tr("Open Config File"));
    if (!m_lastChosenFile.isEmpty())
        dialog->selectFile(m_lastChosenFile);
    connect(dialog, &QFileDialog::accepted, this, [this, dialog, command] {
        const QStringList chosen = dialog->selectedFiles();
        if (chosen.isEmpty())
            return;
        m_lastChosenFile = chosen.constFirst();
        fileChosen(command, chosen.constFirst());
    });
    // A cancel does nothing at all.
    dialog->open();
}

void MainForm::fileChosen(FileCommand command, const QString& path)
{
    if (command == FileCommand::Save) {
        const ConfigFileResult saved = quorvel::saveConfigFile(path, m_image);
        if (!saved.ok)
            showMessage(this, QMessageBox::Warning, QString::fromLatin1(config_file::SaveTitle),
                        saved.error);
        return;
    }
    const ConfigFileResult loaded = loadConfigFile(path, m_image);
    // The image is left as it was by a refused file, but the editors show it all the same, as
    // after any open: at start-up they hold their first texts rather than the image.
    refreshEditors();
    if (!loaded.ok)
        showMessage(this, QMessageBox::Warning, QString::fromLatin1(config_file::OpenTitle),
                    loaded.error);
}

} // namespace quorvel
