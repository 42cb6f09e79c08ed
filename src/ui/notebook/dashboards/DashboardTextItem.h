#pragma once

#include "ui/notebook/dashboards/DashboardBaseItem.h"

class PassthroughScrollView;
class QTextEdit;

// A text block's card: its markdown shown styled and read-only, the syntax characters kept in the
// text but invisible. Editable, a text taller than the card scrolls; published, the card is
// clipped and hands the wheel to the dashboard.
class DashboardTextItem : public DashboardBaseItem {
    Q_OBJECT
public:
    static constexpr int baseFontSize = 14;
    static constexpr int lineSpacing = 6;

    DashboardTextItem(NotificationCenter &notifications, QWidget *parent = nullptr);

    void configure(NotebookBlock &block, bool isPublished);

    PassthroughScrollView *scrollView() const { return m_scrollView; }
    QTextEdit *textView() const { return m_textView; }

private:
    void render();
    void refreshColours() override;

    PassthroughScrollView *m_scrollView;
    QTextEdit *m_textView;
    QString m_text;
};
