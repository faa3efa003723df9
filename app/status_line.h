#pragma once

class QLabel;
class QProgressBar;
class QWidget;

namespace quorvel {

// The line below the toolbar that shows the progress of a settings write.
struct StatusLine
{
    QLabel* caption = nullptr;        // Label28
    QLabel* percent = nullptr;        // Label29
    QProgressBar* progress = nullptr; // ProgressBar1
};

StatusLine buildStatusLine(QWidget* clientArea);

} // namespace quorvel
