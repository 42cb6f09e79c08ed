#include "ui/documents/DocumentColumnLayout.h"

#include <algorithm>

void DocumentColumnLayout::reset(std::vector<int> heights)
{
    m_heights = std::move(heights);
    m_topsValid = false;
}

bool DocumentColumnLayout::setHeight(qsizetype index, int height)
{
    int &stored = m_heights[size_t(index)];
    if (stored == height)
        return false;
    stored = height;
    m_topsValid = false;
    return true;
}

void DocumentColumnLayout::updateTops() const
{
    if (m_topsValid)
        return;
    m_tops.resize(m_heights.size());
    int y = topPadding;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i] + spacing;
    }
    m_topsValid = true;
}

int DocumentColumnLayout::top(qsizetype index) const
{
    updateTops();
    return m_tops[size_t(index)];
}

int DocumentColumnLayout::contentHeight() const
{
    if (m_heights.empty())
        return topPadding + bottomPadding + trailingSpace;
    const qsizetype last = count() - 1;
    return top(last) + height(last) + bottomPadding + trailingSpace;
}

std::pair<qsizetype, qsizetype> DocumentColumnLayout::cardsIn(int top, int bottom) const
{
    updateTops();
    // The first card whose bottom edge lies below the stretch's top.
    qsizetype first = 0;
    qsizetype low = 0, high = count();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (m_tops[size_t(middle)] + m_heights[size_t(middle)] <= top)
            low = middle + 1;
        else
            high = middle;
    }
    first = low;
    const auto end = std::lower_bound(m_tops.begin() + first, m_tops.end(), bottom);
    return {first, qsizetype(end - m_tops.begin())};
}
