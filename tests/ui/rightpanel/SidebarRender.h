#pragma once

#include "support/RenderFolder.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

// The sidebar, shown at its usual size, saved as a picture to look at.
inline QImage renderSidebar(QWidget &sidebar, const QString &name, bool dark)
{
    sidebar.resize(350, 640);
    sidebar.show();
    // A new width re-wraps the values, which asks the rows above for another layout pass.
    for (int pass = 0; pass < 4; ++pass)
        QApplication::processEvents();
    const QImage image = sidebar.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(renderFolder() + '/' + name + (dark ? "-dark.png" : "-light.png")));
    return image;
}
