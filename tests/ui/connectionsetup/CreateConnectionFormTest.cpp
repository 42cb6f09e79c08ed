/*
 * Drives the connection form through its real widgets and its model, and checks that the two stay
 * in step. Each test builds forms with the fixture's helper, then either acts on a widget (key
 * press, click, typed text) and reads the result, or sets the model's state and looks at the page
 * it gives. A form starts on the chooser, moves to the fields of the selected kind, and goes
 * straight to the fields when it is opened with a kind or a record. The last test saves pictures
 * and compares nothing with a reference.
 */
#include "support/RenderFolder.h"
#include "platform/NotificationCenter.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"
#include "ui/connectionsetup/ConvexOAuthView.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/connectionsetup/DatabaseSelectionView.h"
#include "ui/connectionsetup/InlineColorPicker.h"
#include "ui/connectionsetup/SSHTunnelFieldsView.h"
#include "ui/connectionsetup/ServerFieldsView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "model/Connection.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using State = CreateConnectionFormState;

// GoogleTest constructs a new fixture for each test, so a selected kind, typed text or appearance
// mode never carries over from one test to the next.
class CreateConnectionFormTest : public ::testing::Test {
protected:
    // The form comes back already sized and shown, because several checks depend on focus and on a
    // visible popup. The caller owns it: the raw pointers read from its accessors are good only
    // while the returned unique_ptr lives. Default arguments open the chooser; a kind in the
    // second place, or a record in the first, opens the fields directly.
    std::unique_ptr<CreateConnectionForm> form(CreateConnectionFormModel::Arguments arguments = {})
    {
        auto made = std::make_unique<CreateConnectionForm>(app.environment, std::move(arguments));
        made->resize(CreateConnectionForm::formWidth, CreateConnectionForm::formHeight);
        made->show();
        return made;
    }

    // Writes the selected kind straight into the model, bypassing the chooser and the Back button.
    // Passing nullopt clears the selection.
    void choose(CreateConnectionForm &f, std::optional<DatabaseType> type)
    {
        f.model()->set(&State::selectedDatabaseType, type);
    }

    // Must stay declared before the appearance service, which is handed app.notifications while it
    // is being constructed. Members are also destroyed in reverse, so the service goes before the
    // environment it was built on.
    TestApplicationEnvironment app;
    // What the rendering case switches.
    AppearanceService appearance{AppearanceService::Scope::application, app.notifications};
};

// Each kind of the chooser and each control of the form is named as it reads, and the kinds take
// the keyboard: Space on a focused kind chooses it.
TEST_F(CreateConnectionFormTest, TheChooserAndTheFieldsAreNamedAndReachable)
{
    auto f = form();
    QList<QString> named;
    // The prefix filter leaves out the chooser's other buttons. The comparison below is sensitive
    // to order, so reordering the rows fails it as surely as renaming one.
    for (auto *button : f->chooser()->findChildren<QAbstractButton *>())
        if (button->objectName().startsWith(QStringLiteral("DatabaseTypeRow_"))) {
            named.append(button->accessibleName());
            EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus) << button->accessibleName().toStdString();
        }
    EXPECT_EQ(named, (QList<QString>{"PostgreSQL", "MongoDB", "SQLite", "MySQL", "Convex"}));
    auto *close = f->chooser()->closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->buttonStyle(), ButtonStyle::SheetChromeButtonStyle);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));

    auto *postgres = f->chooser()->findChild<QAbstractButton *>(QStringLiteral("DatabaseTypeRow_postgres"));
    ASSERT_NE(postgres, nullptr);
    postgres->setFocus();
    // Both halves of the keystroke are needed, since a QAbstractButton clicks when Space is
    // released, not when it is pressed. sendEvent delivers synchronously and takes no ownership,
    // so the events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(postgres, &press);
    QApplication::sendEvent(postgres, &release);
    EXPECT_EQ(f->selectedType(), DatabaseType::postgres);
    ASSERT_NE(f->backButton(), nullptr);
    EXPECT_EQ(f->backButton()->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(f->detailsView()->findChild<QLineEdit *>("HostField")->accessibleName(), QStringLiteral("Host"));
    EXPECT_EQ(f->detailsView()->findChild<QLineEdit *>("PortField")->accessibleName(), QStringLiteral("Port"));
}

