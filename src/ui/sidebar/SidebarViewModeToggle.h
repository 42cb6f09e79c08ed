#pragma once

#include "ui/kit/ReadyMadeButtons.h"

#include <QAbstractButton>

#include <functional>

class SidebarViewModel;

// One segment of the view-mode switch: a symbol on a rounded plate that shows selection and hover.
class SegmentIconButton : public QAbstractButton {
    Q_OBJECT
public:
    SegmentIconButton(const QString &icon, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return QSize(28, 24); }
    // The plate's fill for the current state.
    QColor fill(bool dark) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_selected = false;
    bool m_hovering = false;
};

// The tables / history switch beside the database header, on a toolbar island. The history
// segment's context menu holds "Advanced View...". Writes the view model only on a real change.
class SidebarViewModeToggle : public ToolbarIsland {
    Q_OBJECT
public:
    explicit SidebarViewModeToggle(SidebarViewModel *viewModel, QWidget *parent = nullptr);

    SegmentIconButton *tablesSegment() const { return m_tables; }
    SegmentIconButton *historySegment() const { return m_history; }
    // The history segment's menu ("Advanced View..."); the caller owns it.
    QMenu *makeHistoryMenu();

private:
    void sync();

    SidebarViewModel *m_viewModel;
    SegmentIconButton *m_tables;
    SegmentIconButton *m_history;
};
