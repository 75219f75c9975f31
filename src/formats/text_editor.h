#pragma once

#include <QString>
#include <QStringView>

// Builds a rewritten text from its source in one pre-sized buffer: the spans
// between edits are copied once, and an unedited text is shared, not copied.
class TextEditor
{
public:
    explicit TextEditor(const QString &source) : m_source(source) {}

    // Drops source[from, from + length) and returns the output buffer, for
    // the caller to append the replacement. Edits must come in source order.
    QString &replace(qsizetype from, qsizetype length)
    {
        if (!m_started) {
            // Times may grow by a digit or two; leave room so that the
            // buffer is allocated once for ordinary files.
            m_out.reserve(m_source.size() + m_source.size() / 8 + 64);
            m_started = true;
        }
        m_out.append(QStringView(m_source).sliced(m_copied, from - m_copied));
        m_copied = from + length;
        return m_out;
    }

    // Position of a view into the source text.
    qsizetype positionOf(QStringView part) const { return part.data() - m_source.constData(); }

    QString finish()
    {
        if (!m_started)
            return m_source;
        m_out.append(QStringView(m_source).sliced(m_copied));
        return std::move(m_out);
    }

private:
    const QString &m_source;
    QString m_out;
    qsizetype m_copied = 0;
    bool m_started = false;
};

// Calls lineFound(line) for every line of text, split at "\n"; an empty last
// line after a final line feed is passed too.
template <typename LineFound>
void forEachLine(QStringView text, LineFound lineFound)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lineFound(text.sliced(start));
            return;
        }
        lineFound(text.sliced(start, end - start));
        start = end + 1;
    }
}
