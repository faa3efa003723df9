// Saving the image to a configuration file and opening one into it.
#include "app/main_window.h"
#include "app/message_box.h"
#include "config_file/config_file_reader.h"
#include "config_file/config_file_writer.h"

#include <QFileDialog>

namespace quorvel {

namespace {
const QString ConfigFilter = QStringLiteral("Config File(*.cfg)");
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
    if (!m_fileDialog) {
        m_fileDialog = new QFileDialog(this);
        m_fileDialog->setObjectName(QStringLiteral("CommonDialog1"));
        // The same dialog everywhere, which also lets it keep the last name between uses.
        m_fileDialog->setOption(QFileDialog::DontUseNativeDialog);
        m_fileDialog->setNameFilter(ConfigFilter);
        m_fileDialog->setWindowModality(Qt::ApplicationModal);
        connect(m_fileDialog, &QFileDialog::accepted, this, [this] {
            const QStringList chosen = m_fileDialog->selectedFiles();
            if (!chosen.isEmpty())
                fileChosen(chosen.constFirst());
        });
        // A cancel does nothing at all.
    }
    if (m_fileDialog->isVisible())
        return;
    m_fileCommand = command;
    const bool save = command == FileCommand::Save;
    m_fileDialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    m_fileDialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The name is used as chosen, and an existing file is replaced without a question.
    m_fileDialog->setDefaultSuffix(QString());
    m_fileDialog->setOption(QFileDialog::DontConfirmOverwrite, save);
    m_fileDialog->setWindowTitle(save ? tr("Save Config File") : tr("Open Config File"));
    m_fileDialog->open();
}

void MainForm::fileChosen(const QString& path)
{
    if (m_fileCommand == FileCommand::Save) {
        const ConfigFileResult saved = quorvel::saveConfigFile(path, m_image);
        if (!saved.ok)
            showMessage(this, QMessageBox::Warning, QString::fromLatin1(config_file::SaveTitle),
                        saved.error);
        return;
    }
    const ConfigFileResult loaded = loadConfigFile(path, m_image);
    if (!loaded.ok) {
        showMessage(this, QMessageBox::Warning, QString::fromLatin1(config_file::OpenTitle),
                    loaded.error);
        return;
    }
    refreshEditors();
}

} // namespace quorvel
