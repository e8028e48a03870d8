// Renders every widget of the kit in both themes at scale 1 and 2, so the
// look can be reviewed. The pictures go to $ZELVARO_GALLERY_DIR when set,
// else to a temporary folder that is removed afterwards.
#include "test_helpers.h"

#include "vel_widgets/bubbles/vel_bubblebox_item.h"
#include "vel_widgets/bubbles/vel_bubbleinfo.h"
#include "vel_widgets/bubbles/vel_bubblelist.h"
#include "vel_widgets/bubbles/vel_bubbleslider.h"
#include "vel_widgets/bubbles/vel_bubbleslider_sample.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_buttonicon.h"
#include "vel_widgets/controls/vel_checkbox.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_customprogressbar.h"
#include "vel_widgets/controls/vel_datetimeedit.h"
#include "vel_widgets/controls/vel_doublespinbox.h"
#include "vel_widgets/controls/vel_doublestatebutton.h"
#include "vel_widgets/controls/vel_infobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/controls/vel_messagebox.h"
#include "vel_widgets/controls/vel_progressbar.h"
#include "vel_widgets/controls/vel_radiobutton.h"
#include "vel_widgets/controls/vel_scrollbar.h"
#include "vel_widgets/controls/vel_searchbox.h"
#include "vel_widgets/controls/vel_separator.h"
#include "vel_widgets/controls/vel_slider.h"
#include "vel_widgets/controls/vel_spinbox.h"
#include "vel_widgets/controls/vel_spinitem.h"
#include "vel_widgets/controls/vel_splitter.h"
#include "vel_widgets/controls/vel_togglebutton.h"
#include "vel_widgets/controls/vel_toggleswitch.h"
#include "vel_widgets/controls/vel_toolbutton.h"
#include "vel_widgets/controls/vel_toolbutton_editor.h"
#include "vel_widgets/controls/vel_warningbutton.h"
#include "vel_widgets/custom/velcheckbox.h"
#include "vel_widgets/custom/velmemoryusage.h"
#include "vel_widgets/custom/veltimeedit.h"
#include "vel_widgets/custom/veltreeview.h"
#include "vel_widgets/forms/vel_contener.h"
#include "vel_widgets/forms/vel_selectcontener.h"
#include "vel_widgets/sections/vel_toolbox.h"
#include "vel_widgets/sections/vel_vtab.h"
#include "vel_widgets/tabs/vel_tab.h"
#include "vel_widgets/tabs/vel_tab_item.h"
#include "vel_widgets/tabs/vel_tabbar.h"
#include "vel_widgets/tabs/vel_tabbar_buttons.h"
#include "vel_widgets/theme/vel_color.h"
#include "vel_widgets/theme/vel_font.h"
#include "vel_widgets/theme/vel_icon_lib.h"

#include <QDateTime>
#include <QDir>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Vel_widgets;

namespace {

// Decides where the pictures go. The temporary folder is created in both cases and deleted
// together with this object, so the object has to live until the last picture is saved.
class GalleryFolder
{
public:
    GalleryFolder()
    {
        const QString wanted = qEnvironmentVariable("ZELVARO_GALLERY_DIR");
        // qEnvironmentVariable() gives an empty string for a variable that is not set, so an unset
        // and an empty one both lead to the temporary folder.
        path = wanted.isEmpty() ? temporary.path() : wanted;
        // Creates missing parent folders too, and succeeds when the folder is already there.
        QDir().mkpath(path);
    }
    QString file(const QString& name) const { return QDir(path).filePath(name); }

private:
    QTemporaryDir temporary;
    QString path;
};

// Any value other than dark_theme gives "light". The result goes into file names and into the
// names of the test cases, where GoogleTest accepts only letters, digits and underscores.
QString themeName(int theme)
{
    return theme == Vel_color::dark_theme ? QStringLiteral("dark") : QStringLiteral("light");
}

// Saves the picture and checks it shows more than its background.
void save(const GalleryFolder& folder, const QImage& image, const QString& name)
{
    // A failed ASSERT leaves only this function, not the test that called it, so the remaining
    // pictures are still made.
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Quality 100: no compression, the quickest to write.
    EXPECT_TRUE(image.save(folder.file(name + QStringLiteral(".png")), "PNG", 100));
    // The top left pixel stands for the background. Every second pixel of every second row is
    // compared with it, a quarter of the picture at most, and both loops end at the first
    // difference.
    const QColor first = image.pixelColor(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 2) {
        for (int x = 0; x < image.width() && !varied; x += 2)
            varied = image.pixelColor(x, y) != first;
    }
    EXPECT_TRUE(varied) << name.toStdString() << " is one flat colour";
}

// QWidget::render skips the opacity effect of a top-level window (the screen
// shows it); at full opacity the picture is the same without it.
QImage renderBubble(Vel_bubblebox* bubble, qreal scale, const QColor& behind)
{
    // Shows the bubble for the time of the rendering only. graphicsEffect() is used without a
    // check, so the bubble passed in must have an effect.
    bubble->show();
    bubble->graphicsEffect()->setEnabled(false);
    const QImage bubble_image = renderWidget(bubble, scale);
    // Switched on again because the same bubble comes back for the next scale and must be found as
    // it was.
    bubble->graphicsEffect()->setEnabled(true);
    bubble->hide();
    // The bubble clears its own corners to transparent: lay it over a window.
    QImage image(bubble_image.size(), QImage::Format_ARGB32_Premultiplied);
    // The size given above counts device pixels. The ratio makes the painter work in widget units,
    // in which a picture of 200 by 100 at scale 2 measures 100 by 50, so the bubble's picture
    // drawn at (0, 0) covers the image exactly.
    image.setDevicePixelRatio(scale);
    image.fill(behind);
    QPainter painter(&image);
    painter.drawImage(0, 0, bubble_image);
    // Ends the painting before the image is handed back.
    painter.end();
    return image;
}

// The colour is written into the style sheet once, so a caption has to be made after the theme is
// set and doesn't follow a later change.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Vel_color::getColor(Vel_color::Role::Text).name()));
    return label;
}

