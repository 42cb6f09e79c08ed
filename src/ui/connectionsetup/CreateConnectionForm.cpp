#include "ui/connectionsetup/CreateConnectionForm.h"

#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "ui/connectionsetup/ConvexOAuthView.h"
#include "ui/connectionsetup/DatabaseSelectionView.h"
#include "ui/connectionsetup/FormBinding.h"
#include "ui/connectionsetup/FormSection.h"
#include "ui/connectionsetup/InlineColorPicker.h"
#include "ui/connectionsetup/SQLiteFieldsView.h"
#include "ui/connectionsetup/SSHTunnelFieldsView.h"
#include "ui/connectionsetup/ServerFieldsView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString capsuleStyle(const QColor &fill, const QColor &text)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 14px; padding: 5px 16px; }"
                          "QPushButton:disabled { background: %3; }")
        .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb),
             SystemColors::withOpacity(fill, 0.45).name(QColor::HexArgb));
}

QPushButton *capsuleButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumWidth(80);
    button->setMinimumHeight(28);
    return button;
}

} // namespace

CreateConnectionForm::CreateConnectionForm(const ApplicationEnvironment &environment,
                                           CreateConnectionFormModel::Arguments arguments, QWidget *parent)
    : QWidget(parent), m_model(new CreateConnectionFormModel(std::move(arguments), environment, this))
{
    setObjectName(QStringLiteral("CreateConnectionForm"));
    m_model->onDisconnect = [this]() -> QCoro::Task<void> {
        if (onDisconnect)
            return onDisconnect();
        return []() -> QCoro::Task<void> { co_return; }();
    };
    m_model->onSavedConnection = [this](std::shared_ptr<Connection> connection, bool edited) {
        if (onSavedConnection)
            onSavedConnection(std::move(connection), edited);
    };
    m_model->onClose = [this] {
        if (onClose)
            onClose();
        else
            dismiss();
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    if (!m_model->isEditing()) {
        m_chooser = new DatabaseSelectionView(environment.userDefaults, m_pages);
        m_chooser->onSelect = [this](DatabaseType type) {
            m_model->set(&CreateConnectionFormState::selectedDatabaseType, std::optional<DatabaseType>(type));
        };
        m_chooser->onDismiss = [this] { cancel(); };
        m_pages->addWidget(m_chooser);
        m_convex = new ConvexOAuthView(m_model, environment.userDefaults, m_pages);
        m_pages->addWidget(m_convex);
    }
    m_fieldForm = buildFieldForm();
    m_pages->addWidget(m_fieldForm);
    connect(m_model, &CreateConnectionFormModel::changed, this, &CreateConnectionForm::syncFromModel);
    syncFromModel();
}

CreateConnectionForm::~CreateConnectionForm() = default;

CreateConnectionForm *CreateConnectionForm::presentSheet(QWidget *host, const ApplicationEnvironment &environment,
                                                         CreateConnectionFormModel::Arguments arguments)
{
    auto *sheet = new QDialog(host);
    sheet->setObjectName(QStringLiteral("CreateConnectionSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedSize(formWidth, formHeight);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new CreateConnectionForm(environment, std::move(arguments), sheet);
    layout->addWidget(form);
    return form;
}

QWidget *CreateConnectionForm::buildFieldForm()
{
    using State = CreateConnectionFormState;
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("ConnectionFieldForm"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("ConnectionFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(16, 8, 16, 8);
    m_sections->setSpacing(16);

    auto *basic = new FormSection(tr("Basic Information"), content);
    m_name = new QLineEdit(basic);
    m_name->setObjectName(QStringLiteral("NameField"));
    m_name->setPlaceholderText(tr("e.g. first connection"));
    FormBinding::bindText(m_name, m_model, &State::name);
    basic->addRow(tr("Name"), m_name);
    m_sections->addWidget(basic);

    auto *display = new FormSection(tr("Display Settings"), content);
    display->setObjectName(QStringLiteral("DisplaySettingsSection"));
    m_environment = new QComboBox(display);
    m_environment->setObjectName(QStringLiteral("EnvironmentChoice"));
    m_environment->addItem(tr("None"), QVariant::fromValue(std::optional<ConnectionEnvironment>()));
    for (const auto &[environment, raw] : EnumRawValues<ConnectionEnvironment>::table)
        m_environment->addItem(rawValue(environment),
                               QVariant::fromValue(std::optional<ConnectionEnvironment>(environment)));
    FormBinding::bindChoice(m_environment, m_model, &State::selectedEnvironment);
    display->addRow(tr("Environment"), m_environment);
    m_colorPicker = new InlineColorPicker(display);
    m_colorPicker->onSelectedColorChange = [this](ConnectionColor color) { m_model->set(&State::color, color); };
    display->addRow(tr("Color"), m_colorPicker);
    m_sections->addWidget(display);
    m_sections->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    m_error = new QLabel(page);
    m_error->setObjectName(QStringLiteral("ConnectionFormError"));
    m_error->setWordWrap(true);
    m_error->setContentsMargins(20, 6, 20, 0);
    ViewStyle::setTextColor(m_error, SystemColors::current(SystemColor::systemRed, this));
    layout->addWidget(m_error);
    layout->addWidget(buildFooter());
    return page;
}

QWidget *CreateConnectionForm::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("ConnectionFormHeader"));
    auto *row = new QHBoxLayout(header);
    const bool editing = m_model->isEditing();
    row->setContentsMargins(editing ? 22 : 12, 16, 20, 8);
    row->setSpacing(12);
    if (!editing) {
        m_back = makeSheetChromeButton(QStringLiteral("chevron.left"), [this] {
            m_model->set(&CreateConnectionFormState::selectedDatabaseType, std::optional<DatabaseType>());
        }, std::nullopt, header);
        m_back->setObjectName(QStringLiteral("BackButton"));
        m_back->setAccessibleName(tr("Back"));
        row->addWidget(m_back);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("ConnectionFormTitle"));
    QFont titleFont = ViewStyle::font(TextStyle::body);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    auto *subtitle = new QLabel(tr("Enter your connection details to get started"), header);
    subtitle->setWordWrap(true);
    subtitle->setFont(ViewStyle::font(TextStyle::subheadline));
    ViewStyle::setTextColor(subtitle, SystemColors::current(SystemColor::secondaryLabel, this));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    return header;
}

QWidget *CreateConnectionForm::buildFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("ConnectionFormFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(10);
    m_test = capsuleButton(tr("Test"), footer);
    m_test->setObjectName(QStringLiteral("TestButton"));
    m_test->setMinimumWidth(60);
    connect(m_test, &QPushButton::clicked, this, [this] { m_model->testConnection(); });
    row->addWidget(m_test);
    row->addStretch(1);
    auto *cancelButton = capsuleButton(tr("Cancel"), footer);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &CreateConnectionForm::cancel);
    row->addWidget(cancelButton);
    m_connect = capsuleButton(m_model->isEditing() ? tr("Update Connection") : tr("Connect"), footer);
    m_connect->setObjectName(QStringLiteral("ConnectButton"));
    m_connect->setDefault(true);
    m_connect->setStyleSheet(capsuleStyle(SystemColors::current(NamedTint::appAccent, this), SystemColors::current(NamedTint::white, this)));
    connect(m_connect, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_connect);
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), footer);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_connect->isEnabled())
            save();
    });
    return footer;
}

