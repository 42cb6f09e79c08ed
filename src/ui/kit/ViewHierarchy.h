#pragma once

#include <QList>
#include <QString>

#include <optional>

class QWidget;

// Searches of a widget tree by class name (the meta-object's name, exact and case-sensitive) and
// pinning a subview to its parent's edges.
namespace ViewHierarchy {

enum class Ordering { above, below };

// Adds the subview and keeps it covering the receiver; with an ordering, above or below the
// sibling, or above or below every other child when there is none.
void addPinnedSubview(QWidget *receiver, QWidget *subview, std::optional<Ordering> ordering = std::nullopt,
                      QWidget *sibling = nullptr);
// Starts from the topmost ancestor (the whole frame, outside the page's content).
QWidget *findViewInWindowHierarchy(QWidget *view, const QString &className);
// Depth first, a widget before its children; the receiver itself is not tested.
QWidget *findDescendantView(QWidget *view, const QString &className);
QList<QWidget *> findDescendantViews(QWidget *view, const QString &className);
// The receiver itself counts.
bool hierarchyContainsView(QWidget *view, const QString &className);

} // namespace ViewHierarchy