// Builds the first sheet of widgets, one kind to a row, with a caption in column 0. The panel has
// no parent, so the caller owns it; the widgets are its children and go with it. Theme colours are
// read while it is built, so the theme must be set before the call.
QWidget* buildPanel()
{
    auto* panel = new QWidget();
    // A plain QWidget paints its palette's Window colour only when told to; the theme's background
    // is put into that role below.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Vel_color::getColor(Vel_color::Role::Background));
    panel->setPalette(palette);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int row = 0;

    grid->addWidget(caption(QStringLiteral("Buttons"), panel), row, 0);
    auto* normal = new Vel_button(panel, Vel_icon_id::save, QStringLiteral("Save"));
    auto* hovered = new Vel_button(panel, Vel_icon_id::play, QStringLiteral("Start"));
    // The hover is set once, here, and has to last until the panel is rendered much later.
    setHovered(hovered, true);
    auto* disabled = new Vel_button(panel, Vel_icon_id::trash_o, QStringLiteral("Delete"));
    disabled->setEnabled(false);
    auto* badged = new Vel_button(panel, QStringLiteral("Script manager"), true);
    grid->addWidget(normal, row, 1);
    grid->addWidget(hovered, row, 2);
    grid->addWidget(disabled, row, 3);
    grid->addWidget(badged, row, 4);
    auto* icon_only = new Vel_buttonicon(panel, Vel_icon_id::cog);
    grid->addWidget(icon_only, row, 5);
    ++row;

    grid->addWidget(caption(QStringLiteral("Check boxes"), panel), row, 0);
    auto* unchecked = new Vel_checkbox(panel, QStringLiteral("Trigger"));
    auto* checked = new Vel_checkbox(panel, QStringLiteral("Inverted"));
    checked->setChecked(true);
    auto* disabled_box = new Vel_checkbox(panel, QStringLiteral("Disabled"));
    disabled_box->setChecked(true);
    disabled_box->setEnabled(false);
    auto* new_box = new VelCheckBox(3, panel, QStringLiteral("Channel 3"));
    auto* eye = new Vel_doublestatebutton(panel, Vel_icon_id::eye, Vel_icon_id::eye_slash,
                                          QStringLiteral("Show/Hide annotations"), true);
    grid->addWidget(unchecked, row, 1);
    grid->addWidget(checked, row, 2);
    grid->addWidget(disabled_box, row, 3);
    grid->addWidget(new_box, row, 4);
    grid->addWidget(eye, row, 5);
    ++row;

    grid->addWidget(caption(QStringLiteral("Entries"), panel), row, 0);
    auto* combo = new Vel_combobox(panel);
    combo->addItems({QStringLiteral("1.8 V"), QStringLiteral("2.8 V"), QStringLiteral("3.3 V")});
    auto* combo_off = new Vel_combobox(panel);
    combo_off->addItem(QStringLiteral("Disabled"));
    combo_off->setEnabled(false);
    auto* time_edit = new VelTimeEdit(panel);
    // The number and its unit are passed together: 2.5 milliseconds.
    time_edit->setTime(2.5, time_format_t::milliseconds);
    auto* date_time = new Vel_datetimeedit(panel);
    // A fixed date and time instead of the current one, so that two runs give the same picture.
    date_time->setDateTime(QDateTime(QDate(2024, 3, 14), QTime(15, 9, 26)));
    grid->addWidget(combo, row, 1);
    grid->addWidget(combo_off, row, 2);
    grid->addWidget(time_edit, row, 3);
    grid->addWidget(date_time, row, 4);
    ++row;

    grid->addWidget(caption(QStringLiteral("Progress"), panel), row, 0);
    auto* progress = new Vel_customprogressbar(panel);
    progress->setValue(40);
    progress->setMinimumWidth(150); // room for the percentage inside the fill
    // Three bars for three placements of the percentage: 40 with enough room in the fill, 5 with
    // hardly any fill, and 75 with the text centred.
    auto* progress_low = new Vel_customprogressbar(panel);
    progress_low->setValue(5);
    auto* progress_centred = new Vel_customprogressbar(panel);
    progress_centred->setTextCenter(true);
    progress_centred->setValue(75);
    auto* memory = new VelMemoryUsage(panel);
    // A section is created under a key first, and its value is set through the same key
    // afterwards, so the keys "cap" and "gen" must match in both pairs of calls.
    memory->addSection(QStringLiteral("cap"), QStringLiteral("Capture period"), QColor(185, 224, 165));
    memory->addSection(QStringLiteral("gen"), QStringLiteral("Generator period"), QColor(248, 206, 204));
    memory->setSectionValue(QStringLiteral("cap"), 25, false);
    memory->setSectionValue(QStringLiteral("gen"), 50, false);
    memory->setMinimumWidth(200);
    grid->addWidget(progress, row, 1);
    grid->addWidget(progress_low, row, 2);
    grid->addWidget(progress_centred, row, 3);
    grid->addWidget(memory, row, 4, 1, 2);
    ++row;

    grid->addWidget(caption(QStringLiteral("Forms"), panel), row, 0);
    auto* group = new Vel_selectcontener(panel, QStringLiteral("mode"), QStringLiteral("Mode"));
    // The pages get the group as parent and are filled before they are added. SPI is added with
    // the select flag and is therefore the page in the picture; I2C appears only as a choice in
    // the selector.
    auto* first = new Vel_contener(QStringLiteral("spi"), group);
    first->addWidget(new Vel_checkbox(first, QStringLiteral("CPOL")));
    first->addWidget(new Vel_checkbox(first, QStringLiteral("CPHA")));
    auto* second = new Vel_contener(QStringLiteral("i2c"), group);
    second->addWidget(new Vel_checkbox(second, QStringLiteral("10-bit address")));
    group->addContener(first, QStringLiteral("SPI"), true);
    group->addContener(second, QStringLiteral("I2C"), false);
    grid->addWidget(group, row, 1, 1, 2);

    auto* tree = new VelTreeView(panel);
    // The model is a child of the tree and frees its rows with it: appendRow() passes each item to
    // the model or to its parent item.
    auto* model = new QStandardItemModel(tree);
    for (const char* name : {"SPI", "I2C", "UART"}) {
        auto* item = new QStandardItem(QString::fromLatin1(name));
        item->appendRow(new QStandardItem(QStringLiteral("version 1.0")));
        model->appendRow(item);
    }
    tree->onModelChanged(model);
    tree->setHeaderHidden(true);
    // Expands only the rows that exist by now, so it has to come after the model has been filled
    // and handed over.
    tree->expandAll();
    tree->setFixedSize(180, 130);
    // Three trees for three situations: one with rows, this one with an empty model and a text to
    // show instead, and the next one without any model.
    auto* empty_tree = new VelTreeView(panel);
    auto* empty_model = new QStandardItemModel(empty_tree);
    empty_tree->onModelChanged(empty_model);
    empty_tree->setEmptyText(QStringLiteral("No protocols found."));
    empty_tree->setFixedSize(180, 130);
    auto* waiting_tree = new VelTreeView(panel);
    waiting_tree->setFixedSize(120, 130);
    grid->addWidget(tree, row, 3);
    grid->addWidget(empty_tree, row, 4);
    grid->addWidget(waiting_tree, row, 5);
    ++row;

    // The panel is rendered without ever being shown, so no window system or show event gives it a
    // size; it has to take the one its layout asks for.
    panel->adjustSize();
    return panel;
}