TEST_F(CreateConnectionFormTest, PagesFollowTheKind)
{
    auto f = form();
    EXPECT_EQ(f->currentPage(), f->chooser());
    const auto groups = DatabaseSelectionView::kindGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, "Database");
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments. The single-element list below needs none.
    EXPECT_EQ(groups[0].second, (QList<DatabaseType>{DatabaseType::postgres, DatabaseType::mongodb, DatabaseType::sqlite,
                                                      DatabaseType::mysql}));
    EXPECT_EQ(groups[1].second, QList<DatabaseType>{DatabaseType::convex});

    f->chooser()->onSelect(DatabaseType::postgres);
    EXPECT_EQ(f->currentPage()->objectName(), "ConnectionFieldForm");
    EXPECT_EQ(f->titleLabel()->text(), "Configure PostgreSQL");
    ASSERT_NE(f->backButton(), nullptr);
    EXPECT_NE(qobject_cast<PostgreSQLFieldsView *>(f->detailsView()), nullptr);
    EXPECT_NE(f->sshSection(), nullptr);
    EXPECT_TRUE(f->testButton()->isVisibleTo(f.get()));
    EXPECT_EQ(f->connectButton()->text(), "Connect");
    EXPECT_FALSE(f->connectButton()->isEnabled()) << "no name yet";
    // Nothing but the name changes between the two checks of the Connect button, so the other
    // PostgreSQL fields must be acceptable as they start out.
    f->nameField()->setText("local");
    EXPECT_TRUE(f->connectButton()->isEnabled());
    // Focus arrives some time after the page appears, hence the wait of up to a second. Either
    // sign is enough, because hasFocus() also needs the window to be active, which a test platform
    // may not grant.
    EXPECT_TRUE(waitUntil([&] { return f->nameField()->hasFocus() || f->model()->state().nameFieldIsFocused; }, 1000));

    f->backButton()->click();
    EXPECT_EQ(f->currentPage(), f->chooser());
    f->chooser()->onSelect(DatabaseType::sqlite);
    EXPECT_TRUE(f->nameField()->text().isEmpty()) << "leaving a kind resets the form";
    EXPECT_EQ(f->sshSection(), nullptr);
    EXPECT_FALSE(f->testButton()->isVisibleTo(f.get()));
    // Returns to the chooser by clearing the model's kind instead of clicking Back, so the next
    // selection starts from no kind at all.
    choose(*f, std::nullopt);
    f->chooser()->onSelect(DatabaseType::convex);
    EXPECT_EQ(f->currentPage(), f->convexView());
    f->convexView()->backButton()->click();
    EXPECT_EQ(f->currentPage(), f->chooser());

    // Opened on a record: the field form only, with "Update Connection".
    auto supabase = std::make_shared<Connection>(DatabaseType::supabase, "postgresql://postgres@db.example.co:5432/postgres",
                                                 "sb", ConnectionColor::mint);
    auto edit = form({supabase, std::nullopt, QUrl()});
    EXPECT_EQ(edit->titleLabel()->text(), "Configure Supabase");
    EXPECT_EQ(edit->backButton(), nullptr);
    EXPECT_EQ(edit->chooser(), nullptr);
    EXPECT_EQ(edit->connectButton()->text(), "Update Connection");
    EXPECT_NE(qobject_cast<PostgreSQLFieldsView *>(edit->detailsView()), nullptr);
    EXPECT_NE(edit->sshSection(), nullptr);
    EXPECT_EQ(edit->detailsView()->findChild<QLineEdit *>("HostField")->text(), "db.example.co");

    auto convex = std::make_shared<Connection>(DatabaseType::convex, std::nullopt, "cx", ConnectionColor::blue);
    auto convexEdit = form({convex, std::nullopt, QUrl()});
    EXPECT_EQ(convexEdit->detailsView(), nullptr);
    EXPECT_EQ(convexEdit->sshSection(), nullptr);
    EXPECT_FALSE(convexEdit->testButton()->isVisibleTo(convexEdit.get()));
}

