/*
 * Builds the image a settings write aims at, picks which of its words to send, and formats MAC
 * octets as text.
 */
#include "operations/settings_write.h"

#include <QStringList>

namespace quorvel {

ConfigImage settingsWriteImage(const ConfigImage& module, const ConfigFileBytes& file,
                               FixedIpRule fixedIp)
{
    ConfigImage image = module;
    for (int i = settings_write::FirstByte; i <= settings_write::LastByte; ++i)
        image.setByte(i, file[size_t(i - config_file::FirstByte)]);
    if (fixedIp == FixedIpRule::KeepEach) {
        for (int i = regions::FixedIp.first; i <= regions::FixedIp.last(); ++i)
            image.setByte(i, module.byte(i));
        const int flags = regions::OptionFlags.first;
        // Only the fixed-IP switch bit is taken from the module; the other option flags stay as
        // the file set them.
        const int kept = module.byte(flags) & option_bits::FixedIpOff;
        image.setByte(flags, quint8((image.byte(flags) & ~option_bits::FixedIpOff) | kept));
    }
    return image;
}

QList<int> settingsWriteWords(const ConfigImage& module, const ConfigImage& target,
                              bool changedOnly)
{
    QList<int> words = settingsWords();
    if (changedOnly)
        words.removeIf([&](int n) { return target.word(n) == module.word(n); });
    return words;
}

QString macText(const MacOctets& mac)
{
    QStringList parts;
    for (quint8 b : mac)
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u':');
}

QString macFileName(const MacOctets& mac)
{
    return macText(mac).remove(u':');
}

} // namespace quorvel
