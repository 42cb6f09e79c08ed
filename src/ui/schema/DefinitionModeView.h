#pragma once

#include "model/SchemaTypes.h"

#include <QWidget>

#include <optional>

class NotificationCenter;
class QLabel;
class QPlainTextEdit;

// A table tab in definition mode: the read-only header bar "Table Definition", a divider and,
// under them, the table's columns as CREATE TABLE text.
class DefinitionModeView : public QWidget {
    Q_OBJECT
public:
    DefinitionModeView(const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                       NotificationCenter &notifications, QWidget *parent = nullptr);

    QWidget *headerBar() const { return m_headerBar; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *badgeLabel() const { return m_badge; }
    // The header bar's fill: black at 20 % in dark appearance, gray at 10 % in light.
    static QColor headerBackground(bool dark);

    QString definitionText() const;
    static QString definitionFor(const std::optional<DatabaseSchemaResult> &schema, const QString &tableName);

private:
    void applyAppearance();

    QWidget *m_headerBar = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
    QWidget *m_divider = nullptr;
    QPlainTextEdit *m_text = nullptr;
};
