#pragma once

// What the side-panel tests share: settings and a script library of their
// own, a demo workspace, a decoder to make the pages show their tables, and
// helpers that fill the workspace's decoded-data stores.

#include "common/no_secrets.h"
#include "common/wait_serving_events.h"
#include "features/item_models/hex_data_model.h"
#include "features/item_models/packet_tree_model.h"
#include "features/item_models/raw_data_model.h"
#include "features/scripting/library.h"
#include "features/scripting/source.h"
#include "features/views_storage/hex_datastorage.h"
#include "features/views_storage/packetdata/packet_storage.h"
#include "features/views_storage/raw_datastorage.h"
#include "global/app_settings.h"
#include "highlevel/workspace/script_manager.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_device.h"
#include "highlevel/workspace/workspace_ui.h"
#include "highlevel/workspace/workspace_views.h"
#include "hw/simulated/sim_environment.h"
#include "vel_widgets/theme/vel_color.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace panel_test {

inline sim::environment& environment()
{
    static sim::environment env;
    return env;
}

const QString kt4_demo = QStringLiteral("6403124-DEMO");
// Items of the tests come from a source no decoder run clears.
constexpr quint64 test_source = 4242;

class fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment();
        ASSERT_TRUE(data.isValid());
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        previous = AppSettings::global();
        AppSettings::setGlobal(settings.get());
        const QString folder = script::library_folder();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile out(folder + QStringLiteral("plain.js"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("/*\n<NAME>Plain</NAME>\n<VERSION>1.0</VERSION>\n*/\n"
                  "function on_decode_signals(resume) { return true; }\n");
        out.close();
        script::library::instance().get_scripts(true);
    }
    void TearDown() override
    {
        Vel_widgets::Vel_color::instance()->setTheme(Vel_widgets::Vel_color::light_theme);
        AppSettings::setGlobal(previous);
        script::library::instance().get_scripts(true);
    }

    static void add_decoder(Workspace& ws)
    {
        ws.get_device()->get_script_manager().add_decoder(QStringLiteral("plain.js"));
    }
    static void set_page(Workspace& ws, ws_splitter_page_t page) { ws.get_ui()->setSplitter(page); }

    // A page of the test's own, shown at that size and bound to the workspace.
    template <typename Page>
    static void show_page(Page& page, Workspace& ws, QSize size)
    {
        page.resize(size);
        page.show();
        page.workspaceChanged(nullptr, &ws);
    }

    // Waits until the model shows that many rows.
    template <typename Model>
    static bool rows_reach(Model* model, int rows)
    {
        return test_wait::until_serving_events([&] { return model->rowCount() >= rows; });
    }

    static void add_bytes(Workspace& ws, int count, int channel = 0, qint64 first_sample = 0)
    {
        for (int i = 0; i < count; ++i)
            ws.get_device()->get_hex_storage().append(test_source, static_cast<quint8>(i), channel,
                                                      first_sample + 10 * i, first_sample + 10 * i + 9);
    }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    AppSettings* previous = nullptr;
};

} // namespace panel_test
