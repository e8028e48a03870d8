// The protocol trigger form with every kind of item, the I2C page in the
// editor (also refusing its entries), the page without decoders and the
// "Configuration error" box,
// drawn offscreen in both themes. With ZELVARO_RENDER_DIR set the pictures
// are written there to be looked at.

#include "protocol_fixture.h"

#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_messagebox.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

using namespace editor_test;
using namespace protocol_test;

namespace {

// Returns without writing when ZELVARO_RENDER_DIR is unset or empty, so the checks of the test run
// the same with or without pictures. The file name joins the picture's name and the theme:
// "protocol_form" with a nonzero theme value becomes "protocol_form_dark.png". A later run with
// the same folder overwrites the pictures.
void save_picture(const QImage& picture, const char* name, int theme)
{
    const QString folder = qEnvironmentVariable("ZELVARO_RENDER_DIR");
    if (folder.isEmpty())
        return;
    // QImage::save does not create folders, so the path is made first, with its missing parents.
    QDir().mkpath(folder);
    picture.save(folder +
                 QStringLiteral("/%1_%2.png").arg(QLatin1String(name)).arg(theme ? "dark" : "light"));
}

std::vector<item> every_kind()
{
    using k = item::kind_code;
    // Built apart from the list below because its unit and mantissa are set as fields after
    // make_item. Its three prefixes are none, k and M.
    item engineering =
        make_item(k::engineering_input, QStringLiteral("freq"), QStringLiteral("1"), {},
                  {QString(), QStringLiteral("k"), QStringLiteral("M")}, QStringLiteral("Frequency"));
    engineering.unit = QStringLiteral("Hz");
    engineering.mantissa = QStringLiteral("12.5");
    // Nesting goes by id: the fourth argument of a nested item repeats the second argument of its
    // parent. "mask" names the tab AUTO0, both containers name the group "mode", and "inside"
    // names the container AUTO2. Changing one of these ids means changing it in the children too.
    return {
        make_item(k::combo_box, QStringLiteral("type"), QStringLiteral("1"), {},
                  {QStringLiteral("Start"), QStringLiteral("Stop"), QStringLiteral("Address")},
                  QStringLiteral("Trigger on")),
        make_item(k::ch_selector, QStringLiteral("rx"), QStringLiteral("2"), {}, {}, QStringLiteral("RX")),
        make_item(k::baud_selector, QStringLiteral("baud"), QStringLiteral("115200"), {}, {},
                  QStringLiteral("Baud rate")),
        make_item(k::separator, QString(), QString(), {}, {}, QStringLiteral("Frame")),
        make_item(k::text_input, QStringLiteral("value"), QStringLiteral("0x5A"), {}, {},
                  QStringLiteral("Value")),
        make_item(
            k::info_label, QString(), QString(), {}, {},
            QStringLiteral("Values are hexadecimal. See <a href=\"https://example.org\">the guide</a>.")),
        make_item(k::check_box, QStringLiteral("parity"), QStringLiteral("true"), {}, {},
                  QStringLiteral("Check parity")),
        make_item(k::file_save, QStringLiteral("out"), QStringLiteral("/tmp/trigger.csv"), {}, {},
                  QStringLiteral("Log to")),
        make_item(k::file_load, QStringLiteral("in"), QString(), {}, {}, QStringLiteral("Pattern file")),
        engineering,
        make_item(k::tab, QStringLiteral("AUTO0"), QStringLiteral("true"), {}, {},
                  QStringLiteral("Advanced")),
        make_item(k::text_input, QStringLiteral("mask"), QStringLiteral("0xFF"), QStringLiteral("AUTO0"), {},
                  QStringLiteral("Mask")),
        make_item(k::containers_group, QStringLiteral("mode"), QString(), {}, {}, QStringLiteral("Mode")),
        make_item(k::container, QStringLiteral("AUTO1"), QStringLiteral("false"), QStringLiteral("mode"), {},
                  QStringLiteral("Simple")),
        make_item(k::container, QStringLiteral("AUTO2"), QStringLiteral("true"), QStringLiteral("mode"), {},
                  QStringLiteral("Window")),
        make_item(k::check_box, QStringLiteral("inside"), QStringLiteral("false"), QStringLiteral("AUTO2"),
                  {}, QStringLiteral("Inside the window")),
        make_item(k::hidden_text, QStringLiteral("secret"), QStringLiteral("x")),
    };
}

// Adds nothing to ProtocolTest. TEST_F takes the suite name from the fixture class, so this gives
// the drawing test a suite of its own.
class ProtocolRender : public ProtocolTest
{
};

// Each theme starts from a new workspace, form and editor, so the I2C decoder and the refused
// entries of the light pass do not reach the dark one. Within a pass the order counts: the page
// without decoders has to be grabbed before add_i2c.
TEST_F(ProtocolRender, FormPagesAndErrorBoxDrawInBothThemes)
{
    for (const int theme : {Vel_widgets::Vel_color::light_theme, Vel_widgets::Vel_color::dark_theme}) {
        Vel_widgets::Vel_color::instance()->setTheme(theme);

        // Declared before the form and the editor, which get its raw pointer, so it is destroyed
        // after both.
        auto workspace = make_workspace(kt2_demo);
        VarnetProtocolWidget form(workspace.get(), every_kind(), nullptr);
        form.resize(620, 760);
        form.show();
        // Lets the pending show and layout events run before the grab.
        QApplication::processEvents();
        const QImage form_picture = form.grab().toImage();
        // A form whose minimum width had grown past 620 would come out wider than it was asked to
        // be.
        EXPECT_EQ(form_picture.width(), 620);
        save_picture(form_picture, "protocol_form", theme);

        auto editor = open_editor(workspace.get(), 0);
        editor->themeChanged();
        editor->modeList()->setCurrentItem(6);
        editor->show();
        QApplication::processEvents();
        save_picture(editor->grab().toImage(), "protocol_none", theme);

        // The editor is already open when the decoder is added, so actualise runs before row 9 is
        // selected.
        add_i2c(*workspace);
        editor->actualise(0);
        editor->modeList()->setCurrentItem(9);
        QApplication::processEvents();
        const QImage page_picture = editor->grab().toImage();
        EXPECT_GE(page_picture.width(), 800);
        save_picture(page_picture, "protocol_i2c", theme);

        PageVarnetProtocols* page = protocol_page(*editor);
        // Fills in an entry to be refused: 0x80 is 128, one more than 0x7F, the largest 7-bit I2C
        // address.
        qobject_cast<QComboBox*>(page->form()->field(QStringLiteral("trig_type")))->setCurrentIndex(2);
        qobject_cast<QLineEdit*>(page->form()->field(QStringLiteral("trig_address")))
            ->setText(QStringLiteral("0x80"));
        QImage box_picture;
        // Has to stand before apply, since the box opens during that call. The handler takes the
        // picture while the box is still up and then accepts it, which lets apply return.
        modal_answer<Vel_widgets::Vel_messagebox> answer([&](Vel_widgets::Vel_messagebox* box) {
            QApplication::processEvents();
            box_picture = box->grab().toImage();
            box->accept();
        });
        apply(*editor);
        // One box for one refused apply; zero would mean that the entries were accepted.
        EXPECT_EQ(answer.count(), 1);
        EXPECT_FALSE(box_picture.isNull());
        save_picture(box_picture, "protocol_configuration_error", theme);

        // After the refusal the page keeps the reason and OK off.
        QApplication::processEvents();
        EXPECT_TRUE(page->reasonBox()->isVisible());
        EXPECT_FALSE(editor->okButton()->isEnabled());
        save_picture(editor->grab().toImage(), "protocol_refused", theme);
    }
}

} // namespace
