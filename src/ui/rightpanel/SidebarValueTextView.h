#pragma once

#include "platform/CoalescedCall.h"

#include <QTextEdit>

#include <functional>
#include <optional>

class SidebarValueTextLayout;

// A field's value as plain text that wraps at any character and grows with its content (never
// under 36 pixels); while editable it reports the whole text after every change. A long text takes
// a new width at once where it can show and whole over the turns that follow (see
// SidebarValueTextLayout), its height following once it is all laid out.
class SidebarValueTextView : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 36;
    static constexpr int horizontalInset = 10;
    static constexpr int verticalInset = 8;

    explicit SidebarValueTextView(QWidget *parent = nullptr);

    // Set after the text, so that building a row reports nothing.
    std::function<void(const QString &)> onTextChange;

    // Replaces the text in the same document: setPlainText builds the document anew (its frames and
    // formats), which costs more than the text itself for the short values of a row.
    void replaceText(const QString &text);

    // The edge the owner keeps in place as the height changes, Qt::TopEdge unless set: what can
    // show beside it is laid out first.
    void setPinnedEdge(Qt::Edge edge);
    // The tallest the view grows; a text that needs more scrolls inside it, its scroll bar showing.
    // None (as made): as tall as the text.
    void setHeightLimit(std::optional<int> limit);
    // The text needs more than the limit, and scrolls.
    bool scrollsText() const { return m_scrollsText; }
    // Every line laid out at the current width, and the view as tall as they are (or as the limit).
    bool isTextLaidOut() const;

    // The height the text needs at the current width, as far as it is laid out.
    int contentHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    qreal shownExtent() const;
    int textWidth() const;

    SidebarValueTextLayout *m_layout = nullptr;
    std::optional<int> m_heightLimit;
    bool m_scrollsText = false;
    // The height follows a long text's layout on the turn after it ends.
    CoalescedCall m_fitHeight{[this] { fitHeight(); }};
};
