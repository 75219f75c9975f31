#pragma once

#include "retime_job/memory.h"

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
            const qsizetype capacity = m_source.size() + m_source.size() / 32 + 64;
            m_out.reserve(capacity);
            prepareLargeBuffer(m_out.data(), std::size_t(capacity) * sizeof(QChar));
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

// The line of text that holds position at.
inline QStringView lineAround(QStringView text, qsizetype at)
{
    const qsizetype start = at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
    qsizetype end = text.indexOf(u'\n', at);
    if (end < 0)
        end = text.size();
    return text.sliced(start, end - start);
}

// Calls lineFound(line) once for every line of text on which find(text, from)
// finds something: the lines without it are never looked at, which on large
// files is most of them. find returns a position at or after from, or -1.
template <typename Find, typename LineFound>
void forEachLineWith(QStringView text, Find find, LineFound lineFound)
{
    for (qsizetype at = find(text, 0); at >= 0;) {
        const QStringView line = lineAround(text, at);
        lineFound(line);
        const qsizetype next = line.data() + line.size() - text.data() + 1;
        if (next > text.size())
            return;
        at = find(text, next);
    }
}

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