// The second half of the kit: radio buttons, entries, value controls,
// layout helpers, scroll bars and spinners.
QWidget* buildSecondPanel()
{
    // The same terms as for buildPanel(): no parent, owned by the caller, colours read now.
    auto* panel = new QWidget();
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Vel_color::getColor(Vel_color::Role::Background));
    panel->setPalette(palette);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int row = 0;

    grid->addWidget(caption(QStringLiteral("Radio buttons"), panel), row, 0);
    auto* radio_off = new Vel_radiobutton(panel, QString());
    radio_off->setText(QStringLiteral("Light theme"));
    auto* radio_on = new Vel_radiobutton(panel, QString());
    radio_on->setText(QStringLiteral("Dark theme"));
    // Radio buttons with one parent exclude each other, so among those that keep this rule only
    // this one can be checked.
    radio_on->setChecked(true);
    auto* radio_hover = new Vel_radiobutton(panel, QString());
    radio_hover->setText(QStringLiteral("Hovered"));
    // Taken out of the exclusive group, so its state is independent of the checked button beside
    // it.
    radio_hover->setAutoExclusive(false);
    setHovered(radio_hover, true);
    auto* radio_off_disabled = new Vel_radiobutton(panel, QString());
    radio_off_disabled->setText(QStringLiteral("Disabled"));
    radio_off_disabled->setEnabled(false);
    auto* radio_new = new Vel_radiobutton(panel, QString(), true);
    radio_new->setText(QStringLiteral("New mode"));
    grid->addWidget(radio_off, row, 1);
    grid->addWidget(radio_on, row, 2);
    grid->addWidget(radio_hover, row, 3);
    grid->addWidget(radio_off_disabled, row, 4);
    grid->addWidget(radio_new, row, 5);
    ++row;

    grid->addWidget(caption(QStringLiteral("Entries"), panel), row, 0);
    auto* edit = new Vel_lineedit(panel, QStringLiteral("0x55, 0xAA"));
    auto* edit_error = new Vel_lineedit(panel, QStringLiteral("12.5 MHz?"));
    // Put next to a normal and a disabled entry, so the error look can be compared with both.
    edit_error->setError(true);
    auto* edit_disabled = new Vel_lineedit(panel, QStringLiteral("Disabled"));
    edit_disabled->setEnabled(false);
    auto* search = new Vel_searchbox(panel);
    search->setText(QStringLiteral("0x55"));
    search->setMinimumWidth(220);
    auto* search_empty = new Vel_searchbox(panel);
    search_empty->setMinimumWidth(220);
    grid->addWidget(edit, row, 1);
    grid->addWidget(edit_error, row, 2);
    grid->addWidget(edit_disabled, row, 3);
    grid->addWidget(search, row, 4);
    grid->addWidget(search_empty, row, 5);
    ++row;

    grid->addWidget(caption(QStringLiteral("Values"), panel), row, 0);
    auto* spin = new Vel_spinbox(panel);
    // The range comes before the value: a QSpinBox starts with 0 to 99 and would cut 250 down to
    // 99. The disabled box below does without, as 12 fits the range it starts with.
    spin->setRange(0, 1000);
    spin->setValue(250);
    spin->setFixedSize(80, 30);
    auto* spin_disabled = new Vel_spinbox(panel);
    spin_disabled->setValue(12);
    spin_disabled->setEnabled(false);
    spin_disabled->setFixedSize(80, 30);
    auto* double_spin = new Vel_doublespinbox();
    // The constructor is called without a parent, so the box is given to the panel here.
    double_spin->setParent(panel);
    double_spin->setValue(3.3);
    double_spin->setFixedSize(80, 30);
    // Has no parent until grid->addLayout() below passes it to the grid; the boxes in it belong to
    // the panel.
    auto* spins = new QHBoxLayout();
    spins->addWidget(spin);
    spins->addWidget(spin_disabled);
    spins->addWidget(double_spin);
    grid->addLayout(spins, row, 1, 1, 2);
    auto* slider = new Vel_slider(Qt::Horizontal, panel);
    // Set before the value, so that 6 is read on a scale of 0 to 10.
    slider->setRange(0, 10);
    slider->setValue(6);
    slider->setFixedWidth(180);
    auto* slider_disabled = new Vel_slider(Qt::Horizontal, panel);
    slider_disabled->setRange(0, 10);
    slider_disabled->setValue(3);
    slider_disabled->setEnabled(false);
    slider_disabled->setFixedWidth(180);
    auto* progress = new Vel_progressbar(panel);
    progress->setValue(40);
    progress->setFixedWidth(200);
    grid->addWidget(slider, row, 3);
    grid->addWidget(slider_disabled, row, 4);
    grid->addWidget(progress, row, 5);
    ++row;

    grid->addWidget(caption(QStringLiteral("Info box"), panel), row, 0);
    auto* info = new Vel_infobox(panel, QString());
    // A fixed width makes the long sentence wrap, so the picture shows several lines of text.
    info->setFixedWidth(420);
    info->setText(QStringLiteral("The protocol needs a sampling rate of at least four times its bit rate; "
                                 "raise the sampling rate or lower the bit rate."));
    // Aligned to the top, the box keeps its own height instead of being stretched to that of the
    // row.
    grid->addWidget(info, row, 1, 1, 3, Qt::AlignTop);
    auto* separator = new Vel_separator(Vel_separator::horizontal, panel);
    grid->addWidget(separator, row, 4, Qt::AlignVCenter);
    auto* vertical_separator = new Vel_separator(0, panel);
    vertical_separator->setFixedHeight(60);
    grid->addWidget(vertical_separator, row, 5, Qt::AlignLeft);
    ++row;

    grid->addWidget(caption(QStringLiteral("Layout"), panel), row, 0);
    auto* splitter = new Vel_splitter(Qt::Horizontal, panel);
    // Wide enough for the handle's own drawing to be seen.
    splitter->setHandleWidth(10);
    for (const char* name : {"Left pane", "Right pane"})
        splitter->addWidget(caption(QString::fromLatin1(name), splitter));
    splitter->setFixedSize(240, 80);
    auto* rows = new Vel_splitter(Qt::Vertical, panel);
    rows->setHandleWidth(10);
    for (const char* name : {"Top pane", "Bottom pane"})
        rows->addWidget(caption(QString::fromLatin1(name), rows));
    rows->setFixedSize(160, 80);
    // A QSplitter has one handle for each widget, but handle(0) is always hidden. The one between
    // the first and the second pane is handle(1).
    setHovered(rows->handle(1), true);
    grid->addWidget(splitter, row, 1, 1, 2);
    grid->addWidget(rows, row, 3);

    // Scroll bars at rest, hovered (as at the end of the animation), and horizontal.
    auto* bars = new QWidget(panel);
    // The bars are placed by hand, without a layout, so the holder can't work out a size and needs
    // a fixed one to keep its place in the grid.
    bars->setFixedSize(200, 80);
    auto* resting = new Vel_scrollbar(bars);
    resting->setGeometry(0, 0, 16, 80);
    resting->setRange(0, 100);
    resting->setPageStep(40);
    resting->setValue(30);
    auto* hovered_bar = new Vel_scrollbar(bars);
    hovered_bar->setGeometry(30, 0, 16, 80);
    hovered_bar->setRange(0, 100);
    hovered_bar->setPageStep(40);
    // Set after the range: a scroll bar starts with 0 to 99, where 100 would be cut to 99 and the
    // handle would not stand at the end.
    hovered_bar->setValue(100);
    // Thickness and opacity are what the hover animation changes. Setting both to their final
    // values gives the hovered look at once, with no timer having to run.
    hovered_bar->setThickness(Vel_scrollbar::hover_thickness);
    hovered_bar->setAlpha(Vel_scrollbar::hover_alpha);
    auto* horizontal_bar = new Vel_scrollbar(bars);
    horizontal_bar->setOrientation(Qt::Horizontal);
    horizontal_bar->setGeometry(60, 64, 140, 16);
    horizontal_bar->setRange(0, 100);
    horizontal_bar->setPageStep(50);
    horizontal_bar->setValue(50);
    grid->addWidget(bars, row, 4);

    auto* spinners = new QWidget(panel);
    // As with the scroll bars, the spinners are placed with move() and the holder needs a fixed
    // size.
    spinners->setFixedSize(180, 90);
    auto* item = new Vel_spinitem(spinners, false, false);
    item->move(0, 5);
    // Both spinners are started, so the picture shows them as they look while busy.
    item->start();
    auto* plain = new WaitingSpinnerWidget(spinners, false, false);
    plain->setColor(Vel_color::getColor(Vel_color::Role::Text));
    plain->move(110, 25);
    plain->start();
    grid->addWidget(spinners, row, 5);
    ++row;

    panel->adjustSize();
    return panel;
}

