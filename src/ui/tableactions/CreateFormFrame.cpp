/*
 * Builds either a refusal block or a name field with a submit button, and carries one create from
 * typing to closing or to an error. Each edit runs the subclass's validate, whose result decides
 * the message and whether the button is enabled. submit marks the form busy and hands the trimmed
 * name to startCreate. The subclass then awaits its work through awaitCreate, which sends a
 * failure to fail and so to the alert, and leaves endSubmitting and dismiss to the subclass on
 * success. The coroutine reaches the form through a QPointer, because the form can be destroyed
 * while the create is running.
 */
#include "ui/tableactions/CreateFormFrame.h"

#include "model/DatabaseError.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// The prominent full-width button; while a create runs its label gives way to a spinner.
class CreateFormSubmitButton : public StyledButton {
public:
    CreateFormSubmitButton(const QString &text, QWidget *parent)
        : StyledButton(ButtonStyle::PrimaryButtonStyle, text, parent), m_label(text), m_spinner(new Spinner(this))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumHeight(36);
    }
    void setSubmitting(bool submitting)
    {
        // The text is emptied so that it does not show behind the spinner; m_label keeps it for
        // the way back.
        setText(submitting ? QString() : m_label);
        m_spinner->setRunning(submitting);
        update();
    }
    bool isSpinning() const { return m_spinner->isRunning(); }

protected:
    void paintButton(QPainter &painter, bool dark) override
    {
        // The base paints first, so the spinner lands on top of the button's own drawing.
        StyledButton::paintButton(painter, dark);
        if (!m_spinner->isRunning())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        // The spot is 11.2 units square and centred: a button 240 wide and 36 high puts its corner
        // at 114.4, 12.4.
        const qreal size = 16 * 0.7;
        const QRectF spot(QPointF(width() / 2.0 - size / 2, height() / 2.0 - size / 2), QSizeF(size, size));
        m_spinner->paint(painter, spot, SystemColors::color(SystemColor::alternateSelectedControlText, dark));
    }

private:
    QString m_label;
    Spinner *m_spinner;
};

namespace {

// Plain text format keeps characters such as < in the message from being read as markup.
QLabel *refusalBlock(const QString &text, QWidget *parent)
{
    auto *block = new QLabel(parent);
    block->setObjectName(QStringLiteral("CreateFormRefusal"));
    block->setTextFormat(Qt::PlainText);
    block->setWordWrap(true);
    block->setAlignment(Qt::AlignCenter);
    block->setFont(ViewStyle::font(12));
    ViewStyle::setTextColor(block, SystemColors::current(SystemColor::secondaryLabel, block));
    block->setText(text);
    block->setContentsMargins(20, 20, 20, 20);
    return block;
}

} // namespace

