/*
 * Builds a panel with a title, a server box, a connection box and three buttons, and fills the
 * boxes from the connection. The constructor lays out the fixed parts once. The label and value
 * rows are thrown away and made again by rebuildRows whenever the connection or the deployment URL
 * changes. Host and port come from parsing the connection's display string, except that a convex
 * connection prefers its current deployment URL. The buttons only forward to callbacks held by the
 * popover.
 */
#include "ui/sidebar/header/ConnectionDetailsPopover.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Adds a heading and an empty framed box to the given layout and returns the box. Its layout is
// where rebuildRows later puts the rows.
QWidget *section(const QString &title, QWidget *parent, QVBoxLayout *into)
{
    auto *heading = new QLabel(title.toUpper(), parent);
    QFont font = ViewStyle::font(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    heading->setFont(font);
    ViewStyle::setTextColor(heading, SystemColors::current(SystemColor::secondaryLabel, parent));
    into->addWidget(heading);
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("DetailBox"));
    const QColor fill = SystemColors::withOpacity(SystemColors::current(SystemColor::control, parent), 0.1);
    // The selector names the box, so the border and fill do not spread to the labels inside it.
    // HexArgb keeps the alpha, which the 10 percent fill depends on.
    box->setStyleSheet(QStringLiteral("#DetailBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(fill.name(QColor::HexArgb),
                                SystemColors::current(SystemColor::separator, parent).name(QColor::HexArgb)));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(8);
    into->addWidget(box);
    return box;
}