void CreateConnectionForm::rebuildKindViews()
{
    const std::optional<DatabaseType> type = m_model->state().selectedDatabaseType;
    if (m_builtKind == type)
        return;
    m_builtKind = type;
    delete m_details;
    delete m_ssh;
    QWidget *content = m_name->parentWidget()->parentWidget();
    QWidget *details = nullptr;
    if (type == DatabaseType::postgres || type == DatabaseType::supabase) {
        details = new PostgreSQLFieldsView(m_model, content);
    } else if (type == DatabaseType::mysql) {
        details = new MySQLFieldsView(m_model, content);
    } else if (type == DatabaseType::sqlite) {
        details = new SQLiteFieldsView(m_model, content);
    } else if (type == DatabaseType::mongodb) {
        auto *section = new FormSection(tr("Connection Details"), content);
        section->header()->addStretch(1);
        auto *message = new QLabel(section);
        message->setObjectName(QStringLiteral("URIErrorLabel"));
        ViewStyle::setTextColor(message, SystemColors::current(SystemColor::systemRed, this));
        message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        section->header()->addWidget(message, 1);
        auto *uri = new QLineEdit(section);
        uri->setObjectName(QStringLiteral("URIField"));
        uri->setPlaceholderText(QStringLiteral("mongodb+srv://username:password@cluster0.example.mongodb.net"));
        // The field's focus decides when typing validates.
        // Held by the model: focus moves while the form is being destroyed must not reach it.
        connect(qApp, &QApplication::focusChanged, m_model, [model = m_model, uri](QWidget *, QWidget *now) {
            model->set(&CreateConnectionFormState::uriFieldIsFocused, now == uri);
        });
        FormBinding::bindText(uri, m_model, &CreateConnectionFormState::uri);
        const auto showError = [this, message] {
            const QString text = m_model->state().uriError.value_or(QString());
            message->setText(message->fontMetrics().elidedText(text, Qt::ElideRight, 150));
            message->setToolTip(text);
        };
        showError();
        connect(m_model, &CreateConnectionFormModel::changed, message, showError);
        section->addRow(tr("URI"), uri);
        details = section;
    }
    if (details) {
        details->setObjectName(details->objectName().isEmpty() ? QStringLiteral("ConnectionDetails") : details->objectName());
        m_sections->insertWidget(1, details);
    }
    m_details = details;
    if (m_model->supportsSSHTunnel()) {
        m_ssh = new SSHTunnelFieldsView(m_model, content);
        m_sections->insertWidget(details ? 2 : 1, m_ssh);
    }
}

