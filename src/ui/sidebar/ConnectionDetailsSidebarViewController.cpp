#include "ui/sidebar/ConnectionDetailsSidebarViewController.h"

#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "platform/NotificationCenter.h"
#include "services/DatabaseService.h"
#include "ui/sidebar/SidebarCollectionListModel.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcConnectionSidebar, "tavo.sidebar", QtInfoMsg)

ConnectionDetailsSidebarViewController::ConnectionDetailsSidebarViewController(const ViewEnvironment &environment,
                                                                               const QString &connectionName,
                                                                               QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("ConnectionDetailsSidebarViewController"));
    // The view model's instance is the window's own; the environment's is the fallback.
    m_instance = environment.sidebarViewModel && environment.sidebarViewModel->instance()
                     ? environment.sidebarViewModel->instance()
                     : environment.instance;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 4, 8);
    layout->setSpacing(0);
    m_title = new QLabel(connectionName, this);
    m_title->setFont(ViewStyle::font(13, QFont::DemiBold));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("SidebarStatusLine"));
    m_status->setFont(ViewStyle::font(12));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_listModel = new SidebarCollectionListModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("SidebarTableList"));
    m_list->setModel(m_listModel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setUniformItemSizes(false);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &ConnectionDetailsSidebarViewController::openRow);

    layout->addWidget(m_title);
    layout->addSpacing(10);
    layout->addWidget(m_status);
    layout->addWidget(m_list, 1);
    m_list->hide();

    applyColors();
    NotificationCenter::instance().observe(this, QStringLiteral("appAppearanceDidChange"),
                                           [this](const QVariantMap &) { applyColors(); });
    startObserving();
    updateContent();
}

ConnectionInstance *ConnectionDetailsSidebarViewController::instance() const
{
    return m_instance.data();
}

void ConnectionDetailsSidebarViewController::startObserving()
{
    ConnectionInstance *target = instance();
    if (!target)
        return;
    const auto refresh = [this] {
        loadCollectionsIfReady();
        updateContent();
    };
    connect(target, &ConnectionInstance::connectionStatusChanged, this, refresh);
    connect(target, &ConnectionInstance::connectionGenerationChanged, this, refresh);
    connect(target, &ConnectionInstance::isConnectionAttemptActiveChanged, this, refresh);
    connect(target, &ConnectionInstance::lastErrorChanged, this, &ConnectionDetailsSidebarViewController::updateContent);
    connect(target, &ConnectionInstance::collectionsChanged, this, &ConnectionDetailsSidebarViewController::updateContent);
    connect(target, &ConnectionInstance::isLoadingCollectionsChanged, this,
            &ConnectionDetailsSidebarViewController::updateContent);
    if (DatabaseService *service = target->databaseService()) {
        connect(service, &DatabaseService::connectedDatabaseChanged, this, refresh);
        connect(service, &DatabaseService::currentSchemaChanged, this, [this] {
            // Another schema is another table list, even on the same connection.
            m_loadedReadiness.reset();
            loadCollectionsIfReady();
            updateContent();
        });
    }
    loadCollectionsIfReady();
}

void ConnectionDetailsSidebarViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_connectTaskStarted)
        return;
    m_connectTaskStarted = true;
    // After the window is on screen, so code that connects the instance right after opening the
    // window gets there first and this attempt simply joins it.
    QTimer::singleShot(0, this, &ConnectionDetailsSidebarViewController::startConnectTask);
}

void ConnectionDetailsSidebarViewController::startConnectTask()
{
    QPointer<ConnectionInstance> target = instance();
    if (!target)
        return;
    runConnect(target);
}

QCoro::Task<> ConnectionDetailsSidebarViewController::runConnect(QPointer<ConnectionInstance> target)
{
    QPointer<ConnectionDetailsSidebarViewController> self(this);
    try {
        auto task = target->connect();
        co_await task;
    } catch (const std::exception &failure) {
        // The instance keeps the failure as its last error; the status line shows it from there.
        qCDebug(lcConnectionSidebar).noquote() << "Connection failed:" << failure.what();
    } catch (...) {
        qCDebug(lcConnectionSidebar) << "Connection failed";
    }
    if (!self)
        co_return;
    m_connectTaskDone = true;
    loadCollectionsIfReady();
    updateContent();
}

void ConnectionDetailsSidebarViewController::loadCollectionsIfReady()
{
    // A connect changes status, database and generation one after another: one load for all.
    if (m_loadCheckPending)
        return;
    m_loadCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_loadCheckPending = false;
        startLoadIfReady();
    });
}

