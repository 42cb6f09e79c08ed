#pragma once

#include "ui/editor/language/EditorLanguageService.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// What the panel reports while it is open: a chosen proposal, a key to hand back, or the end.
struct CompletionProgress {
    enum class Kind { completion, input, cancel };
    Kind kind = Kind::cancel;
    QString text;
    std::optional<CharacterRange> range;
    std::shared_ptr<QKeyEvent> event;
};

QColor completionBadgeColour(CompletionDisplayInfo::Kind kind, const QWidget *widget);
QString completionBadgeLetter(CompletionDisplayInfo::Kind kind);

// The small rounded square with a kind's letter.
class CompletionBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit CompletionBadgeView(QWidget *parent = nullptr);
    void configure(CompletionDisplayInfo::Kind kind);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CompletionDisplayInfo::Kind m_kind = CompletionDisplayInfo::Kind::keyword;
};

// One proposal's row: badge, label and detail, or the proposal's own row view.
class CompletionCellView : public QWidget {
    Q_OBJECT
public:
    explicit CompletionCellView(QWidget *parent = nullptr);
    void configure(const CompletionDisplayInfo &info, bool selected);
    void configure(const CompletionItem &item, bool selected);
    void updateSelection(bool selected);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    CompletionBadgeView *m_badge;
    QLabel *m_label;
    QLabel *m_detail;
    QWidget *m_hosted = nullptr;
    bool m_selected = false;
};

// The documentation pane for a proposal with display information.
class CompletionDocumentationView : public QWidget {
    Q_OBJECT
public:
    explicit CompletionDocumentationView(QWidget *parent = nullptr);
    void configure(const CompletionDisplayInfo &info);
    int heightForPaneWidth(const CompletionDisplayInfo &info, int width) const;

private:
    CompletionBadgeView *m_badge;
    QLabel *m_label;
    QLabel *m_detail;
};

// The floating list of proposals under the word being typed. It never takes the keyboard: the code
// view routes the navigation keys to it. It closes on a click elsewhere and hides while the
// application is inactive.
class CompletionPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 26;
    static constexpr int minimumWidth = 280;

    CompletionPanel();
    ~CompletionPanel() override;

    void show(CompletionList completions, std::optional<QRect> anchorRect,
              std::function<void(const CompletionProgress &)> progressHandler);
    void moveSelection(int delta);
    void acceptSelection();
    void cancelCompletion();
    void close();

    const CompletionList &completions() const { return m_completions; }
    std::optional<qint64> selectedItemID() const { return m_selectedItemID; }
    std::optional<int> selectedRow() const;
    std::function<void(const CompletionProgress &)> progressHandler;
    std::function<std::optional<CompletionDisplayInfo>(qint64)> displayInfoProvider;
    qreal preferredMaximumWidth = 300;
    int currentDocumentationHeight() const { return m_documentationHeight; }
    // The screens' available areas; the application's screens unless a test sets them.
    std::function<QList<QRect>()> availableScreenAreas;

    // Where the panel's top-left corner goes for an anchor, and how wide it may be.
    static QPoint placement(const QRect &anchor, int width, const QList<QRect> &screens);
    static int widthCap(const std::optional<QRect> &anchor, const QList<QRect> &screens);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void report(const CompletionProgress &progress);
    void layoutPanel();
    void rebuildRows();
    void selectRow(int row);
    void updateDocumentation();
    int measuredListWidth() const;
    static QCoro::Task<void> refine(QPointer<CompletionPanel> panel, quint64 generation);

    CompletionList m_completions;
    std::optional<qint64> m_selectedItemID;
    std::optional<QRect> m_anchorRect;
    QScrollArea *m_scrollArea;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    std::vector<CompletionCellView *> m_cells;
    QWidget *m_divider;
    QScrollArea *m_docScrollArea;
    CompletionDocumentationView *m_docNativeView;
    int m_documentationHeight = 52;
    quint64 m_generation = 0;
};
