#include "config_file/config_items.h"

#include "util/number_parse.h"
#include "util/rounding.h"

#include <QString>

namespace quorvel {
namespace {

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Control characters other than tab and the line ends never stand in a text file; finding
// one means the user picked some other kind of file, which must not load as a run of zeros.
bool isForeignControl(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t' && !isLineEnd(c);
}

// Walks the text item by item, counting lines for messages.
class ItemReader
{
public:
    explicit ItemReader(const QByteArray& data) : m_data(data)
    {
        if (m_data.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    // The next item and the line it starts on; false at the end of the text or at a control
    // character (see foreignControl()).
    bool next(QByteArray* text, int* line)
    {
        while (m_pos < size() && (at() == ' ' || at() == '\t'))
            ++m_pos;
        if (m_pos >= size())
            return false;
        *line = m_line;
        if (at() == '"') {
            const qsizetype start = ++m_pos;
            while (m_pos < size() && at() != '"')
                stepOver();
            *text = m_data.mid(start, m_pos - start);
            if (m_pos < size())
                ++m_pos; // the closing quote
            while (m_pos < size() && at() != ',' && !isLineEnd(at()))
                stepOver();
        } else {
            const qsizetype start = m_pos;
            while (m_pos < size() && at() != ',' && !isLineEnd(at()))
                stepOver();
            *text = m_data.mid(start, m_pos - start);
        }
        m_atEnd = m_pos >= size();
        if (m_pos < size()) {
            if (at() == ',')
                ++m_pos;
            else
                takeLineEnd();
        }
        return m_foreignLine == 0;
    }

    // Whether the item last returned ran to the end of the text without a separator.
    bool lastItemAtEnd() const { return m_atEnd; }

    // The line of the first control character met, or 0.
    int foreignControlLine() const { return m_foreignLine; }
    char foreignControl() const { return m_foreign; }

    // The number of the text's last line, not counting the empty "line" after a final line end.
    int lastLine() const
    {
        const qsizetype start = m_data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (size() <= start)
            return 0;
        return isLineEnd(m_data.back()) ? m_line - 1 : m_line;
    }

private:
    qsizetype size() const { return m_data.size(); }
    char at() const { return m_data.at(m_pos); }

    // Passes one character, or a whole line end, noting line ends and control characters.
    void stepOver()
    {
        if (isLineEnd(at())) {
            takeLineEnd();
            return;
        }
        if (isForeignControl(at()) && m_foreignLine == 0) {
            m_foreignLine = m_line;
            m_foreign = at();
        }
        ++m_pos;
    }

    // At CR or LF: CR LF is one line end, and so is a lone CR or LF.
    void takeLineEnd()
    {
        if (at() == '\r' && m_pos + 1 < size() && m_data.at(m_pos + 1) == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    }

    const QByteArray& m_data;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_foreignLine = 0;
    char m_foreign = 0;
    bool m_atEnd = false;
};

} // namespace

ConfigItemsResult parseConfigItems(const QByteArray& data)
{
    ConfigItemsResult result;
    ItemReader reader(data);
    QByteArray text;
    int line = 0;
    while (result.itemCount < config_file::ItemCount) {
        if (!reader.next(&text, &line)) {
            if (reader.foreignControlLine() != 0) {
                result.problem = ConfigItemsResult::Problem::NotText;
                result.line = reader.foreignControlLine();
                result.character = static_cast<quint8>(reader.foreignControl());
            } else {
                result.problem = ConfigItemsResult::Problem::TooFewItems;
                result.line = reader.lastLine();
            }
            return result;
        }
        result.lastItemAtEnd = reader.lastItemAtEnd();
        const double value = parseNumber(QString::fromLatin1(text));
        // Written this way round so that NaN is refused too.
        if (!(value >= -0.5 && value < 255.5)) {
            result.problem = ConfigItemsResult::Problem::OutOfRange;
            result.line = line;
            result.item = text;
            return result;
        }
        result.bytes[static_cast<size_t>(result.itemCount)] =
            static_cast<quint8>(roundHalfEven(value));
        ++result.itemCount;
    }
    return result;
}

} // namespace quorvel