// With a refusal, m_nameField, m_nameMessage and m_submit stay null, and methods that a refused
// form can reach must test for that. validate is pure virtual and cannot be called from here, so
// it first runs on the first edit.
CreateFormFrame::CreateFormFrame(ConnectionInstance *instance, const Texts &texts, std::optional<QString> refusal,
                                 QWidget *parent)
    : QWidget(parent), m_instance(instance), m_refusal(std::move(refusal))
{
    setFixedWidth(280);
    // The title of the popover or sheet that holds it.
    setWindowTitle(texts.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The form's controls sit in their own widget so that setSubmitting can disable them together
    // without disabling the alert, which is a sibling.
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(20, 20, 20, 20);
    m_layout->setSpacing(16);

    m_title = new QLabel(texts.title, m_content);
    m_title->setObjectName(QStringLiteral("CreateFormTitle"));
    m_title->setFont(ViewStyle::font(13, QFont::DemiBold));
    m_layout->addWidget(m_title);

    if (m_refusal) {
        auto *symbol = new QLabel(m_content);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle"), 22,
                                              SystemColors::current(SystemColor::secondaryLabel, this), devicePixelRatioF()));
        auto *block = new QVBoxLayout;
        block->setSpacing(8);
        block->addWidget(symbol);
        block->addWidget(refusalBlock(*m_refusal, m_content));
        m_layout->addLayout(block);
    } else {
        auto *nameBlock = new QVBoxLayout;
        nameBlock->setSpacing(6);
        m_nameField = new QLineEdit(m_content);
        m_nameField->setObjectName(QStringLiteral("CreateFormName"));
        m_nameField->setPlaceholderText(texts.placeholder);
        m_nameField->setAccessibleName(texts.placeholder);
        m_nameField->setFont(ViewStyle::font(13));
        m_nameField->setFrame(false);
        m_nameField->setTextMargins(12, 9, 12, 9);
        auto *shadow = new QGraphicsDropShadowEffect(m_nameField);
        shadow->setBlurRadius(2);
        shadow->setOffset(0, 0);
        shadow->setColor(SystemColors::withOpacity(SystemColors::current(NamedTint::black, this), 0.1));
        m_nameField->setGraphicsEffect(shadow);
        m_nameMessage = new QLabel(m_content);
        m_nameMessage->setObjectName(QStringLiteral("CreateFormNameMessage"));
        m_nameMessage->setTextFormat(Qt::PlainText);
        m_nameMessage->setWordWrap(true);
        m_nameMessage->setFont(ViewStyle::font(11));
        ViewStyle::setTextColor(m_nameMessage, SystemColors::current(SystemColor::systemRed, this));
        // A hidden label takes no room in the layout, so the form grows only when there is a
        // message.
        m_nameMessage->hide();
        nameBlock->addWidget(m_nameField);
        nameBlock->addWidget(m_nameMessage);
        m_layout->addLayout(nameBlock);

        m_submit = new CreateFormSubmitButton(texts.submit, m_content);
        m_submit->setObjectName(QStringLiteral("CreateFormSubmit"));
        // The field starts empty and no textChanged has fired yet, so the button has to be
        // switched off by hand.
        m_submit->setEnabled(false);
        m_layout->addWidget(m_submit);
        connect(m_nameField, &QLineEdit::textChanged, this, &CreateFormFrame::nameEdited);
        connect(m_nameField, &QLineEdit::returnPressed, this, &CreateFormFrame::submit);
        connect(m_submit, &QAbstractButton::clicked, this, &CreateFormFrame::submit);
        // Focus given to the form goes to the name field, so whoever presents the form need not
        // know the field.
        setFocusProxy(m_nameField);
    }

    // The alert belongs to no layout. It covers the whole form, and showErrorAlert and resizeEvent
    // set its geometry by hand.
    m_alert = new QFrame(this);
    m_alert->setObjectName(QStringLiteral("CreateFormErrorAlert"));
    m_alert->setAutoFillBackground(true);
    ViewStyle::setBackground(m_alert, SystemColors::current(SystemColor::windowBackground, this));
    auto *alertLayout = new QVBoxLayout(m_alert);
    alertLayout->setContentsMargins(20, 20, 20, 20);
    alertLayout->setSpacing(10);
    auto *alertTitle = new QLabel(tr("Error"), m_alert);
    alertTitle->setFont(ViewStyle::font(13, QFont::DemiBold));
    alertTitle->setAlignment(Qt::AlignCenter);
    m_alertMessage = new QLabel(m_alert);
    m_alertMessage->setTextFormat(Qt::PlainText);
    m_alertMessage->setWordWrap(true);
    m_alertMessage->setAlignment(Qt::AlignCenter);
    m_alertMessage->setFont(ViewStyle::font(11));
    auto *ok = new QPushButton(tr("OK"), m_alert);
    ok->setObjectName(QStringLiteral("CreateFormErrorAlertOK"));
    connect(ok, &QPushButton::clicked, this, &CreateFormFrame::closeErrorAlert);
    alertLayout->addStretch(1);
    alertLayout->addWidget(alertTitle);
    alertLayout->addWidget(m_alertMessage);
    alertLayout->addWidget(ok, 0, Qt::AlignHCenter);
    alertLayout->addStretch(1);
    m_alert->hide();
}

// Null on a refused form. The body has to be here because the header only forward-declares the
// button class, and the conversion to QWidget needs its full definition.
QWidget *CreateFormFrame::submitButton() const
{
    return m_submit;
}

QString CreateFormFrame::title() const
{
    return m_title->text();
}

// Inserting at the button's index pushes the button down. With the title at 0, the name block at 1
// and the button at 2, the first field takes 2 and the next takes 3, so fields keep the order of
// the calls.
void CreateFormFrame::addFormField(QWidget *field)
{
    // Before the button, after the name block.
    m_layout->insertWidget(m_layout->indexOf(m_submit), field);
}

