#include "operations/settings_write.h"

#include <QStringList>

namespace quorvel {

ConfigImage imageOfWords(const ModuleWords& words)
{
    ConfigImage image;
    for (int n = 0; n < ConfigImage::WordCount; ++n)
        image.setWord(n, words[size_t(n)]);
    return image;
}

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
        image.setByte(flags, quint8((image.byte(flags) & ~option_bits::FixedIpOff) |
                                    (module.byte(flags) & option_bits::FixedIpOff)));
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

MacOctets imageMac(const ConfigImage& image)
{
    MacOctets mac{};
    for (int k = 0; k < 6; ++k)
        mac[size_t(k)] = image.byte(regions::MacAddress.first + k);
    return mac;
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
