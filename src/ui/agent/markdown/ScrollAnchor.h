#pragma once

// Keeps a small scroll area at its newest content, like a terminal, until the user scrolls
// more than 30 points away from the bottom; scrolling back within 30 points follows again. The
// anchor's own scrolls never count as the user's.

#include <QObject>
#include "platform/CoalescedCall.h"
#include <QPointer>

class QScrollArea;
class QWidget;

class ScrollAnchor : public QObject
{
    Q_OBJECT
public:
    static constexpr int userScrollThreshold = 30;

    explicit ScrollAnchor(QScrollArea *scrollView, QObject *parent = nullptr);

    bool userScrolled() const { return m_userScrolled; }
    // The owner clears it to follow again.
    void setUserScrolled(bool scrolled) { m_userScrolled = scrolled; }
    bool isTrackingSuppressed() const { return m_suppressTracking; }

    // True without a document; else whether at most threshold points lie below the visible part.
    bool isNearBottom(int threshold) const;
    // Lays out the window of view (or its parent outside a window), then scrolls to the bottom
    // unless the user scrolled away.
    void scrollToBottomIfNeeded(QWidget *view);

    // A frameless, transparent scroll area over the document, scrolling vertically when it must.
    static QScrollArea *makeScrollView(QWidget *documentView, QWidget *parent = nullptr);

private:
    void positionChanged();

    QPointer<QScrollArea> m_scrollView;
    bool m_userScrolled = false;
    bool m_suppressTracking = false;
    // Tracking resumes on the next turn, after the anchor's own scroll was reported; bound to the
    // anchor, so a released anchor never receives it.
    CoalescedCall m_trackingResume{[this] { m_suppressTracking = false; }};
};
