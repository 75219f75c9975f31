#pragma once

#include "formats/rewrite_pass.h"
#include "helpers/memory.h"
#include "helpers/text_search.h"
#include "timing/timestamp.h"

#include <QString>
#include <QStringView>

#include <cstring>

// Rewrites a text by replacing parts of it, in source order. While the
// output fits in the space the source has already given up, it is written
// into the text's own buffer, so that a file whose times keep their length
// is neither copied nor moved; once an edit outgrows that space, the rest is
// built in a second, pre-sized buffer. An unedited text is left as it is.
class TextEditor
{
public:
    explicit TextEditor(QString &text) : m_text(text), m_base(text.constData()), m_size(text.size()) {}

    // Position of a view into the text as it was before the first edit.
    qsizetype positionOf(QStringView part) const { return part.data() - m_base; }

    // Replaces text[from, from + length) by replacement. Parts of the text
    // before from + length must not be read after this call.
    void replace(qsizetype from, qsizetype length, QStringView replacement)
    {
        if (length == 0 && replacement.isEmpty())
            return;
        if (!m_data)
            m_data = reinterpret_cast<char16_t *>(m_text.data());
        keepUpTo(from);
        m_read = from + length;
        if (!m_copying && m_write + replacement.size() > m_read)
            startCopying();
        if (m_copying) {
            m_copy.append(replacement);
        } else if (!replacement.isEmpty()) {
            std::memcpy(m_data + m_write, replacement.data(), std::size_t(replacement.size()) * sizeof(char16_t));
            m_write += replacement.size();
        }
    }

    // Replaces the part of the text that old views by a time in milliseconds.
    void replaceWithTime(QStringView old, double milliseconds, ClockLayout layout)
    {
        char16_t time[kMaxTimestampLength];
        replace(positionOf(old), old.size(), QStringView(time, writeTimestampMs(time, milliseconds, layout)));
    }

    // Puts the rest of the source after the last edit and stores the result.
    void finish()
    {
        if (!m_data)
            return;
        keepUpTo(m_size);
        if (m_copying)
            m_text = std::move(m_copy);
        else
            m_text.truncate(m_write);
    }

private:
    void keepUpTo(qsizetype to)
    {
        const qsizetype count = to - m_read;
        if (m_copying) {
            m_copy.append(QStringView(m_data + m_read, count));
        } else {
            if (m_write != m_read)
                std::memmove(m_data + m_write, m_data + m_read, std::size_t(count) * sizeof(char16_t));
            m_write += count;
        }
        m_read = to;
    }

    void startCopying()
    {
        // Times may grow by a digit or two: leave room so that the buffer is
        // allocated once for ordinary files.
        const qsizetype capacity = m_size + m_size / 32 + 64;
        m_copy.reserve(capacity);
        prepareLargeBuffer(m_copy.data(), std::size_t(capacity) * sizeof(QChar));
        m_copy.append(QStringView(m_data, m_write));
        m_copying = true;
    }

    QString &m_text;
    const QChar *const m_base;
    const qsizetype m_size;
    char16_t *m_data = nullptr; // set by the first edit
    qsizetype m_read = 0;       // the source before this is consumed
    qsizetype m_write = 0;      // the output written in place so far
    bool m_copying = false;
    QString m_copy;
};

// Puts the moved time in place of one time field of the text and gives it
// in *moved; false, leaving the field as it is, when it is empty or no time.
inline bool retimeField(TextEditor &editor, RewritePass &pass, QStringView field, ClockLayout layout,
                        double *moved)
{
    double milliseconds = 0;
    if (field.isEmpty() || !readTimestampMs(field, &milliseconds, pass.blank()))
        return false;
    *moved = pass.move(milliseconds);
    editor.replaceWithTime(field, *moved, layout);
    return true;
}

// The line of text that holds position at.
inline QStringView lineAround(QStringView text, qsizetype at)
{
    const qsizetype start = lastIndexOfChar(text, u'\n', at) + 1;
    qsizetype end = indexOfChar(text, u'\n', at);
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
        const qsizetype end = indexOfChar(text, u'\n', start);
        if (end < 0) {
            lineFound(text.sliced(start));
            return;
        }
        lineFound(text.sliced(start, end - start));
        start = end + 1;
    }
}
