/*
 * Checks that scheduled saves are merged into one after a quiet period, and that a save still
 * waiting is carried out when its owner is destroyed or the application quits. The tests count
 * calls of the save callback and drive the event loop themselves.
 */
#include "services/notebook/DebouncedSave.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

void runEventsFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(DebouncedSave, ABurstSavesOnceAfterItsLastEdit)
{
    int saves = 0;
    DebouncedSave save([&] { ++saves; }, 200);
    QElapsedTimer clock;
    clock.start();
    save.schedule();
    // No event runs between the two edits, so the first wait cannot end before the second edit
    // however long a busy machine takes over the pause.
    QThread::msleep(120);
    save.schedule();
    const qint64 lastEdit = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return saves > 0; }, 10000));
    // A wait not restarted would end about 80 ms after the second edit. The 10 ms below 200 allow
    // for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed() - lastEdit, 190) << "the wait starts again with every edit";
    // Longer than the 200 ms wait, so a second save left over from the first edit would show up.
    runEventsFor(300);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(save.isPending());
}

TEST(DebouncedSave, APendingSaveRunsWhenItsOwnerGoesOrTheApplicationQuits)
{
    int saves = 0;
    auto save = std::make_unique<DebouncedSave>([&] { ++saves; }, 10000);
    save->flush();
    EXPECT_EQ(saves, 0) << "nothing pending, nothing saved";
    save->schedule();
    // No event runs between this and the check, so the destructor itself has to save.
    save.reset();
    EXPECT_EQ(saves, 1);

    DebouncedSave quitting([&] { ++saves; }, 10000);
    quitting.schedule();
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(quitting.isPending());
}

} // namespace
