#include "ui/kit/WindowBufferPrefault.h"

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class CreatedFrame : public QWidget {
public:
    CreatedFrame()
    {
        resize(300, 200);
        create();
    }
};

const QImage *bufferOf(QWidget &window)
{
    const QPaintDevice *device = window.backingStore()->paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<const QImage *>(device) : nullptr;
}

// Ends the faulting thread, as closing the window would.
void finishPrefault(QWidget &window)
{
    delete window.findChild<WindowBufferPrefault *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// The buffer is made at the size the first paint asks for, so that paint keeps the faulted-in one.
TEST(WindowBufferPrefault, MakesTheBufferTheFirstPaintUses)
{
    CreatedFrame window;
    WindowBufferPrefault::start(&window);
    const QImage *buffer = bufferOf(window);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->size(), window.size() * window.devicePixelRatio());
    EXPECT_NE(window.findChild<WindowBufferPrefault *>(QString(), Qt::FindDirectChildrenOnly), nullptr);
    finishPrefault(window);
}

// Faulting the pages in writes nothing: what is already painted stays.
TEST(WindowBufferPrefault, LeavesTheBufferContent)
{
    CreatedFrame window;
    window.backingStore()->resize(window.size());
    const QImage *buffer = bufferOf(window);
    ASSERT_NE(buffer, nullptr);
    {
        QPainter painter(window.backingStore()->paintDevice());
        for (int y = 0; y < buffer->height(); ++y)
            painter.fillRect(0, y, buffer->width(), 1, QColor::fromRgb(y % 256, 255 - y % 256, 40));
    }
    const QImage before = buffer->copy();
    const uchar *bits = buffer->constBits();
    WindowBufferPrefault::start(&window);
    finishPrefault(window);
    ASSERT_EQ(bufferOf(window), buffer);
    EXPECT_EQ(buffer->constBits(), bits);
    EXPECT_EQ(*buffer, before);
}
