/*
 * Shows a table's columns as a CREATE TABLE statement in a read-only text pane under a titled
 * header bar. The constructor builds the widgets, writes the statement once from the schema it is
 * given, then leaves the colours to applyAppearance, which runs again on each appearance
 * notification. Nothing here rewrites the text later, so a changed schema does not reach a view
 * already made.
 */
#include "ui/schema/DefinitionModeView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The header bar draws its translucent fill over whatever lies behind the view.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so a plain update() is enough to follow an
        // appearance change.
        QPainter(this).fillRect(rect(), DefinitionModeView::headerBackground(AppearanceService::isDarkFor(this)));
    }
};

} // namespace

DefinitionModeView::DefinitionModeView(const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                       NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("DefinitionModeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_headerBar = new HeaderBar(this);
    m_headerBar->setObjectName(QStringLiteral("DefinitionHeaderBar"));
    auto *bar = new QHBoxLayout(m_headerBar);
    bar->setContentsMargins(16, 8, 16, 8);
    m_title = new QLabel(tr("Table Definition"), m_headerBar);
    m_title->setFont(ViewStyle::font(TextStyle::headline));
    m_badge = new QLabel(tr("Read-only"), m_headerBar);
    m_badge->setFont(ViewStyle::font(TextStyle::caption));
    bar->addWidget(m_title);
    bar->addStretch(1);
    bar->addWidget(m_badge);
    layout->addWidget(m_headerBar);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    layout->addWidget(m_divider);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    QFont mono(QStringLiteral("monospace"));
    // Where no family has this name, the hint steers Qt to another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_text->setFont(mono);
    m_text->setPlainText(definitionFor(schema, tableName));
    layout->addWidget(m_text, 1);

    notifications.observe(this, AppNotification::appAppearanceDidChange,
                          [this](const QVariantMap &) { applyAppearance(); });
    // Gives the first colours; it must follow the creation of the header, labels and divider,
    // which it dereferences.
    applyAppearance();
}

QColor DefinitionModeView::headerBackground(bool dark)
{
    return dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::black, true), 0.2)
                : SystemColors::withOpacity(SystemColors::color(NamedTint::gray, false), 0.1);
}

void DefinitionModeView::applyAppearance()
{
    const bool dark = AppearanceService::isDarkFor(this);
    m_headerBar->update();
    ViewStyle::setBackground(m_divider, SystemColors::color(SystemColor::separator, dark));
    ViewStyle::setTextColor(m_title, SystemColors::color(SystemColor::label, dark));
    ViewStyle::setTextColor(m_badge, SystemColors::color(SystemColor::secondaryLabel, dark));
}

// For table t with id int, not nullable, and n text defaulting to 0, the column lines are "id int
// NOT NULL," and "n text DEFAULT 0", each indented four spaces. With no schema only the opening
// and closing lines remain; a schema without columns leaves an empty line between them.
QString DefinitionModeView::definitionFor(const std::optional<DatabaseSchemaResult> &schema, const QString &tableName)
{
    QStringList lines;
    lines << QStringLiteral("CREATE TABLE %1 (").arg(tableName);
    if (schema) {
        QStringList columns;
        for (const DatabaseSchemaInfo &column : schema->columns) {
            // Both values go in with one arg call, so a %1 or %2 inside a column name is not taken
            // for a placeholder.
            QString line = QStringLiteral("    %1 %2").arg(column.columnName, column.dataType);
            // Only the exact, upper-case NO adds the constraint.
            if (column.isNullable == QLatin1String("NO"))
                line += QStringLiteral(" NOT NULL");
            if (column.columnDefault)
                line += QStringLiteral(" DEFAULT ") + *column.columnDefault;
            columns << line;
        }
        // Joining puts commas between columns and none after the last.
        lines << columns.join(QStringLiteral(",\n"));
    }
    lines << QStringLiteral(");");
    return lines.join(QLatin1Char('\n'));
}

QString DefinitionModeView::definitionText() const
{
    return m_text->toPlainText();
}
