#include "ui/agent/AppearEffect.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FilledView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
};

} // namespace

// At the start of the arrival a view is still transparent, unless it is too tall to slide in
// through a picture of itself: a long answer shows at once, drawn directly.
TEST(AppearEffect, AViewTooTallForAPictureShowsAtOnce)
{
    const struct {
        int height;
        bool shownAtOnce;
    } cases[] = {{300, false}, {AppearEffect::tallestPicture + 1, true}, {40000, true}};
    for (const auto &c : cases) {
        QWidget page;
        page.resize(300, 400);
        page.setAutoFillBackground(true);
        page.setPalette(QPalette(Qt::white));
        auto *view = new FilledView(&page);
        view->setGeometry(0, 0, 300, c.height);
        page.show();
        AppearEffect::animate(view, 20, 300);
        ASSERT_NE(qobject_cast<AppearEffect *>(view->graphicsEffect()), nullptr) << c.height;
        const QImage image = page.grab().toImage();
        EXPECT_EQ(image.pixelColor(150, 200) == QColor(Qt::red), c.shownAtOnce) << c.height;
    }
}
