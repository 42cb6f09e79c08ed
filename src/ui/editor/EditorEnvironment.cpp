/*
 * Settings hang on a widget as a child object, so they live and die with it. Lookup climbs the
 * parent chain and returns a copy of the first set found, whole: nothing is merged with settings
 * further up.
 */
#include "ui/editor/EditorEnvironment.h"

#include <QObject>
#include <QWidget>

namespace {

class EditorEnvironmentHolder : public QObject {
public:
    EditorEnvironmentHolder(const EditorEnvironment &environment, QObject *parent)
        : QObject(parent), environment(environment)
    {
        setObjectName(QStringLiteral("EditorEnvironmentHolder"));
    }
    EditorEnvironment environment;
};

// Looks at direct children only. The static_cast relies on the object name alone, so no other
// child may carry that name.
EditorEnvironmentHolder *holderOf(const QWidget *widget)
{
    for (QObject *child : widget->children()) {
        if (child->objectName() == QLatin1String("EditorEnvironmentHolder"))
            return static_cast<EditorEnvironmentHolder *>(child);
    }
    return nullptr;
}

} // namespace

void EditorEnvironment::set(QWidget *ancestor, const EditorEnvironment &environment)
{
    // Replacing in place keeps one holder per widget; a new holder is owned by the ancestor.
    if (EditorEnvironmentHolder *holder = holderOf(ancestor))
        holder->environment = environment;
    else
        new EditorEnvironmentHolder(environment, ancestor);
}

EditorEnvironment EditorEnvironment::nearest(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (EditorEnvironmentHolder *holder = holderOf(w))
            return holder->environment;
    }
    return EditorEnvironment{};
}
