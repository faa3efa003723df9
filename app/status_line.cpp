#include "app/status_line.h"

#include "widgets/twips.h"

#include <QLabel>
#include <QProgressBar>

namespace quorvel {

StatusLine buildStatusLine(QWidget* clientArea)
{
    StatusLine s;
    s.caption = new QLabel(QObject::tr("EEPROM Write Status"), clientArea);
    s.caption->setObjectName(QStringLiteral("Label28"));
    // Wide enough for the caption up to the percentage label.
    s.caption->setGeometry(twipsRect(120, 840, 1800, 255));

    s.percent = new QLabel(clientArea);
    s.percent->setObjectName(QStringLiteral("Label29"));
    // 600 twips wide, not 615: at 15 twips a pixel the wider label covered the bar's first
    // column, and repainting the label at each word repainted that column of the bar too, which
    // left the bar thinking it was up to date: it stayed empty until the write ended.
    s.percent->setGeometry(twipsRect(1920, 840, 600, 255));

    s.progress = new QProgressBar(clientArea);
    s.progress->setObjectName(QStringLiteral("ProgressBar1"));
    s.progress->setGeometry(twipsRect(2520, 810, 5055, 255));
    s.progress->setRange(0, 100);
    s.progress->setValue(0);
    // The percentage has its own label beside the bar.
    s.progress->setTextVisible(false);
    return s;
}

} // namespace quorvel
