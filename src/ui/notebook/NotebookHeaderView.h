#pragma once

#include "model/notebook/NotebookKinds.h"
#include "platform/CoalescedCall.h"
#include "ui/notebook/NotebookToolbarControls.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class NotebookTabModels;
class NotificationCenter;
class QLabel;
class QLineEdit;
class QTextEdit;
class StatusPopoverController;

// The notebook's description: plain text that grows with its lines, with a placeholder while empty.
class DescriptionTextView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 18;

    DescriptionTextView(const QString &text, std::function<void(const QString &)> onTextChange,
                        QWidget *parent = nullptr);

    QTextEdit *textView() const { return m_textView; }
    QLabel *placeholderLabel() const { return m_placeholderLabel; }
    bool isEditing() const { return m_editing; }
    // Shows a text written elsewhere.
    void setText(const QString &text);
    void updateHeight();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QTextEdit *m_textView;
    QLabel *m_placeholderLabel;
    std::function<void(const QString &)> m_onTextChange;
    bool m_editing = false;
    bool m_applying = false;
};

// A status ring and label that opens the list of statuses; a pick is written to the notebook at once.
class StatusDropdownButton : public HoverFillButton {
    Q_OBJECT
public:
    explicit StatusDropdownButton(NotebookTabModels *models, QWidget *parent = nullptr);

    void applyStatus(NotebookStatus status);
    void showPopover();
    NotebookStatus shownStatus() const { return m_status; }
    QLabel *label() const { return m_label; }
    StatusPopoverController *popover() const { return m_popover; }

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter, bool dark) override;

private:
    void activate();

    NotebookTabModels *m_models;
    QLabel *m_label;
    NotebookStatus m_status = NotebookStatus::exploratory;
    QPointer<StatusPopoverController> m_popover;
};

// The popover's list: the four statuses in order, the current one filled and in the label colour.
class StatusPopoverController : public QWidget {
    Q_OBJECT
public:
    StatusPopoverController(NotebookStatus currentStatus, std::function<void(NotebookStatus)> onSelect,
                            QWidget *parent = nullptr);
    NotebookStatus currentStatus() const { return m_currentStatus; }

private:
    NotebookStatus m_currentStatus;
    std::function<void(NotebookStatus)> m_onSelect;
};

// One row of the status list; picks on the press, or with Return, Enter or Space.
class StatusOptionItem : public HoverFillButton {
    Q_OBJECT
public:
    StatusOptionItem(NotebookStatus status, bool isSelected, std::function<void()> action, QWidget *parent = nullptr);
    NotebookStatus status() const { return m_status; }
    bool isSelected() const { return m_selected; }
    QLabel *label() const { return m_label; }

protected:
    void paintContent(QPainter &painter, bool dark) override;

private:
    NotebookStatus m_status;
    bool m_selected;
    QLabel *m_label;
};

// The top of a notebook: status, title and description, written back through the data
// controller and following it; read-only while the dashboard is previewed or published.
class NotebookHeaderViewController : public QWidget {
    Q_OBJECT
public:
    NotebookHeaderViewController(NotebookTabModels *models, NotificationCenter &notifications,
                                 QWidget *parent = nullptr);

    StatusDropdownButton *statusButton() const { return m_statusButton; }
    QLineEdit *titleField() const { return m_titleField; }
    DescriptionTextView *descriptionField() const { return m_descriptionField; }
    bool isReadOnly() const;

private:
    void updateEditability();
    void applyTitle();
    void applyDescription();
    void applyColors();

    NotebookTabModels *m_models;
    StatusDropdownButton *m_statusButton;
    QLineEdit *m_titleField;
    DescriptionTextView *m_descriptionField;
    CoalescedCall m_titleLoop;
    CoalescedCall m_descriptionLoop;
    CoalescedCall m_statusLoop;
    CoalescedCall m_editabilityLoop;
};
