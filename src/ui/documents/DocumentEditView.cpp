#include "ui/documents/DocumentEditView.h"

#include "platform/NotificationCenter.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/EditorEnvironment.h"

#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>
#include <QVBoxLayout>

DocumentEditView::DocumentEditView(EditorBinding<QString> editingDocumentJSON, NotificationCenter &notifications,
                                   QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_text(std::move(editingDocumentJSON))
{
    setObjectName(QStringLiteral("DocumentEditView"));
    // No theme of our own: the editor takes the built-in dark or light theme of the current
    // appearance and swaps it when the appearance changes, keeping text and cursor.
    EditorEnvironment environment;
    environment.layoutConfiguration.wrapText = true;
    environment.layoutConfiguration.dynamicHeight = true;
    EditorEnvironment::set(this, environment);

    m_editor = new BoundCodeEditor(
        EditorBinding<QString>{[this] { return m_text.get(); },
                               [this](const QString &text) {
                                   m_text.set(text);
                                   m_fitPass.schedule();
                               }},
        EditorBinding<CodeEditorTypes::Position>{
            [this] { return m_position; },
            [this](const CodeEditorTypes::Position &position) { m_position = position; }},
        EditorBinding<LocatedMessages>{[] { return LocatedMessages{}; }, [](const LocatedMessages &) {}},
        EditorLanguage::mongoDB(), notifications, false, this);
    m_editor->viewController()->codeView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    // The editor resets its height when the appearance changes; fit again after it.
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"),
                            [this](const QVariantMap &) { m_fitPass.schedule(); });
    refresh();
}

void DocumentEditView::refresh()
{
    m_editor->update();
    fitToText();
}

void DocumentEditView::fitToText()
{
    CodeView *view = m_editor->viewController()->codeView();
    // What the editor adds around the text area: frames, and any bar above or below it.
    const int chrome = std::max(0, m_editor->height() - view->viewport()->height());
    const int wanted = view->contentHeight() + (m_editor->isVisible() ? chrome : 2 * view->frameWidth());
    if (m_editor->height() != wanted || m_editor->minimumHeight() != wanted)
        m_editor->setFixedHeight(std::max(wanted, view->rowHeight()));
}

void DocumentEditView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    // The width decides how long lines wrap.
    m_fitPass.schedule();
}
