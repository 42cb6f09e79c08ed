#include "ui/documents/DocumentEditView.h"

#include "ui/editor/EditorEnvironment.h"

#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

DocumentEditView::DocumentEditView(EditorBinding<QString> editingDocumentJSON, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DocumentEditView"));
    // No theme of our own: the editor takes the built-in dark or light theme of the current
    // appearance and swaps it when the appearance changes, keeping text and cursor.
    EditorEnvironment environment;
    environment.layoutConfiguration.wrapText = true;
    environment.layoutConfiguration.dynamicHeight = true;
    EditorEnvironment::set(this, environment);

    m_editor = new CodeEditorRepresentable(
        std::move(editingDocumentJSON),
        EditorBinding<CodeEditorTypes::Position>{[this] { return m_position; },
                                                 [this](const CodeEditorTypes::Position &position) { m_position = position; }},
        EditorBinding<LocatedMessages>{[] { return LocatedMessages{}; }, [](const LocatedMessages &) {}},
        EditorLanguage::mongoDB(), false, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    m_editor->update();
}

void DocumentEditView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}
