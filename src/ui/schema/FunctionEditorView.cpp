/*
 * Shows one routine's definition in a code editor and writes the edited text back to the database.
 * Text enters through loadFunction(), which moves it out of the selected tab into m_functionBody,
 * and the editor reads and writes that field through a binding. User edits, tab signals and save
 * progress lead to refresh(), which derives the title, placeholder, Save button and shortcut from
 * the fields. A save runs from requestSave() through the confirmation box to saveFunction() and
 * runSave(), which executes the text, records it on the tab as the new original and reloads the
 * object list.
 */
#include "ui/schema/FunctionEditorView.h"

#include "model/AppNotification.h"
#include "model/DatabaseError.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/editor/BoundCodeEditor.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/EditorEnvironment.h"
#include "ui/editor/language/EditorLanguage.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WindowReader.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The text needs this long to settle in the editor before edits count as changes.
constexpr int settleDelayMs = 100;

// Shared by the shortcut and the hint on the Save button, so the two can't drift apart.
QKeySequence saveKeys()
{
    return QKeySequence(Qt::CTRL | Qt::Key_S);
}

} // namespace

FunctionEditorView::FunctionEditorView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("FunctionEditorView"));
    buildInterface();
    // Theme and colours are copied into the editor and labels as plain values, so an appearance
    // change has to resolve and set them again.
    m_environment.application->notifications->observe(this, AppNotification::appAppearanceDidChange,
                                                      [this](const QVariantMap &) {
                                                          applyEditorEnvironment();
                                                          applyColours();
                                                          refresh();
                                                      });
    refresh();
}

FunctionEditorView::~FunctionEditorView() = default;

QAbstractButton *FunctionEditorView::saveButton() const
{
    return m_saveButton;
}

DatabaseTab *FunctionEditorView::tab() const
{
    return m_tab;
}

QMessageBox *FunctionEditorView::saveConfirmation() const
{
    return m_confirmation;
}

// The order matters: the editor environment is set on m_editorArea before the editor is created
// inside it, and applyColours() comes last because it touches the symbol, title, divider and
// placeholder without null checks.
void FunctionEditorView::buildInterface()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);

    m_editorArea = new QWidget(this);
    m_editorArea->setObjectName(QStringLiteral("FunctionEditorArea"));
    auto *area = new QVBoxLayout(m_editorArea);
    area->setContentsMargins(0, 10, 0, 0);
    applyEditorEnvironment();
    m_editor = new BoundCodeEditor(
        EditorBinding<QString>{[this] { return m_functionBody; },
                               [this](const QString &text) {
                                   m_functionBody = text;
                                   refresh();
                               }},
        EditorBinding<CodeEditorTypes::Position>{
            [this] { return m_position; },
            [this](const CodeEditorTypes::Position &position) { m_position = position; }},
        EditorBinding<LocatedMessages>{[this] { return m_messages; },
                                       [this](const LocatedMessages &messages) { m_messages = messages; }},
        EditorLanguage::sqlite(), *m_environment.application->notifications, false, m_editorArea);
    area->addWidget(m_editor);
    // Ctrl+S belongs to the tab, not to the editor's typing.
    m_editor->viewController()->codeView()->installEventFilter(this);

    m_placeholder = new QLabel(tr("Function definition"), m_editorArea);
    m_placeholder->setObjectName(QStringLiteral("FunctionEditorPlaceholder"));
    // The label lies over the editor, so clicks must pass through it to place the cursor in the
    // text.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(ViewStyle::font(TextStyle::body).pixelSize());
    m_placeholder->setFont(monospaced);
    // The label is in no layout and is placed by hand; its top offset of 10 equals the top margin
    // of the editor area, which puts it level with the editor's upper edge.
    m_placeholder->move(38, 10);
    column->addWidget(m_editorArea, 1);

    m_saveShortcut = new QShortcut(saveKeys(), this);
    // The shortcut fires while focus is in this view or one of its descendants, so it doesn't
    // react to keys typed elsewhere in the window.
    m_saveShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_saveShortcut, &QShortcut::activated, this, &FunctionEditorView::requestSave);
    applyColours();
}

