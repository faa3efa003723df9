#pragma once

#include <QIcon>

namespace quorvel {

// The pictures of the toolbar buttons, drawn in code so that they scale cleanly.
enum class ToolIcon {
    OpenFile,
    SaveFile,
    Search,
    ReadModule,
    WriteModule,
    ResetModule,
    Print,
    About,
    Exit,
};

QIcon toolIcon(ToolIcon which);

} // namespace quorvel