void ConnectionDetailsSidebarViewController::startLoadIfReady()
{
    ConnectionInstance *target = instance();
    if (!target)
        return;
    const ConnectionReadiness readiness = target->readiness();
    if (readiness.kind != ConnectionReadiness::Kind::ready)
        return;
    if (m_loadedReadiness == readiness && m_loadedGeneration == target->connectionGeneration())
        return;
    m_loadedReadiness = readiness;
    m_loadedGeneration = target->connectionGeneration();
    m_loadError.reset();
    runLoadCollections(target, ++m_loadAttempt);
}

QCoro::Task<> ConnectionDetailsSidebarViewController::runLoadCollections(QPointer<ConnectionInstance> target,
                                                                        quint64 attempt)
{
    QPointer<ConnectionDetailsSidebarViewController> self(this);
    const std::optional<QString> schema = target->databaseService()->currentSchema();
    std::optional<QString> error;
    try {
        auto task = target->loadCollections(schema);
        co_await task;
    } catch (const DatabaseError &failure) {
        // A database that went away in the meantime is the readiness line's business.
        if (failure.code != DatabaseError::Code::databaseNotSelected)
            error = failure.description();
    } catch (const std::exception &failure) {
        error = QString::fromUtf8(failure.what());
    } catch (...) {
        error = tr("The table list could not be loaded.");
    }
    if (!self || attempt != m_loadAttempt)
        co_return;
    m_loadError = error;
    if (error)
        qCDebug(lcConnectionSidebar).noquote() << "Table list failed:" << *error;
    updateContent();
}

QString ConnectionDetailsSidebarViewController::statusText() const
{
    ConnectionInstance *target = instance();
    if (!target)
        return tr("Connection not found");
    const ConnectionReadiness readiness = target->readiness();
    switch (readiness.kind) {
    case ConnectionReadiness::Kind::connecting:
        return tr("Connecting…");
    case ConnectionReadiness::Kind::disconnected:
        // Until the first attempt has run its course the sidebar is on its way to connecting.
        return m_connectTaskDone && !target->isConnectionAttemptActive() ? tr("Not connected") : tr("Connecting…");
    case ConnectionReadiness::Kind::errored:
        return target->lastErrorMessage().value_or(tr("The connection failed."));
    case ConnectionReadiness::Kind::needsDatabaseSelection:
        return tr("No database selected");
    case ConnectionReadiness::Kind::ready:
        break;
    }
    if (m_loadError)
        return *m_loadError;
    if (!m_listModel->isEmpty() || target->isLoadingCollections())
        return {};
    const Connection *connection = target->connection();
    const bool documents = connection && connection->databaseType() == DatabaseType::mongodb;
    return documents ? tr("No collections") : tr("No tables");
}

void ConnectionDetailsSidebarViewController::updateContent()
{
    ConnectionInstance *target = instance();
    QList<CollectionWrapper> collections;
    QString tablesTitle = tr("Tables");
    if (target) {
        const ConnectionReadiness readiness = target->readiness();
        if (readiness.kind == ConnectionReadiness::Kind::ready)
            collections = target->collections().value(readiness.database);
        if (const Connection *connection = target->connection(); connection && connection->databaseType() == DatabaseType::mongodb)
            tablesTitle = tr("Collections");
    }
    const QString selected = m_list->currentIndex().data(SidebarCollectionListModel::NameRole).toString();
    m_listModel->setCollections(collections, tablesTitle);
    if (!selected.isEmpty())
        if (const int row = m_listModel->rowOf(selected); row >= 0)
            m_list->setCurrentIndex(m_listModel->index(row));

    const QString status = statusText();
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    // A load error is shown above whatever list is still cached.
    m_list->setVisible(!m_listModel->isEmpty());
    if (!m_list->isVisible())
        m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    else
        m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

bool ConnectionDetailsSidebarViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openRow(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectionDetailsSidebarViewController::openRow(const QModelIndex &index)
{
    ConnectionInstance *target = instance();
    if (!target || !index.isValid())
        return;
    const std::optional<CollectionWrapper> entry = m_listModel->entryAt(index.row());
    // Functions open in their definition editor, which needs the definition fetched first; that
    // comes with the full outline.
    if (!entry || entry->type == QLatin1String("function") || entry->type == QLatin1String("procedure"))
        return;
    const std::optional<QString> schema = entry->schema ? entry->schema : target->databaseService()->currentSchema();
    target->openTableTab(entry->name, std::nullopt, std::nullopt, schema);
}

void ConnectionDetailsSidebarViewController::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label));
    ViewStyle::setTextColor(m_status, SystemColors::current(SystemColor::secondaryLabel));
    m_listModel->setColors(SystemColors::current(SystemColor::label), SystemColors::current(SystemColor::secondaryLabel));
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, SystemColors::current(SystemColor::label));
    palette.setColor(QPalette::Highlight, SystemColors::current(SystemColor::selectedContentBackground));
    palette.setColor(QPalette::HighlightedText, SystemColors::current(SystemColor::alternateSelectedControlText));
    m_list->setPalette(palette);
}
