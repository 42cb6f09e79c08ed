#pragma once

#include "ui/notebook/blocks/NotebookBaseItem.h"

#include <QPointer>

// The card of a chart, query or single-value block: it shows its block controller's view in the
// container. The blocks controller owns the controller; the card only borrows its view, so moving
// a block between cards moves the one view. A card whose container has no size yet attaches the
// view on the first layout pass that gives it one, unless it attaches at once (query blocks).
class NotebookHostingItem : public NotebookBaseItem {
    Q_OBJECT
public:
    enum class Attach { whenSized, atOnce };

    explicit NotebookHostingItem(Attach attach, QWidget *parent = nullptr);

    void configure(NotebookBlock *block, QWidget *controller);
    // Empties the card: the borrowed view leaves it.
    void prepareForReuse();

    QWidget *hostedController() const { return m_hostedController; }
    bool needsHosting() const { return m_needsHosting; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool containerIsSized() const;
    void attachHostedView();

    Attach m_attach;
    QPointer<QWidget> m_hostedController;
    bool m_needsHosting = false;
};

// The three cards by kind, so each is found and named by its class.
class NotebookChartItem : public NotebookHostingItem {
    Q_OBJECT
public:
    explicit NotebookChartItem(QWidget *parent = nullptr) : NotebookHostingItem(Attach::whenSized, parent) {}
};

class NotebookQueryItem : public NotebookHostingItem {
    Q_OBJECT
public:
    explicit NotebookQueryItem(QWidget *parent = nullptr) : NotebookHostingItem(Attach::atOnce, parent) {}
};

class NotebookSingleValueItem : public NotebookHostingItem {
    Q_OBJECT
public:
    explicit NotebookSingleValueItem(QWidget *parent = nullptr) : NotebookHostingItem(Attach::whenSized, parent) {}
};
