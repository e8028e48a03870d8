#pragma once

// What the protocol trigger tests share: a script library of their own that
// holds the built-in I2C decoder and variants of it, a workspace with such a
// decoder on chosen channels, and configuration items made by hand.

#include "editor_fixture.h"

#include "common/no_secrets.h"
#include "features/scripting/decoder/builtin_scripts.h"
#include "features/scripting/decoder/decoder.h"
#include "features/scripting/gui_item.h"
#include "features/scripting/trigger/trigger.h"
#include "global/app_settings.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/pagevarnetprotocols.h"
#include "highlevel/mainwindow/dock/bubblewidgets/varnet/varnetprotocolwidget.h"
#include "highlevel/workspace/script_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace protocol_test {

using item = script::gui_item;

inline item make_item(std::uint8_t kind, const QString& id, const QString& value,
                      const QString& parent = QString(), const QStringList& entries = {},
                      const QString& caption = QString())
{
    item it;
    it.kind = kind;
    it.id = id;
    it.value = value;
    it.parent_id = parent;
    it.entries = entries;
    it.caption = caption.isEmpty() ? id : caption;
    return it;
}

// The value of the first item with that id in a list ("<none>" without one).
inline QString value_of(const std::vector<item>& items, const QString& id)
{
    for (const item& it : items) {
        if (it.id == id)
            return it.value;
    }
    return QStringLiteral("<none>");
}

class ProtocolTest : public editor_test::EditorTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        settings = std::make_unique<AppSettings>(data.path(), std::make_shared<NoSecrets>());
        AppSettings::setGlobal(settings.get());
        folder = settings->userScriptFolder();
        ASSERT_TRUE(QDir().mkpath(folder));
        script::register_builtin_scripts();
        QFile source(script::builtin_scripts_folder() + QStringLiteral("i2c.js"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        i2c_text = source.readAll();
        write_script(QStringLiteral("i2c.js"), i2c_text);
    }

    void TearDown() override
    {
        AppSettings::setGlobal(nullptr);
        EditorTest::TearDown();
    }

    void write_script(const QString& name, const QByteArray& text) const
    {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The I2C decoder with its help address line replaced (or dropped when
    // `help` is empty), under another file name.
    void write_i2c_variant(const QString& name, const QByteArray& help) const
    {
        QByteArray text = i2c_text;
        const QByteArray line = "<HELP_URL> https://scripts.zelvaro.example/help/i2c </HELP_URL>\n";
        EXPECT_TRUE(text.contains(line));
        text.replace(line, help.isEmpty() ? QByteArray() : "<HELP_URL> " + help + " </HELP_URL>\n");
        write_script(name, text);
    }

    static Script_manager& scripts(Workspace& workspace)
    {
        return workspace.get_device()->get_script_manager();
    }

    // A decoder of the library with its SDA and SCL selectors on two channels.
    static std::shared_ptr<script::decoder> add_i2c(Workspace& workspace, int sda = 0, int scl = 1,
                                                    const QString& file = QStringLiteral("i2c.js"))
    {
        const auto decoder = scripts(workspace).add_decoder(file);
        // As the decoder wizard does: a decoding run must not share the
        // interpreter with the page being drawn, nor restart for new data
        // while it is drawn.
        decoder->hold_restarts(true);
        decoder->stop();
        script::gui& page = decoder->get_gui();
        page.draw_page(0);
        std::vector<item> items = page.get_items(0);
        for (item& it : items) {
            if (it.id == QStringLiteral("ch_sda"))
                it.value = QString::number(sda);
            if (it.id == QStringLiteral("ch_scl"))
                it.value = QString::number(scl);
        }
        page.set_items(items, 0);
        decoder->hold_restarts(false);
        decoder->start();
        return decoder;
    }

    static PageVarnetProtocols* protocol_page(const VarnetWidget& editor, std::size_t i = 0)
    {
        return i < editor.protocolPages().size() ? editor.protocolPages()[i].get() : nullptr;
    }

    QTemporaryDir data;
    std::unique_ptr<AppSettings> settings;
    QString folder;
    QByteArray i2c_text;
};

} // namespace protocol_test
