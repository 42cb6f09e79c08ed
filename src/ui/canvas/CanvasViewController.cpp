/*
 * Runs the diagram tab: it builds the widgets, reads the schema list, has a document generated for
 * the current schema and shows it with the saved card positions. The first showing starts the
 * chain from loadSchemasAndGenerate() through generateCanvas() and runGeneration() to
 * finishGeneration(); a schema change or layout reset enters at generateCanvas(). One generation
 * runs at a time, and the latest request made meanwhile waits in m_pendingSchema. The coroutines
 * reach the controller through a QPointer, which has to be checked again after an await.
 * loadView() must have run before any of this, as the later steps use its widgets unchecked.
 */
#include "ui/canvas/CanvasViewController.h"

#include "model/DatabaseError.h"
#include "platform/UserDefaults.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseService.h"
#include "services/erd/ERDSchemaReader.h"
#include "ui/canvas/CanvasSavedLayout.h"
#include "ui/canvas/CanvasToolbarView.h"
#include "ui/canvas/CanvasView.h"
#include "ui/canvas/CanvasZoomOverlayView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SystemColors.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCanvas, "tavo.canvas")

namespace {

// Covers the tab while a diagram is being generated, with a spinner in the middle.
class LoadingOverlay : public QWidget {
public:
    explicit LoadingOverlay(QWidget *parent) : QWidget(parent), m_spinner(new Spinner(this))
    {
        setObjectName(QStringLiteral("CanvasLoadingOverlay"));
        setAccessibleName(tr("Generating diagram"));
    }
    void setRunning(bool running) { m_spinner->setRunning(running); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        painter.fillRect(rect(), SystemColors::color(NamedTint::canvasLoadingVeil, dark));
        constexpr double side = 16;
        // The overlay draws the spinner itself, centred: in a tab of 800 by 600 its square starts
        // at (392, 292).
        m_spinner->paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                         SystemColors::color(SystemColor::secondaryLabel, dark));
    }

private:
    Spinner *m_spinner;
};

// The tab's root: the canvas under everything, the two pills and the notice of a failed read
// floating over it (the only widgets there, so every other click reaches the canvas) and the
// loading overlay on top.
class CanvasTabView : public QWidget {
public:
    CanvasTabView(CanvasView *canvas, QWidget *toolbar, QWidget *zoom, QWidget *notice, QWidget *loading)
        : m_canvas(canvas), m_toolbar(toolbar), m_zoom(zoom), m_notice(notice), m_loading(loading)
    {
        setObjectName(QStringLiteral("CanvasTabView"));
        // Reparenting makes the tab view the owner of all five widgets, which were created without
        // a parent.
        for (QWidget *child : {static_cast<QWidget *>(canvas), toolbar, zoom, notice, loading}) {
            child->setParent(this);
            child->installEventFilter(this);
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // No QLayout manages these children, so a child that asks for layout or appears is placed
        // again here. The notice thus gets the height for its new text when it is shown. The event
        // still goes on to the child.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        m_canvas->setGeometry(rect());
        m_loading->setGeometry(rect());
        m_toolbar->resize(m_toolbar->sizeHint());
        m_toolbar->move(12, 10);
        const QSize zoom = m_zoom->sizeHint();
        // Anchored to the bottom right corner: a pill 120 wide in a tab 1000 wide starts at x 868.
        m_zoom->setGeometry(width() - 12 - zoom.width(), height() - 10 - zoom.height(), zoom.width(), zoom.height());
        // At most 420 wide, with 24 left free on either side in a narrow tab: a width of 400 gives
        // 352. The height follows from wrapping the text at that width.
        const int noticeWidth = std::min(width() - 48, 420);
        const int noticeHeight = m_notice->heightForWidth(noticeWidth);
        m_notice->setGeometry((width() - noticeWidth) / 2, (height() - noticeHeight) / 2, noticeWidth, noticeHeight);
        m_loading->raise();
    }

    CanvasView *m_canvas;
    QWidget *m_toolbar;
    QWidget *m_zoom;
    QWidget *m_notice;
    QWidget *m_loading;
};

// For other database types no list is requested, and the diagram is generated without a schema,
// just as when the list comes back empty.
bool listsSchemas(DatabaseType type)
{
    return type == DatabaseType::convex || type == DatabaseType::supabase || type == DatabaseType::postgres
           || type == DatabaseType::mysql;
}

} // namespace