QWidget *FunctionEditorView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("FunctionEditorHeader"));
    auto *row = new QHBoxLayout(header);
    // The Save button reaches 8 points into the trailing padding.
    row->setContentsMargins(16, 8, 16 - 8, 8);
    m_symbol = new QLabel(header);
    m_symbol->setFixedSize(11, 11);
    row->addWidget(m_symbol);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("FunctionEditorTitle"));
    m_title->setFont(ViewStyle::font(12, QFont::Medium));
    m_title->setTextFormat(Qt::PlainText);
    row->addWidget(m_title);
    row->addStretch();
    // "Save" and, while saving, a spinner, else the shortcut.
    m_saveButton = new IconButton(ButtonStyle::SaveButtonStyle, QString(), header);
    m_saveButton->setText(tr("Save"));
    m_saveButton->setAccessoryText(saveKeys().toString(QKeySequence::NativeText));
    m_saveButton->setSpinnerTint(NamedTint::black);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without changes the button is invisible but keeps its place in the header.
    policy.setRetainSizeWhenHidden(true);
    m_saveButton->setSizePolicy(policy);
    m_saveButton->setObjectName(QStringLiteral("FunctionEditorSaveButton"));
    m_saveButton->setAccessibleName(tr("Save"));
    connect(m_saveButton, &QAbstractButton::clicked, this, &FunctionEditorView::requestSave);
    row->addWidget(m_saveButton);
    return header;
}

void FunctionEditorView::applyEditorEnvironment()
{
    // A copy of the built-in theme gets a fresh id, so the editor takes the clear background.
    Theme theme = AppearanceService::isDarkFor(this) ? Theme::standardDark() : Theme::standardLight();
    theme.setBackgroundColour(Qt::transparent);
    EditorEnvironment environment;
    environment.theme = theme;
    environment.layoutConfiguration.wrapText = true;
    environment.layoutConfiguration.dynamicHeight = false;
    EditorEnvironment::set(m_editorArea, environment);
}

// Needs the widgets from buildInterface(). The symbol is rendered to a pixmap in the current
// colour and at the current pixel ratio, so it doesn't follow a later appearance change until this
// runs again.
void FunctionEditorView::applyColours()
{
    const QColor secondary = SystemColors::current(SystemColor::secondaryLabel, this);
    m_symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("f.cursive"), 11, secondary, devicePixelRatioF()));
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label, this));
    ViewStyle::setBackground(m_divider, SystemColors::current(SystemColor::separator, this));
    ViewStyle::setTextColor(m_placeholder, SystemColors::withOpacity(secondary, 0.6));
    update();
}

// The window colour goes down first because the dark fill is black at 30 % and lets it show
// through. The editor's transparent background makes this fill visible behind the text as well.
void FunctionEditorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.fillRect(rect(), AppearanceService::isDarkFor(this)
                                 ? SystemColors::withOpacity(SystemColors::current(NamedTint::black, this), 0.3)
                                 : SystemColors::current(NamedTint::white, this));
}

// Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a widget that
// accepts it keeps the key for itself. Returning true hides the event from the code view, so the
// key goes on to m_saveShortcut.
bool FunctionEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Save))
        return true; // left unaccepted: the shortcut map takes it
    return QWidget::eventFilter(watched, event);
}

// Safe to call repeatedly, as it derives everything from the current fields and changes none of
// them. It must run after each change to m_functionBody, m_tab, m_hasLoaded or m_isSaving, or the
// header shows an old state.
void FunctionEditorView::refresh()
{
    // A null editor means the interface is still being built, when the widgets used below may not
    // exist yet.
    if (!m_editor)
        return;
    m_editor->update();
    m_title->setText(m_tab ? m_tab->name() : tr("Function"));
    m_placeholder->setVisible(m_functionBody.isEmpty());
    // With no layout to manage it, the placeholder has to be sized to its text and lifted above
    // its sibling, the editor, by hand.
    m_placeholder->adjustSize();
    m_placeholder->raise();
    m_saveButton->setVisible(hasChanges());
    m_saveButton->setEnabled(canSave());
    m_saveButton->setSpinning(m_isSaving);
    m_saveShortcut->setEnabled(canSave());
}

// Compares with the tab's original text, so undoing an edit by hand clears the change: with "A"
// saved, typing "AB" gives true and going back to "A" gives false. A missing tab or original
// counts as empty text, which makes any typed text a change.
bool FunctionEditorView::hasChanges() const
{
    if (!m_hasLoaded)
        return false;
    const QString saved = m_tab ? m_tab->originalFunctionDefinition().value_or(QString()) : QString();
    return m_functionBody != saved;
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored, and don't mean that the tab was opened.
void FunctionEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadFunction();
}

