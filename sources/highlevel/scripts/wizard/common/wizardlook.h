#pragma once

class QLabel;
class QVBoxLayout;
class QWidget;
class QWizard;

namespace script_wizard {

// The look the builder and decoder wizards share: theme colours, classic
// style, 600 x 500 at least, a Help button and no context-help button.
void apply_wizard_look(QWizard& wizard);

// A list page's column: the 18 px title, 20 px, then the list (14 px text)
// taking the room left.
void lay_out_list_page(QVBoxLayout& layout, QLabel& title, QWidget& list);

} // namespace script_wizard