// Runs a section's animations to their ends, as their timers would.
void finishAnimations(QWidget* section)
{
    // Ending one animation may start another through its finished signal, and only running ones
    // are touched. The first round ends what runs now, and the two further rounds catch what was
    // started meanwhile.
    for (int round = 0; round < 3; ++round) {
        for (auto* group : section->findChildren<QParallelAnimationGroup*>())
            if (group->state() == QAbstractAnimation::Running)
                group->setCurrentTime(group->totalDuration());
        // Animations inside a group are left out: the group drives them and has already taken them
        // to their ends above. Jumping to the total duration sets the final value and stops the
        // animation.
        for (auto* animation : section->findChildren<QPropertyAnimation*>())
            if (animation->state() == QAbstractAnimation::Running && !animation->group())
                animation->setCurrentTime(animation->totalDuration());
    }
}

// Tabs, sections, switches and the dock's buttons.
QWidget* buildThirdPanel()
{
    // Owned by the caller and coloured while being built, like the other two panels. The tab bar
    // takes the whole first row; below it stand four blocks side by side, each spanning three
    // rows.
    auto* panel = new QWidget();
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Vel_color::getColor(Vel_color::Role::Background));
    panel->setPalette(palette);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int row = 0;

    auto* tabbar = new Vel_tabbar(panel);
    for (const char* name : {"Demo VT7H", "Capture 2", "A rather long workspace name"})
        tabbar->addTab(QString::fromLatin1(name));
    tabbar->setMinimumWidth(760);
    grid->addWidget(tabbar, row, 0, 1, 4);
    ++row;

    // Tab strips: text items with a badge, icons, device items; one scrolled.
    auto* strips = new QWidget(panel);
    auto* strips_row = new QHBoxLayout(strips);
    strips_row->setContentsMargins(0, 0, 0, 0);
    auto* pages = new Vel_tab(strips);
    // Counts along with the names, so the third item, "Network", is the one with a badge.
    int index = 0;
    for (const char* name : {"General", "Appearance", "Network", "Shortcuts"}) {
        const bool badge = index == 2;
        pages->addItem(
            std::make_shared<Vel_tab_item_textonly>(pages, index, QString::fromLatin1(name), badge));
        ++index;
    }
    // Chosen after the items are in, as there is nothing to select before. Index 1 is
    // "Appearance".
    pages->setCurrentItem(1);
    pages->setFixedHeight(180);
    strips_row->addWidget(pages, 0, Qt::AlignTop);
    // One strip with a mixture of item types, numbered 0 to 3 by hand. Each number has to match
    // the item's place in the strip, because setCurrentItem() goes by it.
    auto* devices = new Vel_tab(strips);
    devices->addItem(
        std::make_shared<Vel_tab_item_textandicon_device>(devices, 0, true, QStringLiteral("VT7H")));
    devices->addItem(
        std::make_shared<Vel_tab_item_textandicon_device>(devices, 1, false, QStringLiteral("RM5i")));
    devices->addItem(std::make_shared<Vel_tab_item_textandicon>(devices, 2, Vel_icon_id::cog,
                                                                QStringLiteral("Logic\nlevels"), true));
    devices->addItem(std::make_shared<Vel_tab_item_icononly>(
        devices, 3,
        Vel_icon_lib::getIcon(Vel_icon_id::cog, Vel_color::getColor(Vel_color::Role::Text),
                              Vel_color::getColor(Vel_color::Role::Disabled),
                              Vel_color::getColor(Vel_color::Role::Accent),
                              Vel_color::getColor(Vel_color::Role::Accent)),
        true));
    devices->setCurrentItem(0);
    devices->setFixedHeight(180);
    strips_row->addWidget(devices, 0, Qt::AlignTop);
    auto* scrolled = new Vel_tab(strips);
    // Ten items in a strip 180 pixels high, with number 6 as the current one: it lies in the later
    // part, so the strip has to scroll to show it.
    for (int i = 0; i < 10; ++i)
        scrolled->addItem(
            std::make_shared<Vel_tab_item_textonly>(scrolled, i, QStringLiteral("Step %1").arg(i)));
    scrolled->setCurrentItem(6);
    scrolled->setFixedHeight(180);
    strips_row->addWidget(scrolled, 0, Qt::AlignTop);
    strips_row->addStretch(1);
    // The span of three rows is the same for all four blocks, which lets them start at the same
    // height.
    grid->addWidget(strips, row, 0, 3, 1);

    // Sections: an open tool box, a closed highlighted one, a disabled one, a vertical tab.
    auto* sections = new QWidget(panel);
    auto* sections_column = new QVBoxLayout(sections);
    sections_column->setContentsMargins(0, 0, 0, 0);
    sections_column->setSpacing(0);
    auto* open_box = new Vel_toolbox(sections, QStringLiteral("Workspace"));
    // Neither this layout nor the buttons in it have a parent yet; they become part of the tool
    // box when setContentLayout() takes the layout.
    auto* open_content = new QVBoxLayout();
    open_content->addWidget(new Vel_toolbutton(nullptr, Vel_icon_id::file_o, QStringLiteral("New")));
    open_content->addWidget(new Vel_toolbutton(nullptr, Vel_icon_id::folder_open, QStringLiteral("Open")));
    auto* narrow = new Vel_toolbutton(nullptr, Vel_icon_id::save, QStringLiteral("Save as"), true);
    open_content->addWidget(narrow);
    open_box->setContentLayout(open_content);
    // Opening starts an animation towards the content's height, so the content has to be in place
    // before.
    open_box->setChecked(true);
    // No event loop runs while the panel is built, so the animation would stay at its beginning
    // and the box would be measured and drawn closed.
    finishAnimations(open_box);
    auto* closed_box = new Vel_toolbox(sections, QStringLiteral("Annotate"), true);
    // An empty layout is enough for a box that stays closed.
    closed_box->setContentLayout(new QVBoxLayout());
    closed_box->setHighlight(true);
    auto* locked_box = new Vel_toolbox(sections, QStringLiteral("Pattern generator"));
    locked_box->setContentLayout(new QVBoxLayout());
    locked_box->setEnabled(false);
    auto* vtab = new Vel_vtab(sections, QStringLiteral("tab_advanced"), QStringLiteral("Advanced"));
    auto* vtab_check = new Vel_toggleswitch(nullptr);
    vtab->addWidget(vtab_check);
    // Expanded after the switch has been added, so that there is content to show.
    vtab->setExpanded(true);
    auto* closed_vtab = new Vel_vtab(sections, QStringLiteral("tab_more"), QStringLiteral("More options"));
    // The list's type is written out because the sections are of different classes, and a bare
    // pair of braces gives the loop no common type.
    for (QWidget* section :
         std::initializer_list<QWidget*>{open_box, closed_box, locked_box, vtab, closed_vtab})
        sections_column->addWidget(section);
    // All sections get the same width, so their headers line up.
    sections->setFixedWidth(260);
    grid->addWidget(sections, row, 1, 3, 1, Qt::AlignTop);

    // Buttons of the dock.
    auto* buttons = new QWidget(panel);
    auto* buttons_column = new QVBoxLayout(buttons);
    buttons_column->setContentsMargins(0, 0, 0, 0);
    buttons_column->setSpacing(0);
    auto* tool = new Vel_toolbutton(buttons, Vel_icon_id::table, QStringLiteral("Export as CSV"));
    auto* hovered_tool =
        new Vel_toolbutton(buttons, Vel_icon_id::microchip, QStringLiteral("Memory configuration"));
    setHovered(hovered_tool, true);
    auto* selector = new Vel_toolbutton_editor(buttons, Vel_icon_id::th_list, QStringLiteral("Packet view"));
    // Checked, next to one that is highlighted and one that has neither, so the three looks can be
    // told apart.
    selector->setChecked(true);
    auto* highlighted =
        new Vel_toolbutton_editor(buttons, Vel_icon_id::terminal, QStringLiteral("Hex view"), true);
    highlighted->setHighlight(true);
    auto* device = new Vel_toolbutton_editor(buttons, QStringLiteral("VT7L"));
    auto* warning = new Vel_warningbutton(buttons, QStringLiteral("Timings incoherence"));
    auto* hovered_warning = new Vel_warningbutton(buttons, QStringLiteral("Incompatible trigger"));
    setHovered(hovered_warning, true);
    // Aligned to the left, each button keeps its own width instead of being stretched to that of
    // the widest.
    for (QWidget* button : std::initializer_list<QWidget*>{tool, hovered_tool, selector, highlighted, device,
                                                           warning, hovered_warning})
        buttons_column->addWidget(button, 0, Qt::AlignLeft);
    grid->addWidget(buttons, row, 2, 3, 1, Qt::AlignTop);

    // Switches, toggle buttons and busy progress bars.
    auto* toggles = new QWidget(panel);
    auto* toggles_column = new QVBoxLayout(toggles);
    toggles_column->setContentsMargins(0, 0, 0, 0);
    auto* switches = new QHBoxLayout();
    auto* off = new Vel_toggleswitch(toggles);
    auto* on = new Vel_toggleswitch(toggles);
    on->setChecked(true);
    auto* hovered_switch = new Vel_toggleswitch(toggles);
    setHovered(hovered_switch, true);
    // Disabled while checked: the picture has to show both at once.
    auto* disabled_switch = new Vel_toggleswitch(toggles);
    disabled_switch->setChecked(true);
    disabled_switch->setEnabled(false);
    for (QWidget* toggle : std::initializer_list<QWidget*>{off, on, hovered_switch, disabled_switch})
        switches->addWidget(toggle);
    switches->addStretch(1);
    toggles_column->addLayout(switches);
    auto* run = new Vel_togglebutton(toggles, Vel_icon_id::play, QStringLiteral("Generator running"));
    setHovered(run, true);
    auto* stopped = new Vel_togglebutton(toggles, QStringLiteral("Generator"));
    // The texts for the stopped state are given before the state is switched, so they are there
    // when it is first needed.
    stopped->setOffTexts(QStringLiteral("Generator stopped"), QStringLiteral("Start"));
    stopped->setState(false);
    setHovered(stopped, true);
    toggles_column->addWidget(run, 0, Qt::AlignLeft);
    toggles_column->addWidget(stopped, 0, Qt::AlignLeft);
    auto* busy = new Vel_customprogressbar(toggles);
    // The busy value is set on an inner object of the bar, found by its type and called by name
    // through Qt's meta-object system. The compiler doesn't check the name or the argument type:
    // after a change to either, the call only prints a warning and the bar stays at rest.
    QMetaObject::invokeMethod(busy->findChild<VelProgressBarPrivate*>(), "setBusyValue", Q_ARG(int, 85));
    busy->setFixedWidth(200);
    auto* centred = new Vel_customprogressbar(toggles);
    centred->setColorBack(Qt::white);
    centred->setColorText(Qt::white);
    centred->setTextCenter(true);
    // Just under one half, so the end of the fill lies near the centred text.
    centred->setValue(45);
    centred->setFixedWidth(200);
    toggles_column->addWidget(busy);
    toggles_column->addWidget(centred);
    toggles_column->addStretch(1);
    grid->addWidget(toggles, row, 3, 3, 1, Qt::AlignTop);
    // Passes the three rows which the blocks span, so that a further row would start below them.
    row += 3;

    panel->adjustSize();
    return panel;
}

