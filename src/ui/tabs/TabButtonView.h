#pragma once

#include "model/DatabaseTab.h"
#include "model/DatabaseType.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DatabaseTab;
class QPainter;
class IconButton;

// The visual of one document tab: icon, title cut in the middle, the schema-deviation mark and a
// close button shown while the pointer is over the tab. Presses elsewhere go on to the
// draggable container. The selected tab's flared shape reaches past the tab's sides, so the
// strip's tab row draws it (paintSelectedShape) beneath the tabs.
class TabButtonView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal selectedShapeExtraHeight = 1.5;
    static constexpr qreal flareRadius = 10;
    static constexpr qreal topCornerRadius = 10;

    TabButtonView(DatabaseTab *tab, bool isSelected, DatabaseType databaseType, std::function<void()> onClose,
                  QWidget *parent = nullptr);

    DatabaseTab *tab() const { return m_tab; }
    bool isSelected() const { return m_isSelected; }
    // Refreshes only when the selection, the name or the deviation mark changed.
    void update(DatabaseTab *tab, bool isSelected, DatabaseType databaseType);
    // Icon, title and mark from the tab; colours for the current appearance.
    void refresh();
    bool isDragActive() const { return m_isDragActive; }
    // True drops the hover state at once.
    void setDragActive(bool active);
    bool isHovering() const { return m_isHovering; }
    IconButton *closeButton() const { return m_closeButton; }
    QString iconName() const { return m_iconName; }
    QString title() const { return m_title; }
    bool showsDeviationMark() const { return m_showsDeviation; }
    // The title as drawn: cut at its end to the room before the close button.
    QString displayedTitle() const;
    int refreshCount() const { return m_refreshCount; }

    // The selected tab's shape for a tab occupying tabRect (y down): 1.5 points taller than the
    // tab, its bottom corners flaring out by the flare radius.
    static QPainterPath selectedShapePath(const QRectF &tabRect);
    static void paintSelectedShape(QPainter &painter, const QRectF &tabRect, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutCloseButton();
    void updateTitleTooltip();
    void clearHover();
    QRect titleRect() const;

    QPointer<DatabaseTab> m_tab;
    bool m_isSelected;
    DatabaseType m_databaseType;
    std::function<void()> m_onClose;
    IconButton *m_closeButton = nullptr;
    QString m_iconName;
    QString m_title;
    bool m_showsDeviation = false;
    bool m_isHovering = false;
    bool m_isDragActive = false;
    int m_refreshCount = 0;
};
