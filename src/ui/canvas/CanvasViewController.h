#pragma once

#include "model/canvas/CanvasDocument.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class CanvasToolbarView;
class CanvasView;
class CanvasZoomOverlayView;
class ConnectionInstance;
class NotificationCenter;
class QLabel;
class QWidget;

// The controller of the schema canvas of one connection: it lists the schemas, has the diagram
// of the chosen one generated, puts the saved card positions back, saves them when a card drag
// ends, opens a table on a double-click, and keeps the zoom display current. Its view is built
// by loadView; the first showing starts the work.
class CanvasViewController : public QObject {
    Q_OBJECT
public:
    CanvasViewController(NotificationCenter &notifications, ConnectionInstance *instance, QObject *parent = nullptr);
    ~CanvasViewController() override;

    ConnectionInstance *instance() const { return m_instance; }
    void loadView();
    QWidget *view() const { return m_view; }
    // Generates the diagram when the canvas has no cards.
    void onShown();
    bool hasAppeared() const { return m_hasAppeared; }

    CanvasView *canvasView() const { return m_canvasView; }
    CanvasToolbarView *toolbarView() const { return m_toolbarView; }
    CanvasZoomOverlayView *zoomOverlay() const { return m_zoomOverlay; }
    QWidget *loadingOverlay() const { return m_loadingOverlay; }
    // Why the last generation of the shown schema failed, as the canvas says it; empty after a success.
    QString failureNotice() const;
    bool isGenerating() const { return m_isGenerating; }
    const QStringList &schemas() const { return m_schemas; }
    const std::optional<QString> &currentSchema() const { return m_currentSchema; }

    // The settings key of the shown diagram's layout: per connection, database and schema.
    QString erdLayoutKey() const;
    void saveLayout();
    void applySavedLayout(CanvasDocument &document) const;
    void updateZoomDisplay();

    // What the toolbar asks for. During a generation the request waits for it to end, the
    // latest one winning.
    void changeSchema(const std::optional<QString> &schema);
    void resetLayout();

signals:
    // A generation ended and its result, when still current, is shown.
    void generationFinished();

private:
    static QCoro::Task<void> loadSchemasAndGenerate(QPointer<CanvasViewController> self);
    static QCoro::Task<void> runGeneration(QPointer<CanvasViewController> self, std::optional<QString> schema);
    void generateCanvas(const std::optional<QString> &schema);
    void finishGeneration(const std::optional<QString> &schema, std::optional<CanvasDocument> document,
                          const std::optional<QString> &failure);
    void setLoading(bool loading);
    void openTable(const CanvasNode &node);

    NotificationCenter &m_notifications;
    QPointer<ConnectionInstance> m_instance;
    QPointer<QWidget> m_view;
    CanvasView *m_canvasView = nullptr;
    CanvasToolbarView *m_toolbarView = nullptr;
    CanvasZoomOverlayView *m_zoomOverlay = nullptr;
    QWidget *m_loadingOverlay = nullptr;
    QLabel *m_failureNotice = nullptr;
    bool m_hasAppeared = false;
    bool m_isGenerating = false;
    // A request that came during a generation; the outer optional says whether there is one.
    std::optional<std::optional<QString>> m_pendingSchema;
    QStringList m_schemas;
    std::optional<QString> m_currentSchema;
    // The settings key the shown diagram was generated for.
    std::optional<QString> m_shownLayoutKey;
};