CanvasViewController::CanvasViewController(NotificationCenter &notifications, ConnectionInstance *instance,
                                           QObject *parent)
    : QObject(parent), m_notifications(notifications), m_instance(instance)
{
}

CanvasViewController::~CanvasViewController()
{
    // The view belongs to whoever installed it; one never installed goes with the controller.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

// Does nothing while the view exists, so callers may repeat it without losing the diagram.
void CanvasViewController::loadView()
{
    if (m_view)
        return;
    m_canvasView = new CanvasView;
    m_toolbarView = new CanvasToolbarView(m_notifications);
    m_zoomOverlay = new CanvasZoomOverlayView;
    auto *loading = new LoadingOverlay(nullptr);
    m_loadingOverlay = loading;
    // Hidden explicitly, because Qt would otherwise show it together with its parent; setLoading()
    // brings it up.
    loading->hide();
    m_failureNotice = new QLabel;
    m_failureNotice->setObjectName(QStringLiteral("CanvasFailureNotice"));
    m_failureNotice->setAlignment(Qt::AlignCenter);
    m_failureNotice->setWordWrap(true);
    m_failureNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_failureNotice->palette();
    palette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::secondaryLabel, m_canvasView));
    m_failureNotice->setPalette(palette);
    m_failureNotice->hide();
    m_view = new CanvasTabView(m_canvasView, m_toolbarView, m_zoomOverlay, m_failureNotice, loading);

    // The view belongs to whoever installed it and can outlive the controller, so the callbacks
    // hold a guarded pointer instead of this.
    const QPointer<CanvasViewController> self(this);
    m_canvasView->onZoomChanged = [self] {
        if (self)
            self->updateZoomDisplay();
    };
    m_canvasView->onNodeDragEnded = [self] {
        if (self)
            self->saveLayout();
    };
    m_canvasView->onNodeDoubleClicked = [self](const CanvasNode &node) {
        if (self)
            self->openTable(node);
    };
    m_toolbarView->onSchemaChanged = [self](const std::optional<QString> &schema) {
        if (self)
            self->changeSchema(schema);
    };
    m_toolbarView->onResetLayout = [self] {
        if (self)
            self->resetLayout();
    };
    // Builds the handler for a zoom button from the canvas method it calls. The percentage is
    // updated here because the canvas reports zooming through onZoomChanged just for wheel and
    // pinch.
    const auto zoomWith = [self](void (CanvasView::*zoom)()) {
        return [self, zoom] {
            if (!self)
                return;
            (self->m_canvasView->*zoom)();
            self->updateZoomDisplay();
        };
    };
    m_zoomOverlay->onZoomIn = zoomWith(&CanvasView::zoomIn);
    m_zoomOverlay->onZoomOut = zoomWith(&CanvasView::zoomOut);
    m_zoomOverlay->onResetZoom = zoomWith(&CanvasView::resetZoom);
}

void CanvasViewController::onShown()
{
    m_hasAppeared = true;
    loadView();
    // Showing the tab again keeps a diagram that has cards and does not disturb a running
    // generation; an empty one is read anew.
    if (!m_canvasView->document().nodes.isEmpty() || m_isGenerating)
        return;
    const QPointer<CanvasViewController> self(this);
    // Queued, so the reading starts on a later turn of the event loop, and Qt drops the call if
    // the controller is destroyed first.
    QMetaObject::invokeMethod(
        this, [self] { loadSchemasAndGenerate(self); }, Qt::QueuedConnection);
}

