#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/ApprovalOptionRowView.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/rightpanel/WriteApprovalCardView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

void press(QWidget *widget, const Key &key)
{
    QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget *widget)
{
    const QPointF at(5, 5);
    QMouseEvent event(QEvent::MouseButtonPress, at, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(WriteApprovalCard, KeysAndClicks)
{
    const Key up{Qt::Key_Up}, down{Qt::Key_Down}, enter{Qt::Key_Return}, escape{Qt::Key_Escape};
    const struct {
        const char *what;
        QList<Key> keys;
        int clickRow; // -1: none
        QList<bool> decisions;
        int selected;
    } cases[] = {
        {"opens on Do not run", {}, -1, {}, 1},
        {"Return as it appears declines", {enter}, -1, {false}, 1},
        {"Escape as it appears declines", {escape}, -1, {false}, 1},
        {"up, then Return runs", {up, enter}, -1, {true}, 0},
        {"up at the top stays", {up, up, enter}, -1, {true}, 0},
        {"down at the bottom stays", {down, down, enter}, -1, {false}, 1},
        {"up and back down declines", {up, down, enter}, -1, {false}, 1},
        {"Escape declines whatever is selected", {up, escape}, -1, {false}, 0},
        {"the keypad's Enter decides nothing", {up, Key{Qt::Key_Enter, Qt::KeypadModifier}}, -1, {}, 0},
        {"Shift-Return acts as Return", {up, Key{Qt::Key_Return, Qt::ShiftModifier}}, -1, {true}, 0},
        {"other keys decide nothing", {Key{Qt::Key_A}, Key{Qt::Key_Space}}, -1, {}, 1},
        {"a click on run runs", {}, 0, {true}, 1},
        {"a click on Do not run declines, whatever is selected", {up}, 1, {false}, 0},
    };
    NotificationCenter notifications;
    for (const auto &c : cases) {
        WriteApprovalCardView card("DELETE FROM t WHERE id = 1", "Prod / shop", notifications);
        QList<bool> decisions;
        card.onDecision = [&](bool run) { decisions.append(run); };
        for (const Key &key : c.keys)
            press(&card, key);
        if (c.clickRow >= 0)
            click(card.optionRows().at(c.clickRow));
        EXPECT_EQ(decisions, c.decisions) << c.what;
        EXPECT_EQ(card.selectedRowIndex(), c.selected) << c.what;
        for (int i = 0; i < card.optionRows().size(); ++i)
            EXPECT_EQ(card.optionRows()[i]->isSelected(), i == c.selected) << c.what;
    }
    // Without a callback nothing happens.
    WriteApprovalCardView silent("UPDATE t SET a = 1", "x", notifications);
    press(&silent, {Qt::Key_Return});
    click(silent.optionRows().first());
}

TEST(WriteApprovalCard, SaysWhereTheStatementRuns)
{
    NotificationCenter notifications;
    WriteApprovalCardView card("UPDATE t SET a = 1", "Prod · shop · public", notifications);
    EXPECT_EQ(card.question(), "Run this statement on Prod · shop · public?");
    ASSERT_EQ(card.optionRows().size(), 2);
    EXPECT_EQ(card.optionRows()[0]->title(), "Run (Recommended)");
    EXPECT_EQ(card.optionRows()[0]->subtitle(), "Executes this statement on Prod · shop · public.");
    EXPECT_EQ(card.optionRows()[1]->title(), "Do not run");
    EXPECT_EQ(card.queryLabel()->toPlainText(), "UPDATE t SET a = 1");
    EXPECT_TRUE(card.queryLabel()->isReadOnly());
    EXPECT_EQ(WriteApprovalCardView("x", "", notifications).question(), "Run this statement on ?");
}

TEST(WriteApprovalCard, OptionColours)
{
    for (bool dark : {false, true}) {
        const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
        const QColor text = SystemColors::color(SystemColor::textBackground, dark);
        const ApprovalOptionRowView::Colors selected = ApprovalOptionRowView::colors(true, false, dark);
        EXPECT_EQ(selected.background, accent);
        EXPECT_EQ(selected.title, text);
        EXPECT_NEAR(selected.subtitle.alphaF(), 0.75, 0.005);
        EXPECT_NEAR(ApprovalOptionRowView::colors(true, true, dark).background.alphaF(), 0.8, 0.005);
        EXPECT_EQ(ApprovalOptionRowView::colors(false, false, dark).background.alpha(), 0);
        EXPECT_EQ(ApprovalOptionRowView::colors(false, false, dark).title, SystemColors::color(SystemColor::label, dark));
        EXPECT_NE(ApprovalOptionRowView::colors(false, true, dark).background.alpha(), 0);
    }
}

TEST(WriteApprovalCard, RendersLightAndDark)
{
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        backdrop.resize(360, 330);
        WriteApprovalCardView card("UPDATE orders SET note = 'it''s -- fine', qty = 3 WHERE id = 42; -- one row",
                                   "Prod · shop · public", notifications, &backdrop);
        card.setGeometry(10, 10, 340, 310);
        backdrop.show();
        QApplication::processEvents();
        const QImage image = backdrop.grab().toImage();
        EXPECT_TRUE(image.save(renderFolder() + (dark ? "/approval-card-dark.png" : "/approval-card-light.png")));
        // The "Do not run" row carries the accent.
        const QWidget *decline = card.optionRows()[1];
        const QPoint inside = decline->mapTo(&backdrop, QPoint(decline->width() - 6, decline->height() / 2));
        EXPECT_EQ(image.pixelColor(inside).rgb(), SystemColors::color(NamedTint::appAccent, dark).rgb());
    }
}

} // namespace
