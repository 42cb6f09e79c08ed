#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// The vertical column of document cards: where each card sits, from the heights known so far (an
// estimate for a card not built yet), and which cards a visible stretch of the column meets.
// Free of widgets so it can be checked alone.
class DocumentColumnLayout {
public:
    static constexpr int spacing = 10;
    static constexpr int topPadding = 2;
    // Below the last card: its padding, then room to scroll it clear of the floating bar.
    static constexpr int bottomPadding = 24;
    static constexpr int trailingSpace = 40;

    void reset(std::vector<int> heights);
    qsizetype count() const { return qsizetype(m_heights.size()); }
    int height(qsizetype index) const { return m_heights[size_t(index)]; }
    // Whether the height changed.
    bool setHeight(qsizetype index, int height);
    int top(qsizetype index) const;
    int contentHeight() const;
    // The cards [first, last) that overlap the stretch [top, bottom).
    std::pair<qsizetype, qsizetype> cardsIn(int top, int bottom) const;

private:
    void updateTops() const;

    std::vector<int> m_heights;
    mutable std::vector<int> m_tops;
    mutable bool m_topsValid = false;
};
