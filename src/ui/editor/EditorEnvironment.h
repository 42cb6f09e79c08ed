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

    Theme resolvedTheme() const { return theme ? *theme : Theme::standardForCurrentAppearance(); }

    // Stores the environment on a widget; editors below it read it.
    static void set(QWidget *ancestor, const EditorEnvironment &environment);
    // The environment of the nearest ancestor (the widget itself included) that has one; the defaults otherwise.
    static EditorEnvironment nearest(const QWidget *widget);
};
