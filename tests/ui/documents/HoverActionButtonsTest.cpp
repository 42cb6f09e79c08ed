/*
 * Exercises the bar of hover buttons: which controls it shows for each pending action, which
 * callback each one triggers, and how it hides without giving up its place. A small wrapper shows
 * the bar, records callbacks by name and reads the visible controls from left to right. Tests set
 * the state first and let events run before they look at positions or click.
 */
#include "DocumentTestSupport.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "ui/documents/HoverActionButtons.h"
#include "ui/kit/IconButton.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QShortcut>

#include <gtest/gtest.h>

using namespace document_test;

namespace {

// The symbol tints of the bar.
const ColorRole gray = NamedTint::gray;
const ColorRole red = SystemColor::systemRed;

// The bar with every callback counting into calls by name.
struct Bar {
    HoverActionButtons bar;
    // Names in the order the callbacks ran, so a test can see both a missing call and one too
    // many.
    QStringList calls;

    // The callbacks hold this, so they are valid only as long as the Bar stays where it was built.
    // The bar is shown at once because the click test requires visible controls.
    Bar()
    {
        bar.onEdit = [this] { calls << "edit"; };
        bar.onCopy = [this] { calls << "copy"; };
        bar.onClone = [this] { calls << "clone"; };
        bar.onDelete = [this] { calls << "delete"; };
        bar.onSave = [this] { calls << "save"; };
        bar.onCancel = [this] { calls << "cancel"; };
        bar.show();
    }

    // The shown controls from leading to trailing, by their text or symbol.
    QStringList shownControls() const
    {
        // Visibility is asked relative to the bar, so a control counts as hidden only when it was
        // hidden itself.
        QList<QWidget *> shown;
        for (QWidget *child : bar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(&bar))
                shown.append(child);
        }
        // The list of children follows their creation and stacking, not their place, so they are
        // sorted by x. The positions are right only after the layout has run, which is why the
        // caller processes events first.
        std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        QStringList names;
        for (QWidget *widget : shown) {
            // A button without text is named by its symbol, one with text by that text, and a
            // child that is no button stands for the divider and becomes "|".
            if (auto *action = qobject_cast<IconButton *>(widget); action && action->text().isEmpty())
                names << action->symbolName();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                names << button->text();
            else
                names << "|";
        }
        return names;
    }
};

TEST(HoverActionButtons, ControlsFollowThePendingActionAndCopyFeedback)
{
    // A pending action replaces the pencil by a confirm button, Cancel and the divider, while copy
    // and delete stay. Copy feedback changes the clipboard symbol alone, whatever action waits.
    // The save shortcut works for an update only, so Ctrl+S cannot confirm a deletion.
    const struct {
        std::optional<DocumentAction> pending;
        bool copyFeedback;
        QStringList controls;
        QString deleteTooltip;
        ColorRole deleteTint;
        bool saveShortcut;
    } cases[] = {
        {std::nullopt, false, {"pencil.line", "clipboard", "trash"}, "Mark for Deletion", gray, false},
        {std::nullopt, true, {"pencil.line", "checkmark", "trash"}, "Mark for Deletion", gray, false},
        {DocumentAction::update, false, {"Save", "Cancel", "|", "clipboard", "trash"}, "Mark for Deletion", gray, true},
        {DocumentAction::delete_, false, {"Delete", "Cancel", "|", "clipboard", "trash.slash"}, "Unmark for Deletion", red, false},
        {DocumentAction::delete_, true, {"Delete", "Cancel", "|", "checkmark", "trash.slash"}, "Unmark for Deletion", red, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.controls.join(' ').toStdString());
        Bar bar;
        bar.bar.setPendingAction(c.pending);
        bar.bar.setShowCopyFeedback(c.copyFeedback);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar.shownControls(), c.controls);
        // The edit button keeps its tooltip and tint also in the states where it is not shown.
        EXPECT_EQ(bar.bar.editButton()->tooltipText(), "Mark for Update");
        EXPECT_EQ(bar.bar.editButton()->tint(), gray);
        EXPECT_EQ(bar.bar.copyButton()->tooltipText(), "Copy to clipboard");
        EXPECT_EQ(bar.bar.copyButton()->tint(), gray);
        EXPECT_EQ(bar.bar.deleteButton()->tooltipText(), c.deleteTooltip);
        EXPECT_EQ(bar.bar.deleteButton()->accessibleName(), c.deleteTooltip);
        EXPECT_EQ(bar.bar.deleteButton()->tint(), c.deleteTint);
        EXPECT_EQ(bar.bar.saveShortcut()->isEnabled(), c.saveShortcut);
        EXPECT_EQ(bar.bar.saveShortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_S));
    }
}

