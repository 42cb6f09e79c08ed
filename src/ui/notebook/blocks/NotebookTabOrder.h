#pragma once

#include "platform/CoalescedCall.h"

#include <QList>
#include <QPointer>

#include <functional>

class QWidget;

// Where a notebook's canvas stands in its window's Tab cycle. Qt's chain keeps the order widgets
// were made in, so a card added later, a band made after every card or a bar opened between rows
// would stand at the window's end. The pass puts the stops of the sections, in the order given,
// right after the header's last stop: each section's stops as they stand in it, an editor or a
// result grid among them, and leaves the rest of the window's cycle as it was.
class NotebookTabOrder {
public:
    NotebookTabOrder(QWidget *header, std::function<QList<QWidget *>()> sections);

    // Orders the stops on the next turn, once however often it is asked.
    void schedule() { m_pass.schedule(); }
    // The stops of the widget and of its descendants, in the order they stand in it; a window of
    // its own (a popup) is not part of it.
    static QList<QWidget *> stops(QWidget *widget);

private:
    void apply();
    QWidget *lastHeaderStop() const;

    QPointer<QWidget> m_header;
    std::function<QList<QWidget *>()> m_sections;
    CoalescedCall m_pass;
};