// Draws the icons on a grid of 12 columns and 8 rows with cells of 56 units, which gives room for
// 96 ids on 672 by 448. The caller's image is made to the same measure, so a change to the grid
// has to be made in both places.
void drawIconSheet(QPainter& painter, int theme)
{
    const QColor pen = Vel_color::getColor(Vel_color::Role::Text);
    painter.fillRect(QRect(0, 0, 12 * 56, 8 * 56), Vel_color::getColor(Vel_color::Role::Background));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Ids are taken as an unbroken row of numbers from 0. Id 14, for example, goes to column 14 %
    // 12 = 2 and row 14 / 12 = 1, so its cell starts at (112, 56).
    for (int id = 0; id < vel_icon_count; ++id) {
        const int x = (id % 12) * 56;
        const int y = (id / 12) * 56;
        const QPixmap pixmap = Vel_icon_lib::getPixmap(static_cast<Vel_icon_id>(id), pen);
        // Each picture is drawn twice, at 32 and at 13 units, to show whether it can still be read
        // when small. The smooth scaling set above matters most for the small one.
        painter.drawPixmap(QRect(x + 4, y + 4, 32, 32), pixmap);
        painter.drawPixmap(QRect(x + 38, y + 4, 13, 13), pixmap);
        painter.setPen(pen);
        QFont font = kitFont();
        // Small enough for the id to fit the 14 units left under the icon.
        font.setPixelSize(9);
        painter.setFont(font);
        painter.drawText(QRect(x, y + 38, 56, 14), Qt::AlignCenter, QString::number(id));
    }
    Q_UNUSED(theme);
}

} // namespace