// The initial query works as a one-time hand-over: it is cleared once taken, so a later show
// returns early and leaves the user's edits alone. Without a connection, or with another type of
// tab selected, the view stays as it is.
void FunctionEditorView::loadFunction()
{
    ConnectionInstance *instance = m_environment.instance;
    DatabaseTab *selected = instance ? instance->selectedTab() : nullptr;
    if (!selected || selected->type() != DatabaseTab::TabType::functionEditor || !selected->initialQuery())
        return;
    watchTab(selected);
    m_functionBody = *selected->initialQuery();
    selected->setInitialQuery(std::nullopt);
    refresh();
    // Until the timer fires hasChanges() is false, which keeps the Save button hidden and the
    // shortcut disabled. Passing this as context drops the callback if the view is destroyed
    // first.
    QTimer::singleShot(settleDelayMs, this, [this] {
        m_hasLoaded = true;
        refresh();
    });
}

// The old connections go first; otherwise a former tab would still trigger refresh(), and watching
// the same tab twice would double each call.
void FunctionEditorView::watchTab(DatabaseTab *tab)
{
    if (m_tab)
        disconnect(m_tab, nullptr, this, nullptr);
    m_tab = tab;
    connect(tab, &DatabaseTab::nameChanged, this, &FunctionEditorView::refresh);
    connect(tab, &DatabaseTab::originalFunctionDefinitionChanged, this, &FunctionEditorView::refresh);
}

// m_confirmation lets one box be open at a time. It is a QPointer, so it also turns null if the
// box is destroyed without reporting a result.
void FunctionEditorView::requestSave()
{
    if (!canSave() || m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(tr("Save Function"));
    box->setText(tr("Save Function"));
    box->setInformativeText(tr("This will execute the function definition to update it in the database."));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *save = box->addButton(tr("Save"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    connect(box, &QMessageBox::finished, this, [this, box, save] {
        // The box goes later; another confirmation may come before.
        m_confirmation = nullptr;
        // Closing the box by Cancel or Escape leaves another button or none as the clicked one,
        // and nothing is executed. QCoro tasks start at once, so the save runs although the
        // returned task is dropped.
        if (box->clickedButton() == save)
            saveFunction();
    });
    m_confirmation = box;
    box->open();
}

QCoro::Task<void> FunctionEditorView::saveFunction()
{
    // What is sent is recorded as saved: edits typed while it runs stay changes.
    const QString statement = m_functionBody;
    // Checked again here because the method is public and can be called without requestSave().
    // Blank text ends here too, even though erasing a saved definition counts as a change.
    if (m_isSaving || statement.trimmed().isEmpty())
        co_return;
    co_await runSave(QPointer<FunctionEditorView>(this), statement);
}

// Static, with the view held in a QPointer and the statement by value, because the user may close
// the tab while the database works. After each co_await the view, tab and connection may be gone
// and must be tested before use; self needs no test up to the first one.
QCoro::Task<void> FunctionEditorView::runSave(QPointer<FunctionEditorView> self, QString statement)
{
    self->m_isSaving = true;
    self->refresh();
    QPointer<ConnectionInstance> instance = self->m_environment.instance;
    QPointer<DatabaseTab> tab = self->m_tab;
    // Read before the first suspension, so execution and reload use the same schema even if the
    // tab disappears in between.
    const std::optional<QString> schema = tab ? tab->functionSchema() : std::nullopt;
    std::exception_ptr failure;
    try {
        if (!instance)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("No active database connection"));
        auto running = instance->databaseService()->executeRawQuery(statement, schema);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the tab's original stays untouched, so the text still counts as changed and can
    // be saved again. m_isSaving is reset before the alert, so the header is usable again behind
    // it.
    if (failure) {
        if (!self)
            co_return;
        self->m_saveError = describeException(failure);
        self->m_isSaving = false;
        self->refresh();
        self->presentSaveError();
        co_return;
    }
    // Done even if the view has gone, because the tab can outlive it and has to know what the
    // database now holds.
    if (tab)
        tab->setOriginalFunctionDefinition(statement);
    // m_isSaving stays true during the reload, so the spinner runs on and a second save can't
    // start until the list has been fetched.
    if (instance) {
        try {
            auto reloading = instance->loadCollections(schema);
            co_await std::move(reloading);
        } catch (const std::exception &error) {
            // The function is saved; a stale object list is no reason to say otherwise.
            qDebug("Object list reload after saving a function failed: %s", error.what());
        }
    }
    if (!self)
        co_return;
    self->m_isSaving = false;
    self->refresh();
}

// The application's presentAlert hook gets the first chance; if it is unset or returns false, a
// message box is shown instead.
void FunctionEditorView::presentSaveError()
{
    if (!m_saveError)
        return;
    const QString title = tr("Save Error");
    QWidget *window = WindowReader::windowOf(this);
    const ApplicationEnvironment *application = m_environment.application;
    if (application && application->presentAlert && application->presentAlert(window, title, *m_saveError))
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, title, *m_saveError, QMessageBox::Ok, this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
