/*
 * Shows one of four states of a view model: a spinner, an error, a value with its caption, or
 * nothing when there is no result or no view model. Changes arrive by signal, go through
 * scheduleApply() and end in applyState(), which reads the view model afresh and decides what each
 * part shows. The constructor and showEvent() call applyState() directly, since scheduleApply()
 * drops changes while the view is hidden. A typed caption goes out to the view model, and
 * refreshLabel() brings the stored one back.
 */
#include "ui/notebook/singlevalue/SingleValueDisplayView.h"

#include "model/notebook/SingleValueBlockConfig.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/singlevalue/CompactNumber.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SystemColors.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Paints the kit's spinner at the small control size.
class SpinnerView : public QWidget {
public:
    explicit SpinnerView(QWidget *parent) : QWidget(parent), spinner(new Spinner(this))
    {
        setFixedSize(16, 16);
    }
    Spinner *spinner;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint, so applyColours() need not tint the spinner.
        spinner->paint(painter, QRectF(rect()), SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
    }
};

} // namespace

SingleValueDisplayView::SingleValueDisplayView(SingleValueBlockViewModel *viewModel, std::optional<QString> fallbackLabel,
                                               bool isLabelEditable, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_fallbackLabel(std::move(fallbackLabel))
{
    auto *spinnerView = new SpinnerView(this);
    m_spinnerView = spinnerView;
    m_spinner = spinnerView->spinner;
    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    QFont errorFont = font();
    errorFont.setPixelSize(12);
    m_errorLabel->setFont(errorFont);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setAlignment(Qt::AlignCenter);
    QFont valueFont = font();
    valueFont.setPixelSize(48);
    valueFont.setBold(true);
    m_valueLabel->setFont(valueFont);
    m_labelField = new QLineEdit(this);
    m_labelField->setPlaceholderText(tr("Add label"));
    m_labelField->setAlignment(Qt::AlignCenter);
    m_labelField->setFrame(false);
    m_labelField->setFixedWidth(200);
    m_labelField->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont captionFont = font();
    captionFont.setPixelSize(13);
    m_labelField->setFont(captionFont);
    m_labelField->setReadOnly(!isLabelEditable);
    m_labelField->setFocusPolicy(isLabelEditable ? Qt::StrongFocus : Qt::NoFocus);
    m_labelField->setAccessibleName(tr("Label"));
    // textEdited reports the user's typing but not setText(), so a fallback caption shown by
    // refreshLabel() is not stored as the block's own label.
    connect(m_labelField, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_viewModel)
            m_viewModel->setLabel(text);
    });

    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->setContentsMargins(0, 0, 0, 0);
    for (QWidget *part : {m_spinnerView, static_cast<QWidget *>(m_errorLabel), static_cast<QWidget *>(m_valueLabel),
                          static_cast<QWidget *>(m_labelField)})
        column->addWidget(part, 0, Qt::AlignHCenter);
    // Centred, 4 points below the middle, at least 16 points inside every edge.
    auto *outer = new QGridLayout(this);
    // The top margin is 8 larger than the bottom one, which moves the centre by half of that: in a
    // view 200 high the cell runs from 24 to 184, with its middle at 104 instead of 100.
    outer->setContentsMargins(16, 24, 16, 16);
    outer->addLayout(column, 0, 0, Qt::AlignCenter);

    if (m_viewModel)
        connect(m_viewModel, &SingleValueBlockViewModel::changed, this, &SingleValueDisplayView::scheduleApply);
    applyColours();
    applyState();
}

SingleValueDisplayView::~SingleValueDisplayView() = default;

bool SingleValueDisplayView::isSpinnerShown() const
{
    // isHidden() asks for the part's own flag, so the answer holds even while the window around it
    // is not on screen.
    return !m_spinnerView->isHidden() && m_spinner->isRunning();
}

void SingleValueDisplayView::scheduleApply()
{
    // Hidden, the view catches up when it is shown again.
    if (!isVisible())
        return;
    m_apply.schedule();
}

void SingleValueDisplayView::applyState()
{
    // Loading outranks an error and an error outranks a value, so an error still held while
    // loading stays hidden.
    const bool loading = m_viewModel && m_viewModel->isLoadingSingleValue();
    const std::optional<QString> error = m_viewModel ? m_viewModel->singleValueError() : std::nullopt;
    const std::optional<double> value = m_viewModel ? m_viewModel->singleValueResult() : std::nullopt;
    m_spinner->setRunning(loading);
    m_spinnerView->setHidden(!loading);
    m_errorLabel->setHidden(loading || !error);
    if (!loading && error)
        m_errorLabel->setText(*error);
    // The test is whether a value is there, not what it is: a result of 0 is shown.
    const bool showsValue = !loading && !error && value;
    m_valueLabel->setHidden(!showsValue);
    m_labelField->setHidden(!showsValue);
    if (showsValue) {
        m_valueLabel->setText(formatCompactNumber(*value));
        refreshLabel();
    }
}

// An empty stored label counts as none: with "Total" as the fallback the field then reads Total,
// and with no fallback it is empty and shows its placeholder. setFallbackLabel() only stores, so a
// new fallback appears at the next call here.
void SingleValueDisplayView::refreshLabel()
{
    const std::optional<SingleValueBlockConfig> config = m_viewModel ? m_viewModel->config() : std::nullopt;
    QString caption;
    if (config && config->label && !config->label->isEmpty())
        caption = *config->label;
    else if (m_fallbackLabel)
        caption = *m_fallbackLabel;
    // Rewriting the same text would move the insertion point of someone typing.
    if (m_labelField->text() != caption)
        m_labelField->setText(caption);
}

void SingleValueDisplayView::applyColours()
{
    const bool dark = AppearanceService::isDarkFor(this);
    // Labels draw with WindowText and the line edit with Text, so setting both lets one function
    // serve all three parts.
    const auto tint = [dark](QWidget *widget, SystemColor role) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, SystemColors::color(role, dark));
        palette.setColor(QPalette::Text, SystemColors::color(role, dark));
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::PlaceholderText, SystemColors::color(SystemColor::tertiaryLabel, dark));
        widget->setPalette(palette);
    };
    tint(m_errorLabel, SystemColor::secondaryLabel);
    tint(m_valueLabel, SystemColor::label);
    tint(m_labelField, SystemColor::secondaryLabel);
}

void SingleValueDisplayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyState();
}

// The palettes set by applyColours() belong to child widgets, whose change events go to them and
// not here, so this does not set itself off again.
void SingleValueDisplayView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The application palette changes with the appearance; the parts keep palettes of their own.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}
