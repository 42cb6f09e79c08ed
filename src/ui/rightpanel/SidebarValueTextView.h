#pragma once

#include <QTextEdit>

#include <functional>

// A field's value as plain text that wraps at any character and grows downwards with its content
// (never under 36 pixels); while editable it reports the whole text after every change.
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

    // The height the text needs at the current width.
    int contentHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
};