// The test for empty text matters before the first edit, when m_nameError is still unset although
// nothing was validated. The null test makes a refused form never valid, which also keeps submit
// from touching the missing field.
bool CreateFormFrame::isValid() const
{
    return m_nameField && !m_nameField->text().isEmpty() && !m_nameError;
}

// isHidden reflects the alert's own hide or show, so the answer holds even while the form itself
// is not on screen.
bool CreateFormFrame::isShowingErrorAlert() const
{
    return !m_alert->isHidden();
}

QString CreateFormFrame::errorAlertText() const
{
    return m_alertMessage->text();
}

// Hides the alert but keeps m_errorMessage, which stays readable until the next submit clears it.
void CreateFormFrame::closeErrorAlert()
{
    m_alert->hide();
    if (m_nameField)
        m_nameField->setFocus();
}

void CreateFormFrame::nameEdited(const QString &text)
{
    // The error must be stored before the button is updated, since isValid reads it. The text goes
    // in untrimmed, so a name of blanks passes the empty test in isValid and has to be caught by
    // validate.
    m_nameError = validate(text);
    m_nameMessage->setText(m_nameError.value_or(QString()));
    m_nameMessage->setVisible(m_nameError.has_value());
    m_submit->setEnabled(isValid() && !m_submitting);
}

void CreateFormFrame::submit()
{
    if (m_submitting || !isValid() || !m_instance)
        return;
    m_errorMessage.reset();
    // Busy is set before startCreate because a create that finishes without suspending calls
    // endSubmitting inside that call; set afterwards, busy would never be cleared. The form may
    // also be gone when startCreate returns, so nothing follows it.
    setSubmitting(true);
    startCreate(m_nameField->text().trimmed());
}

void CreateFormFrame::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_content->setEnabled(!submitting);
    m_submit->setSubmitting(submitting);
    // Validity is tested again on the way back, so ending a submit does not enable the button for
    // a name that does not pass.
    m_submit->setEnabled(isValid() && !submitting);
}

void CreateFormFrame::endSubmitting()
{
    setSubmitting(false);
}

void CreateFormFrame::fail(const std::exception_ptr &error)
{
    // The controls are enabled again before the alert covers them, so that closeErrorAlert can
    // give the focus back to the field.
    setSubmitting(false);
    m_errorMessage = describeException(error);
    // An empty description stays empty in m_errorMessage; only the alert shows the general text
    // instead.
    showErrorAlert(m_errorMessage->isEmpty() ? tr("An unknown error occurred") : *m_errorMessage);
}

// Both arguments are taken by value, so they live in the coroutine's own frame and outlast the
// caller and the form.
QCoro::Task<bool> CreateFormFrame::awaitCreate(QPointer<CreateFormFrame> form, QCoro::Task<void> creating)
{
    std::exception_ptr failure;
    try {
        co_await std::move(creating);
    } catch (...) {
        // The exception is kept rather than handled here, so one test of the form covers success
        // and failure alike. If the form is gone, the error is dropped.
        failure = std::current_exception();
    }
    if (!form)
        co_return false;
    if (failure) {
        form->fail(failure);
        co_return false;
    }
    // The form is still marked as submitting at this point; the caller ends that.
    co_return true;
}

void CreateFormFrame::showErrorAlert(const QString &message)
{
    m_alertMessage->setText(message);
    m_alert->setGeometry(rect());
    m_alert->show();
    m_alert->raise();
    // The alert has one push button, OK. Keys it does not take travel up through the parents to
    // keyPressEvent.
    m_alert->findChild<QPushButton *>()->setFocus();
}

// A set onDismiss replaces the default closing entirely. A form that is itself the top-level
// window is not closed here.
void CreateFormFrame::dismiss()
{
    if (onDismiss)
        return onDismiss();
    if (QWidget *presentation = window(); presentation != this)
        presentation->close();
}

void CreateFormFrame::keyPressEvent(QKeyEvent *event)
{
    // Escape or Return on the alert closes the alert, not the popup under it.
    if (isShowingErrorAlert() && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return)) {
        closeErrorAlert();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CreateFormFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_alert->setGeometry(rect());
}