QCoro::Task<void> CanvasViewController::loadSchemasAndGenerate(QPointer<CanvasViewController> self)
{
    if (!self || !self->m_instance)
        co_return;
    QStringList schemas;
    if (listsSchemas(self->m_instance->connection()->databaseType())) {
        const QPointer<DatabaseService> service = self->m_instance->databaseService();
        try {
            auto listing = service->fetchSchemas();
            for (const InformationSchema &schema : co_await std::move(listing))
                schemas.append(schema.name);
        } catch (const std::exception &error) {
            // Engines without schemas answer with an error: the diagram shows the whole database.
            qCInfo(lcCanvas, "No schema list for the canvas: %s", error.what());
            schemas.clear();
        }
        // The controller may have been destroyed while the list was being fetched, so this check
        // has to come before any member is touched.
        if (!self)
            co_return;
    }
    self->m_schemas = schemas;
    // "public" wins wherever it stands in the list, otherwise the first name is taken: "app,
    // public" gives "public", "app, audit" gives "app". An empty list leaves no current schema.
    if (schemas.contains(QStringLiteral("public")))
        self->m_currentSchema = QStringLiteral("public");
    else if (!schemas.isEmpty())
        self->m_currentSchema = schemas.first();
    else
        self->m_currentSchema.reset();
    self->m_toolbarView->setSchemas(schemas, self->m_currentSchema);
    self->generateCanvas(self->m_currentSchema);
}

void CanvasViewController::generateCanvas(const std::optional<QString> &schema)
{
    // A later request replaces the waiting one: if "b" and then "c" are chosen while "a" is being
    // read, "b" is skipped and "c" is read next.
    if (m_isGenerating) {
        m_pendingSchema = schema;
        return;
    }
    // Set before the coroutine starts, because without a connection instance it finishes inside
    // the call below, and finishGeneration() clears the flag there.
    m_isGenerating = true;
    setLoading(true);
    runGeneration(QPointer<CanvasViewController>(this), schema);
}

// The schema is taken by value: the coroutine outlives the caller's argument, and m_currentSchema
// may change during the read.
QCoro::Task<void> CanvasViewController::runGeneration(QPointer<CanvasViewController> self,
                                                      std::optional<QString> schema)
{
    std::optional<CanvasDocument> document;
    std::optional<QString> failure;
    const QPointer<ConnectionInstance> instance = self ? self->m_instance : nullptr;
    // Without an instance neither a document nor a failure is set; finishGeneration() then keeps
    // the diagram, hides the notice and ends the loading state.
    if (instance) {
        try {
            auto generating = ERDSchemaReader::generateDocument(instance, schema);
            document = co_await std::move(generating);
        } catch (...) {
            // The previous diagram stays, and the canvas says why nothing changed.
            failure = describeException(std::current_exception());
            qCWarning(lcCanvas).noquote() << "The schema diagram could not be generated:" << *failure;
        }
    }
    if (self)
        self->finishGeneration(schema, std::move(document), failure);
}

QString CanvasViewController::failureNotice() const
{
    // Asks isHidden() rather than isVisible(), so the text is also reported while the tab itself
    // is not on screen.
    return m_failureNotice && !m_failureNotice->isHidden() ? m_failureNotice->text() : QString();
}

