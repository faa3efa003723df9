/*
 * Answers icon and type queries from the path's kind and suffix alone, and never opens the file;
 * one static instance serves the dialogs.
 */
#include "app/name_only_icon_provider.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quorvel {

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QCoreApplication::translate("NameOnlyIconProvider", "Folder");
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return QCoreApplication::translate("NameOnlyIconProvider", "File");
    // "setup.cfg" gives "CFG File"; a name with no suffix gives plain "File" above.
    return QCoreApplication::translate("NameOnlyIconProvider", "%1 File").arg(suffix.toUpper());
}

NameOnlyIconProvider* NameOnlyIconProvider::instance()
{
    // Built on the first call and destroyed at program exit.
    static NameOnlyIconProvider provider;
    return &provider;
}

} // namespace quorvel
