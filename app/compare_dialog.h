#pragma once

#include "image/config_image.h"
#include "image/setting_diff.h"
#include "operations/read_settings.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTableWidget;

namespace quorvel {

class ModuleSession;

// Shows, for one module, the settings whose value in the window differs from what the module
// holds now, by the names and texts of the command line. The module is read into the dialog's
// own image: the window's image and its editors are never touched. Closing the dialog gives a
// read still running up.
class CompareDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { NameColumn, ShownColumn, ModuleColumn };

    // Compares `shown` (the window's image, copied now) with what the session's module holds;
    // the read starts at once. The session must outlive the dialog.
    CompareDialog(ModuleSession& session, const ConfigImage& shown, QWidget* parent = nullptr);

    QTableWidget* rows() const { return m_rows; }
    QLabel* summaryLabel() const { return m_summary; }
    bool isReading() const { return m_reader.isRunning(); }

signals:
    // The comparison is shown, or the read failed and says so.
    void done(bool compared);

private:
    void showComparison(const ModuleWords& words);
    void showFailure(const QString& message);
    void addRow(const QString& name, const QString& shown, const QString& module);

    ConfigImage m_shown;
    QString m_address;
    ReadSettings m_reader;
    QTableWidget* m_rows = nullptr;
    QLabel* m_summary = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

} // namespace quorvel