void CanvasViewController::finishGeneration(const std::optional<QString> &schema,
                                            std::optional<CanvasDocument> document, const std::optional<QString> &failure)
{
    // A result for a schema no longer current is dropped, so picker, canvas and saved key agree.
    if (schema == m_currentSchema) {
        if (document) {
            // The saved positions go in before the document is handed over, so the cards appear in
            // their places at once.
            applySavedLayout(*document);
            m_canvasView->setDocument(std::move(*document));
            // Remembered together with the document, since saveLayout() must write under the key
            // this diagram was loaded with.
            m_shownLayoutKey = erdLayoutKey();
            updateZoomDisplay();
        }
        // A success empties and hides the notice of an earlier failure; a failure shows it over
        // the diagram that stays.
        m_failureNotice->setText(failure ? tr("The diagram could not be read: %1").arg(*failure) : QString());
        m_failureNotice->setAccessibleName(m_failureNotice->text());
        m_failureNotice->setVisible(failure.has_value());
    }
    // Must be cleared before generateCanvas() is called below, which would otherwise just put the
    // request back in the queue.
    m_isGenerating = false;
    if (m_pendingSchema) {
        // Takes the request out before starting it, so it is not run a second time when it
        // finishes. The loading overlay stays up between the two reads.
        const std::optional<QString> next = *std::exchange(m_pendingSchema, std::nullopt);
        generateCanvas(next);
    } else {
        setLoading(false);
    }
    // Also emitted for a dropped or failed result, and possibly while the next generation is
    // already running.
    emit generationFinished();
}

void CanvasViewController::setLoading(bool loading)
{
    // loadView() stored a LoadingOverlay in this member, which is what makes the cast valid.
    auto *overlay = static_cast<LoadingOverlay *>(m_loadingOverlay);
    overlay->setVisible(loading);
    overlay->setRunning(loading);
    if (loading)
        overlay->raise();
}

void CanvasViewController::changeSchema(const std::optional<QString> &schema)
{
    // Set before the request, so that a read still running for the previous schema no longer
    // matches and its result is dropped.
    m_currentSchema = schema;
    generateCanvas(schema);
}

void CanvasViewController::resetLayout()
{
    // The saved positions have to go first: finishGeneration() would otherwise apply them to the
    // fresh document and undo the reset.
    if (UserDefaults *defaults = m_instance ? m_instance->environment().userDefaults : nullptr)
        defaults->remove(erdLayoutKey());
    generateCanvas(m_currentSchema);
}

// Built from the connection, its connected database and the current schema as they are now, so the
// result changes when any of them does. Compare m_shownLayoutKey, which stays with the diagram on
// screen.
QString CanvasViewController::erdLayoutKey() const
{
    if (!m_instance)
        return CanvasSavedLayout::key(QString(), std::nullopt, m_currentSchema);
    const std::optional<DatabaseWrapper> database = m_instance->databaseService()->connectedDatabase();
    return CanvasSavedLayout::key(m_instance->connection()->keychainId(),
                                  database ? std::optional<QString>(database->name) : std::nullopt, m_currentSchema);
}

void CanvasViewController::applySavedLayout(CanvasDocument &document) const
{
    const UserDefaults *defaults = m_instance ? m_instance->environment().userDefaults : nullptr;
    if (!defaults)
        return;
    // With nothing saved under the key, the generated positions stay as they are.
    if (const std::optional<nlohmann::ordered_json> saved = defaults->value(erdLayoutKey()))
        CanvasSavedLayout::apply(document, *saved);
}

void CanvasViewController::saveLayout()
{
    UserDefaults *defaults = m_instance ? m_instance->environment().userDefaults : nullptr;
    if (!defaults)
        return;
    // Under the key of the diagram shown, should the connection have moved to another database since.
    defaults->set(m_shownLayoutKey.value_or(erdLayoutKey()), CanvasSavedLayout::encode(m_canvasView->document()));
}

void CanvasViewController::updateZoomDisplay()
{
    // Truncated, not rounded: 0.8999999999999999 shows 89%.
    m_zoomOverlay->setZoomPercentage(int(std::trunc(m_canvasView->document().viewport.zoomLevel * 100)));
}

void CanvasViewController::openTable(const CanvasNode &node)
{
    // A node that carries no table data opens nothing.
    const ERDTableData *table = node.kind.erdTableData();
    if (m_instance && table)
        m_instance->openTableTab(table->tableName, std::nullopt, std::nullopt, table->schemaName);
}
