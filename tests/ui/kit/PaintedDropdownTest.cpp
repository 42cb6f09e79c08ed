#include "model/Connection.h"
#include "ui/charts/ConnectionPickerDropdown.h"
#include "ui/kit/PopupPanel.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/StyledDropdown.h"

#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Opens { over, below, above };

// One of the kit's dropdowns, built with a label and a list to open.
struct DropdownCase {
    const char *name;
    std::function<PaintedDropdown *(QWidget *page)> make;
    // Shows a choice, as the owner does from its model.
    std::function<void(PaintedDropdown *)> choose;
    const char *spokenBefore;
    const char *spokenAfter;
    Opens opens;
};

QList<std::shared_ptr<Connection>> oneConnection()
{
    return {std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, QStringLiteral("warehouse"),
                                         ConnectionColor::blue)};
}

const DropdownCase dropdownCases[] = {
    {"configuration",
     [](QWidget *page) -> PaintedDropdown * {
         auto *dropdown = new StyledDropdown(QStringLiteral("Select column"), [](const QString &) {}, page);
         dropdown->setLabel(QStringLiteral("X-axis"));
         dropdown->setItems({QStringLiteral("month"), QStringLiteral("amount")});
         return dropdown;
     },
     [](PaintedDropdown *dropdown) { static_cast<StyledDropdown *>(dropdown)->selectTitle(QStringLiteral("month")); },
     "X-axis: Select column", "X-axis: month", Opens::over},
    {"source-button",
     [](QWidget *page) -> PaintedDropdown * {
         auto *button = new SourceDropdownButton(oneConnection(), nullptr, {}, {}, page);
         button->setLabel(QStringLiteral("Connection"));
         return button;
     },
     [](PaintedDropdown *dropdown) {
         static_cast<SourceDropdownButton *>(dropdown)->setTitle(QStringLiteral("warehouse"), QStringLiteral("postgres"),
                                                                 std::nullopt);
     },
     "Connection: Select connection", "Connection: warehouse", Opens::below},
    {"source-picker",
     [](QWidget *page) -> PaintedDropdown * {
         auto *picker = new ConnectionPickerDropdown(oneConnection(), nullptr, {}, {}, page);
         picker->setFixedWidth(260);
         return picker;
     },
     [](PaintedDropdown *dropdown) {
         static_cast<ConnectionPickerDropdown *>(dropdown)->update(false, QStringLiteral("warehouse"),
                                                                   QStringLiteral("postgres"));
     },
     "Choose a data source", "Data source: warehouse", Opens::above},
};

// How far the platform shifts a popup panel from where it was moved: some put a frame round it.
QPoint popupPanelShift()
{
    PopupPanel probe;
    probe.resize(40, 40);
    probe.move(100, 100);
    probe.show();
    const QPoint shift = probe.geometry().topLeft() - QPoint(100, 100);
    probe.close();
    return shift;
}

class PaintedDropdowns : public testing::TestWithParam<DropdownCase> {
protected:
    // The dropdown with a text field after it, so a key that walked the focus would show.
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(20, 20, 20, 20);
        dropdown = GetParam().make(&page);
        layout->addWidget(dropdown);
        layout->addWidget(new QLineEdit(&page));
        page.move(200, 300);
        page.show();
        QApplication::setActiveWindow(&page);
        ASSERT_TRUE(waitUntil([&] { return page.isVisible() && page.isActiveWindow(); }, 2000));
    }

    void TearDown() override { closeList(); }

    static void closeList()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // The closed list goes, so the next press opens a fresh one.
        runQueuedEvents();
    }

    QWidget page;
    PaintedDropdown *dropdown = nullptr;
};

// A screen reader hears a combo box it can focus, named by what it picks and what it shows.
TEST_P(PaintedDropdowns, IsAComboBoxNamedByItsLabelAndWhatItShows)
{
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(dropdown);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::ComboBox);
    EXPECT_TRUE(reader->state().focusable);
    EXPECT_EQ(reader->text(QAccessible::Name), QString::fromLatin1(GetParam().spokenBefore));
    GetParam().choose(dropdown);
    EXPECT_EQ(reader->text(QAccessible::Name), QString::fromLatin1(GetParam().spokenAfter));
}

// Space, Return, Enter and Alt+Down open the list as the key goes down; other keys, arrows alone
// included, are left to the owner and keep the focus where it is.
TEST_P(PaintedDropdowns, TheOpeningKeysOpenTheListAndOthersPassThrough)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } keys[] = {
        {Qt::Key_Space, Qt::NoModifier, true},      {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},  {Qt::Key_Down, Qt::AltModifier, true},
        {Qt::Key_Down, Qt::NoModifier, false},      {Qt::Key_Up, Qt::NoModifier, false},
        {Qt::Key_Right, Qt::NoModifier, false},     {Qt::Key_Return, Qt::ControlModifier, false},
        {Qt::Key_A, Qt::NoModifier, false},
    };
    for (const auto &c : keys) {
        const std::string what = QKeySequence(c.key | c.modifiers).toString().toStdString();
        // A list that closed may leave no window active.
        QApplication::setActiveWindow(&page);
        dropdown->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return dropdown->hasFocus(); }, 1000)) << what;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(dropdown, &press);
        EXPECT_EQ(QApplication::activePopupWidget() != nullptr, c.opens) << what;
        EXPECT_EQ(press.isAccepted(), c.opens) << what;
        closeList();
        if (!c.opens) {
            EXPECT_TRUE(dropdown->hasFocus()) << what << " walked the focus away";
        }
    }
}

// The list opens where the style puts it: a menu over the field, a source list below or above it.
TEST_P(PaintedDropdowns, TheListOpensWhereTheStylePutsIt)
{
    const QPoint panelShift = popupPanelShift();
    SyntheticInput::mousePress(dropdown, Qt::LeftButton);
    QWidget *list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr) << "a press opens the list";
    const QRect field(dropdown->mapToGlobal(QPoint(0, 0)), dropdown->size());
    const bool panel = qobject_cast<PopupPanel *>(list);
    const int margin = panel ? PopupPanel::shadowMargin : 0;
    const QRect visible =
        list->geometry().translated(panel ? -panelShift : QPoint()).adjusted(margin, margin, -margin, -margin);
    EXPECT_EQ(visible.left(), field.left());
    switch (GetParam().opens) {
    case Opens::over:
        EXPECT_EQ(visible.top(), field.top() + 2);
        break;
    case Opens::below:
        EXPECT_EQ(visible.top(), field.bottom() + 1 + 4);
        break;
    case Opens::above:
        EXPECT_EQ(visible.bottom() + 1, field.top() - 4);
        break;
    }
}

// A disabled dropdown takes no hover and opens nothing; enabled again, the pointer's hover shows.
TEST_P(PaintedDropdowns, ADisabledDropdownNeitherHighlightsNorOpens)
{
    dropdown->setEnabled(false);
    const QPointF at(5, 5);
    QEnterEvent enter(at, at, dropdown->mapToGlobal(at));
    QApplication::sendEvent(dropdown, &enter);
    EXPECT_FALSE(dropdown->isHovering());
    SyntheticInput::mousePress(dropdown, Qt::LeftButton);
    SyntheticInput::keyClick(dropdown, Qt::Key_Space);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    dropdown->setEnabled(true);
    EXPECT_TRUE(dropdown->isHovering());
}

std::string caseName(const testing::TestParamInfo<DropdownCase> &info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kit, PaintedDropdowns, testing::ValuesIn(dropdownCases), caseName);

} // namespace
