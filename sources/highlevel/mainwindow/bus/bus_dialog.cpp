/*
 * Builds the bus form in code, then styles it and fills its window title according to whether a
 * bus is being added or edited. The constructor fixes that mode from the id, and the mode decides
 * both the title and whether the eraser is shown. Each of the three bottom buttons runs a slot
 * that ends in close(), and onRemove() first passes the bus to the workspace's display list. The
 * workspace is held through a guarded pointer, so it is tested before each use.
 */
#include "highlevel/mainwindow/bus/bus_dialog.h"

#include "highlevel/workspace/element.h"
#include "highlevel/workspace/workspace.h"
#include "highlevel/workspace/workspace_ui.h"
#include "vel_widgets/controls/vel_button.h"
#include "vel_widgets/controls/vel_combobox.h"
#include "vel_widgets/controls/vel_lineedit.h"
#include "vel_widgets/theme/vel_color.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

// The size is in pixels, not points, so it does not vary with the screen's DPI.
QFont bus_dialog_font(int pixels)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// The order matters: setupUi() creates the widgets that applyStyle() and the connections use, and
// _add_mode must be set before applyStyle() and retranslate() read it.
BusDialog::BusDialog(Workspace* workspace, int id, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BusDialog"));
    setupUi();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    _workspace = workspace;
    _id = id;
    // Without a workspace the dialog still opens and the channel count stays 0.
    if (_workspace) {
        _channel_count = _workspace->get_ui()->get_channels(Workspace_UI::all).size();
    }
    // An id of -1 gives add mode, an id of 3 edit mode. Another negative id such as -2 also counts
    // as editing, but onRemove() ignores it.
    _add_mode = id == new_bus;
    qDebug() << "BUS diablog id" << _id << id;
    applyStyle();
    retranslate();

    connect(_valid, &QPushButton::clicked, this, &BusDialog::onValid);
    connect(_cancel, &QPushButton::clicked, this, &BusDialog::onCancel);
    connect(_remove, &QPushButton::clicked, this, &BusDialog::onRemove);
}

void BusDialog::setupUi()
{
    auto new_label = [this](const QString& text = QString()) { return new QLabel(text, this); };
    _title = new_label();

    auto* row1 = new QHBoxLayout();
    _name_label = new_label();
    _name = new Vel_widgets::Vel_lineedit(this);
    _colour_label = new_label();
    _colour = new Vel_widgets::Vel_button(this, QString());
    _format_label = new_label();
    _format = new Vel_widgets::Vel_combobox(this);
    row1->addWidget(_name_label);
    row1->addWidget(_name);
    row1->addStretch();
    row1->addWidget(_colour_label);
    row1->addWidget(_colour);
    row1->addStretch();
    row1->addWidget(_format_label);
    row1->addWidget(_format);

    auto* row2 = new QHBoxLayout();
    _first_label = new_label();
    _first = new Vel_widgets::Vel_combobox(this);
    _last_label = new_label();
    _last = new Vel_widgets::Vel_combobox(this);
    row2->addWidget(_first_label);
    row2->addWidget(_first);
    row2->addStretch();
    row2->addWidget(_last_label);
    row2->addWidget(_last);

    auto* box = new QVBoxLayout();
    box->addWidget(_title);
    box->addLayout(row1);
    box->addLayout(row2);

    auto* bits = new QVBoxLayout();
    _msb = new_label(QStringLiteral("MSB"));
    _lsb = new_label(QStringLiteral("LSB"));
    bits->addWidget(_msb);
    bits->addWidget(_lsb);

    auto* buttons = new QHBoxLayout();
    _remove = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::eraser, QString());
    _valid = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::check, QString());
    _cancel = new Vel_widgets::Vel_button(this, Vel_widgets::Vel_icon_id::close, QString());
    // Return presses no button: the eraser must never be the dialog's default.
    for (Vel_widgets::Vel_button* button : {_colour, _remove, _valid, _cancel}) {
        button->setAutoDefault(false);
    }
    buttons->addWidget(_remove);
    buttons->addStretch();
    buttons->addWidget(_valid);
    buttons->addWidget(_cancel);

    // Constructed with the dialog as parent, this layout becomes the dialog's own; the nested ones
    // pass into its ownership through addLayout().
    auto* main = new QVBoxLayout(this);
    main->addLayout(box);
    main->addLayout(bits);
    main->addLayout(buttons);
}

void BusDialog::applyStyle()
{
    using Vel_widgets::Vel_color;
    setStyleSheet(QStringLiteral("background-color: %1;border: none;color: %2;")
                      .arg(Vel_color::getColor(0).name(), Vel_color::getColor(1).name()));
    _title->setFont(bus_dialog_font(18));
    for (QLabel* label : {_name_label, _colour_label, _format_label, _first_label, _last_label, _msb, _lsb}) {
        label->setFont(bus_dialog_font(14));
    }
    _remove->setVisible(!_add_mode);
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    // The keypad's Enter key.
    _valid->setShortcut(QKeySequence(Qt::Key_Enter));
}

void BusDialog::retranslate()
{
    // Both arguments go in as one arg() call, so a percent sequence inside the application name is
    // not taken for a placeholder.
    setWindowTitle(QStringLiteral("%1%2").arg(QCoreApplication::applicationName() + QStringLiteral(": "),
                                              _add_mode ? tr("Add bus") : tr("Edit bus")));
}

void BusDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QDialog::changeEvent(event);
}

void BusDialog::onValid()
{
    // QDialog treats close() as a rejection, so the result of exec() does not tell this button
    // from Cancel.
    close();
}

void BusDialog::onCancel()
{
    close();
}

void BusDialog::onRemove()
{
    // A new bus has no row to remove.
    if (_workspace && !_add_mode && _id >= 0) {
        // The cast relies on the test for a negative id above: -1 would wrap round to the largest
        // quint64 and name some other element.
        _workspace->get_ui()->remove_element(Element(static_cast<quint64>(_id), Element::bus));
    }
    close();
}

void BusDialog::onBusWidthChanged(int /*idx*/) {}
