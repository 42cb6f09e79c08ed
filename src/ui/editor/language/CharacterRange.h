#pragma once

#include <QtGlobal>

#include <algorithm>
#include <optional>

// A stretch of text in UTF-16 code units: location and length, as the text system counts them.
struct CharacterRange {
    qint64 location = 0;
    qint64 length = 0;

    qint64 end() const { return location + length; }
    bool isEmpty() const { return length == 0; }
    bool operator==(const CharacterRange &) const = default;

    // The overlap of two ranges; none when they do not meet (touching empty ranges meet at their point).
    std::optional<CharacterRange> intersection(const CharacterRange &other) const
    {
        const qint64 start = std::max(location, other.location);
        const qint64 stop = std::min(end(), other.end());
        if (stop < start)
            return std::nullopt;
        return CharacterRange{start, stop - start};
    }
    // From the smaller start to the larger end.
    CharacterRange unionWith(const CharacterRange &other) const
    {
        const qint64 start = std::min(location, other.location);
        return CharacterRange{start, std::max(end(), other.end()) - start};
    }
};

// A half-open range of line indices.
struct LineRange {
    qint64 lower = 0;
    qint64 upper = 0;

    qint64 count() const { return upper - lower; }
    bool isEmpty() const { return upper <= lower; }
    bool contains(qint64 line) const { return line >= lower && line < upper; }
    bool operator==(const LineRange &) const = default;
};