// The parameter is the number of the theme. The class is empty, as all the setting up is done in
// the test itself.
class Gallery : public ::testing::TestWithParam<int>
{
};

TEST_P(Gallery, RendersEveryWidget)
{
    // Declared outside the inner block, so the folder outlives the widgets and the theme guard and
    // is removed last.
    GalleryFolder folder;
    {
        const int theme = GetParam();
        // Must come before the first widget is built, because the panels and captions read their
        // colours then. As the first object with an effect in the block, it is also the last to
        // go, after the widgets.
        ThemeGuard guard(theme);
        const QString suffix = themeName(theme);

        std::unique_ptr<QWidget> panel(buildPanel());
        // A child of the panel that the bubbles below are attached to. They are declared after the
        // panel and so destroyed before it, which means the anchor outlives them.
        auto* anchor = new QWidget(panel.get());
        anchor->setGeometry(0, 0, 35, 35);

        Vel_bubbleinfo info(anchor);
        info.setText(QStringLiteral("The sampling rate is too low for this protocol."));
        Vel_bubblelist list(anchor);
        for (const char* level : {"1.8 V", "2.5 V", "2.8 V", "3.3 V", "5.0 V"})
            list.addItem(QString::fromLatin1(level), false);
        // Index 2 is "2.8 V", in the middle of the five, so the mark is seen with entries on both
        // sides.
        list.setCurrentIndex(2);
        Vel_bubbleslider frequencies(anchor);
        frequencies.setValues({QStringLiteral("200 MHz"), QStringLiteral("100 MHz"), QStringLiteral("50 MHz"),
                               QStringLiteral("25 MHz"), QStringLiteral("10 MHz"), QStringLiteral("1 MHz"),
                               QStringLiteral("100 kHz"), QStringLiteral("10 kHz")});
        // The choices are given as texts but the current one as a plain number: 50000000
        // corresponds to "50 MHz", the third of the eight.
        frequencies.setCurrentValue(50000000);
        Vel_bubbleslider_sample samples(anchor);
        samples.setValues(
            {QStringLiteral("1G"), QStringLiteral("500M"), QStringLiteral("200M"), QStringLiteral("100M")});
        // Again a number for a text: 200000000 corresponds to "200M".
        samples.setCurrentValue(200000000);
        // Together with the menu and the left bubble further down, this covers three placements
        // around the anchor.
        Vel_bubblebox below(anchor, Vel_bubblebox::BelowAnchor);
        below.addWidget(caption(QStringLiteral("A bubble below its anchor"), &below));
        Vel_bubblebox menu(anchor, Vel_bubblebox::RightOfAnchor);
        menu.addWidget(new Vel_bubblebox_item(&menu, QStringLiteral("Expand all packets")));
        auto* hovered_entry = new Vel_bubblebox_item(&menu, QStringLiteral("Collapse all packets"));
        setHovered(hovered_entry, true);
        menu.addWidget(hovered_entry);
        Vel_bubblebox left(anchor, Vel_bubblebox::LeftOfAnchor);
        left.addWidget(caption(QStringLiteral("A bubble left of its anchor"), &left));

        std::unique_ptr<QWidget> second_panel(buildSecondPanel());
        std::unique_ptr<QWidget> third_panel(buildThirdPanel());
        // Scroll areas and tab widgets lay their content out when shown.
        third_panel->show();
        // Handles the events that showing the panel has queued, so the layout is settled before
        // the first picture.
        QCoreApplication::processEvents();
        // The type is kept beside the box because it is needed for the file name. The boxes are
        // held by pointer, as a QMessageBox can be neither copied nor moved.
        std::vector<std::pair<int, std::unique_ptr<Vel_messagebox>>> boxes;
        for (int type : {0, 1, 2, 3, 7}) {
            auto box = std::make_unique<Vel_messagebox>(type, QStringLiteral("Zelvaro: Question"),
                                                        QStringLiteral("Save the changes to the workspace?"));
            box->addButton(new Vel_button(box.get(), Vel_icon_id::check, QStringLiteral("Yes")),
                           QMessageBox::YesRole);
            box->addButton(new Vel_button(box.get(), Vel_icon_id::close, QStringLiteral("No")),
                           QMessageBox::NoRole);
            // Done after the buttons are in, since they count towards the size and the box is
            // never shown.
            box->adjustSize();
            boxes.emplace_back(type, std::move(box));
        }

        // The widgets are built once and rendered at both scales, so the two pictures of a pair
        // show the same state. One round saves 16 pictures: three panels, five message boxes,
        // seven bubbles and the icon sheet. That makes 32 for each theme.
        for (qreal scale : {1.0, 2.0}) {
            // Gives for example "dark_x2", and so "panel_dark_x2.png". The scale is cut to a whole
            // number, so a scale of 1.5 would write over the pictures of scale 1.
            const QString tag = suffix + QStringLiteral("_x") + QString::number(int(scale));
            save(folder, renderWidget(panel.get(), scale), QStringLiteral("panel_") + tag);
            save(folder, renderWidget(second_panel.get(), scale), QStringLiteral("panel2_") + tag);
            save(folder, renderWidget(third_panel.get(), scale), QStringLiteral("panel3_") + tag);
            for (const auto& [type, box] : boxes)
                save(folder, renderWidget(box.get(), scale),
                     QStringLiteral("messagebox_%1_").arg(type) + tag);
            // Shows through where a bubble has cleared its corners, in a shade that suits the
            // theme.
            const QColor window_behind =
                theme == Vel_color::dark_theme ? QColor(0x20, 0x20, 0x20) : QColor(0xe8, 0xe8, 0xe8);
            save(folder, renderBubble(&info, scale, window_behind), QStringLiteral("bubble_info_") + tag);
            save(folder, renderBubble(&list, scale, window_behind), QStringLiteral("bubble_list_") + tag);
            save(folder, renderBubble(&frequencies, scale, window_behind),
                 QStringLiteral("bubble_frequency_") + tag);
            save(folder, renderBubble(&samples, scale, window_behind),
                 QStringLiteral("bubble_samples_") + tag);
            save(folder, renderBubble(&below, scale, window_behind), QStringLiteral("bubble_below_") + tag);
            save(folder, renderBubble(&left, scale, window_behind), QStringLiteral("bubble_left_") + tag);
            save(folder, renderBubble(&menu, scale, window_behind), QStringLiteral("bubble_menu_") + tag);

            // Sized in device pixels: 672 by 448 at scale 1 and 1344 by 896 at scale 2. With the
            // ratio set below, drawIconSheet() uses the same coordinates for both.
            QImage sheet(QSize(12 * 56, 8 * 56) * scale, QImage::Format_ARGB32_Premultiplied);
            sheet.setDevicePixelRatio(scale);
            // A new QImage holds whatever was in memory, so it has to be filled before anything is
            // drawn on it.
            sheet.fill(Qt::transparent);
            QPainter painter(&sheet);
            drawIconSheet(painter, theme);
            // Closes the painter before save() reads the pixels.
            painter.end();
            save(folder, sheet, QStringLiteral("icons_") + tag);
        }
    }
}

// Runs the test once for each theme, as two separate cases, so a failure in one doesn't keep the
// other from running.
INSTANTIATE_TEST_SUITE_P(BothThemes, Gallery,
                         ::testing::Values(Vel_color::light_theme, Vel_color::dark_theme),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Names the cases by theme, for example
                             // BothThemes/Gallery.RendersEveryWidget/dark, instead of by a running
                             // number.
                             return themeName(info.param).toStdString();
                         });
