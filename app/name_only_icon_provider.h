#pragma once

#include <QFileIconProvider>

namespace quorvel {

// Icons and type names for the file dialog from a file's name and kind alone. The toolkit's
// own provider sniffs each file's content to find its type, on the window's thread, and a read
// of a file that never answers (/proc/kmsg, a FIFO) would freeze the window for good.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

    // One provider serves every dialog for the whole run, so it outlives all of them.
    static NameOnlyIconProvider* instance();
};

} // namespace quorvel