TEST_F(CreateConnectionFormTest, TheSSHSectionShowsTheRowsOfItsMethodAndKeepsWhatWasTyped)
{
    auto f = form({nullptr, DatabaseType::mysql, QUrl()});
    auto *ssh = qobject_cast<SSHTunnelFieldsView *>(f->sshSection());
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(ssh->visibleRowLabels(), QStringList{"Use SSH Tunnel"});
    ssh->enabledToggle()->setChecked(true);
    EXPECT_EQ(ssh->visibleRowLabels(), (QStringList{"Use SSH Tunnel", "SSH Host", "SSH Username", "Authentication"}));
    EXPECT_EQ(ssh->authMethodChoice()->currentText(), "SSH Agent");
    ssh->authMethodChoice()->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which QComboBox reserves for a choice by the
    // user, so the signal is emitted by hand.
    emit ssh->authMethodChoice()->activated(2);
    EXPECT_EQ(ssh->visibleRowLabels().last(), "SSH Password");
    ssh->findChild<QLineEdit *>("SSHPasswordField")->setText("tunnel");
    // Only the signal is sent here, so the rows have to follow the index it carries: 1 is the
    // private key and 2 the password.
    emit ssh->authMethodChoice()->activated(1);
    // The first four labels, positions 0 to 3, are common to the methods; mid(4) leaves the rows
    // that belong to the chosen one.
    EXPECT_EQ(ssh->visibleRowLabels().mid(4), (QStringList{"Private Key", "Key Passphrase"}));
    emit ssh->authMethodChoice()->activated(2);
    // The password row gave way to the key rows and came back, and its text has to survive that
    // round trip.
    EXPECT_EQ(ssh->findChild<QLineEdit *>("SSHPasswordField")->text(), "tunnel");
    EXPECT_TRUE(ssh->findChild<QLineEdit *>("SSHPortField")->text().isEmpty()) << "22 is only the placeholder";
    ssh->findChild<QLineEdit *>("SSHHostField")->setText("bastion");
    ssh->findChild<QLineEdit *>("SSHPortField")->setText("22a");
    // With name and SSH host filled in, the port is what decides the button: "22a" keeps it
    // disabled, and "2222" alone enables it.
    f->nameField()->setText("db");
    EXPECT_FALSE(f->connectButton()->isEnabled());
    ssh->findChild<QLineEdit *>("SSHPortField")->setText("2222");
    EXPECT_TRUE(f->connectButton()->isEnabled());
}

TEST_F(CreateConnectionFormTest, TheColourGridWritesTheChosenColour)
{
    auto f = form({nullptr, DatabaseType::postgres, QUrl()});
    auto *picker = f->findChild<InlineColorPicker *>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selectedColor(), ConnectionColor::blue);
    picker->click();
    ASSERT_TRUE(picker->isPickerPresented());
    auto *grid = picker->popup()->findChild<ColorPickerPopover *>();
    ASSERT_EQ(grid->buttons().size(), 18);
    // Counting the selected buttons, instead of stopping at the first, also catches a grid that
    // marks two colours at once.
    int selected = 0;
    for (ColorButton *button : grid->buttons()) {
        selected += button->isSelected() ? 1 : 0;
        EXPECT_EQ(button->toolTip(), "Select color");
    }
    EXPECT_EQ(selected, 1);
    // Positions count from zero, so this is the thirteenth of the 18 buttons. Reordering the
    // palette means changing this index.
    grid->buttons().at(12)->click();
    EXPECT_EQ(f->model()->state().color, ConnectionColor::red);
    EXPECT_TRUE(waitUntil([&] { return !picker->isPickerPresented(); }, 1000));
}

// The chooser, the field form with SSH on and the MongoDB form with its URI message, in light
// and dark, for a person to look at.
TEST_F(CreateConnectionFormTest, Renders)
{
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        // The mode is set before the forms of this round are built. Each round writes three files
        // whose names differ by suffix, such as tavo-connection-chooser-light.png and
        // tavo-connection-chooser-dark.png. A failed ASSERT leaves the whole test, so trouble in
        // the light round also skips the dark one.
        appearance.setMode(mode);
        const QString suffix = mode == AppearanceMode::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        auto chooser = form();
        ASSERT_TRUE(waitForAnimations(chooser.get()));
        EXPECT_TRUE(chooser->grab().save(renderFolder() + QStringLiteral("/tavo-connection-chooser") + suffix));

        auto postgres = form({nullptr, DatabaseType::postgres, QUrl()});
        postgres->nameField()->setText("Orders");
        // SSH is switched on through the model, so the rendered section also shows that the
        // widgets follow state they did not set themselves.
        postgres->model()->set(&State::sshEnabled, true);
        postgres->model()->set(&State::sshAuthMethod, SSHAuthMethod::privateKey);
        // The field form focuses its name shortly after it appears; the picture shows that.
        ASSERT_TRUE(waitUntil([&] { return postgres->model()->state().nameFieldIsFocused; }));
        ASSERT_TRUE(waitForAnimations(postgres.get()));
        EXPECT_TRUE(postgres->grab().save(renderFolder() + QStringLiteral("/tavo-connection-postgres") + suffix));

        auto mongo = form({nullptr, DatabaseType::mongodb, QUrl()});
        mongo->model()->set(&State::uriFieldIsFocused, true);
        mongo->model()->set(&State::uri, QStringLiteral("localhost:27017"));
        ASSERT_TRUE(waitUntil([&] { return mongo->model()->state().nameFieldIsFocused; }));
        ASSERT_TRUE(waitForAnimations(mongo.get()));
        EXPECT_TRUE(mongo->grab().save(renderFolder() + QStringLiteral("/tavo-connection-mongodb") + suffix));
    }
}

} // namespace
