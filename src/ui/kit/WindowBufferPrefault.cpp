#include "ui/kit/WindowBufferPrefault.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

void WindowBufferPrefault::start(QWidget *window)
{
    // The buffer exists once the store has a size, which the first paint would give it.
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    store->resize(window->size());
    const QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto *image = static_cast<const QImage *>(device);
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(image->constBits());
    const auto begin = first & ~(page - 1);
    const auto end = first + uintptr_t(image->sizeInBytes());
    if (end > begin)
        new WindowBufferPrefault(window, reinterpret_cast<void *>(begin), end - begin);
}

WindowBufferPrefault::WindowBufferPrefault(QWidget *window, void *start, size_t length)
    : QObject(window),
      // Faults the pages in as a write would, without writing. It fails harmlessly where the kernel
      // is older than 5.14, or where the buffer was replaced meanwhile.
      m_thread([start, length] { madvise(start, length, MADV_POPULATE_WRITE); })
{
}

WindowBufferPrefault::~WindowBufferPrefault()
{
    m_thread.join();
}
