#pragma once

#include "image/config_image.h"

#include <QJsonObject>
#include <QString>

namespace quorvel {

// A readable summary of the settings in image bytes 10..127, one setting per line.
QString configSettingsSummary(const ConfigImage& image);

// The same settings as JSON: "bytes" holds image bytes 10..127 as numbers, the other members
// the decoded settings.
QJsonObject configSettingsJson(const ConfigImage& image);

} // namespace quorvel
