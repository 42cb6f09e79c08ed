/*
 * Stacks a spacer, the optional header and a body layout in one column inside a scroll area. The
 * spacer's height is the top inset, so the content starts below whatever floats there yet still
 * scrolls under it. Scrolling is passed on through onScrollOffsetChanged, and two notifications
 * switch the frozen flag that isLayoutFrozen reports.
 */
#include "ui/notebook/NotebookScrollPane.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/WindowReader.h"

#include <QScrollBar>
#include <QVBoxLayout>

NotebookScrollPane::NotebookScrollPane(QWidget *headerView, NotificationCenter &notifications, QWidget *parent)
    : QScrollArea(parent), m_spacer(new QWidget), m_body(new QVBoxLayout)
{
    // A region, not a stop: Tab goes to the blocks it holds, and the pane scrolls to show them.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(this, QAccessible::Grouping);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_spacer);
    if (headerView)
        column->addWidget(headerView);
    m_body->setContentsMargins(24, 0, 24, 24);
    column->addLayout(m_body);
    column->addStretch(1);
    // setWidget turns auto-fill on for the widget it takes, so the fill has to be switched off
    // again after this call.
    setWidget(content);
    // The card's own fill shows through.
    content->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (onScrollOffsetChanged)
            onScrollOffsetChanged(std::max(0, value));
    });
    // Makes the observer for either notification. The window is looked up when a notification
    // arrives, not here, so a pane moved to another window follows that one and ignores the rest.
    const auto freezeFor = [this](bool frozen) {
        return [this, frozen](const QVariantMap &info) {
            if (info.value(AppNotification::Key::object).value<QObject *>() == WindowReader::windowOf(this))
                m_layoutFrozen = frozen;
        };
    };
    notifications.observe(this, AppNotification::notebookChartFreeze, freezeFor(true));
    notifications.observe(this, AppNotification::notebookChartUnfreeze, freezeFor(false));
}

void NotebookScrollPane::setTopInset(int height) { m_spacer->setFixedHeight(height); }

int NotebookScrollPane::topInset() const { return m_spacer->height(); }
