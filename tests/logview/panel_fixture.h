#pragma once

// What the log panel and status bar tests share: settings of their own, the
// simulated libraries behind the devices monitor and demo workspaces.

#include "common/demo_workspaces.h"
#include "common/no_secrets.h"
#include "common/wait_serving_events.h"
#include "global/app_settings.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace logview_test {

class fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        demo_workspaces::environment();
        ASSERT_TRUE(data.isValid());
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
    }
    void TearDown() override
    {
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
        AppSettings::setGlobal(previous);
    }

    // Writes a PNG when ZELVARO_RENDER_DIR names a folder.
    static void render(QWidget& widget, const QString& name)
    {
        const QByteArray out = qgetenv("ZELVARO_RENDER_DIR");
        if (out.isEmpty())
            return;
        // Pending layout requests first: a grab does not run them.
        QCoreApplication::sendPostedEvents();
        const bool light =
            Vel_widgets::Vel_color::instance()->getTheme() == Vel_widgets::Vel_color::light_theme;
        widget.grab().save(QString::fromLocal8Bit(out) +
                           QStringLiteral("/%1_%2.png").arg(name, light ? "light" : "dark"));
    }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
};

} // namespace logview_test