// One line: the label in a 70-point column, the value cut in the middle.
QWidget *compactDetailRow(const QString &label, const QString &value, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(label, row);
    name->setFont(ViewStyle::font(11));
    name->setFixedWidth(70);
    ViewStyle::setTextColor(name, SystemColors::current(SystemColor::secondaryLabel, row));
    auto *text = new QLabel(row);
    // The label is already translated, so the object name follows the language. In English the
    // host value is DetailValue_Host.
    text->setObjectName(QStringLiteral("DetailValue_") + label);
    text->setFont(ViewStyle::font(11, QFont::Medium));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Measured with the label's own font, so the font has to be set first. The popover is at most
    // 400 wide; less 40 for its margins, 32 for the box's and 70 for the label column, 258 remain
    // for the gap and the value. The tooltip keeps the full text.
    text->setText(QFontMetrics(text->font()).elidedText(value, Qt::ElideMiddle, 240));
    text->setToolTip(value);
    layout->addWidget(name);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

QString ConnectionDetailsPopover::iconAsset(DatabaseType type)
{
    // The mysql icon has its own asset name; other types use their raw value in lower case.
    return type == DatabaseType::mysql ? QStringLiteral("mysql.white") : rawValue(type).toLower();
}

QString ConnectionDetailsPopover::driverName(DatabaseType type)
{
    return displayName(type);
}

ConnectionDetailsPopover::ConnectionDetailsPopover(std::shared_ptr<Connection> connection, DatabaseType databaseType,
                                                   std::optional<ConnectionEnvironment> environment,
                                                   std::optional<QString> version,
                                                   std::optional<QString> connectedDatabase,
                                                   ConnectionInstance *instance, const KeychainHelper &keychain,
                                                   QWidget *parent)
    : QWidget(parent), m_connection(std::move(connection)), m_databaseType(databaseType),
      m_environment(environment), m_version(std::move(version)), m_connectedDatabase(std::move(connectedDatabase)),
      m_instance(instance), m_keychain(keychain)
{
    setObjectName(QStringLiteral("ConnectionDetailsPopover"));
    setMinimumWidth(350);
    setMaximumWidth(400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolImage::pixmap(iconAsset(databaseType), 24, SystemColors::databaseTypeColor(databaseType),
                                        devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(tr("Connection Details"), this);
    title->setFont(ViewStyle::font(14, QFont::DemiBold));
    titles->addWidget(title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("ConnectionDetailsSubtitle"));
    m_subtitle->setFont(ViewStyle::font(11));
    ViewStyle::setTextColor(m_subtitle, SystemColors::current(SystemColor::secondaryLabel, this));
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    layout->addLayout(titleRow);

    auto *serverColumn = new QVBoxLayout;
    serverColumn->setSpacing(8);
    m_serverBox = section(tr("Server"), this, serverColumn);
    layout->addLayout(serverColumn);
    auto *connectionColumn = new QVBoxLayout;
    connectionColumn->setSpacing(8);
    m_connectionBox = section(tr("Connection"), this, connectionColumn);
    layout->addLayout(connectionColumn);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_disconnect = new StyledButton(ButtonStyle::CompactMenuButtonStyle, tr("Disconnect"), this);
    m_reconnect = new StyledButton(ButtonStyle::CompactPrimaryButtonStyle, tr("Reconnect"), this);
    m_edit = new StyledButton(ButtonStyle::CompactMenuButtonStyle, tr("Edit"), this);
    m_disconnect->setObjectName(QStringLiteral("DisconnectButton"));
    m_reconnect->setObjectName(QStringLiteral("ReconnectButton"));
    m_edit->setObjectName(QStringLiteral("EditButton"));
    buttons->addWidget(m_disconnect);
    buttons->addStretch(1);
    buttons->addWidget(m_reconnect);
    buttons->addWidget(m_edit);
    // A convex connection gets no reconnect button.
    m_reconnect->setVisible(databaseType != DatabaseType::convex);
    layout->addLayout(buttons);
    // The callbacks are looked up at click time, so they can be set after construction, and an
    // empty one makes the click do nothing.
    connect(m_disconnect, &QAbstractButton::clicked, this, [this] {
        if (onDisconnect)
            onDisconnect();
    });
    connect(m_reconnect, &QAbstractButton::clicked, this, [this] {
        if (onReconnect)
            onReconnect();
    });
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        if (onEdit)
            onEdit();
    });

    // Tests the member because the parameter has been moved from and is empty by now.
    if (m_connection)
        connect(m_connection.get(), &Connection::changed, this, &ConnectionDetailsPopover::rebuildRows);
    if (instance)
        connect(instance->databaseService(), &DatabaseService::currentDeploymentURLChanged, this,
                &ConnectionDetailsPopover::rebuildRows);
    // Has to come last, since it writes to the subtitle and to both boxes.
    rebuildRows();
}

QString ConnectionDetailsPopover::subtitle() const
{
    return m_connection ? m_connection->name() : tr("Unknown Connection");
}

QString ConnectionDetailsPopover::displayText() const
{
    // Empty without a connection or when it yields no display string, so the parsing below needs
    // no null case.
    return m_connection ? m_connection->displayString(m_keychain).value_or(QString()) : QString();
}

QString ConnectionDetailsPopover::hostValue() const
{
    // A deployment text without a host part, such as "team-dev", is shown as it stands. With no
    // instance, no deployment or an invalid URL, control falls through to the display string.
    if (m_databaseType == DatabaseType::convex && m_instance) {
        if (const auto deployment = m_instance->databaseService()->currentDeploymentURL()) {
            const QUrl url(*deployment);
            if (url.isValid())
                return url.host().isEmpty() ? *deployment : url.host();
        }
    }
    const QString display = displayText();
    const QUrl url(display, QUrl::StrictMode);
    // Text that parses but names no host, such as the file name "main.db", is shown whole.
    return url.isValid() && !url.host().isEmpty() ? url.host() : display;
}

std::optional<QString> ConnectionDetailsPopover::portValue() const
{
    // No value means no port row at all, which differs from the "Unknown" text below.
    if (m_databaseType == DatabaseType::convex || m_databaseType == DatabaseType::sqlite)
        return std::nullopt;
    const QString display = displayText();
    const QUrl url(display, QUrl::StrictMode);
    if (!url.isValid() || display.isEmpty())
        return tr("Unknown");
    // QUrl gives -1 when the URL names no port, and the type's default is shown then. An explicit
    // 6000 is shown as 6000.
    if (url.port() >= 0)
        return QString::number(url.port());
    return QString::number(defaultPort(m_databaseType));
}

// Refreshes the subtitle, collects all label and value pairs, then replaces the row widgets.
// Version, environment and connected database were handed over at construction, so a refresh picks
// up only changes in the connection and the deployment URL.
void ConnectionDetailsPopover::rebuildRows()
{
    m_subtitle->setText(subtitle());
    m_rows.clear();
    m_rows.append({tr("Host"), hostValue()});
    if (const auto port = portValue())
        m_rows.append({tr("Port"), *port});
    // Marks where the server box ends. With host and port it is 2, so rows 0 and 1 go there and
    // the rest to the connection box; for sqlite it is 1.
    const int serverRows = int(m_rows.size());
    m_rows.append({tr("Driver"), m_version ? driverName(m_databaseType) + u' ' + *m_version : driverName(m_databaseType)});
    // The connected database wins over the connection's default one, and the word "Default"
    // remains when neither is set.
    QString database = tr("Default");
    if (m_connectedDatabase)
        database = *m_connectedDatabase;
    else if (m_connection && m_connection->defaultDatabase())
        database = *m_connection->defaultDatabase();
    m_rows.append({tr("Database"), database});
    if (m_connection && m_connection->username() && m_databaseType != DatabaseType::convex)
        m_rows.append({tr("Username"), *m_connection->username()});
    if (m_environment)
        m_rows.append({tr("Environment"), rawValue(*m_environment)});

    // Only direct children are listed, because deleting a row also deletes its labels, and a list
    // holding both would delete those twice. The box's layout is no widget, so it stays and takes
    // the new rows.
    for (QWidget *box : {m_serverBox, m_connectionBox})
        for (QWidget *row : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            delete row;
    for (int index = 0; index < m_rows.size(); ++index) {
        QWidget *box = index < serverRows ? m_serverBox : m_connectionBox;
        box->layout()->addWidget(compactDetailRow(m_rows.at(index).first, m_rows.at(index).second, box));
    }
}

QList<std::pair<QString, QString>> ConnectionDetailsPopover::rows() const
{
    // The full values in display order across both boxes, not the shortened texts on screen.
    return m_rows;
}
