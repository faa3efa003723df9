#pragma once

#include "image/setting_table.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

namespace quorvel {

// A setting's value as the image holds it, in the form it is written: "on", "OIOIOOII",
// "250", "192.168.1.20", "02:C4:7E:00:00:01", "0xF8".
QString settingText(const Setting& setting, const ConfigImage& image);

// The same for JSON: a switch as true or false, a number as a number, the rest as text.
QJsonValue settingJson(const Setting& setting, const ConfigImage& image);

// Stores the value a text gives into the setting's bytes (a switch or a line: its bit alone).
// Returns why the text was refused ("is out of range", ...), empty when it was stored; a
// refused text changes nothing. Letters and words are taken in either case.
QString storeSettingText(const Setting& setting, QStringView text, ConfigImage& image);

// The forms a setting takes, for the message after a refused value; for a read-only setting,
// "read-only: " and what to do instead.
QString acceptedForms(const Setting& setting);

} // namespace quorvel
