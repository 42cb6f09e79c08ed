#pragma once

#include "ui/canvas/CanvasPill.h"

#include <QStringList>

#include <functional>
#include <optional>

class IconButton;
class NotificationCenter;
class QComboBox;
class QLabel;

// The pill at the canvas's top left: the schema picker and "Reset Layout". Hidden while there
// are no schemas to pick from.
class CanvasToolbarView : public CanvasPill {
    Q_OBJECT
public:
    explicit CanvasToolbarView(NotificationCenter &notifications, QWidget *parent = nullptr);

    // The chosen schema (none while the picker is hidden), and the reset request.
    std::function<void(const std::optional<QString> &)> onSchemaChanged;
    std::function<void()> onResetLayout;

    // Lists the schemas and selects the given one, else the first; an empty list hides the pill.
    void setSchemas(const QStringList &schemas, const std::optional<QString> &selected);

    QComboBox *schemaPicker() const { return m_schemaPopup; }
    IconButton *resetLayoutButton() const { return m_resetLayoutButton; }

private:
    void schemaChanged();

    QLabel *m_schemaLabel;
    QComboBox *m_schemaPopup;
    QWidget *m_separator;
    IconButton *m_resetLayoutButton;
    bool m_filling = false;
};
