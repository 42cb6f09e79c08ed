#pragma once

#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/Theme.h"

#include <optional>

class QWidget;

// The editor settings an ancestor widget gives every editor below it. Without a theme the editor
// takes the built-in theme of the application's appearance.
struct EditorEnvironment {
    std::optional<Theme> theme;
    CodeEditorTypes::LayoutConfiguration layoutConfiguration;
    CodeEditorTypes::IndentationConfiguration indentationConfiguration;
    CodeEditorTypes::SetActions setActions;
    CodeEditorTypes::SetInfo setInfo;

    // The theme given, else the standard one for the appearance the widget is shown in.
    Theme resolvedTheme(const QWidget *widget) const { return theme ? *theme : Theme::standardFor(widget); }

    // Stores the environment on a widget; editors below it read it.
    static void set(QWidget *ancestor, const EditorEnvironment &environment);
    // The environment of the nearest ancestor (the widget itself included) that has one; the defaults otherwise.
    static EditorEnvironment nearest(const QWidget *widget);
};
