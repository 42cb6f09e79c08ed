#pragma once

#include "ui/connectionsetup/CreateConnectionFormModel.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ConvexOAuthView;
class DatabaseSelectionView;
class InlineColorPicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class IconButton;
class UserDefaults;

// The create and edit form of a saved connection: the kind chooser, the Convex sign-up page or
// the field form, in a window-modal dialog 480 wide. The model holds every value and rule.
class CreateConnectionForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int formWidth = 480;
    static constexpr int formHeight = 640;

    // The form saves into the environment's store and keeps its secrets in its keychain.
    CreateConnectionForm(const ApplicationEnvironment &environment, CreateConnectionFormModel::Arguments arguments,
                         QWidget *parent = nullptr);
    ~CreateConnectionForm() override;

    // Awaited before an edited record is written.
    std::function<QCoro::Task<void>()> onDisconnect;
    // The saved record, and whether the form was opened on an existing one.
    std::function<void(std::shared_ptr<Connection>, bool)> onSavedConnection;
    // Called instead of closing the hosting dialog.
    std::function<void()> onClose;

    // A window-modal dialog over the host holding a new form; it deletes itself when closed.
    static CreateConnectionForm *presentSheet(QWidget *host, const ApplicationEnvironment &environment,
                                              CreateConnectionFormModel::Arguments arguments);

    CreateConnectionFormModel *model() const { return m_model; }
    std::optional<DatabaseType> selectedType() const { return m_model->state().selectedDatabaseType; }
    QLineEdit *nameField() const { return m_name; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *testButton() const { return m_test; }
    IconButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *detailsView() const { return m_details; }
    QWidget *sshSection() const { return m_ssh; }
    DatabaseSelectionView *chooser() const { return m_chooser; }
    ConvexOAuthView *convexView() const { return m_convex; }
    QWidget *currentPage() const;
    // The save failure or keyring notice shown above the buttons.
    QString errorText() const;

    // Connect: the field defaults, then the save; true when it saved.
    QCoro::Task<bool> save();
    void cancel();
    // Closes the hosting dialog (when no onClose was given).
    void dismiss();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildFieldForm();
    QWidget *buildHeader();
    QWidget *buildFooter();
    void rebuildKindViews();
    void syncFromModel();
    void showPage();

    CreateConnectionFormModel *m_model;
    QStackedWidget *m_pages;
    DatabaseSelectionView *m_chooser = nullptr;
    ConvexOAuthView *m_convex = nullptr;
    QWidget *m_fieldForm = nullptr;
    IconButton *m_back = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QPointer<QWidget> m_details;
    QPointer<QWidget> m_ssh;
    QComboBox *m_environment = nullptr;
    InlineColorPicker *m_colorPicker = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_connect = nullptr;
    std::optional<std::optional<DatabaseType>> m_builtKind;
    std::optional<DatabaseType> m_shownPageKind;
    bool m_pageShown = false;
};
