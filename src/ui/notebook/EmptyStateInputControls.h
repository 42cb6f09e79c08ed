#pragma once

#include "ui/notebook/NotebookToolbarControls.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>

class Connection;
class QLabel;

// A rich text view whose paste drops the pasted text's fonts and colours.
class EmptyStatePlainPasteTextView : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override;
};

// The prompt's text input: grows with its text from one line up to maxHeight and never scrolls.
// Return without Shift runs onReturn instead of breaking the line.
class EmptyStateInputTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxHeight = 280;

    explicit EmptyStateInputTextView(QWidget *parent = nullptr);

    EmptyStatePlainPasteTextView *textView() const { return m_textView; }
    QString text() const;
    int singleLineHeight() const { return m_singleLineHeight; }
    int lastKnownHeight() const { return m_lastKnownHeight; }
    // Applies the height the text needs; the owner runs it after changing the text itself.
    void updateHeight();

    std::function<void()> onTextChanged;
    std::function<void()> onReturn;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    EmptyStatePlainPasteTextView *m_textView;
    int m_singleLineHeight;
    int m_lastKnownHeight = 0;
};

// The round send button: the accent colour while there is something to send. Fires on press.
class EmptyStateSendButton : public ToolbarPressButton {
    Q_OBJECT
public:
    explicit EmptyStateSendButton(QWidget *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // The fill, its opacity and the arrow's tint for the current state.
    QColor backgroundColor(bool dark) const;
    qreal backgroundOpacity() const;
    QColor iconTint(bool dark) const;
    QColor fillColor(bool dark) const override;

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintContent(QPainter &painter, bool dark) override;

private:
    bool m_active = false;
};

// The connection picker button: "Connection" while none is chosen, else the chosen connection's
// icon and name. Fires on press.
class EmptyStateConnectionButton : public ToolbarPressButton {
    Q_OBJECT
public:
    static constexpr int maxNameWidth = 120;

    explicit EmptyStateConnectionButton(QWidget *parent = nullptr);

    // Shows the first connection of the list, or the empty label for none.
    void updateConnections(const QList<std::shared_ptr<Connection>> &connections);
    bool hasConnections() const { return m_hasConnections; }
    int emptyLabelWidth() const { return m_emptyLabelWidth; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    QLabel *singleNameLabel() const { return m_singleNameLabel; }
    QLabel *singleIconView() const { return m_singleIconView; }
    QColor fillColor(bool dark) const override;

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &, bool) override {}
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutLabels();
    void applyLabelColors();

    QLabel *m_emptyLabel;
    QLabel *m_singleIconView;
    QLabel *m_singleNameLabel;
    int m_emptyLabelWidth = 0;
    int m_width = 0;
    bool m_hasConnections = false;
    std::shared_ptr<Connection> m_shown;
};
