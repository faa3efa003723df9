/*
 * Maps each error kind to its fixed name; a value outside the enumeration gives "unknown" rather
 * than empty text.
 */
#include "link/module_error.h"

namespace quorvel {

QString errorName(ModuleError error)
{
    switch (error) {
    case ModuleError::None:
        return QStringLiteral("none");
    case ModuleError::Timeout:
        return QStringLiteral("timeout");
    case ModuleError::Mismatch:
        return QStringLiteral("mismatch");
    case ModuleError::SendFailed:
        return QStringLiteral("send-failed");
    case ModuleError::Aborted:
        return QStringLiteral("aborted");
    }
    return QStringLiteral("unknown");
}

} // namespace quorvel
