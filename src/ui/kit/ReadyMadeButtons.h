#pragma once

#include <QAbstractButton>
#include <QKeySequence>

#include <functional>
#include <optional>

class IconButton;
class QHBoxLayout;
class Spinner;

// A coloured plate with a count or a word, a spinner while a batch runs (clicks are ignored
// then), and a tooltip naming the command and its shortcut.
class BatchActionButton : public QAbstractButton {
    Q_OBJECT
public:
    bool isProcessingBatch() const { return m_processing; }
    void setProcessingBatch(bool processing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    struct Look {
        QString symbolName;
        qreal verticalPadding;
        bool fadesWhileProcessing;
        qreal cornerRadius;
        qreal shadowOpacity;
        bool red; // otherwise orange
    };
    BatchActionButton(const Look &look, const QString &label, bool processing, const QString &tooltip, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF plate() const;

    Look m_look;
    bool m_processing = false;
    Spinner *m_spinner = nullptr;
};

// Red, with a trash symbol and the number of rows to delete.
class DeleteActionButton : public BatchActionButton {
    Q_OBJECT
public:
    DeleteActionButton(int deleteCount, bool isProcessingBatch, std::function<void()> onDelete, QWidget *parent = nullptr);
    int deleteCount() const { return m_deleteCount; }

private:
    int m_deleteCount;
};

// Orange, reading "Save"; the count is taken and not shown.
class UpdateActionButton : public BatchActionButton {
    Q_OBJECT
public:
    UpdateActionButton(int updateCount, bool isProcessingBatch, std::function<void()> onUpdate, QWidget *parent = nullptr);
    int updateCount() const { return m_updateCount; }

private:
    int m_updateCount;
};

// A round icon button of a sheet's chrome; Escape fires it unless another shortcut is given.
IconButton *makeSheetChromeButton(const QString &systemImage, std::function<void()> action,
                                  std::optional<QKeySequence> keyboardShortcut = std::nullopt, QWidget *parent = nullptr);

// A small secondary icon button of editor toolbars: a plate and hairline border under the pointer.
IconButton *makeToolbarIconButton(const QString &systemName, std::function<void()> action, QWidget *parent = nullptr);

// The clear symbol at the end of a search field, named "Clear" for screen readers.
IconButton *makeSearchClearButton(int symbolSize, QWidget *parent = nullptr);

// Sets a group of toolbar controls on a rounded, slightly raised plate.
class ToolbarIsland : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarIsland(QWidget *parent = nullptr);
    QHBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
};
