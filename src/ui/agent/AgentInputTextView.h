#pragma once

#include <QWidget>

#include <functional>

class PassthroughScrollView;
class PlainPasteTextView;

// The composer's growing text input: one line (34 points) up to 160 points, then its text scrolls
// inside; the wheel passes on to the panel while the text fits.
class AgentInputTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 34;
    static constexpr int maximumHeight = 160;
    static constexpr int fontSize = 14;

    explicit AgentInputTextView(QWidget *parent = nullptr);

    PlainPasteTextView *textView() const { return m_textView; }
    PassthroughScrollView *scrollView() const { return m_scrollView; }

    std::function<void()> onTextChanged;
    std::function<void()> onReturn;
    // After updateHeight gave the input a new height.
    std::function<void()> onHeightChanged;

    // Recomputes the input's height from its text: the used height + 2, rounded up, between 34 and
    // 160; a change of half a point or less keeps the current height.
    void updateHeight();
    qreal lastKnownHeight() const { return m_lastKnownHeight; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void followCaret();

    PlainPasteTextView *m_textView;
    PassthroughScrollView *m_scrollView;
    qreal m_lastKnownHeight = 0;
};
