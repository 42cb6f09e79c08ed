/*
 * Attaches an event filter to an item view so that the platform's undo key undoes the last change
 * in the tracker. The filter is a child of the view and is destroyed with it.
 */
#include "ui/schema/SchemaUndoKey.h"

#include "services/tabledata/SchemaModificationTracker.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPointer>

namespace {

const QString keyName = QStringLiteral("schemaUndoKey");

class SchemaUndoKey : public QObject {
public:
    SchemaUndoKey(QAbstractItemView *view, SchemaModificationTracker *tracker) : QObject(view), m_tracker(tracker)
    {
        setObjectName(keyName);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        if (!isKey || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo))
            return QObject::eventFilter(watched, event);
        // Claim the key from application shortcuts, then act on the key press itself.
        event->accept();
        // The tracker may be gone before the view; the key is then still consumed.
        if (event->type() == QEvent::KeyPress && m_tracker)
            m_tracker->undoLastModification();
        return true;
    }

private:
    QPointer<SchemaModificationTracker> m_tracker;
};

} // namespace

void installSchemaUndoKey(QAbstractItemView *view, SchemaModificationTracker *tracker)
{
    // The object name marks a view that already has the filter, so a second install can't make one
    // key press undo twice.
    if (!view || !tracker || view->findChild<QObject *>(keyName, Qt::FindDirectChildrenOnly))
        return;
    new SchemaUndoKey(view, tracker);
}
