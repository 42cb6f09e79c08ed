/*
 * Tells the user's scrolls from its own with one flag: a change of the bar's value decides whether
 * the user left the bottom, unless the flag is raised. Following the content raises it, settles
 * the layouts, moves the bar, and leaves a deferred call to lower it.
 */
#include "ui/agent/markdown/ScrollAnchor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

ScrollAnchor::ScrollAnchor(QScrollArea *scrollView, QObject *parent) : QObject(parent), m_scrollView(scrollView)
{
    connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollAnchor::positionChanged);
}

void ScrollAnchor::positionChanged()
{
    if (!m_suppressTracking)
        m_userScrolled = !isNearBottom(userScrollThreshold);
}

bool ScrollAnchor::isNearBottom(int threshold) const
{
    if (!m_scrollView || !m_scrollView->widget())
        return true;
    // With a document 500 high and 200 visible, a value of 250 leaves 50 below and counts as
    // scrolled away; 270 leaves 30 and still follows.
    const int below = m_scrollView->widget()->height() - m_scrollView->verticalScrollBar()->value()
        - m_scrollView->viewport()->height();
    return below <= threshold;
}

void ScrollAnchor::scrollToBottomIfNeeded(QWidget *view)
{
    if (!m_scrollView || !m_scrollView->widget() || m_userScrolled)
        return;
    m_suppressTracking = true;
    QWidget *root = view ? view->window() : nullptr;
    // Layouts settle through posted requests; deliver them now so the document has its new height.
    for (int pass = 0; pass < 3; ++pass) {
        // Settling one level can post requests for another, hence the repeated passes.
        if (root && root->layout())
            root->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QWidget *documentView = m_scrollView->widget();
    if (m_scrollView->widgetResizable()) {
        const int width = m_scrollView->viewport()->width();
        const int fitting = documentView->hasHeightForWidth() ? documentView->heightForWidth(width)
                                                              : documentView->sizeHint().height();
        // At least the viewport's height, so a short document fills the area.
        documentView->resize(width, std::max(fitting, m_scrollView->viewport()->height()));
    }
    const int document = m_scrollView->widget()->height();
    const int visible = m_scrollView->viewport()->height();
    if (visible < document) {
        QScrollBar *bar = m_scrollView->verticalScrollBar();
        // The bar may still have the range of the old height and would clamp the value: growing
        // from 300 to 500 with 200 visible, its maximum must go from 100 to 300 first.
        bar->setMaximum(std::max(bar->maximum(), document - visible));
        bar->setValue(document - visible);
        m_trackingResume.schedule();
    } else {
        // Nothing was scrolled, so there is no report to wait for.
        m_suppressTracking = false;
    }
}

QScrollArea *ScrollAnchor::makeScrollView(QWidget *documentView, QWidget *parent)
{
    auto *scrollView = new QScrollArea(parent);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setWidgetResizable(true);
    scrollView->setAutoFillBackground(false);
    scrollView->viewport()->setAutoFillBackground(false);
    documentView->setAutoFillBackground(false);
    // The scroll area takes ownership of the document, so it can be passed without a parent.
    scrollView->setWidget(documentView);
    return scrollView;
}