QWidget *CreateConnectionForm::currentPage() const
{
    return m_pages->currentWidget();
}

void CreateConnectionForm::showPage()
{
    const std::optional<DatabaseType> type = m_model->state().selectedDatabaseType;
    QWidget *page = m_fieldForm;
    if (!m_model->isEditing()) {
        if (!type)
            page = m_chooser;
        else if (type == DatabaseType::convex)
            page = m_convex;
    }
    const bool fieldFormAppears = page == m_fieldForm && (m_pages->currentWidget() != page || !m_pageShown);
    m_pages->setCurrentWidget(page);
    if (fieldFormAppears && isVisible()) {
        m_pageShown = true;
        QPointer<CreateConnectionForm> self(this);
        QTimer::singleShot(50, this, [self] {
            if (!self)
                return;
            self->m_name->setFocus();
            self->m_model->set(&CreateConnectionFormState::nameFieldIsFocused, true);
        });
    }
    if (page != m_fieldForm)
        m_pageShown = false;
}

void CreateConnectionForm::syncFromModel()
{
    const CreateConnectionFormState &state = m_model->state();
    rebuildKindViews();
    showPage();
    m_title->setText(m_model->title());
    m_colorPicker->setSelectedColor(state.color);
    m_connect->setEnabled(m_model->canConnect());
    m_test->setVisible(m_model->supportsSSHTunnel());
    if (state.testSucceeded) {
        m_test->setText(*state.testSucceeded ? tr("Success") : tr("Failed"));
        m_test->setStyleSheet(capsuleStyle(SystemColors::current(*state.testSucceeded ? NamedTint::successPlate
                                                                                       : NamedTint::failurePlate,
                                                                 this),
                                           SystemColors::current(NamedTint::white, this)));
        m_test->setEnabled(true);
    } else {
        m_test->setText(state.isTestingConnection ? tr("Testing...") : tr("Test"));
        m_test->setStyleSheet(QString());
        m_test->setEnabled(!state.isTestingConnection);
    }
    const QString error = m_model->saveError().isEmpty() ? m_model->keyringNotice() : m_model->saveError();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QString CreateConnectionForm::errorText() const
{
    return m_model->saveError();
}

QCoro::Task<bool> CreateConnectionForm::save()
{
    if (!m_model->canConnect())
        co_return false;
    m_model->fillFieldDefaults();
    co_return co_await m_model->saveConnection();
}

void CreateConnectionForm::cancel()
{
    if (onClose)
        onClose();
    else
        dismiss();
}

void CreateConnectionForm::dismiss()
{
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->close();
    else
        close();
}

void CreateConnectionForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_model->appear();
    showPage();
}