TEST(HoverActionButtons, EachControlCallsItsCallback)
{
    // The controls are given as functions because each case builds its own bar, and the buttons
    // exist only after that. Confirming a deletion reports save, just as confirming an update
    // does; the delete callback belongs to the trash button alone.
    const struct {
        std::optional<DocumentAction> pending;
        QAbstractButton *(*control)(const HoverActionButtons &);
        const char *call;
    } cases[] = {
        {std::nullopt, [](const HoverActionButtons &b) -> QAbstractButton * { return b.editButton(); }, "edit"},
        {std::nullopt, [](const HoverActionButtons &b) -> QAbstractButton * { return b.copyButton(); }, "copy"},
        {std::nullopt, [](const HoverActionButtons &b) -> QAbstractButton * { return b.deleteButton(); }, "delete"},
        {DocumentAction::update, [](const HoverActionButtons &b) -> QAbstractButton * { return b.confirmButton(); }, "save"},
        {DocumentAction::update, [](const HoverActionButtons &b) -> QAbstractButton * { return b.cancelButton(); }, "cancel"},
        {DocumentAction::delete_, [](const HoverActionButtons &b) -> QAbstractButton * { return b.confirmButton(); }, "save"},
        {DocumentAction::delete_, [](const HoverActionButtons &b) -> QAbstractButton * { return b.cancelButton(); }, "cancel"},
        {DocumentAction::delete_, [](const HoverActionButtons &b) -> QAbstractButton * { return b.deleteButton(); }, "delete"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        Bar bar;
        bar.bar.setPendingAction(c.pending);
        QCoreApplication::processEvents();
        QAbstractButton *control = c.control(bar.bar);
        // Events sent directly reach hidden widgets too, so without this check a click on a
        // control the user cannot see would pass.
        ASSERT_TRUE(control->isVisible());
        click(control);
        // Comparing the whole list proves that one click makes one call and sets off no other
        // callback.
        EXPECT_EQ(bar.calls, QStringList{c.call});
    }
}

TEST(HoverActionButtons, CtrlSConfirmsAPendingUpdate)
{
    Bar bar;
    bar.bar.setPendingAction(DocumentAction::update);
    // Emitting the signal below works on a disabled shortcut as well, so the enabled state has to
    // be checked by itself. In return the test needs no active window or keyboard focus.
    ASSERT_TRUE(bar.bar.saveShortcut()->isEnabled());
    emit bar.bar.saveShortcut()->activated();
    EXPECT_EQ(bar.calls, QStringList{"save"});
}

TEST(HoverActionButtons, AHiddenBarKeepsItsPlaceButShowsAndTakesNothing)
{
    Bar bar;
    QCoreApplication::processEvents();
    const QSize shownSize = bar.bar.size();
    // Passing false as the second argument makes the change take effect without a wait: the
    // opacity is expected to be 0 after a single round of events.
    bar.bar.setBarVisible(false, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.bar.isBarVisible());
    // The widget itself stays visible with its size unchanged. Really hiding it would let a
    // surrounding layout close the gap and shift its neighbours.
    EXPECT_TRUE(bar.bar.isVisible());
    EXPECT_EQ(bar.bar.size(), shownSize);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bar.bar.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->opacity(), 0);
    // At zero opacity the widget would still receive input, so clicks must pass through it and its
    // buttons must drop out of the tab order.
    EXPECT_TRUE(bar.bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bar.bar.copyButton()->focusPolicy(), Qt::NoFocus);
    // Nothing of the bar reaches the picture.
    const QImage image = bar.bar.grab().toImage();
    // The picture counts as blank when each pixel is transparent or equal to the top left one, so
    // a plain background is accepted. The loops stop at the first pixel that differs.
    bool blank = true;
    for (int y = 0; y < image.height() && blank; ++y)
        for (int x = 0; x < image.width() && blank; ++x)
            blank = qAlpha(image.pixel(x, y)) == 0 || image.pixel(x, y) == image.pixel(0, 0);
    EXPECT_TRUE(blank);

    bar.bar.setBarVisible(true);
    // Without the second argument the bar may fade in, so the test waits up to a second for full
    // opacity. It watches the effect found earlier, which therefore has to be the same object
    // throughout.
    EXPECT_TRUE(waitUntil([&] { return effect->opacity() == 1; }, 1000));
    EXPECT_FALSE(bar.bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bar.bar.copyButton()->focusPolicy(), Qt::TabFocus);
}

// The symbol changes within the call, with no events processed in between, and returns as soon as
// the feedback is switched off.
TEST(HoverActionButtons, CopyFeedbackSwapsTheSymbolAndBack)
{
    Bar bar;
    bar.bar.setShowCopyFeedback(true);
    EXPECT_EQ(bar.bar.copyButton()->symbolName(), "checkmark");
    bar.bar.setShowCopyFeedback(false);
    EXPECT_EQ(bar.bar.copyButton()->symbolName(), "clipboard");
}

} // namespace
