#pragma once

#include "model/QueryRowInfo.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTextLayout;

// The monospaced body font of every key and value text of the document tree.
QFont documentTreeFont();

// One key or value text of the document tree: drawn in its colour with 4 points of inner space
// on each side and a rounded highlight while the pointer is over it. Wraps anywhere when the
// width offered is short (Base64 and long strings have no spaces to break at); a selectable part
// can be selected by dragging and copied with Ctrl+C or its menu.
class DocumentTreeTextPart : public QWidget {
    Q_OBJECT
public:
    explicit DocumentTreeTextPart(const QString &text, MongoFormattedColorToken colorToken = MongoFormattedColorToken::primary,
                                  QWidget *parent = nullptr);
    ~DocumentTreeTextPart() override;

    const QString &text() const { return m_text; }
    MongoFormattedColorToken colorToken() const { return m_colorToken; }

    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }
    QString selectedText() const;
    void selectAll();

    bool isHovered() const { return m_hovered; }
    // A focus ring around the part, for the foldable line that holds the keyboard focus.
    void setFocusRingShown(bool shown);
    // Told when the pointer enters or leaves, only when the state changes.
    std::function<void(bool hovered)> onHoveredChanged;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setHovered(bool hovered);
    // The text laid out for the given width of the text area (inner space left out).
    QTextLayout &layoutFor(qreal textWidth) const;
    int cursorAt(const QPointF &position) const;
    void copySelection() const;

    QString m_text;
    MongoFormattedColorToken m_colorToken;
    bool m_selectable = false;
    bool m_hovered = false;
    bool m_focusRing = false;
    int m_selectionAnchor = -1;
    int m_selectionCursor = -1;
    bool m_selecting = false;
    qreal m_naturalWidth = 0;
    bool m_isOneLine = true;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
};
